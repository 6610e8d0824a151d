// TTrayIcon: the notification-area icon component. One icon with a tip, mouse activity
// turned into events and popup menus, following the application's minimize and restore,
// an optional animation through icon resources, and the icon kept when the notification
// area is re-created.
//
// Use from a form:
//   auto* tray = new TTrayIcon(form);   // owned by the form
//   tray->SetLoading(true);             // settings as a stored form description
//   tray->SetAutoPopup(false); ...      //   would bring them
//   tray->Loaded();                     // shows the icon when it should be shown
//   tray->OnDblClick = [](QObject*) { ... };
//
// On a clicking tray (XEmbed) the events come from the pointer. A StatusNotifierItem host
// (KDE Plasma, GNOME with its AppIndicator extension, XFCE, LXQt, Wayland bars) reports
// actions, not the pointer, so there:
//   - its primary action (Activate, a click on the icon in most hosts) raises OnDblClick:
//     it is what a double click is on a clicking tray (Quorin comes back);
//   - its secondary action (SecondaryActivate, usually the middle button) raises
//     OnMouseClick with mbMiddle at the host's point;
//   - its context-menu request opens RButtonPopupMenu at the host's point when one is
//     assigned (whatever AutoPopup says), else raises OnMouseClick with mbRight there;
//   - the wheel is ignored. There is no hover and there are no buttons in that protocol:
//     OnMouseMove, OnMouseEnter, OnMouseExit, OnMouseDown, OnMouseUp and OnRDblClick
//     never occur there.
#pragma once
#include "controls/trshlapi.h"

#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/componentstate.h"

namespace qd {

enum TMouseButton { mbLeft, mbRight, mbMiddle };
enum TShiftStateFlag : unsigned { ssLeft = 1, ssRight = 2, ssMiddle = 4 };
using TShiftState = unsigned; // empty or exactly one button flag
enum TOperation { opInsert, opRemove };

using TNotifyEvent = std::function<void(QObject* sender)>;
using TMouseEvent =
    std::function<void(QObject* sender, TMouseButton button, TShiftState shift, int x, int y)>;
using TMouseMoveEvent = std::function<void(QObject* sender, TShiftState shift, int x, int y)>;

// An icon object: an image with a change notification.
class TIcon {
public:
    TIcon() = default;
    TIcon(const TIcon&) = delete;
    TIcon& operator=(const TIcon&) = delete;

    bool Empty() const { return image_.isNull(); }
    QImage Image() const { return image_; }
    void SetImage(const QImage& image); // notifies
    void Assign(const TIcon* source);   // copies the image, or releases it for none; notifies
    void ReleaseImage();                // empties the icon without a notification
    std::function<void()> OnChange;

private:
    QImage image_;
};

class TTrayIcon;

// Steps the icon's animation every Interval ms while the icon is wanted, on the
// user-interface thread like the rest of the component.
class TIconAnimation {
public:
    explicit TIconAnimation(TTrayIcon* icon);
    void Wake(unsigned intervalMs);
    void Pause() { timer_.stop(); }
    bool Running() const { return timer_.isActive(); }

private:
    QTimer timer_;
};

class TTrayIcon : public QObject, protected TComponentState {
    Q_OBJECT
public:
    // The defaults declared for form descriptions (where they differ from the values
    // a new component has, a form that wants the initial value stores it explicitly).
    struct Defaults {
        static constexpr bool AutoPopup = true;
        static constexpr bool Minimized = false;
        static constexpr bool Visible = true;
        static constexpr bool HideOnTaskBar = false;
        static constexpr int ResourceIconID = -1;
        static constexpr unsigned Interval = 0;
        static constexpr bool DoForegroundWindow = false;
        static constexpr bool CheckSingleDoubleClick = false;
        static constexpr int BalloonHelpTimeOut = 5000;
        static constexpr TBalloonIconType BalloonHelpIcon = bitNone;
    };

    // designing: the component is being edited in a designer (no shell, no hooks).
    explicit TTrayIcon(QObject* owner, bool designing = false);
    ~TTrayIcon() override;

    // Component states.
    using TComponentState::Designing;
    using TComponentState::Loading;
    using TComponentState::SetLoading;
    virtual void Loaded();
    void Notification(QObject* component, TOperation operation);

    // Published properties.
    bool AutoPopup() const { return autoPopup_; }
    void SetAutoPopup(bool value) { autoPopup_ = value; }
    TIcon* Icon() { return icon_.get(); }
    void SetIcon(const TIcon* value);
    std::string TipHelp() const { return trayIcon_->Tip(); }
    void SetTipHelp(const std::string& value);
    bool Minimized() const { return minimized_; }
    void SetMinimized(bool value);
    bool Visible() const { return visible_; }
    void SetVisible(bool value);
    bool HideOnTaskBar() const { return hideOnTaskBar_; }
    void SetHideOnTaskBar(bool value) { hideOnTaskBar_ = value; }
    int ResourceIconID(); // resets a stored index beyond the list's end to 0
    void SetResourceIconID(int value);
    const std::vector<std::string>& ResourceIconList() const { return resourceIconList_; }
    void SetResourceIconList(const std::vector<std::string>& value);
    unsigned Interval() const { return interval_; }
    void SetInterval(unsigned value);
    bool DoForegroundWindow() const { return trayIcon_->DoForegroundWindow(); }
    void SetDoForegroundWindow(bool value) { trayIcon_->SetDoForegroundWindow(value); }
    bool CheckSingleDoubleClick() const {
        return trayIcon_->ToolTipStyle()->CheckSingleDoubleClick();
    }
    void SetCheckSingleDoubleClick(bool value) {
        trayIcon_->ToolTipStyle()->SetCheckSingleDoubleClick(value);
    }
    std::string BalloonHelpTitle() const { return trayIcon_->BalloonTitle(); }
    void SetBalloonHelpTitle(const std::string& value) { trayIcon_->SetBalloonTitle(value); }
    std::string BalloonHelpText() const { return trayIcon_->BalloonText(); }
    void SetBalloonHelpText(const std::string& value) { trayIcon_->SetBalloonText(value); }
    int BalloonHelpTimeOut() const { return trayIcon_->BalloonTimeOut(); }
    void SetBalloonHelpTimeOut(int value) { trayIcon_->SetBalloonTimeOut(value); }
    TBalloonIconType BalloonHelpIcon() const { return trayIcon_->BalloonIcon(); }
    void SetBalloonHelpIcon(TBalloonIconType value) { trayIcon_->SetBalloonIcon(value); }
    TToolTipStyle* ToolTipStyle() const { return trayIcon_->ToolTipStyle(); }
    void SetToolTipStyle(const TToolTipStyle* value) { trayIcon_->ToolTipStyle()->Assign(value); }
    QMenu* LButtonPopupMenu() const { return static_cast<QMenu*>(lButtonPopupMenu_.data()); }
    void SetLButtonPopupMenu(QMenu* menu);
    QMenu* RButtonPopupMenu() const { return static_cast<QMenu*>(rButtonPopupMenu_.data()); }
    void SetRButtonPopupMenu(QMenu* menu);

    // Published events.
    TNotifyEvent OnDblClick;
    TNotifyEvent OnRDblClick;
    TMouseMoveEvent OnMouseMove;
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;
    TNotifyEvent OnMouseEnter;
    TNotifyEvent OnMouseExit;
    TMouseEvent OnMouseClick;
    TNotifyEvent OnIconAnimation;

    // Showing and hiding.
    bool ShouldShow() const;
    // The picture to show; themeName receives the icon theme's name for it when the
    // application's icon is shown and the theme has it.
    QImage CurrentIconImage(QString* themeName = nullptr);
    bool ShowIcon();
    void HideIcon();
    void UpdateIcon();
    // Whether the icon sits in a notification area right now (or was just handed to a
    // live one, which takes it in within milliseconds). A window that hides itself to
    // the tray asks this first: without a tray it would have no way back.
    bool IsInTray() const { return trayIcon_->Docked(); }

    // The handler of what the user does with the icon.
    void TrayMessage(const TTrayMessage& message);
    void AppMinimize();
    void AppRestore();
    void AnimationControl();
    void AnimateStep();

    TTaskTrayIcon* TaskTrayIcon() const { return trayIcon_.get(); }
    const TIconAnimation* Animation() const { return animation_.get(); }

private:
    void IconChanged();
    void SetPopup(QPointer<QObject>& slot, QMenu* menu);
    bool Active() const { return !designing_ && !loading_; }

    std::unique_ptr<TIconAnimation> animation_;
    std::unique_ptr<TIcon> frameIcon_;
    bool autoPopup_ = true;
    std::unique_ptr<TIcon> icon_;
    // Held as plain objects: a menu being freed is no longer a menu when it says so.
    QPointer<QObject> lButtonPopupMenu_;
    QPointer<QObject> rButtonPopupMenu_;
    std::unique_ptr<TTaskTrayIcon> trayIcon_;
    int resourceIconID_ = -1;
    std::vector<std::string> resourceIconList_;
    bool visible_ = true;
    bool minimized_ = false;
    bool hideOnTaskBar_ = false;
    unsigned interval_ = 0;
    // This component's place in the chain of the application's minimize and restore
    // handlers (the handlers that were installed before it).
    struct HookLink;
    std::shared_ptr<HookLink> hook_;
};

} // namespace qd
