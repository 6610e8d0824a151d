// The machinery under the notification-area icon: one icon in the desktop's notification
// area with its add / modify / delete, the retries while the area is busy and the re-add
// when it is re-created (TTaskTrayIcon), and the tracker of buttons, clicks and cursor
// enter / exit (TToolTipStyle).
#pragma once
#include "controls/traybackend.h"
#include "platform/exceptions.h"

#include <QObject>
#include <QPoint>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>

namespace qd {

using TColor = int32_t; // 0x00BBGGRR

class ENotifyIconError : public Exception {
    using Exception::Exception;
};

enum TBalloonIconType { bitNone = 0, bitInfo = 1, bitWarning = 2, bitError = 3 };

// What reaches the icon's handler: the pointer on a clicking tray (Move, Down, Up,
// DoubleClick of a button: 0 left, 1 right, 2 middle), the tracker's own reports
// (Enter, Exit, Click of a button), and the actions of a StatusNotifierItem host
// (Activate, SecondaryActivate, ContextMenu at the host's point).
struct TTrayMessage {
    enum Code {
        Move,
        Down,
        Up,
        DoubleClick,
        Enter,
        Exit,
        Click,
        Activate,
        SecondaryActivate,
        ContextMenu
    };
    Code code;
    int button = 0;
    bool posted = false; // a button-down that the tracker queued after a double click
    QPoint at;           // the host's point, for the three actions
};
using TMessageHook = std::function<void(const TTrayMessage& message)>;

class TCustomToolTipStyle : public QObject {
    Q_OBJECT
public:
    TCustomToolTipStyle();
    ~TCustomToolTipStyle() override;

    // Copies UseDefault and BackGroundColor from another style; any other source is
    // refused with EConvertError.
    virtual void Assign(const QObject* source);

    // The colours of the taskbar's own tooltip while the cursor is over the icon. No
    // notification area here exposes its tooltip, so they are kept and not applied.
    bool UseDefault() const { return useDefault_; }
    void SetUseDefault(bool value) { useDefault_ = value; }
    TColor BackGroundColor() const { return backGroundColor_; }
    void SetBackGroundColor(TColor value) { backGroundColor_ = value; }
    TColor TextColor() const { return textColor_; }
    void SetTextColor(TColor value) { textColor_ = value; }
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
    // Runs every 100 ms while the cursor is over the icon, to notice it leaving.
    const QTimer& Tracker() const { return tracker_; }

    // Where the tracker's own reports go (the icon's handling of its messages).
    void SetReporter(std::function<void(const TTrayMessage&)> report) {
        report_ = std::move(report);
    }
    // The tracker's part of the handling of a message.
    void HandleMessage(const TTrayMessage& message);
    void CheckMouseExit();

private:
    void ButtonUp(int button);
    void SendClick(int button);
    void DoubleClick(int button);
    void MouseEnter();
    void MouseExit();
    void Report(TTrayMessage::Code code, int button = 0, bool posted = false);

    std::function<void(const TTrayMessage&)> report_;
    TRect hotRect_{0, 0, 0, 0};
    QTimer tracker_;
    QTimer clickTimer_;
    unsigned buttonState_ = 0;
    bool clickPending_ = false;
    bool checkSingleDoubleClick_ = true;
    bool useDefault_ = true;
    TColor textColor_ = 0;
    TColor backGroundColor_ = 0;
};

class TToolTipStyle : public TCustomToolTipStyle {
    Q_OBJECT
};

class TTaskTrayIcon : public QObject {
    Q_OBJECT
public:
    TTaskTrayIcon();
    ~TTaskTrayIcon() override;

    // Each returns the resulting Added flag; DeleteIcon returns True.
    bool AddIcon();
    bool ModifyIcon();
    bool DeleteIcon();

    void SetIconImage(const QImage& image, const QString& themeName = {});
    QImage IconImage() const { return content_.image; }

    // The tip keeps its first 127 bytes, the balloon title 63 and the balloon text 255,
    // each cut on a whole character.
    std::string Tip() const { return tip_; }
    void SetTip(const std::string& text);
    std::string BalloonTitle() const { return balloonTitle_; }
    void SetBalloonTitle(const std::string& text);
    std::string BalloonText() const { return balloonText_; }
    void SetBalloonText(const std::string& text);
    int BalloonTimeOut() const { return balloonTimeOut_; }
    void SetBalloonTimeOut(int ms) { balloonTimeOut_ = ms; }
    TBalloonIconType BalloonIcon() const { return balloonIcon_; }
    void SetBalloonIcon(TBalloonIconType icon) { balloonIcon_ = icon; }

    // Kept for the component; no notification area here needs the program in front.
    bool DoForegroundWindow() const { return doForegroundWindow_; }
    void SetDoForegroundWindow(bool value) { doForegroundWindow_ = value; }
    void SetMessageHook(TMessageHook hook) { messageHook_ = std::move(hook); }
    TToolTipStyle* ToolTipStyle() { return style_.get(); }

    bool Added() const { return added_; }
    // Whether the icon sits in a notification area right now (it may be added while the
    // area is still taking it in, or after the area went away until it is added again).
    bool Docked() const { return added_ && backend_->InTray(); }
    QRect IconRect() const { return added_ ? backend_->Geometry() : QRect(); }
    bool Retrying() const { return retry_.isActive(); }
    TrayBackend* Backend() const { return backend_.get(); }

    // The pause between the tries while the notification area is busy (2000 ms; tests
    // shorten it).
    static void SetRetryInterval(int ms);

    // Handles one message: the tracker first, then the hook.
    void Dispatch(const TTrayMessage& message);

private:
    void RetryStep();
    void TrayAppeared();
    TrayIconContent Content() const;

    std::unique_ptr<TrayBackend> backend_;
    std::unique_ptr<TToolTipStyle> style_;
    TMessageHook messageHook_;
    TrayIconContent content_;
    std::string tip_;
    std::string balloonTitle_;
    std::string balloonText_;
    int balloonTimeOut_ = 0;
    TBalloonIconType balloonIcon_ = bitNone;
    bool doForegroundWindow_ = false;
    bool added_ = false;
    // A wanted icon that could not be added is added when a notification area appears.
    bool wanted_ = false;
    QTimer retry_;
    int retriesLeft_ = 0;
};

} // namespace qd
