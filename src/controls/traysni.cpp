#include "controls/traysni.h"

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusServiceWatcher>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QtEndian>

namespace qd {

// One picture of IconPixmap: width, height and ARGB32 pixels in network byte order.
struct SniPixmap {
    int width = 0;
    int height = 0;
    QByteArray argb;
};
using SniPixmaps = QList<SniPixmap>;

// ToolTip: icon name, icon pixmaps, title, text.
struct SniToolTip {
    QString iconName;
    SniPixmaps pixmaps;
    QString title;
    QString text;
};

QDBusArgument& operator<<(QDBusArgument& arg, const SniPixmap& p) {
    arg.beginStructure();
    arg << p.width << p.height << p.argb;
    arg.endStructure();
    return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, SniPixmap& p) {
    arg.beginStructure();
    arg >> p.width >> p.height >> p.argb;
    arg.endStructure();
    return arg;
}

QDBusArgument& operator<<(QDBusArgument& arg, const SniToolTip& t) {
    arg.beginStructure();
    arg << t.iconName << t.pixmaps << t.title << t.text;
    arg.endStructure();
    return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, SniToolTip& t) {
    arg.beginStructure();
    arg >> t.iconName >> t.pixmaps >> t.title >> t.text;
    arg.endStructure();
    return arg;
}

} // namespace qd

Q_DECLARE_METATYPE(qd::SniPixmap)
Q_DECLARE_METATYPE(qd::SniToolTip)

namespace qd {
namespace {

constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
constexpr const char* kItemPath = "/StatusNotifierItem";

SniPixmaps Pixmaps(const QImage& image) {
    SniPixmaps out;
    if (image.isNull())
        return out;
    for (int side : {16, 22, 32, 48, 64}) {
        const QImage scaled =
            image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                .convertToFormat(QImage::Format_ARGB32);
        SniPixmap p;
        p.width = scaled.width();
        p.height = scaled.height();
        p.argb.resize(p.width * p.height * 4);
        auto* dst = reinterpret_cast<quint32*>(p.argb.data());
        for (int y = 0; y < p.height; ++y) {
            const auto* row = reinterpret_cast<const quint32*>(scaled.constScanLine(y));
            for (int x = 0; x < p.width; ++x)
                *dst++ = qToBigEndian(row[x]);
        }
        out.push_back(p);
    }
    return out;
}

class SniBackend;

// The object the host sees: the org.kde.StatusNotifierItem interface.
class SniAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ Category)
    Q_PROPERTY(QString Id READ Id)
    Q_PROPERTY(QString Title READ Title)
    Q_PROPERTY(QString Status READ Status)
    Q_PROPERTY(int WindowId READ WindowId)
    Q_PROPERTY(QString IconName READ IconName)
    Q_PROPERTY(qd::SniPixmaps IconPixmap READ IconPixmap)
    Q_PROPERTY(QString OverlayIconName READ Empty)
    Q_PROPERTY(qd::SniPixmaps OverlayIconPixmap READ NoPixmaps)
    Q_PROPERTY(QString AttentionIconName READ Empty)
    Q_PROPERTY(qd::SniPixmaps AttentionIconPixmap READ NoPixmaps)
    Q_PROPERTY(qd::SniToolTip ToolTip READ ToolTip)
    Q_PROPERTY(bool ItemIsMenu READ ItemIsMenu)

public:
    SniAdaptor(QObject* item, SniBackend* backend)
        : QDBusAbstractAdaptor(item), backend_(backend) {}

    QString Category() const { return QStringLiteral("ApplicationStatus"); }
    QString Id() const { return QCoreApplication::applicationName(); }
    QString Title() const { return QCoreApplication::applicationName(); }
    QString Status() const { return QStringLiteral("Active"); }
    int WindowId() const { return 0; }
    QString IconName() const;
    SniPixmaps IconPixmap() const;
    QString Empty() const { return {}; }
    SniPixmaps NoPixmaps() const { return {}; }
    SniToolTip ToolTip() const;
    bool ItemIsMenu() const { return false; }

public slots:
    void Activate(int x, int y);
    void SecondaryActivate(int x, int y);
    void ContextMenu(int x, int y);
    void Scroll(int, const QString&) {} // the component has no use for the wheel

signals:
    void NewTitle();
    void NewIcon();
    void NewToolTip();
    void NewStatus(const QString& status);

private:
    SniBackend* backend_;
};

class SniBackend : public TrayBackend {
public:
    SniBackend();
    ~SniBackend() override;

    Result Show(const TrayIconContent& content) override;
    void Hide() override;
    bool InTray() const override { return registered_; }
    bool Present() const override;
    bool ReportsPointer() const override { return false; }

    const TrayIconContent& Content() const { return content_; }
    const SniPixmaps& Pixmaps() const { return pixmaps_; }
    void Act(TrayInput::Kind kind, int x, int y) { emit input({kind, 0, QPoint(x, y)}); }

private:
    void Connect();
    void Disconnect();
    void Register();
    void WatcherOwnerChanged(const QString& newOwner);

    QString connectionName_;
    std::unique_ptr<QObject> item_; // carries the adaptor
    SniAdaptor* adaptor_ = nullptr;
    QDBusServiceWatcher watcher_;
    TrayIconContent content_;
    SniPixmaps pixmaps_;
    bool wanted_ = false;     // shown by the component
    bool registered_ = false; // the watcher accepted the item
    quint64 registration_ = 0;
};

QString SniAdaptor::IconName() const {
    return backend_->Content().themeName;
}

SniPixmaps SniAdaptor::IconPixmap() const {
    return backend_->Pixmaps();
}

SniToolTip SniAdaptor::ToolTip() const {
    SniToolTip tip;
    tip.title = backend_->Content().tip;
    return tip;
}

// The host's primary action is what a double click is on a clicking tray; the
// secondary action stands for the middle button; the context menu for the right one.
void SniAdaptor::Activate(int x, int y) {
    backend_->Act(TrayInput::Activate, x, y);
}

void SniAdaptor::SecondaryActivate(int x, int y) {
    backend_->Act(TrayInput::SecondaryActivate, x, y);
}

void SniAdaptor::ContextMenu(int x, int y) {
    backend_->Act(TrayInput::ContextMenu, x, y);
}

SniBackend::SniBackend() {
    static const bool registeredTypes = [] {
        qDBusRegisterMetaType<SniPixmap>();
        qDBusRegisterMetaType<SniPixmaps>();
        qDBusRegisterMetaType<SniToolTip>();
        return true;
    }();
    (void)registeredTypes;
    static int counter = 0;
    connectionName_ = QStringLiteral("qd-sni-%1").arg(++counter);
    // A panel that starts or restarts takes the watcher's name: register again then.
    watcher_.setConnection(QDBusConnection::sessionBus());
    watcher_.addWatchedService(kSniWatcherService);
    watcher_.setWatchMode(QDBusServiceWatcher::WatchForOwnerChange);
    QObject::connect(&watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
                     [this](const QString&, const QString&, const QString& newOwner) {
                         WatcherOwnerChanged(newOwner);
                     });
}

SniBackend::~SniBackend() {
    Disconnect();
}

bool SniBackend::Present() const {
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    return bus && bus->isServiceRegistered(kSniWatcherService);
}

void SniBackend::Connect() {
    if (item_)
        return;
    // A connection of its own per icon: its unique name is the item's service, and
    // closing it tells the watcher that the item is gone.
    QDBusConnection bus =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName_);
    item_ = std::make_unique<QObject>();
    adaptor_ = new SniAdaptor(item_.get(), this);
    bus.registerObject(kItemPath, item_.get(), QDBusConnection::ExportAdaptors);
}

void SniBackend::Disconnect() {
    if (!item_)
        return;
    {
        QDBusConnection bus(connectionName_);
        bus.unregisterObject(kItemPath);
    }
    QDBusConnection::disconnectFromBus(connectionName_);
    item_.reset();
    adaptor_ = nullptr;
    registered_ = false;
}

void SniBackend::Register() {
    QDBusConnection bus(connectionName_);
    QDBusMessage call = QDBusMessage::createMethodCall(
        kSniWatcherService, kWatcherPath, kSniWatcherService, "RegisterStatusNotifierItem");
    call << bus.baseService();
    // Asynchronous: a host may be reading this item's properties meanwhile.
    const quint64 attempt = ++registration_;
    auto* pending = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    QObject::connect(pending, &QDBusPendingCallWatcher::finished, this,
                     [this, pending, attempt](QDBusPendingCallWatcher*) {
                         pending->deleteLater();
                         if (attempt != registration_ || !wanted_)
                             return;
                         const bool ok = !pending->isError();
                         if (ok != registered_) {
                             registered_ = ok;
                             if (!ok)
                                 emit trayLost();
                         }
                     });
}

TrayBackend::Result SniBackend::Show(const TrayIconContent& content) {
    const bool iconChanged =
        content.image != content_.image || content.themeName != content_.themeName;
    const bool tipChanged = content.tip != content_.tip;
    content_ = content;
    if (iconChanged)
        pixmaps_ = qd::Pixmaps(content.image);
    if (!Present())
        return Result::Busy;
    if (!wanted_ || !item_) {
        wanted_ = true;
        Connect();
        // The watcher knows the item once it answers; until then the host may not
        // show it yet, but it is handed over like an icon to a docking tray.
        registered_ = true;
        Register();
        return Result::Shown;
    }
    if (iconChanged)
        emit adaptor_->NewIcon();
    if (tipChanged)
        emit adaptor_->NewToolTip();
    return Result::Shown;
}

void SniBackend::Hide() {
    wanted_ = false;
    Disconnect();
}

void SniBackend::WatcherOwnerChanged(const QString& newOwner) {
    if (newOwner.isEmpty()) {
        if (registered_) {
            registered_ = false;
            emit trayLost();
        }
        return;
    }
    // A new watcher: the component shows a wanted icon again, which registers it.
    registered_ = false;
    if (item_) {
        // The old registration died with the old watcher; keep the object, register anew.
        wanted_ = false;
        Disconnect();
    }
    emit trayAppeared();
}

} // namespace

std::unique_ptr<TrayBackend> MakeSniBackend() {
    // Only a session bus the desktop announces: never one started on demand for us.
    const QString runtimeBus = qEnvironmentVariable("XDG_RUNTIME_DIR") + "/bus";
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") &&
        (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR") || !QFileInfo::exists(runtimeBus)))
        return nullptr;
    if (!QDBusConnection::sessionBus().isConnected())
        return nullptr;
    return std::make_unique<SniBackend>();
}

} // namespace qd

#include "traysni.moc"
