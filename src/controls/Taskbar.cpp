/*
 * Runs a notification-area icon. TIcon builds a native icon handle lazily from a QImage,
 * TIconAnimation's timer calls AnimateStep at the set interval, and TTrayIcon decides when the
 * shell icon shows, which image it carries, and where tray mouse messages go. Each non-design
 * TTrayIcon wraps the application's minimize and restore handlers in a HookLink, and g_topHook
 * tracks the newest link. ShouldShow combines visible_, minimized_ and the application's minimized
 * state. Setters touch the shell only when Active() is true, and Loaded shows the icon once
 * loading ends.
 */
#include "controls/Taskbar.h"

#include "controls/icons/mainicon.h"
#include "platform/qt/application.h"

#include <QCoreApplication>
#include <QWidget>

namespace qd {

using namespace qd::shell;

namespace {

Application* App() {
    return qobject_cast<Application*>(QCoreApplication::instance());
}

} // namespace

// Components are not always freed in the reverse order of their creation. A freed
// component whose handlers are still called by a later one's chain passes the call on
// to the handlers it had saved; only the most recent link puts the saved ones back.
struct TTrayIcon::HookLink {
    TTrayIcon* owner;
    // Cleared when the owner is destroyed; the installed lambdas then forward to the saved
    // handlers instead of touching the freed owner.
    bool alive = true;
    std::function<void()> oldOnMinimize;
    std::function<void()> oldOnRestore;
    // Weak, so a link never keeps an older link alive; the lambdas hold the strong references.
    std::weak_ptr<HookLink> previous;
};

namespace {
// Stored untyped and cast back to HookLink when a new link chains onto it.
std::weak_ptr<void> g_topHook; // the link whose handlers the application holds
} // namespace

// ---------------------------------------------------------------------------------
// TIcon

TIcon::~TIcon() {
    DropHandle();
}

shell::HICON TIcon::Handle() const {
    // The handle is built on first use and cached; an empty image leaves it null.
    if (!handle_ && !image_.isNull())
        handle_ = CreateIconFromImage(image_);
    return handle_;
}

// Clearing the handle makes the next Handle call rebuild it from the current image.
void TIcon::DropHandle() const {
    if (handle_)
        DestroyIcon(handle_);
    handle_ = nullptr;
}

void TIcon::SetImage(const QImage& image) {
    // The old handle is dropped first, so Handle never returns an icon of the previous image.
    DropHandle();
    image_ = image;
    if (OnChange)
        OnChange();
}

void TIcon::Assign(const TIcon* source) {
    SetImage(source ? source->image_ : QImage());
}

// Unlike SetImage, this does not fire OnChange.
void TIcon::ReleaseImage() {
    DropHandle();
    image_ = QImage();
}

// ---------------------------------------------------------------------------------
// TIconAnimation

TIconAnimation::TIconAnimation(TTrayIcon* icon)
    : icon_(icon), loop_([icon] { icon->AnimateStep(); }, true) {}

TIconAnimation::~TIconAnimation() {
    // Stopped explicitly, so no step runs against a tray icon that is being torn down.
    loop_.Stop();
}

void TIconAnimation::Wake(unsigned intervalMs) {
    // The period is set before activation, so the first wait already uses the new interval.
    loop_.SetPeriod(intervalMs);
    loop_.SetActive(true);
}

void TIconAnimation::Pause() {
    loop_.SetActive(false);
}

// ---------------------------------------------------------------------------------
// TTrayIcon

TTrayIcon::TTrayIcon(QObject* owner, bool designing) : QObject(owner), designing_(designing) {
    RegisterMainIcon();
    icon_ = std::make_unique<TIcon>();
    // Any change to the assigned image refreshes the shell icon through IconChanged.
    icon_->OnChange = [this] { IconChanged(); };
    trayIcon_ = std::make_unique<TTaskTrayIcon>();
    trayIcon_->SetMessageHook([this](TMessage& m) { TrayMessage(m); });
    if (!designing_) {
        if (Application* app = App()) {
            hook_ = std::make_shared<HookLink>();
            hook_->owner = this;
            // The handlers installed now, possibly another tray icon's lambdas, are kept so they
            // still run and can be put back.
            hook_->oldOnMinimize = app->OnMinimize;
            hook_->oldOnRestore = app->OnRestore;
            hook_->previous = std::static_pointer_cast<HookLink>(g_topHook.lock());
            std::shared_ptr<HookLink> link = hook_;
            // The lambdas own the link, so it outlives this object for as long as the application
            // keeps them.
            app->OnMinimize = [link] {
                if (link->alive)
                    link->owner->AppMinimize();
                else if (link->oldOnMinimize)
                    link->oldOnMinimize();
            };
            app->OnRestore = [link] {
                if (link->alive)
                    link->owner->AppRestore();
                else if (link->oldOnRestore)
                    link->oldOnRestore();
            };
            g_topHook = hook_;
        }
    }
    trayIcon_->SetTip("TipHelp");
}

TTrayIcon::~TTrayIcon() {
    if (!designing_) {
        HideIcon();
        if (hook_) {
            // Marked dead first, so any chain still holding this link's lambdas forwards past it.
            hook_->alive = false;
            Application* app = App();
            // Handlers are put back only when this link is the newest. Otherwise, a later link has
            // saved this link's lambdas, and those now forward.
            if (app && g_topHook.lock() == hook_) {
                app->OnMinimize = hook_->oldOnMinimize;
                app->OnRestore = hook_->oldOnRestore;
                // The link below is the top again (a freed one passes calls on).
                std::shared_ptr<HookLink> below = hook_->previous.lock();
                g_topHook = below;
            }
        }
    }
    // The animation goes first, so its timer cannot step into parts already freed. OnChange is
    // cleared before the icon is freed.
    animation_.reset();
    frameIcon_.reset();
    trayIcon_.reset();
    icon_->OnChange = nullptr;
    icon_.reset();
}

void TTrayIcon::Loaded() {
    // The settings are all in: the icon may appear now. Loading ends even when the
    // shell refuses the icon.
    struct EndLoading {
        // The destructor clears loading_ even if ShowIcon throws.
        bool& flag;
        ~EndLoading() { flag = false; }
    } end{loading_};
    if (ShouldShow() && !designing_)
        ShowIcon();
}

void TTrayIcon::Notification(QObject* component, TOperation operation) {
    if (operation != opRemove)
        return;
    if (component == lButtonPopupMenu_.data())
        lButtonPopupMenu_ = nullptr;
    if (component == rButtonPopupMenu_.data())
        rButtonPopupMenu_ = nullptr;
}

void TTrayIcon::SetPopup(QPointer<QObject>& slot, QMenu* menu) {
    // Setting the same menu again keeps the existing connection.
    if (slot.data() == menu)
        return;
    // Disconnected so destroying the old menu no longer clears the slot that now holds another
    // menu.
    if (slot)
        disconnect(slot, &QObject::destroyed, this, nullptr);
    slot = menu;
    if (menu) {
        connect(menu, &QObject::destroyed, this,
                [this](QObject* gone) { Notification(gone, opRemove); });
    }
}

void TTrayIcon::SetLButtonPopupMenu(QMenu* menu) {
    SetPopup(lButtonPopupMenu_, menu);
}

void TTrayIcon::SetRButtonPopupMenu(QMenu* menu) {
    SetPopup(rButtonPopupMenu_, menu);
}

void TTrayIcon::SetIcon(const TIcon* value) {
    // Copy without the change notification: the write updates the icon once itself.
    auto notify = std::move(icon_->OnChange);
    icon_->OnChange = nullptr;
    // A null or empty source clears the assigned image, so CurrentIconHandle falls back to the
    // resource list or the application icon.
    if (value && !value->Empty())
        icon_->Assign(value);
    else
        icon_->ReleaseImage();
    icon_->OnChange = std::move(notify);
    if (Active())
        UpdateIcon();
}

void TTrayIcon::IconChanged() {
    if (Active())
        UpdateIcon();
}

void TTrayIcon::SetTipHelp(const std::string& value) {
    trayIcon_->SetTip(value);
    if (Active())
        UpdateIcon();
}

void TTrayIcon::SetVisible(bool value) {
    if (value == visible_)
        return;
    visible_ = value;
    // Before the component is active, only the flag is stored, and Loaded applies it later.
    if (!Active())
        return;
    if (ShouldShow())
        ShowIcon();
    else
        HideIcon();
}

void TTrayIcon::SetMinimized(bool value) {
    if (value == minimized_)
        return;
    minimized_ = value;
    if (!Active())
        return;
    if (ShouldShow())
        UpdateIcon();
    else
        HideIcon();
}

int TTrayIcon::ResourceIconID() {
    // Wraps an index past the end to 0. With 3 names, 5 becomes 0; a negative index is returned
    // unchanged.
    if (resourceIconID_ >= static_cast<int>(resourceIconList_.size()))
        resourceIconID_ = 0;
    return resourceIconID_;
}

void TTrayIcon::SetResourceIconID(int value) {
    // Zero always passes, so setting 0 again re-clamps and reloads.
    if (value == resourceIconID_ && value != 0)
        return;
    // Choosing a resource frame discards any assigned icon, which would otherwise take precedence.
    icon_->ReleaseImage();
    if (loading_) {
        // While loading, the list may not be set yet, so the value is kept unclamped.
        resourceIconID_ = value;
    } else {
        const int count = static_cast<int>(resourceIconList_.size());
        // With 3 names, 7 becomes 2 and -5 becomes -1. With an empty list, 0 becomes -1.
        if (value >= count)
            value = count - 1;
        if (value < 0)
            value = -1;
        resourceIconID_ = value;
    }
    if (Active() && ShouldShow())
        UpdateIcon();
}

void TTrayIcon::SetResourceIconList(const std::vector<std::string>& value) {
    // The first list is taken as is, because the stored index may have been set unclamped during
    // loading.
    if (resourceIconList_.empty()) {
        resourceIconList_ = value;
        if (Active() && ShouldShow())
            UpdateIcon();
        return;
    }
    if (resourceIconID_ >= 0) {
        auto nameAt = [this](int index) {
            return index >= 0 && index < static_cast<int>(resourceIconList_.size())
                       ? resourceIconList_[static_cast<size_t>(index)]
                       : std::string();
        };
        const std::string before = nameAt(resourceIconID_);
        resourceIconList_ = value;
        // Re-clamps the index against the new list, wrapping to 0 if it now lies past the end.
        SetResourceIconID(ResourceIconID());
        // The shell is refreshed only if the shown name actually changed.
        if (nameAt(resourceIconID_) != before && Active() && ShouldShow())
            UpdateIcon();
        return;
    }
    resourceIconList_ = value;
}

void TTrayIcon::SetInterval(unsigned value) {
    if (value == interval_)
        return;
    // Intervals from 1 to 49 are raised to 50, so 20 becomes 50. Zero stays and turns animation
    // off.
    if (value >= 1 && value <= 49)
        value = 50;
    interval_ = value;
    AnimationControl();
}

bool TTrayIcon::ShouldShow() const {
    if (!visible_)
        return false;
    if (!minimized_)
        return true;
    Application* app = App();
    return app && app->IsMinimized();
}

// The assigned icon comes first, then the current resource frame, then the application icon.
shell::HICON TTrayIcon::CurrentIconHandle() {
    if (!icon_->Empty())
        return icon_->Handle();
    if (!resourceIconList_.empty() && ResourceIconID() >= 0) {
        if (!frameIcon_)
            frameIcon_ = std::make_unique<TIcon>();
        const std::string& name = resourceIconList_[static_cast<size_t>(ResourceIconID())];
        // The shared frame icon is reused, and SetImage drops its previous handle.
        frameIcon_->SetImage(IconImage(LoadIconA(nullptr, name.c_str())));
        return frameIcon_->Handle();
    }
    return ApplicationIconHandle();
}

bool TTrayIcon::ShowIcon() {
    trayIcon_->SetIconHandle(CurrentIconHandle());
    const bool added = trayIcon_->AddIcon();
    // Animation starts and visible_ is set only when the shell accepted the icon.
    if (added) {
        AnimationControl();
        visible_ = true;
    }
    return added;
}

void TTrayIcon::HideIcon() {
    if (animation_ && animation_->Running())
        animation_->Pause();
    trayIcon_->DeleteIcon();
}

void TTrayIcon::UpdateIcon() {
    trayIcon_->SetIconHandle(CurrentIconHandle());
    // The handle is always updated, so a later ShowIcon uses it; the shell icon is changed only
    // while it should show.
    if (ShouldShow())
        trayIcon_->ModifyIcon();
}

void TTrayIcon::AnimationControl() {
    if (interval_ > 0 && visible_) {
        // The animation is created lazily, on the first interval used while visible.
        if (!animation_)
            animation_ = std::make_unique<TIconAnimation>(this);
        animation_->Wake(interval_);
    } else if (animation_ && animation_->Running()) {
        animation_->Pause();
    }
}

void TTrayIcon::AnimateStep() {
    if (interval_ == 0 || !visible_)
        return;
    // A handler chooses the next image itself, so only the refresh is done here.
    if (OnIconAnimation) {
        OnIconAnimation(this);
        UpdateIcon();
        return;
    }
    const int index = ResourceIconID();
    // Resource frames cycle: with 3 names, index 2 goes back to 0. SetResourceIconID refreshes the
    // icon.
    if (index + 1 < static_cast<int>(resourceIconList_.size()))
        SetResourceIconID(index + 1);
    else
        SetResourceIconID(0);
}

void TTrayIcon::TrayMessage(TMessage& message) {
    if (message.Msg == WM_QUERYENDSESSION) {
        message.Result = 1; // the session may end
        return;
    }
    // Every other message reports 0. Tray mouse events arrive as WM_TASKTRAY with the event code
    // in LParam.
    message.Result = 0;
    if (message.Msg != WM_TASKTRAY)
        return;
    POINT p{};
    // The cursor position is read once in screen coordinates and used for menus and handlers
    // alike.
    GetCursorPos(&p);
    const int x = p.x;
    const int y = p.y;
    auto popupOrDown = [&](QMenu* menu, TMouseButton button, TShiftState shift) {
        if (menu && autoPopup_) {
            QPointer<QMenu> guard(menu);
            if (Application* app = App()) {
                // The main window is activated before the popup, and pending events are processed.
                if (QWidget* main = app->MainForm())
                    main->activateWindow();
            }
            QCoreApplication::processEvents();
            // Processing events may destroy the menu, so the guard is checked before showing it.
            if (guard)
                guard->popup(QPoint(x, y));
        } else if (OnMouseDown) {
            OnMouseDown(this, button, shift, x, y);
        }
    };
    switch (message.LParam) {
    case WM_MOUSEMOVE:
        if (OnMouseMove)
            OnMouseMove(this, 0, x, y);
        break;
    case WM_LBUTTONDOWN:
        popupOrDown(LButtonPopupMenu(), mbLeft, ssLeft);
        break;
    case WM_LBUTTONUP:
        if (OnMouseUp)
            OnMouseUp(this, mbLeft, ssLeft, x, y);
        break;
    case WM_LBUTTONDBLCLK:
        if (OnDblClick)
            OnDblClick(this);
        break;
    case WM_RBUTTONDOWN:
        popupOrDown(RButtonPopupMenu(), mbRight, ssRight);
        break;
    case WM_RBUTTONUP:
        if (OnMouseUp)
            OnMouseUp(this, mbRight, ssRight, x, y);
        break;
    case WM_RBUTTONDBLCLK:
        if (OnRDblClick)
            OnRDblClick(this);
        break;
    case WM_MBUTTONDOWN:
        if (OnMouseDown)
            OnMouseDown(this, mbMiddle, ssMiddle, x, y);
        break;
    case WM_MBUTTONUP:
        if (OnMouseUp)
            OnMouseUp(this, mbMiddle, ssMiddle, x, y);
        break;
    case kTrackEnter:
        if (OnMouseEnter)
            OnMouseEnter(this);
        break;
    case kTrackExit:
        if (OnMouseExit)
            OnMouseExit(this);
        break;
    case kTrackClick:
        if (OnMouseClick) {
            // WParam 1 means the right button and 2 means the middle button; anything else counts
            // as left.
            const TMouseButton b = message.WParam == 1   ? mbRight
                                   : message.WParam == 2 ? mbMiddle
                                                         : mbLeft;
            OnMouseClick(this, b, 0, x, y);
        }
        break;
    default: // 0x209 and anything else: nothing
        break;
    }
}

void TTrayIcon::AppMinimize() {
    // The saved handler runs first, so handlers chained earlier still see the event.
    if (hook_ && hook_->oldOnMinimize)
        hook_->oldOnMinimize();
    if (visible_ && minimized_)
        ShowIcon();
    // With hideOnTaskBar_, a visible tray icon replaces the taskbar button while minimized.
    if (visible_ && hideOnTaskBar_) {
        if (Application* app = App())
            app->SetTaskbarButtonVisible(false);
    }
}

void TTrayIcon::AppRestore() {
    if (hook_ && hook_->oldOnRestore)
        hook_->oldOnRestore();
    // In minimized mode, the tray icon goes away on restore, and the owner's window is brought to
    // the front.
    if (minimized_) {
        HideIcon();
        if (auto* owner = qobject_cast<QWidget*>(parent())) {
            owner->window()->raise();
            owner->window()->activateWindow();
        }
    }
}

} // namespace qd
