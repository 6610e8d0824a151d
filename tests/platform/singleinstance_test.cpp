/*
 * Tests SingleInstanceGuard, which lets one copy per user and desktop hold a lock and a socket,
 * and lets later copies ask that copy to come forward. The fixture points XDG_RUNTIME_DIR at a
 * fresh folder, sets DISPLAY to ":77" and clears WAYLAND_DISPLAY. The expected names can then be
 * built from the test's name, the display and the effective user id. EnvGuard members put each
 * variable back when the test ends. The cross-process test starts a helper program that either
 * holds the guard or signals it, and polls status files for its progress.
 */
#include "platform/qt/singleinstance.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/files.h"
#include "support/qtapp.h"

namespace qd {
namespace {

using test::ReadFile;
using test::TempDir;

// Sets one environment variable for its lifetime. On destruction it restores the old value, or
// unsets the variable if there was none, so an empty old value and a missing one stay distinct.
// name_ keeps the caller's pointer, so that string must outlive the guard; the literals used here
// do.
class EnvGuard {
public:
    EnvGuard(const char* name, const std::string& value) : name_(name) {
        const char* old = std::getenv(name);
        had_ = old != nullptr;
        if (old)
            old_ = old;
        setenv(name, value.c_str(), 1);
    }
    ~EnvGuard() {
        if (had_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    bool had_ = false;
    std::string old_;
};

class SingleInstanceTest : public ::testing::Test {
protected:
    // Members are built in declaration order, so runtime_ exists before xdg_ reads its path. They
    // are destroyed in reverse, so the variables are restored before the folder is removed.
    // test::App() makes sure the application object exists before any guard is built.
    SingleInstanceTest()
        : runtime_(std::make_unique<TempDir>()), xdg_("XDG_RUNTIME_DIR", runtime_->Path()),
          display_("DISPLAY", ":77"), wayland_("WAYLAND_DISPLAY", ""),
          name_("qdGuardTest" + std::to_string(getpid())) {
        test::App();
    }
    // Builds folder/name-display-uid.ext with ":77" written as "_77". For name qdGuardTest123 and
    // uid 1000 this gives ".../qdGuardTest123-_77-1000.lock".
    std::string Expected(const std::string& folder, const char* ext) const {
        return folder + "/" + name_ + "-_77-" + std::to_string(geteuid()) + ext;
    }
    // Polls for up to ten seconds and returns true once the file holds exactly text. Between reads
    // it runs the event loop, so a guard in this process can answer requests meanwhile.
    bool WaitForText(const std::string& path, const std::string& text) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 10000) {
            if (ReadFile(path) == text)
                return true;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            usleep(20000);
        }
        return false;
    }
    std::unique_ptr<TempDir> runtime_;
    EnvGuard xdg_;
    EnvGuard display_;
    EnvGuard wayland_;
    std::string name_;
};

TEST_F(SingleInstanceTest, NamesCarryDisplayAndUserInTheRuntimeFolder) {
    SingleInstanceGuard guard(name_);
    EXPECT_EQ(guard.LockPath(), Expected(runtime_->Path(), ".lock"));
    EXPECT_EQ(guard.SocketPath(), Expected(runtime_->Path(), ".sock"));
    EXPECT_TRUE(guard.TryAcquire());
    EXPECT_TRUE(guard.TryAcquire()); // held already
    // After the lock is taken, the socket file exists at SocketPath.
    struct stat st;
    EXPECT_EQ(stat(guard.SocketPath().c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
}

TEST_F(SingleInstanceTest, AWaylandDisplayNamesTheDesktop) {
    const std::string uid = std::to_string(geteuid());
    struct Case {
        const char* wayland;
        const char* x;
        std::string id;
    } cases[] = {
        {"wayland-1", ":77", "wayland-wayland-1"},
        {"wayland-1", ":5", "wayland-wayland-1"}, // its XWayland server changes nothing
        {"other", ":77", "wayland-other"},
        {"/run/user/0/w 2", ":77", "wayland-_run_user_0_w_2"},
        {"", ":77", "_77"},
    };
    // When WAYLAND_DISPLAY is set it alone names the desktop, prefixed with "wayland-", and
    // DISPLAY is ignored. "/" and blanks become "_", as ":" does in the X name. Only with
    // WAYLAND_DISPLAY empty does the X display count.
    for (const Case& c : cases) {
        EnvGuard wayland("WAYLAND_DISPLAY", c.wayland);
        EnvGuard display("DISPLAY", c.x);
        SingleInstanceGuard guard(name_);
        EXPECT_EQ(guard.LockPath(),
                  runtime_->Path() + "/" + name_ + "-" + c.id + "-" + uid + ".lock")
            << c.wayland;
    }
    // Two Wayland displays: two guards that both hold.
    EnvGuard one("WAYLAND_DISPLAY", "wayland-1");
    SingleInstanceGuard first(name_);
    EnvGuard two("WAYLAND_DISPLAY", "wayland-2");
    SingleInstanceGuard second(name_);
    // Different displays give different file names, so neither guard blocks the other.
    EXPECT_TRUE(first.TryAcquire());
    EXPECT_TRUE(second.TryAcquire());
}

TEST_F(SingleInstanceTest, OpenRuntimeFolderIsRefusedForAPrivateOneInTmp) {
    // A runtime folder at 0755 is refused, and the guard makes /tmp/name-uid with mode 0700
    // instead. That folder lies outside the TempDir, so the test removes it itself after the
    // guard's scope ends.
    ASSERT_EQ(chmod(runtime_->Path().c_str(), 0755), 0);
    const std::string fallback = "/tmp/" + name_ + "-" + std::to_string(geteuid());
    {
        SingleInstanceGuard guard(name_);
        EXPECT_EQ(guard.LockPath(), Expected(fallback, ".lock"));
        struct stat st;
        ASSERT_EQ(lstat(fallback.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        EXPECT_TRUE(guard.TryAcquire());
    }
    std::error_code ec;
    std::filesystem::remove_all(fallback, ec);
}

TEST_F(SingleInstanceTest, FallbackFolderOpenToOthersIsRefusedToo) {
    EnvGuard noRuntime("XDG_RUNTIME_DIR", "");
    TempDir home;
    EnvGuard homeEnv("HOME", home.Path());
    const std::string taken = "/tmp/" + name_ + "-" + std::to_string(geteuid());
    // mkdir's mode is masked by the umask, so chmod sets 0777 again. Finding this open folder at
    // the /tmp place, the guard moves on to $HOME/.cache/name-uid.
    ASSERT_EQ(mkdir(taken.c_str(), 0777), 0);
    ASSERT_EQ(chmod(taken.c_str(), 0777), 0);
    SingleInstanceGuard guard(name_);
    const std::string cache = home.Path() + "/.cache/" + name_ + "-" + std::to_string(geteuid());
    EXPECT_EQ(guard.LockPath(), Expected(cache, ".lock"));
    EXPECT_TRUE(guard.TryAcquire());
    rmdir(taken.c_str());
}

TEST_F(SingleInstanceTest, SecondCopyElsewhereIsRefusedAndCallsTheFirstForward) {
    const std::string status = runtime_->Path() + "/holder.status";
    QProcess holder;
    holder.start(QD_GUARD_HELPER,
                 {"hold", QString::fromStdString(name_), QString::fromStdString(status)});
    ASSERT_TRUE(holder.waitForStarted(10000));
    // The holder writes "held" only once it owns the guard. Waiting for it makes this process's
    // refusal certain rather than a race.
    ASSERT_TRUE(WaitForText(status, "held\n"));

    // This process is a further copy now.
    SingleInstanceGuard second(name_);
    EXPECT_FALSE(second.TryAcquire());
    // The holder adds one "activated" line to status.act per request, so this request and the
    // helper's "signal" run make two lines.
    EXPECT_TRUE(second.SignalRunningCopy(5000));
    EXPECT_TRUE(WaitForText(status + ".act", "activated\n"));
    // And so is a third process.
    EXPECT_EQ(QProcess::execute(QD_GUARD_HELPER, {"signal", QString::fromStdString(name_)}), 0);
    EXPECT_TRUE(WaitForText(status + ".act", "activated\nactivated\n"));

    // A killed holder leaves its socket file, but not its lock.
    holder.kill();
    ASSERT_TRUE(holder.waitForFinished(10000));
    struct stat st;
    EXPECT_EQ(stat(second.SocketPath().c_str(), &st), 0);
    // Nobody listens on the stale socket, so the signal fails within its 300 ms limit.
    EXPECT_FALSE(second.SignalRunningCopy(300));

    // The killed process no longer holds the lock, so a new guard in this process can take it.
    SingleInstanceGuard first(name_);
    int activations = 0;
    first.OnActivateRequest = [&] { ++activations; };
    ASSERT_TRUE(first.TryAcquire());
    QProcess caller;
    // A local event loop runs until the caller ends or 15 s pass. Meanwhile this process's guard
    // can accept the caller's connection and run OnActivateRequest, which must happen exactly
    // once.
    QEventLoop loop;
    QObject::connect(&caller, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(15000, &loop, &QEventLoop::quit);
    caller.start(QD_GUARD_HELPER, {"signal", QString::fromStdString(name_)});
    loop.exec();
    EXPECT_EQ(caller.state(), QProcess::NotRunning);
    EXPECT_EQ(caller.exitCode(), 0);
    EXPECT_EQ(activations, 1);
}

TEST_F(SingleInstanceTest, NobodyRunningMeansNoAnswer) {
    SingleInstanceGuard guard(name_);
    // With no copy holding the guard, SignalRunningCopy returns false.
    EXPECT_FALSE(guard.SignalRunningCopy(200));
}

} // namespace
} // namespace qd
