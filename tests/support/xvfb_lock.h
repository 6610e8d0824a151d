// Xvfb -displayfd finds a free display number by trying to listen on each in turn, and a
// server trying a number another is taking at the same moment can replace that one's
// socket file. The tests start and stop their servers one at a time, across processes,
// under this lock (scripts/xdisplay.sh takes the same file with flock).
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qd::test {

class XvfbLock {
public:
    XvfbLock() : fd_(::open(kPath, O_RDWR | O_CREAT | O_CLOEXEC, 0666)) {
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

    static constexpr const char* kPath = "/tmp/qd-xvfb.lock";

private:
    int fd_;
};

} // namespace qd::test
