/*
 * Puts an icon into the system tray through TTaskTrayIcon and turns the tray's messages into mouse
 * events and popup menus. The picture comes from the assigned icon, else from the named resource
 * list at ResourceIconID, else from the application's own icon. A timer steps through the list or
 * calls OnIconAnimation. Visibility follows Visible and Minimized: with Minimized, the icon
 * appears only while the application is minimized, which the component learns by chaining into the
 * application's OnMinimize and OnRestore handlers through a shared HookLink per component.
 */
#include "controls/taskbar.h"

#include "controls/icons/mainicon.h"
#include "platform/qt/application.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QWidget>
#include <algorithm>

namespace qd {

namespace {

// Returns null when the running application object is not an Application. In that case no hooks
// are installed, and with Minimized set the icon never shows.
Application* App() {
    return qobject_cast<Application*>(QCoreApplication::instance());
}

} // namespace

// Components are not always freed in the reverse order of their creation. A freed
// component whose handlers are still called by a later one's chain passes the call on
// to the handlers it had saved; only the most recent link puts the saved ones back.
struct TTrayIcon::HookLink {
    // Used only while alive is set; after the component is freed, the link just forwards to the
    // saved handlers.
    TTrayIcon* owner;
    bool alive = true;
    std::function<void()> oldOnMinimize;
    std::function<void()> oldOnRestore;
    // The link that was on top when this one was installed. It is held weakly, so it does not keep
    // that link alive.
    std::weak_ptr<HookLink> previous;
};

namespace {
// Held as weak_ptr<void> and cast back to HookLink when read; it expires once nothing holds the
// link any more.
std::weak_ptr<void> g_topHook; // the link whose handlers the application holds
} // namespace

// ---------------------------------------------------------------------------------
// TIcon

void TIcon::SetImage(const QImage& image) {
    image_ = image;
    if (OnChange)
        OnChange();
}

void TIcon::Assign(const TIcon* source) {
    SetImage(source ? source->image_ : QImage());
}

void TIcon::ReleaseImage() {
    image_ = QImage();
}

// ---------------------------------------------------------------------------------
// TIconAnimation

TIconAnimation::TIconAnimation(TTrayIcon* icon) {
    // The tray icon is the connection's context object, so the connection ends when the tray icon
    // is destroyed.
    QObject::connect(&timer_, &QTimer::timeout, icon, [icon] { icon->AnimateStep(); });
}

void TIconAnimation::Wake(unsigned intervalMs) {
    // start restarts a running timer, so each wake begins a full interval.
    timer_.start(static_cast<int>(intervalMs));
}

// ---------------------------------------------------------------------------------
// TTrayIcon

TTrayIcon::TTrayIcon(QObject* owner, bool designing) : QObject(owner) {
    designing_ = designing;
    RegisterMainIcon();
    icon_ = std::make_unique<TIcon>();
    icon_->OnChange = [this] { IconChanged(); };
    trayIcon_ = std::make_unique<TTaskTrayIcon>();
    trayIcon_->SetMessageHook([this](const TTrayMessage& m) { TrayMessage(m); });
    if (!designing_) {
        if (Application* app = App()) {
            // Suppose A is created, then B, so B's link saves A's handlers. If A is freed first,
            // it is not on top, so its link is only marked dead, and B's chain calls through it to
            // the handlers saved before A.
            hook_ = std::make_shared<HookLink>();
            hook_->owner = this;
            hook_->oldOnMinimize = app->OnMinimize;
            hook_->oldOnRestore = app->OnRestore;
            hook_->previous = std::static_pointer_cast<HookLink>(g_topHook.lock());
            std::shared_ptr<HookLink> link = hook_;
            // The lambdas hold the link by shared_ptr, so the link outlives the component and can
            // still forward calls after it is freed.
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
    trayIcon_->SetTip(tr("TipHelp").toStdString());
}

TTrayIcon::~TTrayIcon() {
    if (!designing_) {
        // The icon leaves the tray before the hooks and members it uses are released.
        HideIcon();
        if (hook_) {
            hook_->alive = false;
            Application* app = App();
            // Only the top link hands the application its saved handlers back; doing so from a
            // lower link would cut off the links above it.
            if (app && g_topHook.lock() == hook_) {
                app->OnMinimize = hook_->oldOnMinimize;
                app->OnRestore = hook_->oldOnRestore;
                // The link below is the top again (a freed one passes calls on).
                std::shared_ptr<HookLink> below = hook_->previous.lock();
                g_topHook = below;
            }
        }
    }
    // The animation is freed first so its timer can no longer step an icon that is being freed.
    // The icon's change hook is cleared before the icon goes.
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
        bool& flag;
        ~EndLoading() { flag = false; }
    } end{loading_};
    if (ShouldShow() && !designing_)
        ShowIcon();
}

void TTrayIcon::Notification(QObject* component, TOperation operation) {
    if (operation != opRemove)
        return;
    // Both slots are checked because the same menu may be set for both buttons.
    if (component == lButtonPopupMenu_.data())
        lButtonPopupMenu_ = nullptr;
    if (component == rButtonPopupMenu_.data())
        rButtonPopupMenu_ = nullptr;
}

void TTrayIcon::SetPopup(QPointer<QObject>& slot, QMenu* menu) {
    if (slot.data() == menu)
        return;
    // The old menu's destroyed signal is disconnected from this object, so only the current menu
    // reports its destruction.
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
    // A null or empty source releases the image, so CurrentIconImage falls back to the resource
    // list or the application icon.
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
    if (!Active())
        return;
    // ShouldShow can still be false here: the icon is visible but Minimized is set and the
    // application is not minimized.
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
    // An icon already in the tray is refreshed in place rather than added again.
    if (ShouldShow())
        UpdateIcon();
    else
        HideIcon();
}

int TTrayIcon::ResourceIconID() {
    // An index past the list wraps to 0, so with three names an ID of 5 reads as 0. A negative ID
    // is returned unchanged.
    if (resourceIconID_ >= static_cast<int>(resourceIconList_.size()))
        resourceIconID_ = 0;
    return resourceIconID_;
}

void TTrayIcon::SetResourceIconID(int value) {
    // An ID of 0 is never skipped, so setting it again still releases the image and refreshes the
    // icon.
    if (value == resourceIconID_ && value != 0)
        return;
    // Releasing the assigned icon makes the resource list the picture's source.
    icon_->ReleaseImage();
    // While loading, the list may not be in yet, so the ID is stored unclamped; ResourceIconID
    // wraps it when read.
    if (loading_) {
        resourceIconID_ = value;
    } else {
        const int count = static_cast<int>(resourceIconList_.size());
        // The ID is clamped into the list: with three names, 7 gives 2 and -5 gives -1. An empty
        // list gives -1 for any value.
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
    // A first list is taken as it is, without clamping the ID again.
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
        // SetResourceIconID clamps the ID into the new list, after ResourceIconID has wrapped an
        // index past its end to 0. A change of name at the ID then refreshes the icon.
        const std::string before = nameAt(resourceIconID_);
        resourceIconList_ = value;
        SetResourceIconID(ResourceIconID());
        if (nameAt(resourceIconID_) != before && Active() && ShouldShow())
            UpdateIcon();
        return;
    }
    // With a negative ID no picture comes from the list, so the list is only stored.
    resourceIconList_ = value;
}

void TTrayIcon::SetInterval(unsigned value) {
    if (value == interval_)
        return;
    // Intervals from 1 to 49 ms are raised to 50, and 0 stops the animation.
    if (value >= 1 && value <= 49)
        value = 50;
    interval_ = value;
    AnimationControl();
}

bool TTrayIcon::ShouldShow() const {
    // With Minimized set, the icon shows only while the application is minimized.
    if (!visible_)
        return false;
    if (!minimized_)
        return true;
    Application* app = App();
    return app && app->IsMinimized();
}

QImage TTrayIcon::CurrentIconImage(QString* themeName) {
    if (themeName)
        themeName->clear();
    // The order is: assigned icon, then the list entry at ResourceIconID, then the application's
    // window icon rendered at 64 by 64, then the MAINICON resource.
    if (!icon_->Empty())
        return icon_->Image();
    if (!resourceIconList_.empty() && ResourceIconID() >= 0) {
        // frameIcon_ is created on first use and holds the current frame from the list.
        if (!frameIcon_)
            frameIcon_ = std::make_unique<TIcon>();
        const std::string& name = resourceIconList_[static_cast<size_t>(ResourceIconID())];
        frameIcon_->SetImage(IconResource(name));
        return frameIcon_->Image();
    }
    // The application's icon: the window icon set on the application, else the
    // program's own icon resource.
    const QIcon appIcon = QGuiApplication::windowIcon();
    if (appIcon.isNull())
        return IconResource("MAINICON");
    if (themeName) {
        // Installed in the icon theme under the program's name: a host may draw it from
        // the theme at its own size.
        const QString name = QGuiApplication::desktopFileName().isEmpty()
                                 ? QCoreApplication::applicationName().toLower()
                                 : QGuiApplication::desktopFileName();
        if (!name.isEmpty() && QIcon::hasThemeIcon(name))
            *themeName = name;
    }
    return appIcon.pixmap(QSize(64, 64)).toImage();
}

bool TTrayIcon::ShowIcon() {
    QString themeName;
    const QImage image = CurrentIconImage(&themeName);
    trayIcon_->SetIconImage(image, themeName);
    const bool added = trayIcon_->AddIcon();
    // visible_ follows a successful add, so an icon shown by AppMinimize also counts as visible.
    // An icon the shell refuses starts no animation.
    if (added) {
        AnimationControl();
        visible_ = true;
    }
    return added;
}

void TTrayIcon::HideIcon() {
    // Hiding pauses the animation but keeps visible_ and the interval, so the next ShowIcon wakes
    // it through AnimationControl.
    if (animation_ && animation_->Running())
        animation_->Pause();
    trayIcon_->DeleteIcon();
}

void TTrayIcon::UpdateIcon() {
    QString themeName;
    const QImage image = CurrentIconImage(&themeName);
    trayIcon_->SetIconImage(image, themeName);
    // The image is always stored so that a later ShowIcon uses it, but the tray entry is changed
    // only while the icon should show.
    if (ShouldShow())
        trayIcon_->ModifyIcon();
}

void TTrayIcon::AnimationControl() {
    // The animation object is created on first need and woken with the current interval; otherwise
    // a running one is paused.
    if (interval_ > 0 && visible_) {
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
    // With a handler, the icon is refreshed after the handler runs. Without one, the resource IDs
    // cycle, for example 0, 1, 2, 0 with three names.
    if (OnIconAnimation) {
        OnIconAnimation(this);
        UpdateIcon();
        return;
    }
    const int index = ResourceIconID();
    if (index + 1 < static_cast<int>(resourceIconList_.size()))
        SetResourceIconID(index + 1);
    else
        SetResourceIconID(0);
}

void TTrayIcon::TrayMessage(const TTrayMessage& message) {
    // X and Y: the cursor's position now, or the point a host gave with its action.
    const bool hostAction = message.code == TTrayMessage::Activate ||
                            message.code == TTrayMessage::SecondaryActivate ||
                            message.code == TTrayMessage::ContextMenu;
    const QPoint p = hostAction ? message.at : TrayCursorPos();
    const int x = p.x();
    const int y = p.y();
    static const TMouseButton buttons[] = {mbLeft, mbRight, mbMiddle};
    static const TShiftState shifts[] = {ssLeft, ssRight, ssMiddle};
    // Button numbers outside 0 to 2 are clamped, so 5 becomes 2 (middle) and -1 becomes 0 (left),
    // before they index buttons and shifts.
    const int b = std::clamp(message.button, 0, 2);
    // processEvents lets pending events, including the main window's activation, be handled before
    // the menu opens. The QPointer catches a menu destroyed in the meantime.
    auto popup = [&](QMenu* menu) {
        QPointer<QMenu> guard(menu);
        if (Application* app = App()) {
            if (QWidget* main = app->MainForm())
                main->activateWindow();
        }
        QCoreApplication::processEvents();
        if (guard)
            guard->popup(QPoint(x, y));
    };
    switch (message.code) {
    case TTrayMessage::Move:
        if (OnMouseMove)
            OnMouseMove(this, 0, x, y);
        break;
    case TTrayMessage::Down: {
        // A press of the left or right button opens that button's menu instead.
        QMenu* menu = b == 0 ? LButtonPopupMenu() : b == 1 ? RButtonPopupMenu() : nullptr;
        // With autoPopup_, a left or right press opens that button's menu instead of raising
        // OnMouseDown; the middle button has no menu.
        if (menu && autoPopup_)
            popup(menu);
        else if (OnMouseDown)
            OnMouseDown(this, buttons[b], shifts[b], x, y);
        break;
    }
    case TTrayMessage::Up:
        if (OnMouseUp)
            OnMouseUp(this, buttons[b], shifts[b], x, y);
        break;
    // A middle double click raises no event.
    case TTrayMessage::DoubleClick:
        if (b == 0 && OnDblClick)
            OnDblClick(this);
        else if (b == 1 && OnRDblClick)
            OnRDblClick(this);
        break;
    case TTrayMessage::Enter:
        if (OnMouseEnter)
            OnMouseEnter(this);
        break;
    case TTrayMessage::Exit:
        if (OnMouseExit)
            OnMouseExit(this);
        break;
    case TTrayMessage::Click:
        if (OnMouseClick)
            OnMouseClick(this, buttons[b], 0, x, y);
        break;
    // A host's activation is reported as a left double click, and its secondary activation as a
    // middle click.
    case TTrayMessage::Activate:
        if (OnDblClick)
            OnDblClick(this);
        break;
    case TTrayMessage::SecondaryActivate:
        if (OnMouseClick)
            OnMouseClick(this, mbMiddle, 0, x, y);
        break;
    // A context-menu request opens the right button's menu whether or not autoPopup_ is set.
    case TTrayMessage::ContextMenu:
        if (QMenu* menu = RButtonPopupMenu())
            popup(menu);
        else if (OnMouseClick)
            OnMouseClick(this, mbRight, 0, x, y);
        break;
    }
}

void TTrayIcon::AppMinimize() {
    // The handlers saved at construction run first, so components hooked in earlier still receive
    // the event.
    if (hook_ && hook_->oldOnMinimize)
        hook_->oldOnMinimize();
    // Only a visible icon with Minimized set is added to the tray here.
    if (visible_ && minimized_)
        ShowIcon();
    // While the icon is visible, hideOnTaskBar_ removes the taskbar button.
    if (visible_ && hideOnTaskBar_) {
        if (Application* app = App())
            app->SetTaskbarButtonVisible(false);
    }
}

void TTrayIcon::AppRestore() {
    if (hook_ && hook_->oldOnRestore)
        hook_->oldOnRestore();
    // Restoring hides an icon that has Minimized set and brings the owner's window to the front.
    if (minimized_) {
        HideIcon();
        if (auto* owner = qobject_cast<QWidget*>(parent())) {
            owner->window()->raise();
            owner->window()->activateWindow();
        }
    }
}

} // namespace qd
