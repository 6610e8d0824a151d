#include "worker/job.h"

#include "platform/linesfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#include "platform/paths.h"

namespace qd {

std::string JobDescription(const TJobSpec& job) {
    const std::string source = ExtractFileName(job.SourceFile);
    const std::string dest = ExtractFileName(job.DistFile);
    switch (job.Kind) {
    case jkCopy:
        return "File Copy " + source + " to " + dest;
    case jkCompress:
        return "File Compres " + source + " to " + dest;
    case jkDelete:
        return "File Delete as " + source;
    default:
        return "";
    }
}

std::string JobQuestion(const TJobSpec& job) {
    return "May I do the " + JobDescription(job) + "?";
}

namespace {

// Closes a descriptor and, unless released, removes the temporary file it belongs to.
class TempFile {
public:
    TempFile() = default;
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile() {
        if (fd_ >= 0)
            ::close(fd_);
        if (!name_.empty())
            ::unlink(name_.c_str());
    }

    bool Create(const std::string& dir, const std::string& baseName) {
        std::string pattern = dir + "/." + baseName + ".XXXXXX";
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        fd_ = ::mkostemp(buf.data(), O_CLOEXEC);
        if (fd_ < 0)
            return false;
        name_ = buf.data();
        return true;
    }
    int Fd() const { return fd_; }
    const std::string& Name() const { return name_; }
    bool Close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }
    void Release() { name_.clear(); }

private:
    int fd_ = -1;
    std::string name_;
};

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int Get() const { return fd_; }

private:
    int fd_;
};

// Streams the whole of `in` to `out`: in-kernel where the file systems allow it,
// otherwise through a fixed buffer.
bool CopyContents(int in, int out) {
    bool kernelCopy = true;
    for (;;) {
        if (kernelCopy) {
            const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
            if (n > 0)
                continue;
            if (n == 0)
                return true;
            if (errno == EINTR)
                continue;
            if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP &&
                errno != EPERM)
                return false;
            kernelCopy = false; // nothing was copied by the failed call: go on by hand
        }
        static thread_local std::vector<char> buffer(1 << 20);
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0)
            return true;
        if (!WriteAll(out, buffer.data(), static_cast<size_t>(n)))
            return false;
    }
}

// The file a destination name really stands for: a symbolic link is followed, so that
// the copy replaces the file it points to rather than the link.
std::string ResolveDestination(const std::string& destination) {
    struct stat st {};
    if (::lstat(destination.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char resolved[PATH_MAX];
        if (::realpath(destination.c_str(), resolved) != nullptr)
            return resolved;
    }
    return destination;
}

mode_t CurrentUmask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

} // namespace

bool CopyFileBytes(const std::string& source, const std::string& destination) {
    if (destination.empty())
        return false;
    Fd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.Get() < 0)
        return false;
    struct stat srcStat {};
    if (::fstat(in.Get(), &srcStat) != 0 || !S_ISREG(srcStat.st_mode))
        return false;

    const std::string target = ResolveDestination(destination);
    std::string dir = ExtractFileDir(target);
    if (dir.empty())
        dir = target.rfind('/') == 0 ? "/" : ".";
    const std::string baseName = ExtractFileName(target);
    if (baseName.empty())
        return false;

    // An existing destination keeps its permissions; a new one gets the source's, less
    // the user's mask, as a plain copy would.
    mode_t mode = srcStat.st_mode & 07777 & ~CurrentUmask();
    struct stat dstStat {};
    if (::stat(target.c_str(), &dstStat) == 0) {
        if (!S_ISREG(dstStat.st_mode))
            return false;
        mode = dstStat.st_mode & 07777;
    }

    TempFile temp;
    if (!temp.Create(dir, baseName))
        return false;
    if (!CopyContents(in.Get(), temp.Fd()))
        return false;
    if (::fchmod(temp.Fd(), mode) != 0)
        return false;
    const struct timespec times[2] = {srcStat.st_atim, srcStat.st_mtim};
    if (::futimens(temp.Fd(), times) != 0)
        return false;
    if (::fsync(temp.Fd()) != 0)
        return false;
    if (!temp.Close())
        return false;
    if (::rename(temp.Name().c_str(), target.c_str()) != 0)
        return false;
    temp.Release();
    // Make the rename itself durable; a folder that cannot be synced changes nothing.
    Fd dirFd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dirFd.Get() >= 0)
        ::fsync(dirFd.Get());
    return true;
}

bool DeleteFileName(const std::string& fileName) {
    return !fileName.empty() && ::unlink(fileName.c_str()) == 0;
}

bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa {
    }, sb{};
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool RunJob(const TJobSpec& job, const CompressFunc& compress) {
    if (!FileExists(job.SourceFile))
        return false;
    switch (job.Kind) {
    case jkCopy:
        if (FileExists(job.DistFile) && !job.OverWrite)
            return false;
        // A copy onto the source itself would, with "Source Delete", remove the only copy.
        if (SameFile(job.SourceFile, job.DistFile))
            return false;
        if (!CopyFileBytes(job.SourceFile, job.DistFile))
            return false;
        if (job.SourDelete)
            DeleteFileName(job.SourceFile);
        return true;
    case jkCompress: {
        // Compressing a file into itself would delete the source as the old archive.
        if (SameFile(job.SourceFile, job.DistFile))
            return false;
        if (!compress)
            return false;
        const int r = compress(job.SourceFile, job.DistFile);
        if (r != 0)
            return false;
        // A run that reports success but made no archive (the file filter left nothing
        // to pack) is a failure and keeps the source.
        if (!FileExists(job.DistFile))
            return false;
        if (job.SourDelete)
            DeleteFileName(job.SourceFile);
        return true;
    }
    case jkDelete:
        return DeleteFileName(job.SourceFile);
    default:
        return true;
    }
}

} // namespace qd
