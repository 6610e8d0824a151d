/*
 * Sets up a private X display for the tray tests by checking that Xvfb, trayer and xdotool are on
 * the PATH, then starting Xvfb, exporting its DISPLAY, starting trayer and waiting until it owns
 * the tray selection. Only then is the application object created. Start retries the
 * server-and-tray pair up to three times, and StartTray retries trayer up to three times within
 * each. Every failure leaves a readable reason in problem_. Stop undoes the work in reverse order,
 * and Pointer and Xdotool drive the pointer through xdotool under a time limit.
 */
#include "tray_x11_env.h"

#include "platform/qt/application.h"

#include <QElapsedTimer>
#include <QThread>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

namespace qd::test {

namespace {

// Starts a program with /dev/null as its standard streams (standard error into
// errorFile when given).
pid_t Spawn(const std::vector<std::string>& args, const char* errorFile = nullptr) {
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // The child points standard input and output at /dev/null, and standard error at errorFile
    // when that opens, else at /dev/null. If exec fails, the child exits with 127. The argv
    // pointers refer to the strings in args, which are still alive in the child.
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        // errorFile is truncated on each spawn, so it keeps only the latest attempt's output.
        const int err = errorFile ? open(errorFile, O_WRONLY | O_CREAT | O_TRUNC, 0600) : null;
        dup2(err >= 0 ? err : null, 2);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

// SIGTERM is followed by up to 500 polls, 10 ms apart (about 5 s). If the process is still running
// after that, SIGKILL and a blocking wait follow, so the child is reaped either way.
void Terminate(pid_t pid) {
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 500; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        usleep(10000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

bool Found(const char* program) {
    std::string cmd = std::string("command -v ") + program + " >/dev/null 2>&1";
    // The shell's command -v exits with 0 only when the program can be found on the PATH.
    return std::system(cmd.c_str()) == 0;
}

} // namespace

XEnv& XEnv::Instance() {
    static XEnv env;
    return env;
}

bool XEnv::Start() {
    for (const char* program : {"Xvfb", "trayer", "xdotool"}) {
        if (!Found(program)) {
            problem_ = std::string(program) + " is not installed (scripts/setup.sh)";
            return false;
        }
    }
    // A server whose tray cannot start is replaced by a new one, twice at most.
    bool started = false;
    // Each attempt builds a new server and a new tray, because StartServer stops any running
    // trayer before replacing Xvfb.
    for (int attempt = 0; attempt < 3 && !started; ++attempt)
        started = StartServer() && StartTray();
    if (!started) {
        Stop();
        return false;
    }
    // These are static because Qt requires argc and argv to stay valid for the application
    // object's whole lifetime.
    static int argc = 1;
    static char name[] = "tray_xembed_test";
    static char* argv[] = {name, nullptr};
    // Ownership passes to the global instance, and Stop deletes it through
    // QCoreApplication::instance().
    new Application(argc, argv);
    ready_ = true;
    return true;
}

bool XEnv::StartServer() {
    StopTray();
    // Assigning destroys any earlier server.
    server_ = std::make_unique<Xvfb>("1280x800x24");
    if (server_->Display().empty()) {
        problem_ = "Xvfb did not start";
        return false;
    }
    display_ = server_->Display();
    // Exporting DISPLAY makes the application created afterwards, trayer and xdotool all use this
    // server.
    setenv("DISPLAY", display_.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    return true;
}

void XEnv::Stop() {
    ready_ = false;
    delete QCoreApplication::instance();
    StopTray();
    server_.reset();
}

// A short-lived connection asks who owns _NET_SYSTEM_TRAY_S0, the selection that the system tray
// protocol has a tray manager on screen 0 hold. A failed connection or a failed lookup counts as
// not owned.
bool XEnv::TrayOwned() const {
    xcb_connection_t* c = xcb_connect(display_.c_str(), nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return false;
    }
    const char* name = "_NET_SYSTEM_TRAY_S0";
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<uint16_t>(strlen(name)), name), nullptr);
    bool owned = false;
    if (atom) {
        xcb_get_selection_owner_reply_t* owner =
            xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr);
        owned = owner && owner->owner != XCB_WINDOW_NONE;
        free(owner);
        free(atom);
    }
    xcb_disconnect(c);
    return owned;
}

bool XEnv::StartTray() {
    char errorFile[] = "/tmp/qd-trayer-XXXXXX";
    // The unique file is closed at once, because the child reopens it by name for trayer's
    // standard error.
    const int fd = mkstemp(errorFile);
    if (fd >= 0)
        close(fd);
    // A tray that ends at once is started again, twice at most.
    for (int attempt = 0; attempt < 3; ++attempt) {
        trayer_ = Spawn({"trayer", "--edge", "top", "--align", "right", "--widthtype", "request",
                         "--height", "32", "--transparent", "false", "--SetDockType", "true"},
                        errorFile);
        QElapsedTimer t;
        t.start();
        // Each attempt polls every 10 ms for up to 15 s and stops early if trayer exits. trayer_
        // is then set to 0, so StopTray has nothing to signal.
        while (t.elapsed() < 15000) {
            if (TrayOwned()) {
                unlink(errorFile);
                return true;
            }
            if (waitpid(trayer_, nullptr, WNOHANG) == trayer_) {
                trayer_ = 0;
                break;
            }
            QThread::msleep(10);
        }
        StopTray();
    }
    // After three failures, trayer's standard error from the last attempt is appended to problem_.
    std::string output;
    if (FILE* f = fopen(errorFile, "r")) {
        char line[256];
        while (fgets(line, sizeof line, f))
            output += line;
        fclose(f);
    }
    unlink(errorFile);
    problem_ = "trayer did not take the tray selection: " + output;
    return false;
}

void XEnv::StopTray() {
    Terminate(trayer_);
    trayer_ = 0;
}

void XEnv::Pointer(int x, int y) {
    Xdotool("mousemove " + std::to_string(x) + " " + std::to_string(y));
}

void XEnv::Xdotool(const std::string& args) {
    // timeout ends an xdotool call that hangs after 10 s. Any nonzero status, including the one
    // timeout returns, is recorded as a non-fatal failure of the current test.
    const std::string cmd = "timeout 10 xdotool " + args + " >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0)
        ADD_FAILURE() << "xdotool " << args << " failed";
}

} // namespace qd::test

// The main routine of the tests on the private display: the environment starts the
// server, the tray manager and the application object before the first test.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new qd::test::XEnvironment);
    return RUN_ALL_TESTS();
}
