/*
 * Carries out the temporary-then-rename replacement. Create opens a new, uniquely named file with
 * O_EXCL, the caller writes through Fd(), and Commit flushes, closes, renames and flushes the
 * folder. Replace runs the same last steps for a file that the caller keeps open. fd_ and name_
 * are the only state: Discard closes and unlinks whatever they still name, so the destructor
 * removes any temporary that was never committed. Once the rename has made the file the target,
 * Commit clears name_.
 */
#include "platform/atomicfile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <random>

namespace qd {
namespace {

std::string UniqueSuffix() {
    static thread_local std::mt19937_64 rng{std::random_device{}() ^
                                            static_cast<uint64_t>(getpid())};
    static const char chars[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    std::string s;
    // Six characters drawn from 62. The generator is per thread and seeded once from random_device
    // mixed with the process id, so threads share no engine and need no lock. sizeof chars - 1
    // leaves the terminating NUL out of the modulus.
    for (int i = 0; i < 6; ++i)
        s += chars[rng() % (sizeof chars - 1)];
    return s;
}

// Steps 2 to 4 once the file is written and, unless `fd` is the caller's, closed.
AtomicFile::Step Finish(const std::string& path, const std::string& target) {
    // A failed rename leaves the target untouched and the temporary still at path.
    if (::rename(path.c_str(), target.c_str()) != 0)
        return AtomicFile::Step::Rename;
    // A folder that cannot be flushed is reported, but the rename has already happened and the new
    // content is in place.
    return SyncFolder(FolderOfPath(target)) ? AtomicFile::Step::None
                                            : AtomicFile::Step::FolderFlush;
}

} // namespace

AtomicFile::~AtomicFile() {
    Discard();
}

void AtomicFile::Discard() {
    // errno is kept across close and unlink, so after a failed step the caller reads that step's
    // cause, not the cleanup's.
    const int err = errno;
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    if (!name_.empty())
        ::unlink(name_.c_str());
    name_.clear();
    errno = err;
}

bool AtomicFile::Create(const std::string& folder, const std::string& prefix, mode_t mode) {
    Discard();
    // For the root folder the start is "/prefix" rather than "//prefix".
    const std::string start = (folder == "/" ? "" : folder) + "/" + prefix;
    // Only EEXIST leads to another suffix, up to 100 times. Any other error stops at once with
    // errno set.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = start + UniqueSuffix();
        fd_ = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd_ >= 0) {
            name_ = name;
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

AtomicFile::Step AtomicFile::Commit(const std::string& target) {
    // Write errors may surface only at fsync or close, so both are checked while the old target is
    // still whole.
    if (::fsync(fd_) != 0) {
        Discard();
        return Step::Flush;
    }
    const int rc = ::close(fd_);
    // fd_ is cleared before rc is looked at, so the Discard below does not close the descriptor a
    // second time.
    fd_ = -1;
    if (rc != 0) {
        Discard();
        return Step::Close;
    }
    const Step step = Finish(name_, target);
    // After a failed rename the temporary still exists and is unlinked. After a successful one,
    // even with a FolderFlush failure, the name belongs to the target and must not be unlinked by
    // Discard or the destructor.
    if (step == Step::Rename)
        Discard();
    else
        name_.clear(); // it is the target now
    return step;
}

AtomicFile::Step AtomicFile::Replace(int fd, const std::string& path, const std::string& target) {
    // The caller's descriptor is flushed but not closed. If the flush fails, the file at path
    // stays where it is.
    if (::fsync(fd) != 0)
        return Step::Flush;
    return Finish(path, target);
}

std::string FolderOfPath(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    // "a/b/c" gives "a/b", "/x" gives "/", and "x" gives ".".
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // Some file systems refuse fsync on a folder with EINVAL, which counts as success. errno is
    // kept across close, so a false result still reports the fsync error.
    const bool ok = ::fsync(fd) == 0 || errno == EINVAL;
    const int err = errno;
    ::close(fd);
    errno = err;
    return ok;
}

} // namespace qd
