/*
 * Copies a regular file's bytes to a destination and replaces it in one step. The data goes into a
 * temporary file in the destination's folder. That file takes the chosen permissions and the
 * source's times, and is then committed over the target by rename. CopyContents streams the bytes,
 * preferring copy_file_range and falling back to read and write. Every failure stores a reason
 * through SetWhy and returns false. A lock on the folder is held from creating the temporary until
 * the commit.
 */
#include "worker/jobparts.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <vector>

#include "platform/atomicfile.h"
#include "platform/linesfile.h"
#include "platform/paths.h"

namespace qd {

using namespace jobparts;

namespace {

// Streams the whole of `in` to `out`: in-kernel where the file systems allow it,
// otherwise through a fixed buffer.
bool CopyContents(int in, int out) {
    bool kernelCopy = true;
    for (;;) {
        if (kernelCopy) {
            // Each call asks for up to 1 GiB (1 << 30 bytes). A positive count loops on for the
            // rest, and 0 means the end of the source.
            const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
            if (n > 0)
                continue;
            if (n == 0)
                return true;
            if (errno == EINTR)
                continue;
            // These errors mean the kernel copy cannot be used between these two files, for
            // example EXDEV across file systems. Any other error fails the copy.
            if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP &&
                errno != EPERM)
                return false;
            kernelCopy = false; // nothing was copied by the failed call: go on by hand
        }
        // One 1 MiB buffer per thread, made on first use and kept for later copies on that thread.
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

} // namespace

bool CopyFileBytes(const std::string& source, const std::string& destination, UiText* why) {
    if (destination.empty()) {
        SetWhy(why, QD_TR("Job", "no destination is named"));
        return false;
    }
    Fd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.Get() < 0) {
        SetWhy(why, QD_TR("Job", "cannot open the source \"%1\": %2").Arg(source).Arg(ErrnoText()));
        return false;
    }
    struct stat srcStat {};
    // fstat on the opened descriptor tests the same file that will be read, so a folder or device
    // source is refused.
    if (::fstat(in.Get(), &srcStat) != 0 || !S_ISREG(srcStat.st_mode)) {
        SetWhy(why, QD_TR("Job", "the source \"%1\" is not a file").Arg(source));
        return false;
    }

    const std::string target = ResolveDestination(destination);
    const std::string dir = FolderOf(target);
    const std::string baseName = ExtractFileName(target);
    if (baseName.empty()) {
        SetWhy(why, QD_TR("Job", "the destination \"%1\" names no file").Arg(destination));
        return false;
    }

    // An existing destination keeps its permissions; a new one gets the source's, less
    // the user's mask, as a plain copy would.
    mode_t mode = srcStat.st_mode & 07777 & ~CurrentUmask();
    struct stat dstStat {};
    if (::stat(target.c_str(), &dstStat) == 0) {
        if (!S_ISREG(dstStat.st_mode)) {
            SetWhy(why, QD_TR("Job", "the destination \"%1\" is not a file").Arg(target));
            return false;
        }
        mode = dstStat.st_mode & 07777;
    }

    WorkerFolderLock lock(dir);
    AtomicFile temp;
    std::string prefix = TemporaryPattern(baseName, kCopyTag);
    // The pattern's last kUniqueLength characters are dropped, leaving only the prefix that
    // temp.Create is given.
    prefix.resize(prefix.size() - kUniqueLength);
    // The file is 0600 while it is written; its final mode is set by fchmod once the bytes are in.
    if (!temp.Create(dir, prefix, 0600)) {
        SetWhy(why,
               QD_TR("Job", "cannot write in the folder \"%1\": %2").Arg(dir).Arg(ErrnoText()));
        return false;
    }
    // Each reason ends in the system's error, its last value.
    auto fail = [&](const UiText& reason) {
        SetWhy(why, reason);
        return false;
    };
    if (!CopyContents(in.Get(), temp.Fd()))
        return fail(QD_TR("Job", "cannot copy \"%1\" to \"%2\": %3")
                        .Arg(source)
                        .Arg(target)
                        .Arg(ErrnoText()));
    if (::fchmod(temp.Fd(), mode) != 0)
        return fail(QD_TR("Job", "cannot set the permissions of the copy: %1").Arg(ErrnoText()));
    // The times are access then modification, the order futimens takes. They are set after the
    // data because writing would move the modification time.
    const struct timespec times[2] = {srcStat.st_atim, srcStat.st_mtim};
    if (::futimens(temp.Fd(), times) != 0)
        return fail(QD_TR("Job", "cannot set the time of the copy: %1").Arg(ErrnoText()));
    switch (temp.Commit(target)) {
    case AtomicFile::Step::None:
        return true;
    case AtomicFile::Step::Flush:
        return fail(QD_TR("Job", "cannot flush the copy to disk: %1").Arg(ErrnoText()));
    case AtomicFile::Step::Close:
        return fail(QD_TR("Job", "cannot write the copy: %1").Arg(ErrnoText()));
    case AtomicFile::Step::Rename:
        return fail(QD_TR("Job", "cannot replace \"%1\": %2").Arg(target).Arg(ErrnoText()));
    case AtomicFile::Step::FolderFlush:
        // The rename itself must be on disk before anyone relies on the copy.
        return fail(
            QD_TR("Job", "the copy is in place but its folder cannot be flushed to disk: %1")
                .Arg(ErrnoText()));
    }
    // Reached only if Commit returns a step that none of the cases lists.
    return false;
}

} // namespace qd
