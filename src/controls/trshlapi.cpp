/*
 * Drives one notification-area icon and turns the backend's pointer reports into the messages its
 * handler sees. TTaskTrayIcon shows its content through the TrayBackend. It retries on a timer
 * while the area is busy and adds the icon again when the backend announces a new tray. Each
 * backend input becomes a TTrayMessage and goes to Dispatch, which hands it first to the
 * TToolTipStyle tracker and then to the hook. The tracker's own Enter, Exit, Click and posted Down
 * reports come back through that same Dispatch.
 */
#include "controls/trshlapi.h"

#include "platform/dialogs.h"
#include "platform/qt/application.h"

#include <QGuiApplication>
#include <QPalette>
#include <QStyleHints>

namespace qd {
namespace {

// Shared by every icon in the process and read each time a retry timer starts, so a change affects
// the next pause of all icons.
int g_retryInterval = 2000;

TColor WindowTextColor() {
    const QColor c =
        qGuiApp ? QGuiApplication::palette().color(QPalette::WindowText) : QColor(Qt::black);
    // Packs the colour as 0x00BBGGRR with red in the low byte, e.g. pure red gives 0x0000FF.
    return c.red() | (c.green() << 8) | (c.blue() << 16);
}

// At most limit bytes of text, never ending in half of a multi-byte character.
std::string Cut(const std::string& text, size_t limit) {
    if (text.size() <= limit)
        return text;
    size_t n = limit;
    // Steps back over UTF-8 continuation bytes (10xxxxxx). For "abc" followed by a two-byte
    // character and limit 4, text[4] is a continuation byte, so n becomes 3 and "abc" is kept.
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
        --n;
    return text.substr(0, n);
}

} // namespace

// ---------------------------------------------------------------------------------
// TCustomToolTipStyle

TCustomToolTipStyle::TCustomToolTipStyle() : textColor_(WindowTextColor()) {
    tracker_.setInterval(100);
    connect(&tracker_, &QTimer::timeout, this, [this] { CheckMouseExit(); });
    clickTimer_.setSingleShot(true);
    connect(&clickTimer_, &QTimer::timeout, this, [this] {
        if (!clickPending_)
            return;
        // Clicks the lowest held button among left, right and middle, not necessarily the one
        // released last.
        if (buttonState_ & bsLeft)
            SendClick(0);
        else if (buttonState_ & bsRight)
            SendClick(1);
        else
            SendClick(2);
    });
}

TCustomToolTipStyle::~TCustomToolTipStyle() = default;

void TCustomToolTipStyle::Assign(const QObject* source) {
    if (auto* other = qobject_cast<const TCustomToolTipStyle*>(source)) {
        useDefault_ = other->useDefault_;
        backGroundColor_ = other->backGroundColor_;
        return;
    }
    const char* from = source ? source->metaObject()->className() : "nil";
    // A null source is named "nil" in the message.
    throw EConvertError(QD_TR("qd::TCustomToolTipStyle", "Cannot assign a %1 to a %2")
                            .Arg(from)
                            .Arg(metaObject()->className()));
}

void TCustomToolTipStyle::Report(TTrayMessage::Code code, int button, bool posted) {
    if (report_)
        report_({code, button, posted, {}});
}

void TCustomToolTipStyle::HandleMessage(const TTrayMessage& message) {
    switch (message.code) {
    case TTrayMessage::Move: {
        const QPoint p = TrayCursorPos();
        // An all-zero rectangle counts as empty, so the first Move seeds it with the cursor point.
        // Later Moves widen it into the bounding box of every position seen, e.g. (10,5) then
        // (30,20) give left 10, top 5, right 30, bottom 20.
        if (hotRect_.left == 0 && hotRect_.top == 0 && hotRect_.right == 0 &&
            hotRect_.bottom == 0) {
            hotRect_ = {p.x(), p.y(), p.x(), p.y()};
        } else {
            hotRect_.left = std::min(hotRect_.left, p.x());
            hotRect_.right = std::max(hotRect_.right, p.x());
            hotRect_.top = std::min(hotRect_.top, p.y());
            hotRect_.bottom = std::max(hotRect_.bottom, p.y());
        }
        if (!(buttonState_ & bsInside))
            MouseEnter();
        break;
    }
    case TTrayMessage::Down:
        // The button-down queued after a double click starts no click.
        if (!message.posted)
            buttonState_ |= 1u << message.button;
        break;
    case TTrayMessage::Up:
        ButtonUp(message.button);
        break;
    case TTrayMessage::DoubleClick:
        DoubleClick(message.button);
        break;
    default:
        break;
    }
}

void TCustomToolTipStyle::ButtonUp(int button) {
    if (checkSingleDoubleClick_) {
        // With single/double distinction on, the click waits one double-click interval so that a
        // DoubleClick arriving meanwhile can cancel it.
        clickTimer_.start(QGuiApplication::styleHints()->mouseDoubleClickInterval());
        clickPending_ = true;
    } else {
        SendClick(button);
    }
}

void TCustomToolTipStyle::SendClick(int button) {
    const unsigned member = 1u << button;
    // An Up whose Down was never recorded, or was cleared by a double click, reports no Click.
    if (buttonState_ & member)
        Report(TTrayMessage::Click, button);
    clickPending_ = false;
    buttonState_ &= ~member;
}

void TCustomToolTipStyle::DoubleClick(int button) {
    clickPending_ = false;
    clickTimer_.stop();
    // Clears the button so that the release following the double click produces no Click.
    buttonState_ &= ~(1u << button);
    // The handler sees a button-down for the second press of the double click, after
    // the double click itself.
    QMetaObject::invokeMethod(
        this, [this, button] { Report(TTrayMessage::Down, button, true); }, Qt::QueuedConnection);
}

void TCustomToolTipStyle::MouseEnter() {
    buttonState_ |= bsInside;
    tracker_.start();
    Report(TTrayMessage::Enter);
}

void TCustomToolTipStyle::CheckMouseExit() {
    if (!(buttonState_ & bsInside))
        return;
    const QPoint p = TrayCursorPos();
    // Cursor (31,10) against the box 10..30 by 5..20 lies right of it, so the cursor counts as
    // gone; the check runs on each 100 ms tick.
    if (p.x() < hotRect_.left || p.x() > hotRect_.right || p.y() < hotRect_.top ||
        p.y() > hotRect_.bottom)
        MouseExit();
}

void TCustomToolTipStyle::MouseExit() {
    buttonState_ &= ~bsInside;
    tracker_.stop();
    Report(TTrayMessage::Exit);
}

// ---------------------------------------------------------------------------------
// TTaskTrayIcon

TTaskTrayIcon::TTaskTrayIcon()
    : backend_(MakeTrayBackend()), style_(std::make_unique<TToolTipStyle>()) {
    style_->SetReporter([this](const TTrayMessage& m) { Dispatch(m); });
    connect(backend_.get(), &TrayBackend::input, this, [this](const TrayInput& in) {
        // Indexed by TrayInput::Kind, so this order must match that enum's order.
        static const TTrayMessage::Code codes[] = {
            TTrayMessage::Move,        TTrayMessage::Down,     TTrayMessage::Up,
            TTrayMessage::DoubleClick, TTrayMessage::Activate, TTrayMessage::SecondaryActivate,
            TTrayMessage::ContextMenu};
        Dispatch({codes[in.kind], in.button, false, in.at});
    });
    connect(backend_.get(), &TrayBackend::trayAppeared, this, [this] { TrayAppeared(); });
    retry_.setSingleShot(true);
    connect(&retry_, &QTimer::timeout, this, [this] { RetryStep(); });
}

TTaskTrayIcon::~TTaskTrayIcon() {
    // Stops any retry and hides an added icon while the backend is still alive.
    DeleteIcon();
}

void TTaskTrayIcon::SetRetryInterval(int ms) {
    g_retryInterval = ms;
}

void TTaskTrayIcon::SetIconImage(const QImage& image, const QString& themeName) {
    content_.image = image;
    content_.themeName = themeName;
}

void TTaskTrayIcon::SetTip(const std::string& text) {
    tip_ = Cut(text, 127);
}

void TTaskTrayIcon::SetBalloonTitle(const std::string& text) {
    balloonTitle_ = Cut(text, 63);
}

void TTaskTrayIcon::SetBalloonText(const std::string& text) {
    balloonText_ = Cut(text, 255);
}

TrayIconContent TTaskTrayIcon::Content() const {
    TrayIconContent c = content_;
    c.tip = QString::fromStdString(tip_);
    return c;
}

bool TTaskTrayIcon::AddIcon() {
    if (added_)
        return true;
    // A second AddIcon during retries starts no new try and keeps the remaining count.
    if (retry_.isActive())
        return false; // the tries while the area is busy go on
    if (content_.image.isNull())
        return false;
    switch (backend_->Show(Content())) {
    case TrayBackend::Result::Shown:
        added_ = true;
        wanted_ = false;
        break;
    case TrayBackend::Result::Busy:
        // Six more tries, one every retry interval, while the program goes on.
        wanted_ = true;
        retriesLeft_ = 5;
        retry_.start(g_retryInterval);
        break;
    case TrayBackend::Result::Unavailable:
        wanted_ = true; // shown when a notification area appears
        break;
    }
    return added_;
}

void TTaskTrayIcon::RetryStep() {
    // Guards against a tick arriving after the icon was added another way or deleted.
    if (added_ || !wanted_)
        return;
    if (!content_.image.isNull() && backend_->Show(Content()) == TrayBackend::Result::Shown) {
        added_ = true;
        wanted_ = false;
        return;
    }
    if (retriesLeft_ > 0) {
        --retriesLeft_;
        retry_.start(g_retryInterval);
        return;
    }
    // Nobody waits for this add any more: the application reports the failure. The
    // icon stays wanted and comes when a notification area appears.
    const ENotifyIconError error(
        QD_TR("qd::TTaskTrayIcon", "タスクトレイのアイコンを変更できません。"));
    if (Application* app = Application::Instance())
        app->HandleException(error);
    else
        ShowMessage(error.Ui());
}

bool TTaskTrayIcon::ModifyIcon() {
    if (!added_)
        return AddIcon();
    if (content_.image.isNull())
        return false;
    // A busy area keeps the icon added; it is shown again when the area comes back.
    backend_->Show(Content());
    return added_;
}

bool TTaskTrayIcon::DeleteIcon() {
    // Clearing wanted_ keeps a later trayAppeared from bringing the icon back.
    wanted_ = false;
    retry_.stop();
    if (added_)
        backend_->Hide();
    added_ = false;
    return true;
}

void TTaskTrayIcon::TrayAppeared() {
    if (retry_.isActive()) {
        retry_.stop();
        RetryStep(); // try now instead of at the end of the pause
        return;
    }
    if (added_ || wanted_) {
        // Clearing added_ makes AddIcon call Show again instead of returning at once, so the icon
        // is handed to the new tray.
        added_ = false;
        AddIcon();
    }
}

void TTaskTrayIcon::Dispatch(const TTrayMessage& message) {
    style_->HandleMessage(message);
    // Runs after the tracker, so the hook sees the state already updated by this message.
    if (messageHook_)
        messageHook_(message);
}

} // namespace qd
