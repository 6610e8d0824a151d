#include "scheduler/joblog.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/exceptions.h"
#include "platform/linesfile.h"

namespace qd {

std::string CommandLineOf(const TJOB_CARD& card) {
    std::string line = card.Program;
    if (card.ArgCheck)
        line += " " + card.Argument;
    size_t start = 0;
    while (start < line.size() && static_cast<unsigned char>(line[start]) <= 32)
        ++start;
    return line.substr(start);
}

std::string LogLine(TDateTime now, const std::string& message) {
    return "[" + FormatDateTime("yyyy mmm/dd hh:mm:ss", now) + "] " + message;
}

bool LogFileIsSmall(const std::string& fileName) {
    struct stat st {};
    if (stat(fileName.c_str(), &st) != 0)
        return true;
    return st.st_size < MaxLogSize;
}

namespace {
// `what` names the file as %1 and the system's reason as %2.
[[noreturn]] void ThrowIo(UiText what, const std::string& path, int err) {
    throw EInOutError(what.Arg(path).Arg(std::strerror(err)), err);
}
} // namespace

void RotateLog(const std::string& base) {
    const std::string log = base + ".Log";
    const std::string old = base + ".OLD";
    // rename() replaces an existing ".OLD" in one step; the delete-and-retry path
    // covers file systems where it cannot.
    if (std::rename(log.c_str(), old.c_str()) == 0)
        return;
    // Without a log there is nothing to move, and the ".OLD" stays.
    if (const int err = errno; err == ENOENT)
        ThrowIo(QD_TR("JobLog", "Cannot rename %1: %2"), log, err);
    if (std::remove(old.c_str()) != 0 && errno != ENOENT) {
        const int err = errno;
        ThrowIo(QD_TR("JobLog", "Cannot delete %1: %2"), old, err);
    }
    if (std::rename(log.c_str(), old.c_str()) != 0) {
        const int err = errno;
        ThrowIo(QD_TR("JobLog", "Cannot rename %1: %2"), log, err);
    }
}

void WriteLogFile(const std::string& base, const std::string& line) {
    const std::string fileName = base + ".Log";
    const std::string text = line + "\r\n";
    // Copies of the program on other displays may share this folder. Each one holds a
    // lock on the log file while it sizes, rotates and appends, and works only on the
    // file that is still at the log's name once the lock is held: a copy that waited
    // while another rotated opens the new log instead of moving it over the ".OLD" that
    // the other copy has just made.
    for (int attempt = 0;; ++attempt) {
        const int fd = ::open(fileName.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) {
            const int err = errno;
            ThrowIo(QD_TR("JobLog", "Cannot open log file %1: %2"), fileName, err);
        }
        int err = 0;
        while (::flock(fd, LOCK_EX) != 0) {
            if (errno != EINTR) {
                err = errno;
                break;
            }
        }
        struct stat held = {};
        struct stat named = {};
        if (err == 0 && ::fstat(fd, &held) != 0)
            err = errno;
        if (err != 0) {
            ::close(fd);
            ThrowIo(QD_TR("JobLog", "Cannot open log file %1: %2"), fileName, err);
        }
        const bool replaced = ::stat(fileName.c_str(), &named) != 0 ||
                              named.st_ino != held.st_ino || named.st_dev != held.st_dev;
        if (replaced && attempt < 10) {
            ::close(fd);
            continue;
        }
        if (!replaced && held.st_size >= MaxLogSize && attempt < 10) {
            try {
                RotateLog(base);
            } catch (...) {
                ::close(fd);
                throw;
            }
            ::close(fd);
            continue;
        }
        if (!WriteAll(fd, text.data(), text.size())) {
            err = errno;
            // A full disk may take part of the line: cut it off again, so that the
            // next line starts at the beginning of a line.
            if (::ftruncate(fd, held.st_size) != 0) {
                // The write's error is the one reported.
            }
            ::close(fd);
            ThrowIo(QD_TR("JobLog", "Cannot write log file %1: %2"), fileName, err);
        }
        if (::close(fd) != 0) {
            const int err = errno;
            ThrowIo(QD_TR("JobLog", "Cannot write log file %1: %2"), fileName, err);
        }
        return;
    }
}

} // namespace qd
