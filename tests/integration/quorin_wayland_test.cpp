// The real quorin program as a native Wayland client of real compositors (weston's
// headless backend): it runs a due card, a second copy on the same display ends while
// the first runs on, and a copy on another display starts.
#include <gtest/gtest.h>

#include <csignal>
#include <ctime>
#include <fstream>
#include <sys/stat.h>

#include "support/files.h"
#include "support/process.h"

using namespace qd::test;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

class QuorinWayland : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = MakeTempDir("quorin-wayland");
        ASSERT_FALSE(dir_.empty());
        for (const char* copy : {"a", "b"}) {
            fs::create_directory(dir_ / copy);
            CopyQuorin(dir_ / copy);
        }
        fs::copy_file(fs::path(QD_TESTS_BIN_DIR) / "fdprobe", dir_ / "fdprobe");
        run_ = dir_ / "run";
        fs::create_directory(run_);
        chmod(run_.c_str(), 0700);
    }
    void TearDown() override {
        // Stop what the test started, in reverse order: the programs at once (how they
        // end is not tested here), the compositors so that they end their own clients.
        for (auto it = started_.rbegin(); it != started_.rend(); ++it) {
            if (it->Running())
                it->Kill(it - started_.rbegin() < quorins_ ? SIGKILL : SIGTERM);
            if (it->Wait(5s) == -1 && it->Running())
                it->Kill(SIGKILL);
        }
        fs::remove_all(dir_);
    }

    // A headless compositor listening on run/<socket>.
    bool StartCompositor(const std::string& socket) {
        Process w = Start("/usr/bin/weston",
                          {"--backend=headless-backend.so", "--socket=" + socket, "--idle-time=0"},
                          dir_, {{"XDG_RUNTIME_DIR", run_.string()}, {"WAYLAND_DISPLAY", ""}},
                          (dir_ / (socket + ".log")).string());
        started_.push_back(w);
        return WaitFor([&] { return fs::exists(run_ / socket); }, 20s);
    }
    Process StartQuorin(const std::string& copy, const std::string& display,
                        const std::string& quitAfter) {
        Process q =
            Start((dir_ / copy / "quorin").string(), {}, dir_ / copy,
                  {{"WAYLAND_DISPLAY", display},
                   {"XDG_RUNTIME_DIR", run_.string()},
                   {"DISPLAY", ""},
                   {"QT_QPA_PLATFORM", ""},
                   {"XDG_SESSION_TYPE", "wayland"},
                   {"DBUS_SESSION_BUS_ADDRESS", ""},
                   {"QUORIN_QUIT_AFTER", quitAfter}},
                  (dir_ / copy / ("quorin-" + std::to_string(started_.size()) + ".out")).string());
        started_.push_back(q);
        ++quorins_;
        return q;
    }
    // Whether the process has loaded Qt's Wayland platform.
    static bool OnWayland(const Process& p) {
        return ReadFile("/proc/" + std::to_string(p.pid) + "/maps").find("libqwayland") !=
               std::string::npos;
    }

    fs::path dir_;
    fs::path run_;
    std::vector<Process> started_; // the compositors first, then the programs
    long quorins_ = 0;
};

TEST_F(QuorinWayland, RunsADueCardAndKeepsOneCopyPerDisplay) {
    const std::string a = "qd-wl-a-" + std::to_string(getpid());
    const std::string b = "qd-wl-b-" + std::to_string(getpid());
    ASSERT_TRUE(StartCompositor(a)) << ReadFile(dir_ / (a + ".log"));
    ASSERT_TRUE(StartCompositor(b)) << ReadFile(dir_ / (b + ".log"));

    const std::string out = (dir_ / "probe.out").string();
    const std::time_t due = std::time(nullptr) + 4;
    std::ofstream(dir_ / "a" / "quorin.Dat", std::ios::binary)
        << "1,1,1,1,1,1,1,1,0,0,0,1,0," << LocalTimeText(due) << "," << (dir_ / "fdprobe").string()
        << "," << out << " wayland,Alpha\r\n";

    Process first = StartQuorin("a", a, "30");
    ASSERT_TRUE(WaitFor([&] { return OnWayland(first); }, 15s))
        << ReadFile(dir_ / "a" / "quorin-2.out");
    EXPECT_TRUE(WaitFor([&] { return fs::exists(out); }, 15s));
    EXPECT_NE(ReadFile(out).find("args=wayland"), std::string::npos);

    // The same display: the further copy signals the first and ends; the first runs on.
    Process second = StartQuorin("a", a, "30");
    EXPECT_EQ(second.Wait(15s), 0);
    EXPECT_TRUE(first.Running());

    // Another display is another desktop: that copy starts, holds a guard of its own
    // (the holder listens on a socket named after its display) and stays.
    Process other = StartQuorin("b", b, "30");
    EXPECT_TRUE(WaitFor([&] { return OnWayland(other); }, 15s));
    auto listening = [&] {
        int sockets = 0;
        for (const auto& e : fs::directory_iterator(run_))
            if (fs::is_socket(e.path()) && e.path().extension() == ".sock" &&
                e.path().filename().string().rfind("hQuorin_10", 0) == 0)
                ++sockets;
        return sockets;
    };
    EXPECT_TRUE(WaitFor([&] { return listening() == 2; }, 15s)) << listening();
    EXPECT_TRUE(other.Running());
    EXPECT_TRUE(first.Running());
}

} // namespace
