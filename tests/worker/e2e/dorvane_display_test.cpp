// The real dorvane program on a real X server (Xvfb): with a display, an error while
// "exec" runs is shown in a message box, the rest of the command line is not walked and
// the dialog then stays open.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/files.h"
#include "support/process.h"
#include "support/xvfb.h"

namespace qd {
namespace {

namespace fs = std::filesystem;
using test::Capture;
using test::ExecInChild;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Starts argv with the given DISPLAY, in the C locale (the window is found by its English
// caption); output to errFile. The child's pid.
pid_t Spawn(const std::vector<std::string>& argv, const std::string& display,
            const std::string& errFile) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        const int err =
            errFile.empty() ? null : ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(err, 2);
        ::setenv("LC_ALL", "C.UTF-8", 1);
        ::unsetenv("LANGUAGE");
        ExecInChild(argv, display, /*searchPath=*/true);
    }
    return pid;
}

bool Alive(pid_t pid) {
    int status = 0;
    return ::waitpid(pid, &status, WNOHANG) == 0;
}

void Stop(pid_t pid) {
    ::kill(pid, SIGTERM);
    for (int i = 0; i < 100 && Alive(pid); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (Alive(pid)) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
}

// Waits up to `seconds` for a visible window of the process whose title matches name
// ("" for any); its id, or "".
std::string WaitForWindow(const std::string& display, pid_t pid, const std::string& name,
                          int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        std::string cmd =
            "DISPLAY=" + display + " xdotool search --onlyvisible --pid " + std::to_string(pid);
        if (!name.empty())
            cmd += " --name '" + name + "'";
        std::string out = Capture(cmd);
        if (!out.empty())
            return out.substr(0, out.find('\n'));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return "";
}

TEST(DorvaneDisplay, AnErrorUnderExecIsShownAndTheDialogStays) {
    test::Xvfb xvfb("800x600x24");
    const std::string display = xvfb.Display();
    ASSERT_FALSE(display.empty()) << "Xvfb did not start";

    // The program without its LHA library, set to compress into an .lzh archive.
    TempDir app;
    TempDir data;
    fs::copy_file(std::string(QD_BIN_DIR) + "/dorvane", app / "dorvane");
    fs::copy_file(std::string(QD_BIN_DIR) + "/libqd_winmsg.so", app / "libqd_winmsg.so");
    WriteFile(data / "in.txt", "keep me");
    WriteFile(app / "dorvane.ini", "[System]\r\nJobKind=1\r\nSourceFile=" + (data / "in.txt") +
                                       "\r\nDistFile=" + (data / "out.lzh") + "\r\n");

    const std::string errFile = data / "stderr";
    const pid_t dorvane = Spawn({app / "dorvane", "exec", "exit"}, display, errFile);
    const std::string box = WaitForWindow(display, dorvane, "", 30);
    EXPECT_FALSE(box.empty()) << "a message box shows the error";
    EXPECT_TRUE(Alive(dorvane)) << "the \"exit\" after the failed \"exec\" is not seen";
    EXPECT_EQ(ReadFile(errFile).find("dorvane: "), std::string::npos)
        << "with a display the error goes to the message box";

    // Answer the box; the dialog comes up and stays.
    if (!box.empty()) {
        Capture("DISPLAY=" + display + " xdotool windowfocus --sync " + box +
                " key --clearmodifiers Return 2>/dev/null");
    }
    EXPECT_FALSE(WaitForWindow(display, dorvane, "JOB CARD Dialog", 30).empty());
    // The dialog stays: the program has not ended a moment later (the wait ends early
    // only when it has).
    test::WaitFor([&] { return !Alive(dorvane); }, std::chrono::milliseconds(300));
    EXPECT_TRUE(Alive(dorvane));
    EXPECT_EQ(ReadFile(data / "in.txt"), "keep me");

    Stop(dorvane);
}

} // namespace
} // namespace qd
