// A private X server for tests: Xvfb on a display number of its own choosing, stopped
// when the object goes away.
//
// Xvfb -displayfd finds a free number by trying to listen on each in turn, and a server
// trying a number another is taking at the same moment can replace that one's socket
// file. Servers are therefore started and stopped one at a time, across processes, under
// a lock file (scripts/xdisplay.sh takes the same file with flock).
#pragma once

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qd::test {

class XvfbLock {
public:
    XvfbLock() : fd_(::open("/tmp/qd-xvfb.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666)) {
        if (fd_ >= 0) {
            ::fchmod(fd_, 0666); // whoever runs the tests next may take it too
            ::flock(fd_, LOCK_EX);
        }
    }
    ~XvfbLock() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    XvfbLock(const XvfbLock&) = delete;
    XvfbLock& operator=(const XvfbLock&) = delete;

private:
    int fd_;
};

class Xvfb {
public:
    // Starts a server with one screen of the given size ("1280x800x24"); Display() is
    // empty when it did not start within 15 seconds.
    explicit Xvfb(const std::string& screen) {
        XvfbLock lock;
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
            ::dup2(fds[1], 3);
            ::execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", screen.c_str(), "-nolisten",
                     "tcp", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        // Xvfb writes its display number once it accepts clients.
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        while (::poll(&p, 1, 15000) > 0) {
            char c;
            if (::read(fds[0], &c, 1) != 1 || c == '\n')
                break;
            number += c;
        }
        ::close(fds[0]);
        if (!number.empty())
            display_ = ":" + number;
    }
    ~Xvfb() {
        if (pid_ <= 0)
            return;
        XvfbLock lock;
        ::kill(pid_, SIGTERM);
        for (int i = 0; i < 500; ++i) {
            if (::waitpid(pid_, nullptr, WNOHANG) != 0)
                return;
            ::usleep(10000);
        }
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    const std::string& Display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

} // namespace qd::test
