// `quorin --hidden` on a real X server (Xvfb): with a notification area (trayer) the
// window stays hidden and the icon docks; without one the window starts minimized.
#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>

#include "support/files.h"
#include "support/process.h"
#include "support/xvfb.h"

using namespace qd::test;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Each test runs its own copy of quorin and libqd_winmsg.so from a fresh folder on its own Xvfb
// screen; the quorin_ and trayer_ processes the tests start are both ended in TearDown.
class QuorinHidden : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(xvfb_.Display().empty()) << "Xvfb did not start";
        dir_ = MakeTempDir("quorin-hidden");
        for (const char* name : {"quorin", "libqd_winmsg.so"})
            fs::copy_file(fs::path(QD_BIN_DIR) / name, dir_ / name);
        fs::create_directory(dir_ / "run");
        chmod((dir_ / "run").c_str(), 0700);
        // The bus address names a socket in the freshly made run folder that nothing creates, so
        // quorin finds no session bus there.
        env_ = {{"DISPLAY", xvfb_.Display()},
                {"QT_QPA_PLATFORM", "xcb"},
                {"XDG_RUNTIME_DIR", (dir_ / "run").string()},
                {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (dir_ / "run/no-bus").string()},
                {"QUORIN_QUIT_AFTER", "60"}};
    }
    void TearDown() override {
        for (Process* p : {&quorin_, &trayer_}) {
            p->Kill(SIGTERM);
            p->Wait(10s);
        }
        fs::remove_all(dir_);
    }
    // Runs a shell command against this test's Xvfb screen by putting DISPLAY before it, and
    // returns what Capture gives back.
    std::string X(const std::string& command) {
        return Capture("DISPLAY=" + xvfb_.Display() + " " + command);
    }
    void StartQuorin() {
        quorin_ = Start((dir_ / "quorin").string(), {"--hidden"}, dir_, env_,
                        (dir_ / "quorin.out").string());
    }
    bool MainWindowVisible() {
        // The anchored name matches only the exact main window title; --onlyvisible leaves out
        // unmapped windows, so empty output means the window is not shown.
        return !X("xdotool search --onlyvisible --name '^Quorin V1.00$'").empty();
    }

    Xvfb xvfb_{"800x600x24"};
    fs::path dir_;
    std::map<std::string, std::string> env_;
    Process quorin_, trayer_;
};

TEST_F(QuorinHidden, WithANotificationAreaOnlyTheIconShows) {
    trayer_ = Start("/usr/bin/trayer",
                    {"--edge", "top", "--align", "right", "--widthtype", "request", "--height",
                     "32", "--SetDockType", "true"},
                    dir_, env_, (dir_ / "trayer.out").string());
    // Quorin starts only after trayer's "panel" window exists, so the notification area is there
    // before quorin looks for one.
    ASSERT_TRUE(WaitFor(
        [&] { return X("xwininfo -root -tree").find("\"panel\"") != std::string::npos; }, 15s));
    StartQuorin();
    ASSERT_TRUE(WaitFor(
        [&] {
            return X("xwininfo -root -tree").find("\"Notification icon\"") != std::string::npos;
        },
        20s))
        << ReadFile(dir_ / "quorin.out");
    EXPECT_TRUE(quorin_.Running());
    EXPECT_FALSE(MainWindowVisible());
}

TEST_F(QuorinHidden, WithoutANotificationAreaTheWindowStartsMinimized) {
    StartQuorin();
    ASSERT_TRUE(WaitFor(
        [&] {
            const std::string id = X("xdotool search --name '^Quorin V1.00$'");
            // xdotool may print several ids, one per line; only the first is checked, and
            // _NET_WM_STATE_HIDDEN is how the window manager marks a minimized window.
            return !id.empty() && X("xprop -id " + id.substr(0, id.find('\n')) + " _NET_WM_STATE")
                                          .find("_NET_WM_STATE_HIDDEN") != std::string::npos;
        },
        20s))
        << ReadFile(dir_ / "quorin.out");
    EXPECT_TRUE(quorin_.Running());
}

} // namespace
