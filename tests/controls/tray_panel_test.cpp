// Quorin's icon in a real panel that hosts StatusNotifierItems (xfce4-panel with its
// status tray plugin) on a private X server and session bus: the panel's watcher takes
// the item, the panel draws it, and a real click on it brings Quorin back from the tray.
#include "platform/dialogs.h"
#include "platform/qt/application.h"
#include "scheduler/quorinform.h"
#include "support/dbussession.h"
#include "support/qtwait.h"
#include "support/xvfb.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/wait.h>

namespace qd {
namespace {

namespace fs = std::filesystem;
using test::WaitFor;

// One panel at the top with the status tray plugin alone, 32 pixels high.
const char* const kPanelConfig = R"(<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="32"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
  </property>
</channel>
)";

std::string Shell(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[256];
        while (fgets(buf, sizeof buf, p))
            out += buf;
        pclose(p);
    }
    return out;
}

QStringList RegisteredItems() {
    QDBusMessage m =
        QDBusMessage::createMethodCall("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                                       "org.freedesktop.DBus.Properties", "Get");
    m << QString("org.kde.StatusNotifierWatcher") << QString("RegisteredStatusNotifierItems");
    QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(m);
    WaitFor([&] { return pending.isFinished(); });
    const QDBusMessage reply = pending.reply();
    if (reply.arguments().isEmpty())
        return {};
    return reply.arguments().at(0).value<QDBusVariant>().variant().toStringList();
}

// The panel's own window: as wide as the screen and as high as the panel.
QRect PanelRect() {
    std::istringstream ids(Shell("timeout 10 xdotool search --class '^xfce4-panel$'"));
    for (std::string w; ids >> w;) {
        int x = 0, y = 0, width = 0, height = 0;
        std::istringstream lines(Shell("timeout 10 xdotool getwindowgeometry --shell " + w));
        for (std::string line; std::getline(lines, line);) {
            std::sscanf(line.c_str(), "X=%d", &x);
            std::sscanf(line.c_str(), "Y=%d", &y);
            std::sscanf(line.c_str(), "WIDTH=%d", &width);
            std::sscanf(line.c_str(), "HEIGHT=%d", &height);
        }
        if (width >= 500 && height >= 20)
            return QRect(x, y, width, height);
    }
    return {};
}

TEST(TrayPanel, ThePanelShowsQuorinsIconAndAClickOnItBringsQuorinBack) {
    test::Xvfb server("1024x768x24");
    ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
    setenv("DISPLAY", server.Display().c_str(), 1);
    const pid_t panel = fork();
    if (panel == 0) {
        freopen("/dev/null", "w", stdout);
        freopen("/dev/null", "w", stderr);
        execlp("xfce4-panel", "xfce4-panel", nullptr);
        _exit(127);
    }
    ASSERT_GT(panel, 0);
    {
        static int argc = 1;
        static char name[] = "quorin";
        static char* argv[] = {name, nullptr};
        Application app(argc, argv);
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected())
            << "no session bus: the test runs itself under dbus-run-session";
        SetMessageResponder([](TMsgDlgType, const std::string&, unsigned) { return int(mrNo); });
        ASSERT_TRUE(WaitFor(
            [] {
                return QDBusConnection::sessionBus().interface()->isServiceRegistered(
                    "org.kde.StatusNotifierWatcher");
            },
            30000))
            << "xfce4-panel's status tray did not start";

        const fs::path dir = fs::temp_directory_path() / ("tray-panel-" + std::to_string(getpid()));
        fs::create_directories(dir);
        {
            TQuorinForm form((dir / "quorin.ini").string(), (dir / "quorin.Dat").string());
            app.SetMainForm(&form);
            form.show();
            EXPECT_TRUE(WaitFor([] { return RegisteredItems().size() == 1; }, 15000));
            form.Button1Click();
            EXPECT_TRUE(form.HiddenToTray());
            EXPECT_FALSE(form.isVisible());
            // The status tray is the panel's only plugin: the icon is its first square.
            QRect bar;
            EXPECT_TRUE(WaitFor([&] { return !(bar = PanelRect()).isEmpty(); }));
            const QPoint icon(bar.x() + bar.height() / 2, bar.center().y());
            // The panel reads the item's properties and lays its button out after the
            // registration: click until the button is there and answers.
            const std::string click = "timeout 10 xdotool mousemove " + std::to_string(icon.x()) +
                                      " " + std::to_string(icon.y()) + " click 1";
            bool back = false;
            for (int i = 0; i < 10 && !back; ++i) {
                Shell(click);
                back = WaitFor([&] { return form.isVisible(); }, 1500);
            }
            EXPECT_TRUE(back) << "no Activate from the panel at " << icon.x() << "," << icon.y();
            EXPECT_FALSE(form.HiddenToTray());
            EXPECT_TRUE(WaitFor([] { return RegisteredItems().isEmpty(); }));
            app.SetMainForm(nullptr);
        }
        fs::remove_all(dir);
        SetMessageResponder(nullptr);
    }
    kill(panel, SIGTERM);
    waitpid(panel, nullptr, 0);
}

} // namespace
} // namespace qd

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    // The panel's settings service is started by the bus and reads its settings from
    // XDG_CONFIG_HOME: write them, then run again under dbus-run-session.
    if (!std::getenv("QD_TRAY_PANEL_CONFIG")) {
        char dir[] = "/tmp/qd-panel-XXXXXX";
        if (!mkdtemp(dir))
            return 1;
        const fs::path channel = fs::path(dir) / "xfce4/xfconf/xfce-perchannel-xml";
        fs::create_directories(channel);
        std::ofstream(channel / "xfce4-panel.xml") << qd::kPanelConfig;
        setenv("QD_TRAY_PANEL_CONFIG", dir, 1);
        setenv("XDG_CONFIG_HOME", dir, 1);
        setenv("NO_AT_BRIDGE", "1", 1); // no accessibility bus: nothing reads the screen
    }
    qd::test::RerunOnPrivateSessionBus(argc, argv, "QD_TRAY_PANEL_BUS");
    unsetenv("QT_QPA_PLATFORM");
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    fs::remove_all(std::getenv("QD_TRAY_PANEL_CONFIG"));
    return result;
}
