// The notification-area icon over StatusNotifierItem, on a private session bus of a real
// dbus-daemon (the program runs itself again under dbus-run-session), with a scripted
// watcher and a host that reads the item's properties and calls its methods as a panel
// does.
#include "controls/taskbar.h"
#include "controls/traysni.h"
#include "platform/dialogs.h"
#include "platform/qt/application.h"
#include "scheduler/quorinform.h"
#include "support/dbussession.h"
#include "support/qtwait.h"
#include "tray_scripted_backend.h"

#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusServiceWatcher>
#include <QMenu>
#include <QtEndian>
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace qd {
namespace {

namespace fs = std::filesystem;
using test::App;
using test::Solid;
using test::WaitFor;
using test::WaitForPostedEvents;

// Used both as the GetAll argument and as the interface of the item's methods and signals, which
// the host always reaches at the path "/StatusNotifierItem".
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";

// The watcher a panel runs: records the items that register and notices when their
// connection goes away.
class WatcherAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ RegisteredStatusNotifierItems)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ IsStatusNotifierHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ ProtocolVersion)

public:
    // gone_ watches for names leaving on the watcher's own connection, so it notices when the
    // connection an item registered from goes away. Names are added to it one by one as items
    // register.
    explicit WatcherAdaptor(QObject* parent, QDBusConnection bus)
        : QDBusAbstractAdaptor(parent), gone_(QString(), bus) {
        gone_.setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
        connect(&gone_, &QDBusServiceWatcher::serviceUnregistered, this,
                [this](const QString& service) {
                    // Each departed name is dropped from the watch and from items, and is appended
                    // to unregistered. The tests wait on unregistered because a quick
                    // re-registration can refill items before they look.
                    gone_.removeWatchedService(service);
                    items.removeAll(service);
                    unregistered.push_back(service);
                    emit StatusNotifierItemUnregistered(service);
                });
    }
    QStringList RegisteredStatusNotifierItems() const { return items; }
    bool IsStatusNotifierHostRegistered() const { return true; }
    int ProtocolVersion() const { return 0; }

    // items holds the names of the current registrations in order, so a name registered twice
    // appears twice, and removeAll drops every copy. unregistered only grows and is never cleared.
    QStringList items;
    QStringList unregistered;

public slots:
    // Qt fills the trailing QDBusMessage parameter with the incoming call, so on the bus this
    // method takes a single string.
    void RegisterStatusNotifierItem(const QString& service, const QDBusMessage& message) {
        // A bus name, or an object path on the caller's connection.
        const QString name = service.startsWith('/') ? message.service() : service;
        // When an item passes only an object path, the caller's unique connection name (such as
        // ":1.42") is recorded instead, so items always holds bus names.
        items.push_back(name);
        gone_.addWatchedService(name);
        emit StatusNotifierItemRegistered(name);
    }
    // Host registrations are accepted but not recorded; IsStatusNotifierHostRegistered reports
    // true in any case.
    void RegisterStatusNotifierHost(const QString&) { emit StatusNotifierHostRegistered(); }

signals:
    void StatusNotifierItemRegistered(const QString& service);
    void StatusNotifierItemUnregistered(const QString& service);
    void StatusNotifierHostRegistered();

private:
    QDBusServiceWatcher gone_;
};

// Each instance owns its own named connection, so destroying it releases the watcher name the way
// a panel restart would. The counter keeps connection names distinct, giving watcher-1, watcher-2
// and so on.
class Watcher {
public:
    Watcher() : name_(QStringLiteral("watcher-%1").arg(++count_)) {
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, name_);
        adaptor_ = new WatcherAdaptor(&object_, bus);
        bus.registerObject("/StatusNotifierWatcher", &object_);
        // Registering fails, leaving Ok() false, if the watcher name is still held, for example by
        // an earlier watcher's connection.
        ok_ = bus.registerService(kSniWatcherService);
    }
    // The name is released first and the connection dropped second, so the bus announces the
    // watcher's departure to the items.
    ~Watcher() {
        QDBusConnection(name_).unregisterService(kSniWatcherService);
        QDBusConnection::disconnectFromBus(name_);
    }
    bool Ok() const { return ok_; }
    WatcherAdaptor& Items() { return *adaptor_; }

private:
    static inline int count_ = 0;
    QString name_;
    QObject object_;
    WatcherAdaptor* adaptor_;
    bool ok_ = false;
};

struct Pixmap {
    int width, height;
    QByteArray argb;
};

// Reads an array of (int, int, bytes) structures. The reads advance arg's position, which
// ToolTipTitle relies on to step past the pixmap array inside the tooltip.
std::vector<Pixmap> ReadPixmaps(const QDBusArgument& arg) {
    std::vector<Pixmap> out;
    arg.beginArray();
    while (!arg.atEnd()) {
        Pixmap p{};
        arg.beginStructure();
        arg >> p.width >> p.height >> p.argb;
        arg.endStructure();
        out.push_back(p);
    }
    arg.endArray();
    return out;
}

// A panel's side: asynchronous calls, the event loop running meanwhile.
class Host : public QObject {
    Q_OBJECT
public:
    // The connection name is fixed, so every Host uses the same "host" connection and closes it on
    // destruction.
    Host() : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, "host")) {}
    ~Host() override { QDBusConnection::disconnectFromBus("host"); }

    // The call is sent asynchronously, and WaitFor keeps the event loop running until the reply
    // arrives, so the item served from this same process can answer. An error reply is returned as
    // it is.
    QDBusMessage Call(const QString& service, const QString& interface, const QString& method,
                      const QVariantList& args = {}) {
        QDBusMessage m =
            QDBusMessage::createMethodCall(service, "/StatusNotifierItem", interface, method);
        m.setArguments(args);
        QDBusPendingCall pending = bus_.asyncCall(m);
        WaitFor([&] { return pending.isFinished(); });
        return pending.reply();
    }
    // An error reply or an empty one yields an empty map, so a failed lookup shows up as
    // mismatched property values rather than a crash.
    QVariantMap Properties(const QString& service) {
        const QDBusMessage reply =
            Call(service, "org.freedesktop.DBus.Properties", "GetAll", {kItemInterface});
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return {};
        return qdbus_cast<QVariantMap>(reply.arguments().at(0));
    }
    // The tooltip structure holds an icon name, a pixmap array, a title and a text. The pixmaps
    // are read and discarded only to reach the title.
    QString ToolTipTitle(const QString& service) {
        const QDBusArgument arg = Properties(service).value("ToolTip").value<QDBusArgument>();
        QString iconName, title, text;
        arg.beginStructure();
        arg >> iconName;
        ReadPixmaps(arg);
        arg >> title >> text;
        arg.endStructure();
        return title;
    }
    // Each matching signal appends its member name to signals_ in arrival order, duplicates
    // included.
    void Listen(const QString& service, const char* signal) {
        bus_.connect(service, "/StatusNotifierItem", kItemInterface, signal, this,
                     SLOT(Signalled(QDBusMessage)));
    }
    QStringList signals_;

public slots:
    void Signalled(const QDBusMessage& m) { signals_.push_back(m.member()); }

private:
    QDBusConnection bus_;
};

class TraySniTest : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected())
            << "no session bus: the test runs itself under dbus-run-session";
        // Every message box is answered with mrNo and its text recorded, so the tests can check
        // that messages_ stayed empty to show that no error was reported.
        SetMessageResponder([this](TMsgDlgType, const std::string& text, unsigned) {
            messages_.push_back(text);
            return int(mrNo);
        });
    }
    // The responder captures this fixture, so it is cleared before the fixture goes away.
    void TearDown() override { SetMessageResponder(nullptr); }

    // The picture and the tooltip "TipHelp" are set between SetLoading(true) and Loaded(). The
    // tests then wait for the item to reach whatever watcher is present.
    std::unique_ptr<TTrayIcon> MakeIcon(QColor color) {
        auto t = std::make_unique<TTrayIcon>(nullptr);
        t->SetLoading(true);
        TIcon picture;
        picture.SetImage(Solid(color));
        t->SetIcon(&picture);
        t->SetTipHelp("TipHelp");
        t->Loaded();
        return t;
    }

    std::vector<std::string> messages_;
};

TEST_F(TraySniTest, TheItemRegistersWithItsPropertiesAndAnnouncesChanges) {
    Watcher watcher;
    ASSERT_TRUE(watcher.Ok());
    auto tray = MakeIcon(QColor(0x10, 0x20, 0x30, 0xff));
    // Registration happens over the bus after MakeIcon returns, so the test waits for exactly one
    // recorded item.
    ASSERT_TRUE(WaitFor([&] { return watcher.Items().items.size() == 1; }));
    EXPECT_TRUE(tray->IsInTray());
    const QString service = watcher.Items().items[0];

    Host host;
    const QVariantMap p = host.Properties(service);
    EXPECT_EQ(p.value("Category").toString(), "ApplicationStatus");
    EXPECT_EQ(p.value("Id").toString(), QCoreApplication::applicationName());
    EXPECT_EQ(p.value("Title").toString(), QCoreApplication::applicationName());
    EXPECT_EQ(p.value("Status").toString(), "Active");
    EXPECT_EQ(p.value("ItemIsMenu").toBool(), false);
    // With IconName empty, a panel has only IconPixmap to draw the icon from.
    EXPECT_TRUE(p.value("IconName").toString().isEmpty()); // not the application's icon
    const std::vector<Pixmap> pixmaps = ReadPixmaps(p.value("IconPixmap").value<QDBusArgument>());
    // At least two sizes must be offered, and the first and last must differ in width.
    ASSERT_GE(pixmaps.size(), 2u);
    EXPECT_NE(pixmaps.front().width, pixmaps.back().width);
    for (const Pixmap& px : pixmaps) {
        // Each pixmap carries four bytes per pixel, so a 16 by 16 pixmap carries 1024 bytes. Its
        // first pixel must be alpha 0xff followed by 0x10, 0x20, 0x30, exactly as in the colour
        // given to MakeIcon.
        ASSERT_EQ(px.argb.size(), px.width * px.height * 4);
        // ARGB32 in network byte order.
        EXPECT_EQ(QByteArray(px.argb.constData(), 4), QByteArray("\xff\x10\x20\x30", 4));
    }
    EXPECT_EQ(host.ToolTipTitle(service), "TipHelp");

    host.Listen(service, "NewToolTip");
    host.Listen(service, "NewIcon");
    // Changing the tip must emit NewToolTip, and the new title must then be readable through
    // GetAll.
    tray->SetTipHelp("Next run 12:00");
    EXPECT_TRUE(WaitFor([&] { return host.signals_.contains("NewToolTip"); }));
    EXPECT_EQ(host.ToolTipTitle(service), "Next run 12:00");
    TIcon red;
    red.SetImage(Solid(Qt::red));
    tray->SetIcon(&red);
    EXPECT_TRUE(WaitFor([&] { return host.signals_.contains("NewIcon"); }));
    const std::vector<Pixmap> now =
        ReadPixmaps(host.Properties(service).value("IconPixmap").value<QDBusArgument>());
    ASSERT_FALSE(now.empty());
    // Qt::red is opaque, so the first pixel reads ff ff 00 00.
    EXPECT_EQ(QByteArray(now[0].argb.constData(), 4), QByteArray("\xff\xff\x00\x00", 4));

    // Hidden, the item leaves the watcher; shown, it registers again.
    tray->SetVisible(false);
    // IsInTray turns false at once on hiding, while the watcher learns of the departure later over
    // the bus.
    EXPECT_FALSE(tray->IsInTray());
    EXPECT_TRUE(WaitFor([&] { return watcher.Items().unregistered.contains(service); }));
    tray->SetVisible(true);
    // items emptied when the name left, so a count of one means the item has registered again. Its
    // name is read afresh below.
    EXPECT_TRUE(WaitFor([&] { return watcher.Items().items.size() == 1; }));
    // Freed, it leaves too.
    const QString again = watcher.Items().items[0];
    // Destroying the icon ends its registration, which the watcher records as the name leaving.
    tray.reset();
    EXPECT_TRUE(WaitFor([&] { return watcher.Items().unregistered.contains(again); }));
    EXPECT_TRUE(messages_.empty());
}

TEST_F(TraySniTest, HostActionsBecomeTheComponentsEvents) {
    Watcher watcher;
    auto tray = MakeIcon(Qt::blue);
    ASSERT_TRUE(WaitFor([&] { return watcher.Items().items.size() == 1; }));
    const QString service = watcher.Items().items[0];
    std::vector<std::string> events;
    // OnMouseDown is set as well, so any press reported before a click shows up as an extra "Down"
    // and fails the comparison.
    tray->OnDblClick = [&](QObject*) { events.push_back("DblClick"); };
    tray->OnMouseClick = [&](QObject*, TMouseButton b, TShiftState, int x, int y) {
        events.push_back(std::string(b == mbLeft    ? "ClickL"
                                     : b == mbRight ? "ClickR"
                                                    : "ClickM") +
                         "@" + std::to_string(x) + "," + std::to_string(y));
    };
    tray->OnMouseDown = [&](QObject*, TMouseButton, TShiftState, int, int) {
        events.push_back("Down");
    };
    Host host;
    // The table maps each host method to the exact events expected. Activate gives a double click,
    // SecondaryActivate a middle click at the host's point, ContextMenu a right click at the
    // host's point, and Scroll nothing.
    struct Case {
        const char* method;
        QVariantList args;
        std::vector<std::string> events;
    } cases[] = {
        {"Activate", {5, 6}, {"DblClick"}},
        {"SecondaryActivate", {7, 8}, {"ClickM@7,8"}},
        {"ContextMenu", {9, 10}, {"ClickR@9,10"}},
        {"Scroll", {3, QString("vertical")}, {}},
    };
    for (const Case& c : cases) {
        events.clear();
        const QDBusMessage reply = host.Call(service, kItemInterface, c.method, c.args);
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << c.method;
        // The result of WaitFor is ignored, and the expectation below reports any mismatch.
        // Waiting for posted events lets any late extra event arrive first, so it is caught.
        WaitFor([&] { return events == c.events; });
        WaitForPostedEvents(); // nothing more follows
        EXPECT_EQ(events, c.events) << c.method;
    }
    // With a right-button menu the host's context menu opens it at the host's point.
    QMenu menu;
    menu.addAction("Exit");
    // Once a popup menu is set, ContextMenu shows the menu instead of raising OnMouseClick, so
    // events must stay empty.
    tray->SetRButtonPopupMenu(&menu);
    events.clear();
    host.Call(service, kItemInterface, "ContextMenu", {40, 50});
    EXPECT_TRUE(WaitFor([&] { return menu.isVisible(); }));
    EXPECT_TRUE(events.empty());
    menu.hide();
}

TEST_F(TraySniTest, AWatcherThatAppearsOrRestartsGetsTheIcon) {
    // No watcher and no X display: nothing to show the icon in, and no error.
    auto tray = MakeIcon(Qt::green);
    // There is no watcher yet and main has unset DISPLAY, so the icon has nowhere to go. The icon
    // must not report a retry in progress either.
    EXPECT_FALSE(tray->IsInTray());
    EXPECT_FALSE(tray->TaskTrayIcon()->Retrying());
    // A watcher that appears later must receive the icon with no action from the test.
    auto watcher = std::make_unique<Watcher>();
    ASSERT_TRUE(WaitFor([&] { return watcher->Items().items.size() == 1; }));
    EXPECT_TRUE(tray->IsInTray());
    // The panel restarts: a new watcher takes the name and the item registers there.
    watcher.reset();
    EXPECT_TRUE(WaitFor([&] { return !tray->IsInTray(); }));
    watcher = std::make_unique<Watcher>();
    ASSERT_TRUE(watcher->Ok());
    EXPECT_TRUE(WaitFor([&] { return watcher->Items().items.size() == 1; }));
    EXPECT_TRUE(tray->IsInTray());
    const QString service = watcher->Items().items[0];
    Host host;
    // After re-registration the item must still serve the tooltip that was set before the restart.
    EXPECT_EQ(host.ToolTipTitle(service), "TipHelp");
    EXPECT_TRUE(messages_.empty());
}

TEST_F(TraySniTest, QuorinHiddenInTheTrayComesBackOnActivate) {
    Watcher watcher;
    // The directory is named after the process id, so separate runs do not share the ini and data
    // files.
    const fs::path dir = fs::temp_directory_path() / ("tray-sni-" + std::to_string(getpid()));
    fs::create_directories(dir);
    {
        // The form lives in an inner scope so that it is destroyed before its directory is
        // removed.
        TQuorinForm form((dir / "quorin.ini").string(), (dir / "quorin.Dat").string());
        App()->SetMainForm(&form);
        form.show();
        ASSERT_TRUE(WaitFor([&] { return watcher.Items().items.size() == 1; }));
        // Button1Click is expected to hide the form and leave only its tray icon.
        form.Button1Click();
        EXPECT_TRUE(form.HiddenToTray());
        EXPECT_FALSE(form.isVisible());
        const QString service = watcher.Items().items.back();
        Host host;
        // Activate from the host must bring the form back.
        host.Call(service, kItemInterface, "Activate", {0, 0});
        EXPECT_TRUE(WaitFor([&] { return form.isVisible(); }));
        EXPECT_FALSE(form.HiddenToTray());
        // Coming back removes the icon.
        EXPECT_TRUE(WaitFor([&] { return watcher.Items().unregistered.contains(service); }));
        // The main form is reset before the form goes out of scope, so the application is not left
        // pointing at a destroyed form.
        App()->SetMainForm(nullptr);
    }
    fs::remove_all(dir);
}

} // namespace
} // namespace qd

int main(int argc, char** argv) {
    qd::test::RerunOnPrivateSessionBus(argc, argv, "QD_TRAY_SNI_BUS");
    unsetenv("DISPLAY"); // StatusNotifierItem alone
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

#include "tray_sni_test.moc"
