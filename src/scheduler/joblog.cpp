#include "scheduler/joblog.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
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
[[noreturn]] void ThrowIo(const std::string& what, const std::string& path, int err) {
    throw EInOutError(what + " " + path + ": " + std::strerror(err), err);
}
} // namespace

void RotateLog(const std::string& base) {
    const std::string log = base + ".Log";
    const std::string old = base + ".OLD";
    // rename() replaces an existing ".OLD" in one step; the delete-and-retry path
    // covers file systems where it cannot.
    if (std::rename(log.c_str(), old.c_str()) == 0)
        return;
    if (std::remove(old.c_str()) != 0 && errno != ENOENT)
        ThrowIo("Cannot delete", old, errno);
    if (std::rename(log.c_str(), old.c_str()) != 0)
        ThrowIo("Cannot rename", log, errno);
}

void WriteLogFile(const std::string& base, const std::string& line) {
    const std::string fileName = base + ".Log";
    if (!LogFileIsSmall(fileName))
        RotateLog(base);
    const int fd = ::open(fileName.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        ThrowIo("Cannot open log file", fileName, errno);
    const std::string text = line + "\r\n";
    if (!WriteAll(fd, text.data(), text.size())) {
        const int err = errno;
        ::close(fd);
        ThrowIo("Cannot write log file", fileName, err);
    }
    if (::close(fd) != 0)
        ThrowIo("Cannot write log file", fileName, errno);
}

} // namespace qd
