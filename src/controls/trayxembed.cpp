#include "controls/trayxembed.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QStyleHints>
#include <QTimer>
#include <QToolTip>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstring>
#include <deque>

namespace qd {
namespace {

class XEmbedBackend : public TrayBackend, public QAbstractNativeEventFilter {
public:
    XEmbedBackend(xcb_connection_t* connection, int screenNumber);
    ~XEmbedBackend() override;

    Result Show(const TrayIconContent& content) override;
    void Hide() override;
    bool InTray() const override { return window_ && manager_ != 0; }
    bool Present() const override;
    QRect Geometry() const override;
    bool ReportsPointer() const override { return true; }
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    xcb_atom_t Atom(const char* name) const;
    void CreateWindow();
    void DestroyWindow();
    void Dock(xcb_window_t manager);
    void Paint();
    void Report(TrayInput::Kind kind, int button = 0);
    void DeliverOne();
    bool PointerInside() const;
    void HideTip();

    xcb_connection_t* c_;
    xcb_screen_t* screen_ = nullptr;
    xcb_atom_t selection_ = 0;
    xcb_atom_t opcode_ = 0;
    xcb_atom_t managerAtom_ = 0;
    xcb_atom_t xembedInfo_ = 0;

    TrayIconContent content_;
    xcb_window_t window_ = 0;
    xcb_window_t manager_ = 0; // the manager it was handed to, 0 when none
    bool docked_ = false;      // reparented into the tray
    bool mapped_ = false;
    int width_ = 22;
    int height_ = 22;
    // X reports single presses only: a second press of the same button within the
    // double-click time is a double click.
    int lastButton_ = 0;
    xcb_timestamp_t lastPressTime_ = 0;
    QTimer tipTimer_;
    std::deque<TrayInput> pending_; // reports waiting to be delivered
    bool delivering_ = false;
};

XEmbedBackend::XEmbedBackend(xcb_connection_t* connection, int screenNumber) : c_(connection) {
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c_));
    for (int i = 0; it.rem; ++i, xcb_screen_next(&it)) {
        if (i == screenNumber || !screen_)
            screen_ = it.data;
        if (i == screenNumber)
            break;
    }
    selection_ = Atom(("_NET_SYSTEM_TRAY_S" + std::to_string(screenNumber)).c_str());
    opcode_ = Atom("_NET_SYSTEM_TRAY_OPCODE");
    managerAtom_ = Atom("MANAGER");
    xembedInfo_ = Atom("_XEMBED_INFO");
    // A new manager announces itself on the root window with StructureNotify. Event
    // masks are per client and Qt selects its own events on the root: add to them.
    xcb_get_window_attributes_reply_t* attrs =
        xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, screen_->root), nullptr);
    uint32_t mask = attrs ? attrs->your_event_mask : 0;
    free(attrs);
    mask |= XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(c_, screen_->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c_);
    tipTimer_.setSingleShot(true);
    QObject::connect(&tipTimer_, &QTimer::timeout, this, [this] {
        if (docked_ && !content_.tip.isEmpty())
            QToolTip::showText(QCursor::pos(), content_.tip);
    });
    QCoreApplication::instance()->installNativeEventFilter(this);
}

XEmbedBackend::~XEmbedBackend() {
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeNativeEventFilter(this);
    DestroyWindow();
}

xcb_atom_t XEmbedBackend::Atom(const char* name) const {
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(
        c_, xcb_intern_atom(c_, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    free(r);
    return atom;
}

bool XEmbedBackend::Present() const {
    xcb_get_selection_owner_reply_t* r =
        xcb_get_selection_owner_reply(c_, xcb_get_selection_owner(c_, selection_), nullptr);
    const bool owned = r && r->owner != XCB_WINDOW_NONE;
    free(r);
    return owned;
}

void XEmbedBackend::CreateWindow() {
    window_ = xcb_generate_id(c_);
    const uint32_t values[] = {XCB_BACK_PIXMAP_PARENT_RELATIVE,
                               XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY |
                                   XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
                                   XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_ENTER_WINDOW |
                                   XCB_EVENT_MASK_LEAVE_WINDOW};
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, screen_->root, 0, 0,
                      static_cast<uint16_t>(width_), static_cast<uint16_t>(height_), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual,
                      XCB_CW_BACK_PIXMAP | XCB_CW_EVENT_MASK, values);
    // XEmbed version 0, mapped: the manager maps the icon once it is embedded.
    const uint32_t info[] = {0, 1};
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window_, xembedInfo_, xembedInfo_, 32, 2, info);
    // Without a minimum size a tray may give the icon a width of one pixel.
    uint32_t hints[18] = {};
    hints[0] = 16 | 256; // PMinSize | PBaseSize
    hints[5] = hints[15] = 22;
    hints[6] = hints[16] = 22;
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_NORMAL_HINTS,
                        XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
    const char name[] = "Notification icon";
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        sizeof(name) - 1, name);
}

void XEmbedBackend::DestroyWindow() {
    HideTip();
    if (window_)
        xcb_destroy_window(c_, window_);
    xcb_flush(c_);
    window_ = 0;
    manager_ = 0;
    docked_ = mapped_ = false;
}

void XEmbedBackend::Dock(xcb_window_t manager) {
    xcb_client_message_event_t ev{};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = manager;
    ev.type = opcode_;
    ev.data.data32[0] = XCB_CURRENT_TIME;
    ev.data.data32[1] = 0; // SYSTEM_TRAY_REQUEST_DOCK
    ev.data.data32[2] = window_;
    xcb_send_event(c_, 0, manager, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&ev));
    // Learn of the tray's end at once, also when it ends before it took the icon in.
    const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(c_, manager, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c_);
    manager_ = manager;
}

TrayBackend::Result XEmbedBackend::Show(const TrayIconContent& content) {
    content_ = content;
    xcb_get_selection_owner_reply_t* r =
        xcb_get_selection_owner_reply(c_, xcb_get_selection_owner(c_, selection_), nullptr);
    const xcb_window_t manager = r ? r->owner : static_cast<xcb_window_t>(XCB_WINDOW_NONE);
    free(r);
    if (manager == XCB_WINDOW_NONE)
        return Result::Busy;
    if (window_ && manager_ == manager) {
        Paint();
        return Result::Shown;
    }
    if (!window_)
        CreateWindow();
    Dock(manager);
    return Result::Shown;
}

void XEmbedBackend::Hide() {
    DestroyWindow();
}

QRect XEmbedBackend::Geometry() const {
    if (!window_ || !docked_)
        return {};
    xcb_translate_coordinates_reply_t* r = xcb_translate_coordinates_reply(
        c_, xcb_translate_coordinates(c_, window_, screen_->root, 0, 0), nullptr);
    if (!r)
        return {};
    const QRect rect(r->dst_x, r->dst_y, width_, height_);
    free(r);
    return rect;
}

void XEmbedBackend::Paint() {
    if (!window_ || !mapped_ || width_ <= 0 || height_ <= 0)
        return;
    // Draw over the tray's own background: clear to it, read it back, blend the icon.
    xcb_clear_area(c_, 0, window_, 0, 0, 0, 0);
    xcb_get_image_reply_t* reply = xcb_get_image_reply(
        c_,
        xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, window_, 0, 0, static_cast<uint16_t>(width_),
                      static_cast<uint16_t>(height_), ~0u),
        nullptr);
    QImage canvas(width_, height_, QImage::Format_RGB32);
    const int bytes = width_ * height_ * 4;
    if (reply && reply->depth == 24 && xcb_get_image_data_length(reply) >= bytes)
        std::memcpy(canvas.bits(), xcb_get_image_data(reply), static_cast<size_t>(bytes));
    else
        canvas.fill(QGuiApplication::palette().color(QPalette::Window));
    free(reply);
    if (!content_.image.isNull()) {
        const int side = std::max(1, std::min(width_, height_) - 2);
        const QImage scaled =
            content_.image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        QPainter painter(&canvas);
        painter.drawImage((width_ - scaled.width()) / 2, (height_ - scaled.height()) / 2, scaled);
    }
    const xcb_gcontext_t gc = xcb_generate_id(c_);
    xcb_create_gc(c_, gc, window_, 0, nullptr);
    // One request carries at most the server's maximum length: send rows in bands.
    const int rowBytes = width_ * 4;
    const int maxBytes = static_cast<int>(xcb_get_maximum_request_length(c_) * 4) - 64;
    const int band = std::max(1, maxBytes / rowBytes);
    for (int y = 0; y < height_; y += band) {
        const int rows = std::min(band, height_ - y);
        xcb_put_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, window_, gc, static_cast<uint16_t>(width_),
                      static_cast<uint16_t>(rows), 0, static_cast<int16_t>(y), 0, 24,
                      static_cast<uint32_t>(rows * rowBytes), canvas.constScanLine(y));
    }
    xcb_free_gc(c_, gc);
    xcb_flush(c_);
}

// Reports are delivered from the event loop, not from inside the native event filter,
// so that a handler may open a menu or a message box; and one at a time, each after
// what the handling of the previous one queued, so that a button-down queued for a
// double click comes before the release that the pointer sent right after it.
void XEmbedBackend::Report(TrayInput::Kind kind, int button) {
    pending_.push_back({kind, button, {}});
    if (!delivering_) {
        delivering_ = true;
        QMetaObject::invokeMethod(
            this, [this] { DeliverOne(); }, Qt::QueuedConnection);
    }
}

void XEmbedBackend::DeliverOne() {
    if (pending_.empty()) {
        delivering_ = false;
        return;
    }
    const TrayInput in = pending_.front();
    pending_.pop_front();
    // The next one is queued once this one has been handled, even when its handler
    // throws.
    struct Next {
        XEmbedBackend* self;
        ~Next() {
            QMetaObject::invokeMethod(
                self, [s = self] { s->DeliverOne(); }, Qt::QueuedConnection);
        }
    } next{this};
    // A move is delivered only while the pointer is still on the icon: the receiver
    // reads the pointer's position when it gets it, and a late move read elsewhere would
    // stretch the icon's area over the desktop.
    if (in.kind == TrayInput::Move && !PointerInside())
        return;
    emit input(in);
}

bool XEmbedBackend::PointerInside() const {
    if (!window_)
        return false;
    xcb_query_pointer_reply_t* r =
        xcb_query_pointer_reply(c_, xcb_query_pointer(c_, window_), nullptr);
    const bool inside = r && r->same_screen && r->win_x >= 0 && r->win_y >= 0 &&
                        r->win_x < width_ && r->win_y < height_;
    free(r);
    return inside;
}

void XEmbedBackend::HideTip() {
    if (tipTimer_.isActive() || QToolTip::isVisible()) {
        tipTimer_.stop();
        QToolTip::hideText();
    }
}

bool XEmbedBackend::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t")
        return false;
    auto* ev = static_cast<xcb_generic_event_t*>(message);
    switch (ev->response_type & 0x7f) {
    case XCB_CLIENT_MESSAGE: {
        auto* cm = reinterpret_cast<xcb_client_message_event_t*>(ev);
        if (cm->window == screen_->root && cm->type == managerAtom_ &&
            cm->data.data32[1] == selection_) {
            // A new tray: the icon has to be docked again.
            manager_ = 0;
            docked_ = false;
            QMetaObject::invokeMethod(
                this, [this] { emit trayAppeared(); }, Qt::QueuedConnection);
            return false; // Qt and other icons see the announcement too
        }
        return window_ && cm->window == window_;
    }
    case XCB_REPARENT_NOTIFY: {
        auto* rn = reinterpret_cast<xcb_reparent_notify_event_t*>(ev);
        if (!window_ || rn->window != window_)
            return false;
        docked_ = rn->parent != screen_->root;
        if (!docked_) {
            // The tray went away and gave the window back to the root.
            manager_ = 0;
            mapped_ = false;
            HideTip();
            QMetaObject::invokeMethod(
                this, [this] { emit trayLost(); }, Qt::QueuedConnection);
        }
        return true;
    }
    case XCB_DESTROY_NOTIFY: {
        auto* dn = reinterpret_cast<xcb_destroy_notify_event_t*>(ev);
        if (window_ && dn->window == window_) {
            // A tray that ended before keeping the icon safe took its window along.
            HideTip();
            window_ = 0;
            manager_ = 0;
            docked_ = mapped_ = false;
            QMetaObject::invokeMethod(
                this, [this] { emit trayLost(); }, Qt::QueuedConnection);
            return true;
        }
        if (manager_ && dn->window == manager_) {
            manager_ = 0;
            docked_ = false;
            QMetaObject::invokeMethod(
                this, [this] { emit trayLost(); }, Qt::QueuedConnection);
        }
        return false;
    }
    case XCB_MAP_NOTIFY: {
        auto* mn = reinterpret_cast<xcb_map_notify_event_t*>(ev);
        if (!window_ || mn->window != window_)
            return false;
        mapped_ = true;
        Paint();
        return true;
    }
    case XCB_UNMAP_NOTIFY: {
        auto* un = reinterpret_cast<xcb_unmap_notify_event_t*>(ev);
        if (!window_ || un->window != window_)
            return false;
        mapped_ = false;
        return true;
    }
    case XCB_CONFIGURE_NOTIFY: {
        auto* cn = reinterpret_cast<xcb_configure_notify_event_t*>(ev);
        if (!window_ || cn->window != window_)
            return false;
        if (width_ != cn->width || height_ != cn->height) {
            width_ = cn->width;
            height_ = cn->height;
            Paint();
        }
        return true;
    }
    case XCB_EXPOSE: {
        auto* ex = reinterpret_cast<xcb_expose_event_t*>(ev);
        if (!window_ || ex->window != window_)
            return false;
        if (ex->count == 0)
            Paint();
        return true;
    }
    case XCB_ENTER_NOTIFY:
    case XCB_MOTION_NOTIFY: {
        // Enter and motion share the layout of their leading fields.
        auto* mn = reinterpret_cast<xcb_motion_notify_event_t*>(ev);
        if (!window_ || mn->event != window_)
            return false;
        Report(TrayInput::Move);
        // The tip shows once the pointer has rested on the icon for a moment.
        if (!content_.tip.isEmpty())
            tipTimer_.start(700);
        return true;
    }
    case XCB_LEAVE_NOTIFY: {
        auto* ln = reinterpret_cast<xcb_leave_notify_event_t*>(ev);
        if (!window_ || ln->event != window_)
            return false;
        HideTip();
        return true;
    }
    case XCB_BUTTON_PRESS:
    case XCB_BUTTON_RELEASE: {
        auto* be = reinterpret_cast<xcb_button_press_event_t*>(ev);
        if (!window_ || be->event != window_)
            return false;
        // X buttons 1 left, 2 middle, 3 right; the wheel (4, 5) and others are not
        // reported.
        static const int buttons[] = {-1, 0, 2, 1};
        if (be->detail < 1 || be->detail > 3)
            return true;
        HideTip();
        const int button = buttons[be->detail];
        if ((ev->response_type & 0x7f) == XCB_BUTTON_RELEASE) {
            Report(TrayInput::Up, button);
            return true;
        }
        // The press after a double click starts afresh.
        const auto interval =
            static_cast<xcb_timestamp_t>(QGuiApplication::styleHints()->mouseDoubleClickInterval());
        if (lastButton_ == be->detail && be->time - lastPressTime_ <= interval) {
            lastButton_ = 0;
            Report(TrayInput::DoubleClick, button);
        } else {
            lastButton_ = be->detail;
            lastPressTime_ = be->time;
            Report(TrayInput::Down, button);
        }
        return true;
    }
    default:
        return false;
    }
}

} // namespace

std::unique_ptr<TrayBackend> MakeXEmbedBackend() {
    if (!qGuiApp)
        return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return nullptr;
    int screen = 0;
    char* host = nullptr;
    int display = 0;
    if (xcb_parse_display(nullptr, &host, &display, &screen) == 0)
        screen = 0;
    free(host);
    return std::make_unique<XEmbedBackend>(x11->connection(), screen);
}

} // namespace qd
