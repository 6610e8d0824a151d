// What stands behind one notification-area icon: a protocol that shows an image with a
// tip in the desktop's notification area and reports what the user does with it.
//
// Three kinds exist: XEmbed (an X tray manager docks a small window of ours), the
// StatusNotifierItem protocol over D-Bus (a host draws the icon from our properties),
// and a scripted one in the tests. TrayBackends() chooses at run time and follows the
// desktop when a tray or a watcher comes or goes.
#pragma once
#include <QImage>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>
#include <functional>
#include <memory>

namespace qd {

// What the user did with the icon. A clicking tray (XEmbed) reports the pointer: moves,
// presses, releases and double presses of a button (0 left, 1 right, 2 middle). A
// StatusNotifierItem host reports actions instead: the primary action, the secondary
// action and the request for a context menu, each at a point on the screen.
struct TrayInput {
    enum Kind { Move, Down, Up, DoubleClick, Activate, SecondaryActivate, ContextMenu };
    Kind kind;
    int button = 0;
    QPoint at; // the host's point, for the three actions
};

struct TrayIconContent {
    QImage image;
    QString tip;
    QString themeName; // the icon's name in the icon theme, when it is installed there
};

class TrayBackend : public QObject {
    Q_OBJECT
public:
    enum class Result {
        Shown,      // the icon is in a notification area (or handed to one that takes it in)
        Busy,       // the desktop has a notification area, but it is not there right now
        Unavailable // nothing here could show an icon; one that appears later is announced
    };

    // Shows the icon or changes what it shows.
    virtual Result Show(const TrayIconContent& content) = 0;
    // Removes the icon.
    virtual void Hide() = 0;
    // Whether the icon sits in a notification area right now.
    virtual bool InTray() const = 0;
    // Whether a notification area is there for this protocol right now.
    virtual bool Present() const = 0;
    // The icon's place on the screen, where the protocol tells it.
    virtual QRect Geometry() const { return {}; }
    // Whether the protocol reports pointer moves, presses and releases.
    virtual bool ReportsPointer() const = 0;

signals:
    void input(const qd::TrayInput& what);
    // A notification area appeared or was replaced: an icon that was shown must be shown
    // again.
    void trayAppeared();
    // The notification area that showed the icon went away.
    void trayLost();
};

// The backend for a new icon: the one installed by SetTrayBackendFactory, else the
// desktop's own (StatusNotifierItem when a watcher runs on the session bus, else XEmbed
// when an X tray manager exists, switching as they come and go).
std::unique_ptr<TrayBackend> MakeTrayBackend();
void SetTrayBackendFactory(std::function<std::unique_ptr<TrayBackend>()> factory);

// The cursor's position on the screen. Tests may replace the source (nullptr restores).
QPoint TrayCursorPos();
void SetTrayCursorSource(std::function<QPoint()> source);

} // namespace qd
