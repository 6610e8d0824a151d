/*
 * Carries Windows-style shell calls onto Qt and X11: notification-area icons, icon handles,
 * timers, the cursor position and file version records. Shell_NotifyIconA copies the caller's
 * record by its declared size and hands it to the current tray shell. That shell is one set by
 * tests, or else one made once per application: an XEmbed shell when Qt runs on an X connection,
 * and otherwise one that refuses every request. The XEmbed shell gives each icon its own X window,
 * asks the screen's tray manager to dock it, repaints it on map, resize and expose, and turns
 * pointer events seen by Qt's native event filter into callback messages sent one at a time from
 * the event loop. Icon handles are numbers that key a mutex-guarded map of images, and version
 * records become a flat block that VerQueryValueA walks.
 */
#include "platform/qt/shelltray.h"

#include "platform/dynlib.h"
#include "platform/winmsg.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QIcon>
#include <QPainter>
#include <QPalette>
#include <QPointer>
#include <QStyleHints>
#include <QTimer>
#include <QToolTip>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <strings.h>
#include <vector>

namespace qd::shell {

namespace {

// Each thread keeps its own last error, so an error set on one thread is never read on another.
thread_local DWORD t_lastError = 0;

// The cast to unsigned char keeps bytes above 127 from reaching std::tolower as negative values.
// Only ASCII letters change, so "MainIcon" and "MAINICON" give the same map key.
std::string Lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Runs fn later on the user-interface thread, in the order of the calls.
void RunOnUiThread(std::function<void()> fn) {
    // Without an application object the function is dropped and never runs. Otherwise it is queued
    // on the application object and runs from that object's event loop.
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}

// ---------------------------------------------------------------------------------
// The XEmbed system tray.

class XEmbedTrayShell : public TrayShell, public QAbstractNativeEventFilter {
public:
    // Picks the X screen, interns the tray atoms and adds structure events on the root window, so
    // that a tray manager starting later is noticed.
    XEmbedTrayShell(xcb_connection_t* connection, int screenNumber);
    // Destroys every icon window and removes the event filter, so no event reaches a
    // half-destroyed object.
    ~XEmbedTrayShell() override;

    // Handles NIM_ADD, NIM_MODIFY and NIM_DELETE. On failure it returns false and puts a Windows
    // error code into `error`.
    bool Notify(DWORD message, const NOTIFYICONDATAA& data, DWORD& error) override;
    // True once the icon has been handed to a tray manager that still exists, even before the tray
    // has reparented it.
    bool IsDocked(HWND wnd, UINT id) const override;
    // The icon's rectangle in root-window coordinates, or an empty rectangle while it is not
    // reparented into a tray.
    QRect IconRect(HWND wnd, UINT id) const override;
    // Returns true only for events that belong to an icon window, so Qt still sees all the other
    // events.
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    // One notification icon, keyed by the caller's window and id. Its X window, its docking state
    // and its pointer state change only through the X events handled in nativeEventFilter.
    struct Icon {
        HWND wnd = nullptr;
        UINT id = 0;
        UINT callbackMessage = 0;
        QImage image;
        QString tip;
        xcb_window_t window = 0;
        xcb_window_t manager = 0; // the manager it was docked with, 0 when none
        bool docked = false;      // reparented into the tray
        bool mapped = false;
        int width = 22;
        int height = 22;
        // Double-click detection: X reports single presses only.
        int lastButton = 0;
        // The server time of the last press that started a possible double click. It is compared
        // with unsigned subtraction.
        xcb_timestamp_t lastPressTime = 0;
        // Created on the first hover over an icon with a tip. It is freed when the icon is deleted
        // or the shell is destroyed.
        QTimer* tipTimer = nullptr;
    };

    xcb_atom_t Atom(const char* name);
    xcb_window_t ManagerWindow();
    Icon* Find(HWND wnd, UINT id);
    const Icon* Find(HWND wnd, UINT id) const;
    Icon* FindWindow(xcb_window_t window);
    void Store(Icon& icon, const NOTIFYICONDATAA& data);
    bool CreateWindow(Icon& icon);
    bool Dock(Icon& icon, xcb_window_t manager);
    void Paint(Icon& icon);
    void Callback(const Icon& icon, UINT code);
    void DeliverOne();
    void PointerOver(Icon& icon);
    bool PointerInside(const Icon& icon);
    void HideTip(Icon& icon);

    // The X connection is Qt's own. The shell never closes it and must not outlive it.
    xcb_connection_t* c_;
    xcb_screen_t* screen_ = nullptr;
    // The tray selection of the chosen screen; whoever owns it is the tray manager.
    xcb_atom_t selection_ = 0;
    xcb_atom_t opcode_ = 0;
    xcb_atom_t managerAtom_ = 0;
    xcb_atom_t xembedInfo_ = 0;
    // Held by unique_ptr so the Icon addresses captured by tip timers stay valid while other icons
    // are added or erased.
    std::vector<std::unique_ptr<Icon>> icons_;
    struct Notice {
        HWND wnd;
        UINT msg;
        UINT id;
        UINT code;
    };
    // Each notice records the target window, message, id and event code, taken when the X event
    // arrived.
    std::deque<Notice> notices_; // callbacks waiting to be delivered
    // True while a DeliverOne call is queued or running; it keeps more than one delivery chain
    // from starting.
    bool delivering_ = false;
    // Queued lambdas keep only weak copies of this pointer. Once the shell is destroyed the
    // pointer is gone, lock() yields null, and those lambdas do nothing.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Example: screenNumber 1 on a two-screen display picks the second screen. If screenNumber is 5
// the loop ends, and the first screen, taken when screen_ was still null, is kept.
XEmbedTrayShell::XEmbedTrayShell(xcb_connection_t* connection, int screenNumber) : c_(connection) {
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
    // The mask Qt already selected on the root is read back and widened. A plain replace would
    // drop Qt's own root events.
    uint32_t mask = attrs ? attrs->your_event_mask : 0;
    free(attrs);
    mask |= XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(c_, screen_->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c_);
    // Installed last, so no event reaches the filter before the atoms and the screen are set.
    QCoreApplication::instance()->installNativeEventFilter(this);
}

// The flag is cleared first, so a delivery already queued from this shell sees it as gone.
XEmbedTrayShell::~XEmbedTrayShell() {
    *alive_ = false;
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeNativeEventFilter(this);
    // Tip timers are plain heap objects with no Qt parent, so they are deleted here by hand.
    for (auto& icon : icons_) {
        delete icon->tipTimer;
        if (icon->window)
            xcb_destroy_window(c_, icon->window);
    }
    xcb_flush(c_);
}

// Asks the server and waits for the reply. It gives XCB_ATOM_NONE when there is no reply.
xcb_atom_t XEmbedTrayShell::Atom(const char* name) {
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(
        c_, xcb_intern_atom(c_, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    free(r);
    return atom;
}

// Asked again on each add or modify, because the tray manager can change at any time. Gives
// XCB_WINDOW_NONE when no tray owns the selection.
xcb_window_t XEmbedTrayShell::ManagerWindow() {
    xcb_get_selection_owner_reply_t* r =
        xcb_get_selection_owner_reply(c_, xcb_get_selection_owner(c_, selection_), nullptr);
    const xcb_window_t owner = r ? r->owner : static_cast<xcb_window_t>(XCB_WINDOW_NONE);
    free(r);
    return owner;
}

// A linear search by caller window and id; few icons are expected, and the pair is unique because
// NIM_ADD reuses any entry it finds.
XEmbedTrayShell::Icon* XEmbedTrayShell::Find(HWND wnd, UINT id) {
    for (auto& icon : icons_)
        if (icon->wnd == wnd && icon->id == id)
            return icon.get();
    return nullptr;
}

const XEmbedTrayShell::Icon* XEmbedTrayShell::Find(HWND wnd, UINT id) const {
    for (const auto& icon : icons_)
        if (icon->wnd == wnd && icon->id == id)
            return icon.get();
    return nullptr;
}

// A window of 0 means "no window" and never matches, even though icons whose window was destroyed
// hold 0.
XEmbedTrayShell::Icon* XEmbedTrayShell::FindWindow(xcb_window_t window) {
    if (!window)
        return nullptr;
    for (auto& icon : icons_)
        if (icon->window == window)
            return icon.get();
    return nullptr;
}

// Only the fields whose flags are set are changed, so a NIM_MODIFY with NIF_TIP alone keeps the
// image and the callback message.
void XEmbedTrayShell::Store(Icon& icon, const NOTIFYICONDATAA& data) {
    if (data.uFlags & NIF_MESSAGE)
        icon.callbackMessage = data.uCallbackMessage;
    if (data.uFlags & NIF_ICON)
        icon.image = IconImage(data.hIcon);
    // The tip is read up to 128 bytes or its first zero byte, whichever comes first.
    if (data.uFlags & NIF_TIP)
        icon.tip = QString::fromUtf8(data.szTip, static_cast<int>(strnlen(data.szTip, 128)));
}

// Makes an unmapped top-level window at the current icon size, with a background that shows the
// parent and every pointer event the shell turns into callbacks.
bool XEmbedTrayShell::CreateWindow(Icon& icon) {
    icon.window = xcb_generate_id(c_);
    const uint32_t values[] = {XCB_BACK_PIXMAP_PARENT_RELATIVE,
                               XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY |
                                   XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
                                   XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_ENTER_WINDOW |
                                   XCB_EVENT_MASK_LEAVE_WINDOW};
    // The window starts under the root; the tray reparents it when it takes the icon in.
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, icon.window, screen_->root, 0, 0,
                      static_cast<uint16_t>(icon.width), static_cast<uint16_t>(icon.height), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual,
                      XCB_CW_BACK_PIXMAP | XCB_CW_EVENT_MASK, values);
    // XEmbed version 0, mapped: the manager maps the icon once it is embedded.
    const uint32_t info[] = {0, 1};
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, icon.window, xembedInfo_, xembedInfo_, 32, 2,
                        info);
    // Without a minimum size a tray may give the icon a width of one pixel.
    uint32_t hints[18] = {};
    // In the 18-word size-hints record, words 5 and 6 hold the minimum width and height, and words
    // 15 and 16 hold the base size, all set to 22.
    hints[0] = 16 | 256; // PMinSize | PBaseSize
    hints[5] = hints[15] = 22;
    hints[6] = hints[16] = 22;
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, icon.window, XCB_ATOM_WM_NORMAL_HINTS,
                        XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
    // The trailing zero is not sent: the length is sizeof(name) - 1.
    const char name[] = "Notification icon";
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, icon.window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING,
                        8, sizeof(name) - 1, name);
    return true;
}

// Sends the tray's request-dock opcode to the manager window with the icon window as its argument.
// Being docked is known only later, from the reparent event.
bool XEmbedTrayShell::Dock(Icon& icon, xcb_window_t manager) {
    xcb_client_message_event_t ev{};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = manager;
    ev.type = opcode_;
    ev.data.data32[0] = XCB_CURRENT_TIME;
    ev.data.data32[1] = 0; // SYSTEM_TRAY_REQUEST_DOCK
    ev.data.data32[2] = icon.window;
    // With an empty event mask the message goes to the manager window's own client.
    xcb_send_event(c_, 0, manager, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&ev));
    // Learn of the tray's end at once, also when it ends before it took the icon in.
    const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(c_, manager, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c_);
    // Recorded at once, so IsDocked and a repeated NIM_ADD treat the icon as docked with this
    // manager while the tray takes it in.
    icon.manager = manager;
    return true;
}

// Deleting needs no tray. Modifying needs the icon to be docked with the present manager. Adding
// makes the icon, or docks an existing one again after its tray changed.
bool XEmbedTrayShell::Notify(DWORD message, const NOTIFYICONDATAA& data, DWORD& error) {
    Icon* icon = Find(data.hWnd, data.uID);
    // The icon's window is destroyed and its entry erased. Any callbacks already queued for it are
    // still delivered.
    if (message == NIM_DELETE) {
        if (!icon) {
            error = ERROR_NOT_FOUND;
            return false;
        }
        HideTip(*icon);
        delete icon->tipTimer;
        if (icon->window)
            xcb_destroy_window(c_, icon->window);
        xcb_flush(c_);
        icons_.erase(std::find_if(icons_.begin(), icons_.end(),
                                  [&](const auto& p) { return p.get() == icon; }));
        return true;
    }
    // With no tray owning the selection, both add and modify fail with ERROR_TIMEOUT.
    const xcb_window_t manager = ManagerWindow();
    if (manager == XCB_WINDOW_NONE) {
        error = ERROR_TIMEOUT;
        return false;
    }
    // An icon left behind by an earlier tray counts as not found, so the caller adds it again
    // rather than changing a window no tray shows.
    if (message == NIM_MODIFY) {
        if (!icon || icon->manager != manager) {
            error = ERROR_NOT_FOUND;
            return false;
        }
        Store(*icon, data);
        Paint(*icon);
        return true;
    }
    if (message != NIM_ADD) {
        error = ERROR_INVALID_PARAMETER;
        return false;
    }
    // A second add while the same manager holds the icon is refused. After a tray change the same
    // call docks the old entry again.
    if (icon && icon->manager == manager) {
        error = ERROR_ALREADY_EXISTS;
        return false;
    }
    // A new entry with no callback message, image or tip; Store fills these only for the flags
    // that are set.
    if (!icon) {
        icons_.push_back(std::make_unique<Icon>());
        icon = icons_.back().get();
        icon->wnd = data.hWnd;
        icon->id = data.uID;
    }
    // The window is made again only when it is missing, for example after a tray that ended
    // destroyed it along with itself.
    if (!icon->window)
        CreateWindow(*icon);
    Store(*icon, data);
    return Dock(*icon, manager);
}

// Example: right after Notify(NIM_ADD) the manager is set but docked is still false, and this
// already returns true.
bool XEmbedTrayShell::IsDocked(HWND wnd, UINT id) const {
    // Handed to a live tray: it is being taken in (a few milliseconds) or sits there.
    const Icon* icon = Find(wnd, id);
    return icon && icon->window && icon->manager != 0;
}

// Unlike IsDocked, this needs the reparent to have happened.
QRect XEmbedTrayShell::IconRect(HWND wnd, UINT id) const {
    const Icon* icon = Find(wnd, id);
    if (!icon || !icon->docked)
        return {};
    // Maps the window's origin onto the root in one round trip, so the result takes the tray's own
    // position into account.
    xcb_translate_coordinates_reply_t* r = xcb_translate_coordinates_reply(
        c_, xcb_translate_coordinates(c_, icon->window, screen_->root, 0, 0), nullptr);
    if (!r)
        return {};
    // The size is the last size the shell recorded from ConfigureNotify, not one asked of the
    // server.
    const QRect rect(r->dst_x, r->dst_y, icon->width, icon->height);
    free(r);
    return rect;
}

// Does nothing until the tray has mapped the window and given it a positive size. Map, resize and
// expose events call this again.
void XEmbedTrayShell::Paint(Icon& icon) {
    if (!icon.window || !icon.mapped || icon.width <= 0 || icon.height <= 0)
        return;
    // Draw over the tray's own background: clear to it, read it back, blend the icon.
    xcb_clear_area(c_, 0, icon.window, 0, 0, 0, 0);
    // The read-back is used only for a 24-bit window whose data holds at least width × height × 4
    // bytes. Otherwise the palette's window colour is the background.
    xcb_get_image_reply_t* reply = xcb_get_image_reply(
        c_,
        xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, icon.window, 0, 0,
                      static_cast<uint16_t>(icon.width), static_cast<uint16_t>(icon.height), ~0u),
        nullptr);
    QImage canvas(icon.width, icon.height, QImage::Format_RGB32);
    const int bytes = icon.width * icon.height * 4;
    if (reply && reply->depth == 24 && xcb_get_image_data_length(reply) >= bytes) {
        std::memcpy(canvas.bits(), xcb_get_image_data(reply), static_cast<size_t>(bytes));
    } else {
        canvas.fill(QGuiApplication::palette().color(QPalette::Window));
    }
    free(reply);
    if (!icon.image.isNull()) {
        // Leaves a one-pixel margin. Example: a 22×22 icon gets a 20×20 image drawn at (1,1), and
        // a 24×16 icon gets 14×14 at (5,1).
        const int side = std::max(1, std::min(icon.width, icon.height) - 2);
        const QImage scaled =
            icon.image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        QPainter painter(&canvas);
        painter.drawImage((icon.width - scaled.width()) / 2, (icon.height - scaled.height()) / 2,
                          scaled);
    }
    // A fresh graphics context is made for each paint and freed after the last band.
    const xcb_gcontext_t gc = xcb_generate_id(c_);
    xcb_create_gc(c_, gc, icon.window, 0, nullptr);
    // One request carries at most the server's maximum length: send rows in bands.
    const int rowBytes = icon.width * 4;
    // The server's limit comes in 4-byte units; 64 bytes are kept back for the request header.
    // Example: with 65535 units the limit is 262076 bytes, and a 22-pixel-wide icon (88 bytes a
    // row) fits 2978 rows in one band.
    const int maxBytes = static_cast<int>(xcb_get_maximum_request_length(c_) * 4) - 64;
    // At least one row goes in each request, even when a single row exceeds the limit.
    const int band = std::max(1, maxBytes / rowBytes);
    for (int y = 0; y < icon.height; y += band) {
        const int rows = std::min(band, icon.height - y);
        xcb_put_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, icon.window, gc,
                      static_cast<uint16_t>(icon.width), static_cast<uint16_t>(rows), 0,
                      static_cast<int16_t>(y), 0, 24, static_cast<uint32_t>(rows * rowBytes),
                      canvas.constScanLine(y));
    }
    xcb_free_gc(c_, gc);
    xcb_flush(c_);
}

// Icons without a callback message raise no notices. A delivery chain is started only when none is
// queued or running.
void XEmbedTrayShell::Callback(const Icon& icon, UINT code) {
    if (!icon.callbackMessage)
        return;
    notices_.push_back({icon.wnd, icon.callbackMessage, icon.id, code});
    if (!delivering_) {
        delivering_ = true;
        // The lambda captures `this`, so it checks the weak flag before use.
        std::weak_ptr<bool> alive = alive_;
        RunOnUiThread([this, alive] {
            if (alive.lock())
                DeliverOne();
        });
    }
}

// Callbacks are delivered from the event loop, not from inside the native event filter,
// so that a handler may open a menu or a message box; and one at a time, each after
// what the handling of the previous one posted, so that a button-down posted for a
// double click comes before the release that the pointer sent right after it.
void XEmbedTrayShell::DeliverOne() {
    // An empty queue ends the chain; the next Callback starts a new one.
    if (notices_.empty()) {
        delivering_ = false;
        return;
    }
    // Copied out before the handler runs, because the handler may queue further notices or delete
    // icons.
    const Notice n = notices_.front();
    notices_.pop_front();
    // The next one is queued once this one has been handled, even when its handler
    // throws, and not at all when the shell went away meanwhile.
    struct Next {
        XEmbedTrayShell* shell;
        std::weak_ptr<bool> alive;
        // The destructor runs on every exit from DeliverOne: after the skipped move, after the
        // sent message, or while an exception unwinds.
        ~Next() {
            if (alive.lock())
                RunOnUiThread([s = shell, a = alive] {
                    if (a.lock())
                        s->DeliverOne();
                });
        }
    } next{this, alive_};
    // A move is delivered only while the pointer is still on the icon: the receiver
    // reads the pointer's position when it gets the message, and a late move read
    // elsewhere would stretch the icon's area over the desktop.
    if (n.code == WM_MOUSEMOVE) {
        const Icon* icon = Find(n.wnd, n.id);
        if (!icon || !PointerInside(*icon))
            return;
    }
    // The message carries the icon id as its first argument and the event code as its second. It
    // is sent synchronously, so everything it posts is queued before the next notice.
    SendMessageA(n.wnd, n.msg, n.id, n.code);
}

// Each motion restarts the timer, so the tip shows 700 ms after the pointer last moved over the
// icon.
void XEmbedTrayShell::PointerOver(Icon& icon) {
    if (icon.tip.isEmpty())
        return;
    // The timer is made only on the first hover over an icon that has a tip.
    if (!icon.tipTimer) {
        icon.tipTimer = new QTimer;
        icon.tipTimer->setSingleShot(true);
        // The timer lives and dies with its icon.
        Icon* owner = &icon;
        QObject::connect(icon.tipTimer, &QTimer::timeout, [owner] {
            if (owner->window && owner->docked && !owner->tip.isEmpty())
                QToolTip::showText(QCursor::pos(), owner->tip);
        });
    }
    // The tip shows once the pointer has rested on the icon for a moment.
    icon.tipTimer->start(700);
}

// A round trip to the server. A pointer on another screen, or outside the window's current size,
// counts as outside.
bool XEmbedTrayShell::PointerInside(const Icon& icon) {
    xcb_query_pointer_reply_t* r =
        xcb_query_pointer_reply(c_, xcb_query_pointer(c_, icon.window), nullptr);
    // The coordinates are relative to the icon window, so inside means 0 ≤ x < width and 0 ≤ y <
    // height.
    const bool inside = r && r->same_screen && r->win_x >= 0 && r->win_y >= 0 &&
                        r->win_x < icon.width && r->win_y < icon.height;
    free(r);
    return inside;
}

// Hides whatever tooltip Qt is showing, not only this icon's tip.
void XEmbedTrayShell::HideTip(Icon& icon) {
    if (icon.tipTimer)
        icon.tipTimer->stop();
    // Called on leave, press, delete and undock, so a tip never stays up over a tray that changed
    // underneath it.
    QToolTip::hideText();
}

// Runs inside Qt's event dispatch, so callbacks are only queued here; handlers run later through
// DeliverOne.
bool XEmbedTrayShell::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t")
        return false;
    auto* ev = static_cast<xcb_generic_event_t*>(message);
    // The top bit of the response type marks events sent by another client, and it is masked off
    // so those events are handled like the rest.
    switch (ev->response_type & 0x7f) {
    case XCB_CLIENT_MESSAGE: {
        auto* cm = reinterpret_cast<xcb_client_message_event_t*>(ev);
        if (cm->window == screen_->root && cm->type == managerAtom_ &&
            cm->data.data32[1] == selection_) {
            // A new tray: every icon has to be docked again, as after a new taskbar.
            for (auto& icon : icons_) {
                icon->manager = 0;
                icon->docked = false;
            }
            RunOnUiThread([] { BroadcastTaskbarCreated(); });
        }
        // Client messages to an icon window, such as the tray's XEmbed messages, are eaten.
        // Everything else goes on to Qt.
        return FindWindow(cm->window) != nullptr;
    }
    case XCB_REPARENT_NOTIFY: {
        auto* rn = reinterpret_cast<xcb_reparent_notify_event_t*>(ev);
        if (Icon* icon = FindWindow(rn->window)) {
            // A reparent to anything but the root counts as docked. A reparent back to the root
            // undocks the icon.
            icon->docked = rn->parent != screen_->root;
            if (!icon->docked) {
                // The tray went away and gave the window back to the root.
                icon->manager = 0;
                icon->mapped = false;
                HideTip(*icon);
            }
            return true;
        }
        return false;
    }
    // Either the icon window itself was destroyed, or a tray manager window was, for which Dock
    // selected structure events.
    case XCB_DESTROY_NOTIFY: {
        auto* dn = reinterpret_cast<xcb_destroy_notify_event_t*>(ev);
        if (Icon* icon = FindWindow(dn->window)) {
            // A tray that ended before keeping the icon safe took its window along.
            HideTip(*icon);
            icon->window = 0;
            icon->manager = 0;
            icon->docked = false;
            icon->mapped = false;
            return true;
        }
        // A destroyed manager leaves the icon window alive but shown nowhere. The event is passed
        // on, because Qt may also know the window.
        for (auto& icon : icons_) {
            if (icon->manager == dn->window) {
                icon->manager = 0;
                icon->docked = false;
            }
        }
        // Icons still pointing at a destroyed manager now fail NIM_MODIFY and accept NIM_ADD
        // again.
        return false;
    }
    case XCB_MAP_NOTIFY: {
        auto* mn = reinterpret_cast<xcb_map_notify_event_t*>(ev);
        if (Icon* icon = FindWindow(mn->window)) {
            icon->mapped = true;
            Paint(*icon);
            return true;
        }
        return false;
    }
    case XCB_UNMAP_NOTIFY: {
        auto* un = reinterpret_cast<xcb_unmap_notify_event_t*>(ev);
        if (Icon* icon = FindWindow(un->window)) {
            icon->mapped = false;
            return true;
        }
        return false;
    }
    case XCB_CONFIGURE_NOTIFY: {
        auto* cn = reinterpret_cast<xcb_configure_notify_event_t*>(ev);
        if (Icon* icon = FindWindow(cn->window)) {
            if (icon->width != cn->width || icon->height != cn->height) {
                icon->width = cn->width;
                icon->height = cn->height;
                Paint(*icon);
            }
            return true;
        }
        return false;
    }
    case XCB_EXPOSE: {
        auto* ex = reinterpret_cast<xcb_expose_event_t*>(ev);
        if (Icon* icon = FindWindow(ex->window)) {
            // A count of zero marks the last expose in a run, so a burst of exposed areas causes
            // one repaint.
            if (ex->count == 0)
                Paint(*icon);
            return true;
        }
        return false;
    }
    case XCB_ENTER_NOTIFY:
    case XCB_MOTION_NOTIFY: {
        // Enter and motion share the layout of their leading fields.
        auto* mn = reinterpret_cast<xcb_motion_notify_event_t*>(ev);
        // The event window is the icon window that selected the event, even when the pointer sits
        // over a child.
        if (Icon* icon = FindWindow(mn->event)) {
            Callback(*icon, WM_MOUSEMOVE);
            // Every enter and motion queues a WM_MOUSEMOVE; DeliverOne drops it if the pointer has
            // left the icon by then.
            PointerOver(*icon);
            return true;
        }
        return false;
    }
    case XCB_LEAVE_NOTIFY: {
        auto* ln = reinterpret_cast<xcb_leave_notify_event_t*>(ev);
        if (Icon* icon = FindWindow(ln->event)) {
            HideTip(*icon);
            return true;
        }
        return false;
    }
    // Release codes are the down codes plus 1, and double-click codes are the down codes plus 2,
    // following the order of the Windows mouse messages.
    case XCB_BUTTON_PRESS:
    case XCB_BUTTON_RELEASE: {
        auto* be = reinterpret_cast<xcb_button_press_event_t*>(ev);
        Icon* icon = FindWindow(be->event);
        if (!icon)
            return false;
        // 1 left, 2 middle, 3 right; the wheel (4, 5) and others are not reported.
        static const UINT downCodes[] = {0, WM_LBUTTONDOWN, WM_MBUTTONDOWN, WM_RBUTTONDOWN};
        // Wheel and other buttons are still eaten, so Qt does not act on them over an icon.
        if (be->detail < 1 || be->detail > 3)
            return true;
        HideTip(*icon);
        const UINT down = downCodes[be->detail];
        // A release is reported for every press, including the second press of a double click.
        if ((ev->response_type & 0x7f) == XCB_BUTTON_RELEASE) {
            Callback(*icon, down + 1);
            return true;
        }
        // A second press of the same button within the double-click time is a double
        // click; the press after it starts afresh.
        const bool dbl = icon->lastButton == be->detail &&
                         be->time - icon->lastPressTime <= GetDoubleClickTime();
        // Example: with a 500 ms interval, a left press at time 1000 and another at 1300 give down
        // and then double click; a third press at 1400 starts afresh with a plain down.
        if (dbl) {
            icon->lastButton = 0;
            Callback(*icon, down + 2);
        } else {
            icon->lastButton = be->detail;
            icon->lastPressTime = be->time;
            Callback(*icon, down);
        }
        return true;
    }
    // Keys, focus and property events pass to Qt unchanged.
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------------
// A display without a notification area (no X display, for example offscreen).

class NoTrayShell : public TrayShell {
public:
    // Every request fails with ERROR_NOT_SUPPORTED, so callers see no tray rather than an icon
    // that never shows.
    bool Notify(DWORD, const NOTIFYICONDATAA&, DWORD& error) override {
        error = ERROR_NOT_SUPPORTED;
        return false;
    }
    bool IsDocked(HWND, UINT) const override { return false; }
};

// Made at most once per application and dropped when the application object is destroyed; a later
// application gets a new one.
std::unique_ptr<TrayShell> g_displayShell;
// When set, it takes the place of the display shell in every call; nullptr returns to the display
// shell.
TrayShell* g_shell = nullptr; // installed by tests

// A function-local static gives the refusing shell one address for the whole run without being
// cached in g_displayShell.
TrayShell* DisplayShell() {
    // Before the application exists there is no display to ask: no tray for now, and
    // nothing remembered, so that the display's shell is found once it exists.
    static NoTrayShell none;
    if (!qGuiApp)
        return &none;
    if (!g_displayShell) {
        auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        if (x11 && x11->connection()) {
            int screen = 0;
            char* host = nullptr;
            int display = 0;
            // Given nullptr, xcb_parse_display reads the DISPLAY environment variable. If that
            // cannot be parsed, screen 0 is used.
            if (xcb_parse_display(nullptr, &host, &display, &screen) == 0)
                screen = 0;
            free(host);
            g_displayShell = std::make_unique<XEmbedTrayShell>(x11->connection(), screen);
        } else {
            g_displayShell = std::make_unique<NoTrayShell>();
        }
        // The shell lives as long as the application and its X connection.
        QObject::connect(qGuiApp, &QObject::destroyed, [] { g_displayShell.reset(); });
    }
    return g_displayShell.get();
}

// A TaskbarCreated listener with the id its registration returned.
struct Listener {
    int id;
    std::function<void()> fn;
};
// Listeners run on the user-interface thread when a new tray manager appears.
std::vector<Listener> g_listeners;
int g_nextListener = 1;

// ---------------------------------------------------------------------------------
// Icon handles.

std::mutex g_iconMutex;
// Handle value to image. Each handle owns its own copy of the image.
std::map<uintptr_t, QImage> g_icons;
// Handles are counted up by 4 from this value and never given out twice within a run, even after
// DestroyIcon.
uintptr_t g_nextIcon = 0x10000;
std::map<std::string, QImage> g_iconResources;
// Keyed by the lowercased resource name. Repeated loads of one name return the same handle until
// the resource is registered again.
std::map<std::string, HICON> g_loadedIcons; // shared handles of LoadIconA

// The caller must hold g_iconMutex.
HICON NewIcon(const QImage& image) {
    const uintptr_t h = g_nextIcon;
    g_nextIcon += 4;
    g_icons[h] = image;
    return reinterpret_cast<HICON>(h);
}

// ---------------------------------------------------------------------------------
// Timers and cursor.

std::map<std::pair<HWND, UINT_PTR>, QPointer<QTimer>> g_timers;
// When set, GetCursorPos reports this function's point instead of Qt's cursor.
std::function<POINT()> g_cursorSource;

// ---------------------------------------------------------------------------------
// The shell module and version information.

HRESULT ShellDllGetVersion(DLLVERSIONINFO* info) {
    // cbSize must cover at least the whole DLLVERSIONINFO; a bigger size is accepted, and only the
    // known fields are filled.
    if (!info || info->cbSize < sizeof(DLLVERSIONINFO))
        return static_cast<HRESULT>(0x80070057); // E_INVALIDARG
    info->dwMajorVersion = 6;
    info->dwMinorVersion = 0;
    info->dwBuildNumber = 0;
    info->dwPlatformID = 2; // NT family
    return 0;
}

// The directory named by GetSystemDirectoryA. Version records are keyed by full paths under it.
constexpr const char* kSystemDirectory = "/usr/lib/qd-system";

// A function-local static, so registrations made during static initialisation of other files find
// the map already built.
std::map<std::string, FileVersionInfo>& VersionInfos() {
    static std::map<std::string, FileVersionInfo> infos;
    return infos;
}

// The version block handed out by GetFileVersionInfoA: a marker, the language and code
// page, then "sub-block\0value\0" pairs, ending with an empty sub-block.
constexpr char kVersionMagic[4] = {'Q', 'D', 'V', 'I'};

// A null name gives nullptr instead of building a std::string from it. Names must match exactly.
const FileVersionInfo* VersionInfoOf(const char* fileName) {
    if (!fileName)
        return nullptr;
    auto it = VersionInfos().find(fileName);
    return it == VersionInfos().end() ? nullptr : &it->second;
}

// Example: language 0x0409 and code page 0x04B0 give bytes 09 04 B0 04 after the marker, and
// "FileVersion" is stored under the key "\StringFileInfo\040904B0\FileVersion".
std::string VersionBlock(const FileVersionInfo& info) {
    std::string block(kVersionMagic, 4);
    block += static_cast<char>(info.language & 0xff);
    block += static_cast<char>(info.language >> 8);
    block += static_cast<char>(info.codePage & 0xff);
    block += static_cast<char>(info.codePage >> 8);
    char sub[16];
    // The value pair is always eight hex digits, the same text the caller builds from the
    // Translation value.
    std::snprintf(sub, sizeof sub, "%04X%04X", info.language, info.codePage);
    for (const auto& [key, value] : info.strings) {
        block += std::string("\\StringFileInfo\\") + sub + "\\" + key;
        block += '\0';
        block += value;
        block += '\0';
    }
    // This empty key ends the walk in VerQueryValueA. The std::string also adds a zero of its own
    // after it.
    block += '\0';
    return block;
}

} // namespace

// ---------------------------------------------------------------------------------

DWORD GetLastError() {
    // Reads only the calling thread's value.
    return t_lastError;
}

void SetLastError(DWORD error) {
    t_lastError = error;
}

// Accepts only the two record sizes it knows. Any other size fails with ERROR_INVALID_PARAMETER
// before any field is read.
BOOL Shell_NotifyIconA(DWORD message, const NOTIFYICONDATAA* data) {
    if (!data ||
        (data->cbSize != NOTIFYICONDATAA_V1_SIZE && data->cbSize != NOTIFYICONDATAA_V2_SIZE)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Only the fields of the record's own layout count.
    NOTIFYICONDATAA record{};
    // Fields are copied one by one into a zeroed record, so the bytes past a short caller record
    // are never read.
    record.cbSize = data->cbSize;
    record.hWnd = data->hWnd;
    record.uID = data->uID;
    record.uFlags = data->uFlags;
    record.uCallbackMessage = data->uCallbackMessage;
    record.hIcon = data->hIcon;
    // Only 63 of the tip bytes are copied, so the zero left in the record's byte 64 ends the tip
    // even when the caller's text has no terminator.
    if (data->cbSize == NOTIFYICONDATAA_V1_SIZE) {
        std::memcpy(record.szTip, data->szTip, 63);
        // Flags beyond message, icon and tip have no fields in the short layout and are dropped.
        record.uFlags &= NIF_MESSAGE | NIF_ICON | NIF_TIP;
    } else {
        // Each text field is copied one byte short of its size, so the zeroed last byte always
        // ends it.
        std::memcpy(record.szTip, data->szTip, 127);
        record.dwState = data->dwState;
        record.dwStateMask = data->dwStateMask;
        std::memcpy(record.szInfo, data->szInfo, 255);
        record.uTimeout = data->uTimeout;
        std::memcpy(record.szInfoTitle, data->szInfoTitle, 63);
        record.dwInfoFlags = data->dwInfoFlags;
    }
    DWORD error = 0;
    // Shell errors reach the caller only through SetLastError; on success the last error is left
    // as it was.
    if (CurrentTrayShell()->Notify(message, record, error))
        return TRUE;
    SetLastError(error);
    return FALSE;
}

// The shell is not owned here; the caller keeps it alive while it is installed.
void SetTrayShell(TrayShell* shell) {
    g_shell = shell;
}

// Creating the display shell may install a native event filter, so the first call must come from
// the thread that runs the application.
TrayShell* CurrentTrayShell() {
    return g_shell ? g_shell : DisplayShell();
}

// Ids start at 1 and grow with each registration, so an id is never reused within a run.
int AddTaskbarCreatedListener(std::function<void()> listener) {
    g_listeners.push_back({g_nextListener, std::move(listener)});
    return g_nextListener++;
}

void RemoveTaskbarCreatedListener(int id) {
    std::erase_if(g_listeners, [id](const Listener& l) { return l.id == id; });
}

// Each id is looked up again before its call, so a listener removed by an earlier one in the same
// run is skipped, and one added during the run is not called.
void BroadcastTaskbarCreated() {
    // A listener may add or remove listeners: walk a copy of the ids.
    std::vector<int> ids;
    for (const Listener& l : g_listeners)
        ids.push_back(l.id);
    for (int id : ids) {
        auto it = std::find_if(g_listeners.begin(), g_listeners.end(),
                               [id](const Listener& l) { return l.id == id; });
        if (it != g_listeners.end()) {
            // A copy is called, because the listener may erase itself and free the function object
            // while it runs.
            auto fn = it->fn;
            fn();
        }
    }
}

// A null image gives no handle; any other image gets a new handle that owns a copy of it.
HICON CreateIconFromImage(const QImage& image) {
    if (image.isNull())
        return nullptr;
    std::lock_guard lock(g_iconMutex);
    return NewIcon(image);
}

// An unknown handle gives nullptr. A known one gives a new, independent handle that DestroyIcon
// frees by itself.
HICON CopyIcon(HICON icon) {
    std::lock_guard lock(g_iconMutex);
    auto it = g_icons.find(reinterpret_cast<uintptr_t>(icon));
    return it == g_icons.end() ? nullptr : NewIcon(it->second);
}

// Handles shared through LoadIconA report success without being freed, so a caller that frees what
// it loaded does not break other holders.
BOOL DestroyIcon(HICON icon) {
    std::lock_guard lock(g_iconMutex);
    for (const auto& [name, shared] : g_loadedIcons)
        if (shared == icon)
            return TRUE; // shared resource handles stay for the run
    // FALSE for handles that are unknown or already destroyed.
    return g_icons.erase(reinterpret_cast<uintptr_t>(icon)) ? TRUE : FALSE;
}

// A copy of the image is returned under the lock, so the caller may use it after the handle is
// destroyed.
QImage IconImage(HICON icon) {
    std::lock_guard lock(g_iconMutex);
    auto it = g_icons.find(reinterpret_cast<uintptr_t>(icon));
    return it == g_icons.end() ? QImage() : it->second;
}

// A null image removes the resource. The cached shared handle is dropped either way, but its image
// stays in g_icons.
void RegisterIconResource(const std::string& name, const QImage& image) {
    std::lock_guard lock(g_iconMutex);
    const std::string key = Lower(name);
    // The name is lowercased the same way as in LoadIconA, so the lookup ignores ASCII case.
    if (image.isNull())
        g_iconResources.erase(key);
    else
        g_iconResources[key] = image;
    // A handle already handed out keeps showing what it showed; new loads see the change.
    g_loadedIcons.erase(key);
}

// The module handle is ignored; resources live in one table for the whole process.
HICON LoadIconA(HINSTANCE, const char* name) {
    if (!name)
        return nullptr;
    std::lock_guard lock(g_iconMutex);
    const std::string key = Lower(name);
    // A name loaded before gives back the same handle.
    if (auto it = g_loadedIcons.find(key); it != g_loadedIcons.end())
        return it->second;
    auto res = g_iconResources.find(key);
    if (res == g_iconResources.end())
        return nullptr;
    HICON h = NewIcon(res->second);
    g_loadedIcons[key] = h;
    return h;
}

// Prefers Qt's window icon as a 32×32 image and falls back to a "MAINICON" resource when there is
// no application or no window icon.
HICON ApplicationIconHandle() {
    static HICON s_handle = nullptr;
    static qint64 s_key = 0;
    if (qGuiApp) {
        const QIcon icon = QGuiApplication::windowIcon();
        if (!icon.isNull()) {
            // One handle per distinct application icon.
            if (!s_handle || s_key != icon.cacheKey()) {
                // The old handle is destroyed before a new one is made, so at most one handle of
                // the application icon is alive at a time.
                if (s_handle)
                    DestroyIcon(s_handle);
                // The cache key changes whenever the application's icon is replaced, and this
                // rebuilds the handle.
                s_handle = CreateIconFromImage(icon.pixmap(QSize(32, 32)).toImage());
                s_key = icon.cacheKey();
            }
            return s_handle;
        }
    }
    // Without such a resource this is nullptr.
    return LoadIconA(nullptr, "MAINICON");
}

// Needs an application and a window that IsWindow accepts. Otherwise it returns 0 and starts no
// timer.
UINT_PTR SetTimer(HWND wnd, UINT_PTR id, UINT elapseMs) {
    if (!QCoreApplication::instance() || !IsWindow(wnd))
        return 0;
    // Setting the same window and id again restarts the existing timer with the new interval
    // instead of adding a second one.
    QPointer<QTimer>& slot = g_timers[{wnd, id}];
    if (!slot) {
        slot = new QTimer(QCoreApplication::instance());
        QObject::connect(slot, &QTimer::timeout, [wnd, id] { SendMessageA(wnd, WM_TIMER, id, 0); });
    }
    // An interval of 0 is raised to 1 ms.
    slot->start(static_cast<int>(std::max<UINT>(elapseMs, 1)));
    // An id of 0 returns 1, but the timer stays stored and fires under id 0.
    return id ? id : 1;
}

// FALSE only when no timer was set for this window and id.
BOOL KillTimer(HWND wnd, UINT_PTR id) {
    auto it = g_timers.find({wnd, id});
    if (it == g_timers.end())
        return FALSE;
    // Killed from its own WM_TIMER, the timer is still emitting: free it afterwards.
    if (QTimer* timer = it->second.data()) {
        timer->stop();
        timer->deleteLater();
    }
    // The entry is erased at once, so a later SetTimer with the same pair gets a fresh timer.
    g_timers.erase(it);
    return TRUE;
}

// Follows Qt's double-click interval when an application exists, and 500 ms otherwise.
UINT GetDoubleClickTime() {
    if (qGuiApp)
        return static_cast<UINT>(QGuiApplication::styleHints()->mouseDoubleClickInterval());
    return 500;
}

// A null pointer fails; otherwise the call always succeeds, from the test source or from Qt's
// cursor.
BOOL GetCursorPos(POINT* point) {
    if (!point)
        return FALSE;
    // Coordinates from the source are returned as given.
    if (g_cursorSource) {
        *point = g_cursorSource();
        return TRUE;
    }
    const QPoint p = QCursor::pos();
    point->x = p.x();
    point->y = p.y();
    return TRUE;
}

// An empty function returns to Qt's cursor position.
void SetCursorPosSource(std::function<POINT()> source) {
    g_cursorSource = std::move(source);
}

// Makes DllGetVersion of "shell32.dll" resolvable and records a version string for the same file
// under the system directory.
void RegisterShellModule() {
    RegisterBuiltinModule("shell32.dll",
                          {{"DllGetVersion", reinterpret_cast<void*>(&ShellDllGetVersion)}});
    FileVersionInfo info;
    // The language and code page end up in the Translation value and in the key
    // "\StringFileInfo\040904B0\FileVersion".
    info.language = 0x0409;
    info.codePage = 0x04B0;
    info.strings["FileVersion"] = "6.00.0000.0000";
    RegisterFileVersionInfo(std::string(kSystemDirectory) + "/shell32.dll", info);
}

// C++ runs the static's initialiser once, even when first calls come from several threads.
void EnsureShellModule() {
    static const bool registered = (RegisterShellModule(), true);
    (void)registered;
}

// A second registration for the same path replaces the first one.
void RegisterFileVersionInfo(const std::string& fileName, const FileVersionInfo& info) {
    VersionInfos()[fileName] = info;
}

void UnregisterFileVersionInfo(const std::string& fileName) {
    VersionInfos().erase(fileName);
}

// A buffer too small for the text and its terminator gets nothing written. The call then returns
// the size needed: the length plus one.
UINT GetSystemDirectoryA(char* buffer, UINT size) {
    const UINT length = static_cast<UINT>(std::strlen(kSystemDirectory));
    // Example: the directory has 18 characters, so a size of 18 returns 19, and a size of 19
    // copies the text and returns 18.
    if (!buffer || size <= length)
        return length + 1;
    std::memcpy(buffer, kSystemDirectory, length + 1);
    return length;
}

// The handle is always set to 0; the size is that of the block GetFileVersionInfoA would write, or
// 0 for an unknown file.
DWORD GetFileVersionInfoSizeA(const char* fileName, DWORD* handle) {
    if (handle)
        *handle = 0;
    const FileVersionInfo* info = VersionInfoOf(fileName);
    // The block is built just to measure it. Its size grows with the number and length of the
    // strings.
    return info ? static_cast<DWORD>(VersionBlock(*info).size()) : 0;
}

// The handle argument is ignored. Unknown files and a missing buffer fail.
BOOL GetFileVersionInfoA(const char* fileName, DWORD, DWORD size, void* data) {
    const FileVersionInfo* info = VersionInfoOf(fileName);
    if (!info || !data)
        return FALSE;
    const std::string block = VersionBlock(*info);
    // A buffer smaller than the block fails and nothing is written.
    if (size < block.size())
        return FALSE;
    std::memcpy(data, block.data(), block.size());
    return TRUE;
}

// The sub-block names are compared ignoring ASCII case, and the returned pointers point into the
// caller's block.
BOOL VerQueryValueA(const void* block, const char* subBlock, void** buffer, UINT* length) {
    if (!block || !subBlock || !buffer || !length)
        return FALSE;
    const char* p = static_cast<const char*>(block);
    if (std::memcmp(p, kVersionMagic, 4) != 0)
        return FALSE;
    // The Translation value is the 4 bytes after the marker: language, then code page, each low
    // byte first.
    if (strcasecmp(subBlock, "\\VarFileInfo\\Translation") == 0) {
        *buffer = const_cast<char*>(p + 4);
        *length = 4;
        return TRUE;
    }
    // Pairs start at byte 8. The walk stops at the empty key that VersionBlock writes last.
    for (const char* key = p + 8; *key;) {
        const char* value = key + std::strlen(key) + 1;
        if (strcasecmp(key, subBlock) == 0) {
            *buffer = const_cast<char*>(value);
            *length = static_cast<UINT>(std::strlen(value) + 1);
            return TRUE;
        }
        // Steps past the value and its terminator to the next key.
        key = value + std::strlen(value) + 1;
    }
    return FALSE;
}

} // namespace qd::shell
