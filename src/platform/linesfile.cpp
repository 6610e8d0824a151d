#include "platform/linesfile.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/atomicfile.h"
#include "platform/exceptions.h"

namespace qd {
namespace {

std::string ErrnoText(int err) {
    return std::strerror(err);
}

[[noreturn]] void ThrowCreate(const std::string& fileName, int err) {
    throw EFCreateError(
        QD_TR("LinesFile", "Cannot create file \"%1\". %2").Arg(fileName).Arg(ErrnoText(err)), err);
}

// Writable by this process in the sense of a read-only attribute: access() answers for
// ordinary users, and for root (whom access() always lets through) an entry without
// any write bit counts as marked read-only.
bool MayWrite(const std::string& path, const struct stat& st) {
    if (access(path.c_str(), W_OK) != 0)
        return false;
    if (geteuid() == 0 && (st.st_mode & 0222) == 0) {
        errno = EACCES;
        return false;
    }
    return true;
}

// A symbolic link is followed so that the link stays and its target is replaced.
std::string ResolveTarget(const std::string& fileName) {
    struct stat lst;
    if (lstat(fileName.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
        char buf[PATH_MAX];
        if (realpath(fileName.c_str(), buf))
            return buf;
    }
    return fileName;
}

} // namespace

bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string current;
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(std::move(current));
            current.clear();
            if (c == '\r' && i + 1 < n && text[i + 1] == '\n')
                ++i;
            ++i;
            continue;
        }
        current += c;
        ++i;
    }
    if (!current.empty())
        lines.push_back(std::move(current));
    return lines;
}

std::vector<std::string> LoadLinesFromFile(const std::string& fileName) {
    const int fd = open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        throw EFOpenError(
            QD_TR("LinesFile", "Cannot open file \"%1\". %2").Arg(fileName).Arg(ErrnoText(err)),
            err);
    }
    std::string text;
    char buf[65536];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int err = errno;
            close(fd);
            throw EFOpenError(
                QD_TR("LinesFile", "Cannot read file \"%1\". %2").Arg(fileName).Arg(ErrnoText(err)),
                err);
        }
        if (n == 0)
            break;
        text.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    return SplitLines(text);
}

void SaveLinesToFile(const std::string& fileName, const std::vector<std::string>& lines) {
    std::string bytes;
    for (const auto& line : lines) {
        bytes += line;
        bytes += "\r\n";
    }
    WriteFileAtomically(fileName, bytes);
}

void WriteFileAtomically(const std::string& fileName, const std::string& bytes) {
    if (fileName.empty())
        ThrowCreate(fileName, ENOENT);
    const std::string target = ResolveTarget(fileName);
    const std::string folder = FolderOfPath(target);

    struct stat dirSt;
    if (stat(folder.c_str(), &dirSt) != 0)
        ThrowCreate(fileName, errno);
    if (!S_ISDIR(dirSt.st_mode))
        ThrowCreate(fileName, ENOTDIR);
    if (!MayWrite(folder, dirSt))
        ThrowCreate(fileName, errno);

    struct stat old;
    const bool exists = stat(target.c_str(), &old) == 0;
    if (exists) {
        if (S_ISDIR(old.st_mode))
            ThrowCreate(fileName, EISDIR);
        if (!S_ISREG(old.st_mode))
            ThrowCreate(fileName, EINVAL); // never replace a device, fifo or socket
        if (!MayWrite(target, old))
            ThrowCreate(fileName, errno);
    }

    const std::string base =
        target.substr(target.rfind('/') == std::string::npos ? 0 : target.rfind('/') + 1);
    // 0666 less the umask, as for a freshly created file.
    AtomicFile temp;
    if (!temp.Create(folder, "." + base + ".tmp", 0666))
        ThrowCreate(fileName, errno);
    if (exists) {
        // The replacement keeps the mode (and, where allowed, the owner) of the old file.
        if (fchmod(temp.Fd(), old.st_mode & 07777) != 0)
            ThrowCreate(fileName, errno);
        if ((old.st_uid != geteuid() || old.st_gid != getegid()) &&
            fchown(temp.Fd(), old.st_uid, old.st_gid) != 0) {
            // Not permitted for an ordinary user: the new file is then ours.
        }
    }
    if (!WriteAll(temp.Fd(), bytes.data(), bytes.size()))
        ThrowCreate(fileName, errno);
    // A folder that cannot be flushed leaves the new file in place all the same.
    const AtomicFile::Step step = temp.Commit(target);
    if (step != AtomicFile::Step::None && step != AtomicFile::Step::FolderFlush)
        ThrowCreate(fileName, errno);
}

} // namespace qd
