// The machinery under the notification-area icon: the shell's notification record with
// its callback window and the add / modify / delete calls (TTaskTrayIcon), the tracker
// of buttons, clicks and cursor enter / exit (TToolTipStyle with TMouseEventMaker), the
// process-wide registry of icons (TTrayIconWinProcList) and the shell version probe.
#pragma once
#include "platform/exceptions.h"
#include "platform/qt/shelltray.h"
#include "platform/wintypes.h"

#include <QObject>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace qd {

using TColor = int32_t; // 0x00BBGGRR

// The callback protocol of the icon's window.
constexpr UINT WM_TASKTRAY = 1224;
constexpr UINT kTrayIconID = 1;
constexpr LPARAM kTrackEnter = 1234;
constexpr LPARAM kTrackExit = 1235;
constexpr LPARAM kTrackClick = 1236;
constexpr shell::UINT_PTR kClickTimerID = 7;
constexpr const char* kTrayWindowClass = "TaskTrayHandle";

class ENotifyIconError : public Exception {
    using Exception::Exception;
};

enum TBalloonIconType { bitNone = 0, bitInfo = 1, bitWarning = 2, bitError = 3 };

// A message handed to the icon's handler; Result is the window's answer.
struct TMessage {
    UINT Msg;
    WPARAM WParam;
    LPARAM LParam;
    LRESULT Result;
};
using TMessageHook = std::function<void(TMessage& message)>;

// A thread that, while it is active, repeatedly waits a period and has a call run on
// the user-interface thread, waiting for it to finish. With stepFirst the call comes
// before the wait. Activating it can never be lost against its decision to idle.
// Stop() may be called on the user-interface thread while a call is pending: the
// thread then gives up waiting for the call, which is dropped.
class TMainThreadLoop {
public:
    TMainThreadLoop(std::function<void()> onMainThread, bool stepFirst);
    ~TMainThreadLoop();
    TMainThreadLoop(const TMainThreadLoop&) = delete;
    TMainThreadLoop& operator=(const TMainThreadLoop&) = delete;

    void SetActive(bool active); // wake (true) or let it idle after the current step
    void SetPeriod(unsigned ms);
    bool Active() const;
    bool Idle() const; // waiting to be activated
    void Stop();       // ask it to stop, wake it, and wait for its end

private:
    struct Shared;
    void Run();
    std::shared_ptr<Shared> shared_;
    bool stepFirst_;
    std::thread thread_;
};

// The tracker: every 100 ms while the cursor is over the icon, the style's exit check
// runs on the user-interface thread.
class TMouseEventMaker {
public:
    explicit TMouseEventMaker(std::function<void()> checkMouseExit);
    ~TMouseEventMaker();
    void Wake();
    void Sleep();
    bool Idle() const { return loop_.Idle(); }

private:
    TMainThreadLoop loop_;
};

class TCustomToolTipStyle : public QObject {
    Q_OBJECT
public:
    TCustomToolTipStyle();
    ~TCustomToolTipStyle() override;

    // Copies UseDefault and BackGroundColor from another style; any other source is
    // refused with EConvertError.
    virtual void Assign(const QObject* source);

    bool UseDefault() const { return useDefault_; }
    void SetUseDefault(bool value) { useDefault_ = value; }
    TColor BackGroundColor() const { return backGroundColor_; }
    void SetBackGroundColor(TColor value) { backGroundColor_ = value; }
    TColor TextColor() const { return font_.Color; }
    void SetTextColor(TColor value) { font_.Color = value; }
    bool CheckSingleDoubleClick() const { return checkSingleDoubleClick_; }
    void SetCheckSingleDoubleClick(bool value) { checkSingleDoubleClick_ = value; }

    // The tracker's state, for the icon and its tests.
    struct TRect {
        int32_t left, top, right, bottom;
    };
    enum TButtonMember : unsigned { bsLeft = 1, bsRight = 2, bsMiddle = 4, bsInside = 8 };
    TRect HotRect() const { return hotRect_; }
    unsigned ButtonState() const { return buttonState_; }
    bool ClickPending() const { return clickPending_; }
    HWND TrayToolTip() const { return trayToolTip_; }
    const TMouseEventMaker* Tracker() const { return tracker_.get(); }

    void SetCallbackWindow(HWND wnd) { callbackWindow_ = wnd; }
    // The tracker's part of the callback window's handling.
    void HandleMessage(const TMessage& message);
    void CheckMouseExit();

private:
    void FindTrayToolTip();
    void ButtonUp(int button);
    void SendClick(int button);
    void DoubleClick(int button);
    void MouseEnter();
    void MouseExit();
    void ApplyColors();
    void RestoreColors();

    struct TFontColor {
        TColor Color;
    };

    HWND callbackWindow_ = nullptr;
    HWND trayToolTip_ = nullptr;
    TRect hotRect_{0, 0, 0, 0};
    std::unique_ptr<TMouseEventMaker> tracker_;
    unsigned buttonState_ = 0;
    bool clickPending_ = false;
    bool checkSingleDoubleClick_ = true;
    bool useDefault_ = true;
    TFontColor font_;
    TColor backGroundColor_ = 0;
};

class TToolTipStyle : public TCustomToolTipStyle {
    Q_OBJECT
};

class TTaskTrayIcon {
public:
    TTaskTrayIcon();
    ~TTaskTrayIcon();
    TTaskTrayIcon(const TTaskTrayIcon&) = delete;
    TTaskTrayIcon& operator=(const TTaskTrayIcon&) = delete;

    bool AddIcon();
    bool ModifyIcon();
    bool DeleteIcon();

    void SetIconHandle(shell::HICON icon) { record_.hIcon = icon; }
    shell::HICON IconHandle() const { return record_.hIcon; }

    std::string Tip() const;
    void SetTip(const std::string& text);
    std::string BalloonTitle() const;
    void SetBalloonTitle(const std::string& text);
    std::string BalloonText() const;
    void SetBalloonText(const std::string& text);
    int BalloonTimeOut() const { return static_cast<int>(record_.uTimeout); }
    void SetBalloonTimeOut(int ms) { record_.uTimeout = static_cast<UINT>(ms); }
    TBalloonIconType BalloonIcon() const {
        return static_cast<TBalloonIconType>(record_.dwInfoFlags);
    }
    void SetBalloonIcon(TBalloonIconType icon) { record_.dwInfoFlags = icon; }

    bool DoForegroundWindow() const { return doForegroundWindow_; }
    void SetDoForegroundWindow(bool value) { doForegroundWindow_ = value; }
    void SetMessageHook(TMessageHook hook) { messageHook_ = std::move(hook); }
    TToolTipStyle* ToolTipStyle() { return style_.get(); }

    DWORD ShellVersion() const { return shellVersion_; }
    bool Added() const { return added_; }
    // Whether the icon sits in a notification area right now (it may be added while the
    // tray is still docking it, or after the tray went away until it is added again).
    bool Docked() const;
    QRect IconRect() const; // on the screen, while docked
    HWND Handle() const { return window_; }
    HWND CallbackWindow(); // created on first need
    const shell::NOTIFYICONDATAA& Record() const { return record_; }

    // How the busy shell's retries wait. The default runs the event loop for that time
    // (timers go on; a new tray cuts the wait short). Tests install their own.
    static void SetRetryPause(std::function<void(unsigned ms)> pause);

    // Handles one message of the callback window.
    void WndProc(TMessage& message);

private:
    void Foreground();
    void Pause(unsigned ms);
    [[noreturn]] void Fail(const char* message);

    DWORD shellVersion_;
    HWND window_ = nullptr;
    shell::NOTIFYICONDATAA record_;
    bool added_ = false;
    TMessageHook messageHook_;
    std::unique_ptr<TToolTipStyle> style_;
    bool doForegroundWindow_ = false;
    // A wanted icon that could not be added is added when a tray appears.
    bool wanted_ = false;
    bool retrying_ = false;
    bool cancelRetry_ = false;
    void* waitLoop_ = nullptr; // the event loop of the current retry wait
    // Cleared by the destructor: an add that waits in the event loop learns there that
    // its object was freed meanwhile.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The registry of live TTaskTrayIcon objects, in creation order.
class TTrayIconWinProcList {
public:
    static TTrayIconWinProcList* Instance(); // nullptr when no icon exists
    static void Join(TTaskTrayIcon* icon);
    static void Leave(TTaskTrayIcon* icon);

    UINT TaskbarCreatedMessage() const { return taskbarCreated_; }
    shell::HICON ClassIcon() const { return classIcon_; }
    const std::vector<TTaskTrayIcon*>& Items() const { return items_; }
    TTaskTrayIcon* FindByWindow(HWND wnd) const;

private:
    TTrayIconWinProcList();
    ~TTrayIconWinProcList();
    std::vector<TTaskTrayIcon*> items_;
    UINT taskbarCreated_ = 0;
    shell::HICON classIcon_ = nullptr;
    int listener_ = 0;
};

// The shared window procedure of the "TaskTrayHandle" windows.
LRESULT TrayWindowProc(void* user, HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);

// major * 65536 + minor of the shell; 0 when unknown.
DWORD GetShellVersion();
DWORD GetShellFileVersion();
// major and minor from a file-version text: the number of the first character and the
// number of the third and fourth ("5.00.2920.0000" -> 5, 0); 0 on any failure.
DWORD ParseShellFileVersion(const std::string& text);

} // namespace qd
