/*
 * Runs a notification-area icon through its own callback window: TTaskTrayIcon fills the shell
 * record, creates the window on first need and adds, modifies or deletes the icon, retrying a busy
 * shell while the event loop keeps running. The callback window's messages go through
 * TrayWindowProc to the icon found in the process-wide registry, which re-adds icons when the
 * TaskbarCreated message arrives. The icon then passes each message to its tooltip style, which
 * tracks buttons, clicks and the cursor's enter and exit. A TMouseEventMaker thread polls for the
 * exit on the user-interface thread. The shell version chooses the record size and the tip limits.
 */
#include "controls/TrShlApi.h"

#include "controls/icons/mainicon.h"
#include "platform/dialogs.h"
#include "platform/dynlib.h"
#include "platform/qt/application.h"
#include "platform/winmsg.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPalette>
#include <QTimer>

#include <chrono>
#include <cstring>

namespace qd {

using namespace qd::shell;

namespace {

const char* const kMsgCannotRegister = "タスクトレイにアイコンを登録できません。";
const char* const kMsgCannotChange = "タスクトレイのアイコンを変更できません。";

// Tooltip-control messages, sent only to the taskbar's tooltip window by ApplyColors and
// RestoreColors.
constexpr UINT TTM_SETTIPBKCOLOR = 0x413;
constexpr UINT TTM_SETTIPTEXTCOLOR = 0x414;
constexpr UINT TTM_POP = 0x41C;

// Shared by every icon; once set, Pause hands each retry wait to it instead of running an event
// loop.
std::function<void(unsigned)> g_retryPause;
// Created by the first Join and deleted by the Leave that empties it, so it is non-null exactly
// while an icon exists.
TTrayIconWinProcList* g_registry = nullptr;

// Packs the colour as 0x00BBGGRR: pure red (255, 0, 0) gives 0x0000FF and pure blue gives
// 0xFF0000.
TColor ToColorRef(const QColor& c) {
    return c.red() | (c.green() << 8) | (c.blue() << 16);
}

enum SysColor { colorWindowText, colorInfoText, colorInfoBk };

TColor GetSysColor(SysColor which) {
    // Without a QGuiApplication, the colours come from a default-constructed palette.
    const QPalette palette = qGuiApp ? QGuiApplication::palette() : QPalette();
    switch (which) {
    case colorWindowText:
        return ToColorRef(palette.color(QPalette::WindowText));
    case colorInfoText:
        return ToColorRef(palette.color(QPalette::ToolTipText));
    case colorInfoBk:
        return ToColorRef(palette.color(QPalette::ToolTipBase));
    }
    return 0;
}

// Copies text into a fixed field, keeping at most limit bytes, cut on a whole UTF-8
// character, and zero-terminated.
void StoreText(char* field, size_t fieldSize, const std::string& text, size_t limit) {
    std::memset(field, 0, fieldSize);
    // One byte of the field is kept for the terminator, so fieldSize 64 and limit 127 allow 63
    // bytes.
    size_t n = std::min(text.size(), std::min(limit, fieldSize - 1));
    // Example: "aé" is 61 C3 A9 with limit 2, so n = 2 and text[2] = A9 is a continuation byte; n
    // drops to 1 and only "a" is copied.
    if (n < text.size()) {
        // Never leave half of a multi-byte character at the end.
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
            --n;
    }
    std::memcpy(field, text.data(), n);
}

std::string ReadText(const char* field, size_t fieldSize) {
    // strnlen stops at fieldSize, so a field that fills every byte without a terminator is still
    // read within bounds.
    return std::string(field, strnlen(field, fieldSize));
}

// Indexed by button number (0 left, 1 right, 2 middle), the same numbering that HandleMessage
// derives from the message codes.
const LPARAM kDownCodes[] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};

} // namespace

// ---------------------------------------------------------------------------------
// TMainThreadLoop

struct TMainThreadLoop::Shared {
    std::mutex mutex;
    std::condition_variable cv;
    // Once set, it stays set: every wait ends and Run returns.
    bool stop = false;
    bool active = false;
    // True only while Run blocks because the loop is inactive.
    bool idle = false;
    bool requested = false; // a call waits to be run on the user-interface thread
    // Milliseconds; each wait reads it at its start, so a change applies from the next wait.
    unsigned period = 100;
    std::function<void()> onMain; // used on the user-interface thread only
};

// The worker starts inactive and idles at once; stepFirst_ is declared before thread_, so it is
// set before the worker reads it.
TMainThreadLoop::TMainThreadLoop(std::function<void()> onMainThread, bool stepFirst)
    : shared_(std::make_shared<Shared>()), stepFirst_(stepFirst) {
    shared_->onMain = std::move(onMainThread);
    thread_ = std::thread([this] { Run(); });
}

TMainThreadLoop::~TMainThreadLoop() {
    Stop();
}

void TMainThreadLoop::SetActive(bool active) {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->active = active;
    }
    // Notified after the lock is released, so the woken worker does not block on the mutex at
    // once.
    shared_->cv.notify_all();
}

void TMainThreadLoop::SetPeriod(unsigned ms) {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->period = ms;
    }
    shared_->cv.notify_all();
}

bool TMainThreadLoop::Active() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->active;
}

bool TMainThreadLoop::Idle() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->idle;
}

void TMainThreadLoop::Stop() {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->stop = true;
    }
    // With requested still set, Run's wait ends on stop, and the queued lambda returns early
    // because stop is set.
    shared_->onMain = nullptr; // a call still queued is dropped
    shared_->cv.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void TMainThreadLoop::Run() {
    // The local copy and the one captured by each queued call keep Shared alive, even if a call
    // runs after the loop object is gone.
    std::shared_ptr<Shared> s = shared_;
    std::unique_lock lock(s->mutex);
    auto wait = [&] {
        const auto period = std::chrono::milliseconds(s->period);
        // The predicate tests only stop: a SetPeriod or SetActive notification does not shorten a
        // wait that is already running.
        s->cv.wait_for(lock, period, [&] { return s->stop; });
    };
    while (!s->stop) {
        if (!s->active) {
            // Activation is tested and awaited under the same lock: it cannot slip in
            // between the test and the wait.
            s->idle = true;
            s->cv.wait(lock, [&] { return s->stop || s->active; });
            s->idle = false;
            if (s->stop)
                break;
        }
        // Without stepFirst, as in TMouseEventMaker, each cycle waits one period and then makes
        // its call, so the first check comes 100 ms after a wake.
        if (!stepFirst_) {
            wait();
            if (s->stop)
                break;
        }
        QCoreApplication* app = QCoreApplication::instance();
        // Without a Qt application nothing can run the call, so the worker ends.
        if (!app)
            break;
        // Set under the lock before posting: the queued lambda runs fn only while requested is set
        // and stop is not.
        s->requested = true;
        lock.unlock();
        QMetaObject::invokeMethod(
            app,
            [s] {
                std::function<void()> fn;
                {
                    std::lock_guard l(s->mutex);
                    if (!s->requested || s->stop)
                        return;
                    // fn is copied under the lock and called without it, so onMain may call
                    // SetActive or Idle without deadlocking.
                    fn = s->onMain;
                }
                if (fn)
                    fn();
                {
                    std::lock_guard l(s->mutex);
                    s->requested = false;
                }
                s->cv.notify_all();
            },
            Qt::QueuedConnection);
        lock.lock();
        // The worker blocks until the user-interface thread finishes the call or Stop is
        // requested, so at most one call is in flight.
        s->cv.wait(lock, [&] { return s->stop || !s->requested; });
        if (s->stop)
            break;
        if (stepFirst_)
            wait();
    }
    // Also reached through the breaks inside the idle branch, so Idle() reports false once the
    // thread has ended.
    s->idle = false;
}

// ---------------------------------------------------------------------------------
// TMouseEventMaker

TMouseEventMaker::TMouseEventMaker(std::function<void()> checkMouseExit)
    : loop_(std::move(checkMouseExit), false) {
    // With stepFirst false, each wake leads to a CheckMouseExit call every 100 ms until Sleep.
    loop_.SetPeriod(100);
}

TMouseEventMaker::~TMouseEventMaker() {
    loop_.Stop();
}

void TMouseEventMaker::Wake() {
    loop_.SetActive(true);
}

void TMouseEventMaker::Sleep() {
    loop_.SetActive(false);
}

// ---------------------------------------------------------------------------------
// TCustomToolTipStyle

TCustomToolTipStyle::TCustomToolTipStyle() {
    // The background starts at 0 from its field initialiser; only the text colour is taken from
    // the palette.
    font_.Color = GetSysColor(colorWindowText);
    FindTrayToolTip();
}

TCustomToolTipStyle::~TCustomToolTipStyle() {
    // Stopping the tracker first means no further CheckMouseExit can run on this object while it
    // is torn down.
    tracker_.reset();
    RestoreColors();
}

void TCustomToolTipStyle::Assign(const QObject* source) {
    // Only UseDefault and BackGroundColor are copied; the text colour and the click mode keep
    // their values.
    if (auto* other = qobject_cast<const TCustomToolTipStyle*>(source)) {
        useDefault_ = other->useDefault_;
        backGroundColor_ = other->backGroundColor_;
        return;
    }
    // A null source is named "nil" in the EConvertError text.
    const char* from = source ? source->metaObject()->className() : "nil";
    throw EConvertError(std::string("Cannot assign a ") + from + " to a " +
                        metaObject()->className());
}

void TCustomToolTipStyle::FindTrayToolTip() {
    // The taskbar's own tooltip, when the desktop has registered one in the window
    // table; a desktop without it leaves the colour operations without effect.
    trayToolTip_ = nullptr;
    if (QdFindWindowByClass("Shell_TrayWnd"))
        trayToolTip_ = QdFindWindowByClass("tooltips_class32");
}

void TCustomToolTipStyle::HandleMessage(const TMessage& message) {
    if (message.Msg == WM_TIMER) {
        // Fires once, a double-click time after a release; a pending click goes to the lowest held
        // button, with left before right before middle.
        KillTimer(callbackWindow_, kClickTimerID);
        if (clickPending_) {
            if (buttonState_ & bsLeft)
                SendClick(0);
            else if (buttonState_ & bsRight)
                SendClick(1);
            else
                SendClick(2);
        }
        return;
    }
    if (message.Msg != WM_TASKTRAY)
        return;
    switch (message.LParam) {
    case WM_MOUSEMOVE: {
        POINT p{};
        GetCursorPos(&p);
        // An all-zero rectangle counts as unset, so the first move seeds it at the cursor; later
        // moves only grow it.
        if (hotRect_.left == 0 && hotRect_.top == 0 && hotRect_.right == 0 &&
            hotRect_.bottom == 0) {
            hotRect_ = {p.x, p.y, p.x, p.y};
        } else {
            hotRect_.left = std::min(hotRect_.left, p.x);
            hotRect_.right = std::max(hotRect_.right, p.x);
            hotRect_.top = std::min(hotRect_.top, p.y);
            hotRect_.bottom = std::max(hotRect_.bottom, p.y);
        }
        if (!(buttonState_ & bsInside))
            MouseEnter();
        break;
    }
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
        // A button-down posted by DoubleClick carries -1 and starts no click.
        if (static_cast<intptr_t>(message.WParam) >= 0)
            buttonState_ |= 1u << ((message.LParam - WM_LBUTTONDOWN) / 3);
        break;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
        // Up codes are 3 apart as well: left, right and middle release give buttons 0, 1 and 2.
        ButtonUp(static_cast<int>((message.LParam - WM_LBUTTONUP) / 3));
        break;
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDBLCLK:
        DoubleClick(static_cast<int>((message.LParam - WM_LBUTTONDBLCLK) / 3));
        break;
    default:
        break;
    }
}

void TCustomToolTipStyle::ButtonUp(int button) {
    if (checkSingleDoubleClick_) {
        // A single click is delayed by the double-click time; a double click arriving first clears
        // clickPending_ and the button bit, so the timer sends nothing.
        if (SetTimer(callbackWindow_, kClickTimerID, GetDoubleClickTime()))
            clickPending_ = true;
    } else {
        SendClick(button);
    }
}

void TCustomToolTipStyle::SendClick(int button) {
    const unsigned member = 1u << button;
    // A click is reported only if the button was seen going down, so a release without a recorded
    // press sends nothing; the bit is cleared either way.
    if ((buttonState_ & member) && callbackWindow_ && IsWindow(callbackWindow_))
        SendMessageA(callbackWindow_, WM_TASKTRAY, static_cast<WPARAM>(button), kTrackClick);
    clickPending_ = false;
    buttonState_ &= ~member;
}

void TCustomToolTipStyle::DoubleClick(int button) {
    clickPending_ = false;
    buttonState_ &= ~(1u << button);
    const HWND wnd = callbackWindow_;
    // The re-posted down code has WParam -1, so HandleMessage sets no button bit for it, and the
    // double click produces no later single click.
    const LPARAM code = kDownCodes[button];
    const WPARAM posted = static_cast<WPARAM>(-1);
    if (!PostMessageA(wnd, WM_TASKTRAY, posted, code) && wnd && IsWindow(wnd) &&
        QCoreApplication::instance()) {
        // No posting service installed: queue it on the event loop directly.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [wnd, posted, code] { SendMessageA(wnd, WM_TASKTRAY, posted, code); },
            Qt::QueuedConnection);
    }
}

void TCustomToolTipStyle::MouseEnter() {
    buttonState_ |= bsInside;
    // Custom colours are applied on entry and replaced with the palette's tooltip colours on exit.
    if (!useDefault_)
        ApplyColors();
    // Created on the first entry and reused afterwards; exit only puts it to sleep.
    if (!tracker_)
        tracker_ = std::make_unique<TMouseEventMaker>([this] { CheckMouseExit(); });
    tracker_->Wake();
    SendMessageA(callbackWindow_, WM_TASKTRAY, 0, kTrackEnter);
}

void TCustomToolTipStyle::CheckMouseExit() {
    if (!(buttonState_ & bsInside))
        return;
    POINT p{};
    GetCursorPos(&p);
    // Called on the user-interface thread by the tracker; the cursor counts as outside only beyond
    // the rectangle's edges, which are inclusive.
    if (p.x < hotRect_.left || p.x > hotRect_.right || p.y < hotRect_.top || p.y > hotRect_.bottom)
        MouseExit();
}

void TCustomToolTipStyle::MouseExit() {
    buttonState_ &= ~bsInside;
    if (tracker_)
        tracker_->Sleep();
    if (!useDefault_)
        RestoreColors();
    SendMessageA(callbackWindow_, WM_TASKTRAY, 0, kTrackExit);
}

void TCustomToolTipStyle::ApplyColors() {
    if (!trayToolTip_)
        return;
    SendMessageA(trayToolTip_, TTM_SETTIPBKCOLOR, static_cast<WPARAM>(backGroundColor_), 0);
    SendMessageA(trayToolTip_, TTM_SETTIPTEXTCOLOR, static_cast<WPARAM>(font_.Color), 0);
}

void TCustomToolTipStyle::RestoreColors() {
    if (!trayToolTip_)
        return;
    // The tooltip is popped before it is recoloured.
    SendMessageA(trayToolTip_, TTM_POP, 0, 0);
    SendMessageA(trayToolTip_, TTM_SETTIPBKCOLOR, static_cast<WPARAM>(GetSysColor(colorInfoBk)), 0);
    SendMessageA(trayToolTip_, TTM_SETTIPTEXTCOLOR, static_cast<WPARAM>(GetSysColor(colorInfoText)),
                 0);
}

// ---------------------------------------------------------------------------------
// TTaskTrayIcon

TTaskTrayIcon::TTaskTrayIcon() : shellVersion_(0), record_{} {
    // Joining first creates the registry on the first icon, which registers the TaskbarCreated
    // message before any window exists.
    TTrayIconWinProcList::Join(this);
    style_ = std::make_unique<TToolTipStyle>();
    // Each icon probes the shell version itself; it selects the record size in AddIcon and the tip
    // limit in SetTip.
    shellVersion_ = GetShellVersion();
    std::memset(&record_, 0, sizeof record_);
}

TTaskTrayIcon::~TTaskTrayIcon() {
    *alive_ = false;
    // DeleteIcon also cancels a pending retry and quits its wait loop.
    DeleteIcon();
    if (window_) {
        KillTimer(window_, kClickTimerID);
        QdDestroyWindow(window_);
        window_ = nullptr;
    }
    style_.reset();
    // Last step; when this is the final icon, the registry and its TaskbarCreated listener are
    // destroyed.
    TTrayIconWinProcList::Leave(this);
}

HWND TTaskTrayIcon::CallbackWindow() {
    if (!window_) {
        window_ = QdCreateWindow(kTrayWindowClass, TrayWindowProc, nullptr);
        // The style sends its enter, exit and click notices to this window.
        style_->SetCallbackWindow(window_);
    }
    return window_;
}

bool TTaskTrayIcon::Docked() const {
    // Only queried once the icon is added and its window exists; otherwise the answer is false
    // without asking the shell.
    return added_ && window_ && CurrentTrayShell()->IsDocked(window_, kTrayIconID);
}

QRect TTaskTrayIcon::IconRect() const {
    return added_ && window_ ? CurrentTrayShell()->IconRect(window_, kTrayIconID) : QRect();
}

std::string TTaskTrayIcon::Tip() const {
    return ReadText(record_.szTip, sizeof record_.szTip);
}

void TTaskTrayIcon::SetTip(const std::string& text) {
    // 5u << 16 is 327680, version 5.0. Such shells take up to 127 bytes.
    if (shellVersion_ >= (5u << 16)) {
        StoreText(record_.szTip, sizeof record_.szTip, text, 127);
        return;
    }
    // An older shell shows one line of at most 63 bytes.
    std::string line;
    for (size_t i = 0; i < text.size(); ++i) {
        // Example: "a\r\nb" becomes "a b"; a lone '\r' or '\n' is kept as it is.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            line += ' ';
            ++i;
        } else {
            line += text[i];
        }
    }
    StoreText(record_.szTip, sizeof record_.szTip, line, 63);
}

std::string TTaskTrayIcon::BalloonTitle() const {
    return ReadText(record_.szInfoTitle, sizeof record_.szInfoTitle);
}

void TTaskTrayIcon::SetBalloonTitle(const std::string& text) {
    StoreText(record_.szInfoTitle, sizeof record_.szInfoTitle, text, 63);
}

std::string TTaskTrayIcon::BalloonText() const {
    return ReadText(record_.szInfo, sizeof record_.szInfo);
}

void TTaskTrayIcon::SetBalloonText(const std::string& text) {
    StoreText(record_.szInfo, sizeof record_.szInfo, text, 255);
}

void TTaskTrayIcon::SetRetryPause(std::function<void(unsigned)> pause) {
    g_retryPause = std::move(pause);
}

void TTaskTrayIcon::Foreground() {
    // The callback window has no surface on this desktop: there is nothing to raise,
    // and the tray takes its clicks without the program being in front.
}

void TTaskTrayIcon::Pause(unsigned ms) {
    if (g_retryPause) {
        g_retryPause(ms);
        return;
    }
    if (!QCoreApplication::instance()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return;
    }
    // Wait without freezing the program: its timers and windows go on meanwhile.
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(ms), &loop, &QEventLoop::quit);
    waitLoop_ = &loop;
    const std::shared_ptr<bool> alive = alive_;
    loop.exec();
    // The object may have been freed while loop.exec() ran, so waitLoop_ is only cleared if it
    // still exists.
    if (*alive)
        waitLoop_ = nullptr;
}

void TTaskTrayIcon::Fail(const char* message) {
    retrying_ = false;
    // retrying_ is cleared before the throw, so a later AddIcon is not refused as if a retry were
    // still waiting.
    throw ENotifyIconError(message);
}

bool TTaskTrayIcon::AddIcon() {
    if (added_)
        return true;
    if (retrying_)
        return false; // an add is already waiting for the shell
    if (shellVersion_ >= (5u << 16)) {
        record_.cbSize = NOTIFYICONDATAA_V2_SIZE;
        record_.dwState = NIS_SHAREDICON;
        record_.dwStateMask = 0;
        record_.dwInfoFlags = 0;
    } else {
        record_.cbSize = NOTIFYICONDATAA_V1_SIZE;
    }
    record_.uID = kTrayIconID;
    record_.hWnd = CallbackWindow();
    record_.uCallbackMessage = WM_TASKTRAY;
    record_.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    // Without an icon handle nothing is sent and wanted_ stays unchanged, so a new tray does not
    // trigger an add for it.
    if (!record_.hIcon)
        return false;
    if (doForegroundWindow_)
        Foreground();
    if (Shell_NotifyIconA(NIM_ADD, &record_)) {
        added_ = true;
        wanted_ = false;
        return true;
    }
    if (GetLastError() == ERROR_NOT_SUPPORTED)
        return false; // this display has no notification area at all
    wanted_ = true;
    retrying_ = true;
    cancelRetry_ = false;
    const std::shared_ptr<bool> alive = alive_;
    // Counter runs 5 down to 0: six waits of 2000 ms, about 12 s, before the sixth failed try
    // throws.
    for (int counter = 5; !added_ && counter >= 0;) {
        // Only a timeout is retried; any other error throws kMsgCannotRegister at once.
        if (GetLastError() != ERROR_TIMEOUT)
            Fail(kMsgCannotRegister);
        Pause(2000);
        if (!*alive)
            return false; // freed while it waited
        // Set by DeleteIcon; the wait is ended early and the add is abandoned.
        if (cancelRetry_) {
            retrying_ = false;
            return added_;
        }
        // NIM_MODIFY is tried first; if it succeeds, the icon counts as added without another
        // NIM_ADD.
        if (Shell_NotifyIconA(NIM_MODIFY, &record_)) {
            added_ = true;
            break;
        }
        if (doForegroundWindow_)
            Foreground();
        if (Shell_NotifyIconA(NIM_ADD, &record_)) {
            added_ = true;
            break;
        }
        if (counter == 0)
            Fail(kMsgCannotChange);
        --counter;
    }
    retrying_ = false;
    wanted_ = !added_;
    return added_;
}

bool TTaskTrayIcon::ModifyIcon() {
    if (!added_) {
        try {
            // An add failure is reported as false here, not thrown.
            return AddIcon();
        } catch (const ENotifyIconError&) {
            return false;
        }
    }
    if (!record_.hIcon)
        return false;
    if (doForegroundWindow_)
        Foreground();
    // A timeout leaves the icon counted as added; any other failure marks it as gone and adds it
    // again.
    if (Shell_NotifyIconA(NIM_MODIFY, &record_) || GetLastError() == ERROR_TIMEOUT)
        return added_;
    added_ = false;
    try {
        AddIcon();
    } catch (const ENotifyIconError&) {
    }
    return added_;
}

bool TTaskTrayIcon::DeleteIcon() {
    wanted_ = false;
    // DeleteIcon may run from inside AddIcon's wait, for example from a message handler; the flag
    // and the quit end that wait, and AddIcon returns.
    if (retrying_) {
        cancelRetry_ = true;
        if (waitLoop_)
            static_cast<QEventLoop*>(waitLoop_)->quit();
    }
    if (!added_)
        return true;
    // added_ is cleared even if the shell refuses the delete.
    const bool ok = Shell_NotifyIconA(NIM_DELETE, &record_);
    added_ = false;
    return ok;
}

void TTaskTrayIcon::WndProc(TMessage& message) {
    TTrayIconWinProcList* registry = TTrayIconWinProcList::Instance();
    if (registry && message.Msg == registry->TaskbarCreatedMessage()) {
        // Re-adding here would nest a second add inside the waiting one; quitting the wait makes
        // the pending retry try again at once.
        if (retrying_) {
            // An add is waiting for the shell: try now instead of at the end of the wait.
            if (waitLoop_)
                static_cast<QEventLoop*>(waitLoop_)->quit();
        } else if (added_ || wanted_) {
            // Cleared so AddIcon does not return early and really sends NIM_ADD to the new tray.
            added_ = false;
            try {
                AddIcon();
            } catch (const std::exception& e) {
                // Nobody called for this add: the application reports the failure.
                if (Application* app = Application::Instance())
                    app->HandleException(e);
                else
                    ShowMessage(e.what());
            }
        }
    }
    // The style sees every message, including the TaskbarCreated one, before the hook, which sets
    // the answer.
    style_->HandleMessage(message);
    if (messageHook_)
        messageHook_(message);
    else
        message.Result = 0;
}

// ---------------------------------------------------------------------------------
// TTrayIconWinProcList

TTrayIconWinProcList::TTrayIconWinProcList() {
    // Initialised once, with the first icon, before any icon window is created.
    EnsureShellModule();
    RegisterMainIcon();
    classIcon_ = LoadIconA(nullptr, "MAINICON");
    taskbarCreated_ = RegisterWindowMessageA("TaskbarCreated");
    // The shell announces a new notification area to every icon window.
    listener_ = AddTaskbarCreatedListener([this] {
        // The handles are copied first, so a handler that adds or removes icons does not change
        // items_ while it is walked.
        std::vector<HWND> windows;
        for (TTaskTrayIcon* icon : items_)
            if (icon->Handle())
                windows.push_back(icon->Handle());
        for (HWND wnd : windows)
            SendMessageA(wnd, taskbarCreated_, 0, 0);
    });
}

TTrayIconWinProcList::~TTrayIconWinProcList() {
    RemoveTaskbarCreatedListener(listener_);
}

TTrayIconWinProcList* TTrayIconWinProcList::Instance() {
    return g_registry;
}

void TTrayIconWinProcList::Join(TTaskTrayIcon* icon) {
    if (!g_registry)
        g_registry = new TTrayIconWinProcList;
    g_registry->items_.push_back(icon);
}

void TTrayIconWinProcList::Leave(TTaskTrayIcon* icon) {
    if (!g_registry)
        return;
    // Removes every entry for this icon.
    std::erase(g_registry->items_, icon);
    if (g_registry->items_.empty()) {
        delete g_registry;
        g_registry = nullptr;
    }
}

TTaskTrayIcon* TTrayIconWinProcList::FindByWindow(HWND wnd) const {
    for (TTaskTrayIcon* icon : items_)
        if (icon->Handle() == wnd)
            return icon;
    return nullptr;
}

LRESULT TrayWindowProc(void*, HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (TTrayIconWinProcList* registry = TTrayIconWinProcList::Instance()) {
        // Messages for a window that has no icon, including ones that arrive before the window is
        // stored in window_, get 0.
        if (TTaskTrayIcon* icon = registry->FindByWindow(wnd)) {
            TMessage message{msg, wParam, lParam, 0};
            icon->WndProc(message);
            return message.Result;
        }
    }
    return 0; // the default answer
}

// ---------------------------------------------------------------------------------
// Shell version

DWORD ParseShellFileVersion(const std::string& text) {
    auto number = [](const std::string& s, DWORD& out) {
        if (s.empty())
            return false;
        DWORD v = 0;
        for (char c : s) {
            if (c < '0' || c > '9')
                return false;
            v = v * 10 + static_cast<DWORD>(c - '0');
        }
        out = v;
        return true;
    };
    DWORD major = 0;
    DWORD minor = 0;
    // Example: "5.00.2920.0000" gives major 5 from "5" and minor 0 from "00", so 5 * 65536 + 0 =
    // 327680; any non-digit in either part gives 0.
    if (text.size() < 3 || !number(text.substr(0, 1), major) || !number(text.substr(2, 2), minor))
        return 0;
    return major * 65536 + minor;
}

DWORD GetShellFileVersion() {
    char dir[260];
    const UINT n = GetSystemDirectoryA(dir, sizeof dir);
    // n >= sizeof dir means the path did not fit in the buffer.
    if (n == 0 || n >= sizeof dir)
        return 0;
    const std::string path = std::string(dir) + "/" + "shell32.dll";
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &handle);
    if (size == 0)
        return 0;
    std::vector<char> block(size);
    if (!GetFileVersionInfoA(path.c_str(), handle, size, block.data()))
        return 0;
    void* value = nullptr;
    UINT length = 0;
    // The first language and code-page pair, 4 bytes, selects which StringFileInfo block holds the
    // FileVersion string.
    if (!VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", &value, &length) || length < 4)
        return 0;
    WORD pair[2];
    std::memcpy(pair, value, 4);
    char sub[80];
    // Each word is written as four hex digits, giving the 8-digit block name.
    std::snprintf(sub, sizeof sub, "\\StringFileInfo\\%04X%04X\\FileVersion", pair[0], pair[1]);
    if (!VerQueryValueA(block.data(), sub, &value, &length) || length == 0)
        return 0;
    return ParseShellFileVersion(static_cast<const char*>(value));
}

DWORD GetShellVersion() {
    DWORD result = GetShellFileVersion();
    if (HMODULE module = LoadLibraryA("shell32.dll")) {
        auto proc = reinterpret_cast<DLLGETVERSIONPROC>(GetProcAddress(module, "DllGetVersion"));
        if (proc) {
            DLLVERSIONINFO info{};
            info.cbSize = sizeof info;
            // A non-negative result means success; then DllGetVersion overrides the file version,
            // for example 6.0 gives 393216.
            if (proc(&info) >= 0)
                result = (info.dwMajorVersion & 0xffff) * 65536 + (info.dwMinorVersion & 0xffff);
        }
        FreeLibrary(module);
    }
    return result;
}

} // namespace qd
