#include "worker/job.h"

#include "platform/atomicfile.h"
#include "platform/linesfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/file.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "archiver/errors.h"
#include "platform/paths.h"

namespace qd {

UiText JobDescription(const TJobSpec& job) {
    const std::string source = ExtractFileName(job.SourceFile);
    const std::string dest = ExtractFileName(job.DistFile);
    switch (job.Kind) {
    case jkCopy:
        return QD_TR("Job", "File Copy %1 to %2").Arg(source).Arg(dest);
    case jkCompress:
        return QD_TR("Job", "File Compres %1 to %2").Arg(source).Arg(dest);
    case jkDelete:
        return QD_TR("Job", "File Delete as %1").Arg(source);
    default:
        return UiText::Value("");
    }
}

UiText JobQuestion(const TJobSpec& job) {
    return QD_TR("Job", "May I do the %1?").Arg(JobDescription(job));
}

std::string ArchiverCodeText(int code) {
    char text[32];
    std::snprintf(text, sizeof text, "%d (0x%X)", code, static_cast<unsigned>(code));
    return text;
}

namespace {

// The tags that mark the worker's own temporaries: the file a copy writes and the folder
// a compress packs in. See IsWorkerTemporaryName.
constexpr const char* kCopyTag = "dorvane-copy";
constexpr const char* kPackTag = "dorvane-pack";
// The characters mkstemp and mkdtemp put in place of the six X.
constexpr size_t kUniqueLength = 6;
constexpr size_t kMaxNameLength = NAME_MAX;

// "." + the destination's name + "." + tag + ".XXXXXX", the name cut short (at a
// character's start) where the whole would be longer than a file system allows.
std::string TemporaryPattern(const std::string& destinationName, const char* tag) {
    const std::string suffix = std::string(".") + tag + "." + std::string(kUniqueLength, 'X');
    size_t keep = std::min(destinationName.size(), kMaxNameLength - 1 - suffix.size());
    // A UTF-8 character is at most four bytes: back off over at most three that follow
    // its first.
    for (int i = 0; i < 3 && keep < destinationName.size() &&
                    (static_cast<unsigned char>(destinationName[keep]) & 0xC0) == 0x80;
         ++i)
        --keep;
    return "." + destinationName.substr(0, keep) + suffix;
}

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

namespace {

void SetWhy(UiText* why, const UiText& text) {
    if (why != nullptr)
        *why = text;
}

std::string ErrnoText() {
    return std::strerror(errno);
}

// The folder a file name lies in, "." or "/" where the name has none.
std::string FolderOf(const std::string& fileName) {
    const std::string dir = ExtractFileDir(fileName);
    if (!dir.empty())
        return dir;
    return fileName.rfind('/') == 0 ? "/" : ".";
}

} // namespace

bool IsWorkerTemporaryName(const std::string& entry, TWorkerTemporary kind) {
    const std::string suffix = std::string(".") + (kind == wtCopyFile ? kCopyTag : kPackTag) + ".";
    // "." + at least one character of a name + suffix + the six unique characters.
    if (entry.size() < 2 + suffix.size() + kUniqueLength || entry[0] != '.')
        return false;
    const size_t unique = entry.size() - kUniqueLength;
    if (entry.compare(unique - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    return std::all_of(entry.begin() + static_cast<std::ptrdiff_t>(unique), entry.end(),
                       [](unsigned char c) { return std::isalnum(c) != 0; });
}

namespace {

// Removes a pack folder and the files in it (the new archive, and whatever temporary
// files an archiver left there).
void RemovePackFolder(const std::string& folder) {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

// Removes the temporaries that dead runs left in a folder: the copy files and pack
// folders named as the worker names them, owned by this user. Only called while no
// other worker writes in the folder.
void RemoveLeftovers(int dirFd, const std::string& dir) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        const std::string name = entry.path().filename().string();
        const bool copyFile = IsWorkerTemporaryName(name, wtCopyFile);
        if (!copyFile && !IsWorkerTemporaryName(name, wtPackFolder))
            continue;
        struct stat st {};
        if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            st.st_uid != ::geteuid())
            continue;
        if (copyFile && S_ISREG(st.st_mode))
            ::unlinkat(dirFd, name.c_str(), 0);
        else if (!copyFile && S_ISDIR(st.st_mode))
            RemovePackFolder(entry.path().string());
    }
}

// Holds the destination's folder while a copy or a compress writes its temporary in
// it: shared among workers, taken alone only for a moment to remove the temporaries
// that killed runs left behind (while it is taken alone, no worker is writing there, so
// every temporary of the worker's is a leftover). The kernel lets go of the lock when
// its holder dies. A file system without locks gets neither the lock nor the cleaning.
class WorkerFolderLock {
public:
    explicit WorkerFolderLock(const std::string& dir)
        : fd_(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        if (fd_.Get() < 0)
            return;
        if (::flock(fd_.Get(), LOCK_EX | LOCK_NB) == 0)
            RemoveLeftovers(fd_.Get(), dir);
        while (::flock(fd_.Get(), LOCK_SH) != 0 && errno == EINTR) {
        }
    }

private:
    Fd fd_;
};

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
    prefix.resize(prefix.size() - kUniqueLength);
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
    return false;
}

bool DeleteFileName(const std::string& fileName) {
    return !fileName.empty() && ::unlink(fileName.c_str()) == 0;
}

bool IsReadOnlyFile(const std::string& fileName) {
    struct stat st {};
    return ::stat(fileName.c_str(), &st) == 0 && (st.st_mode & S_IWUSR) == 0;
}

bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa {
    }, sb{};
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

namespace {

// Removes the pack folder when the compress ends, unless it was released.
class PackFolder {
public:
    PackFolder() = default;
    PackFolder(const PackFolder&) = delete;
    PackFolder& operator=(const PackFolder&) = delete;
    ~PackFolder() {
        if (!path_.empty())
            RemovePackFolder(path_);
    }
    bool Create(const std::string& dir, const std::string& destinationName) {
        std::string pattern = dir + "/" + TemporaryPattern(destinationName, kPackTag);
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        if (::mkdtemp(buf.data()) == nullptr)
            return false;
        path_ = buf.data();
        return true;
    }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// Packs into a new archive and puts it in the destination's place. `synced` tells
// whether the destination's folder was flushed after the rename.
bool CompressJob(const TJobSpec& job, const CompressFunc& compress, UiText* why, bool& synced) {
    synced = false;
    const std::string target = ResolveDestination(job.DistFile);
    const std::string baseName = ExtractFileName(target);
    if (baseName.empty()) {
        SetWhy(why, QD_TR("Job", "the destination \"%1\" names no file").Arg(job.DistFile));
        return false;
    }
    struct stat old {};
    const bool existed = ::stat(target.c_str(), &old) == 0;
    if (existed && !S_ISREG(old.st_mode)) {
        SetWhy(
            why,
            QD_TR("Job", "the destination \"%1\" is not a file and is not replaced").Arg(target));
        return false;
    }
    const std::string dir = FolderOf(target);
    WorkerFolderLock lock(dir);
    PackFolder folder;
    if (!folder.Create(dir, baseName)) {
        SetWhy(why,
               QD_TR("Job", "cannot write in the folder \"%1\": %2").Arg(dir).Arg(ErrnoText()));
        return false;
    }
    const std::string archive = folder.Path() + "/" + baseName;
    UiText reason;
    // The archive is packed under a name in the pack folder; an archive family this
    // system does not support is reported under the destination the job names.
    const int r =
        NamingArchive(job.DistFile, [&] { return compress(job.SourceFile, archive, reason); });
    if (r != 0) {
        if (reason.Empty())
            reason = QD_TR("Job", "the archiver failed with code %1").Arg(ArchiverCodeText(r));
        SetWhy(why, reason);
        return false;
    }
    Fd fd(::open(archive.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat made {};
    if (fd.Get() < 0 || ::fstat(fd.Get(), &made) != 0 || !S_ISREG(made.st_mode)) {
        SetWhy(why, QD_TR("Job", "nothing was packed, no archive was made"));
        return false;
    }
    // The archive replaces the old destination with its permissions.
    if (existed && ::fchmod(fd.Get(), old.st_mode & 07777) != 0) {
        SetWhy(why,
               QD_TR("Job", "cannot set the permissions of the new archive: %1").Arg(ErrnoText()));
        return false;
    }
    switch (AtomicFile::Replace(fd.Get(), archive, target)) {
    case AtomicFile::Step::Flush:
    case AtomicFile::Step::Close:
        SetWhy(why, QD_TR("Job", "cannot flush the new archive to disk: %1").Arg(ErrnoText()));
        return false;
    case AtomicFile::Step::Rename:
        SetWhy(why, QD_TR("Job", "cannot replace \"%1\": %2").Arg(target).Arg(ErrnoText()));
        return false;
    case AtomicFile::Step::FolderFlush:
        synced = false;
        return true;
    case AtomicFile::Step::None:
        break;
    }
    synced = true;
    return true;
}

// "Source Delete" after a copy or compress made the new file. The job fails, keeping
// the source, when the source is read-only or the new file is not yet safe on disk.
bool DeleteSourceAfterJob(const TJobSpec& job, bool synced, UiText* why) {
    if (!job.SourDelete)
        return true;
    if (!synced) {
        SetWhy(why,
               QD_TR("Job", "the new file cannot be flushed to disk; the source \"%1\" is kept")
                   .Arg(job.SourceFile));
        return false;
    }
    if (IsReadOnlyFile(job.SourceFile)) {
        SetWhy(why, QD_TR("Job", "the source \"%1\" is read-only and is kept").Arg(job.SourceFile));
        return false;
    }
    // Any other source that cannot be deleted is left alone, as before.
    DeleteFileName(job.SourceFile);
    return true;
}

} // namespace

bool RunJob(const TJobSpec& job, const CompressFunc& compress, UiText* why) {
    if (!FileExists(job.SourceFile)) {
        SetWhy(why, QD_TR("Job", "the source \"%1\" does not exist").Arg(job.SourceFile));
        return false;
    }
    switch (job.Kind) {
    case jkCopy: {
        if (FileExists(job.DistFile) && !job.OverWrite) {
            SetWhy(why, QD_TR("Job", "the destination \"%1\" exists and \"Over Write Enable\" is "
                                     "not ticked")
                            .Arg(job.DistFile));
            return false;
        }
        // A copy onto the source itself would, with "Source Delete", remove the only copy.
        if (SameFile(job.SourceFile, job.DistFile)) {
            SetWhy(why, QD_TR("Job", "the destination is the source itself"));
            return false;
        }
        UiText reason;
        if (!CopyFileBytes(job.SourceFile, job.DistFile, &reason)) {
            SetWhy(why, reason);
            return false;
        }
        return DeleteSourceAfterJob(job, true, why);
    }
    case jkCompress: {
        // Compressing a file into itself would replace the source by its own archive.
        if (SameFile(job.SourceFile, job.DistFile)) {
            SetWhy(why, QD_TR("Job", "the destination is the source itself"));
            return false;
        }
        if (!compress) {
            SetWhy(why, QD_TR("Job", "no archiver is available"));
            return false;
        }
        bool synced = false;
        if (!CompressJob(job, compress, why, synced))
            return false;
        return DeleteSourceAfterJob(job, synced, why);
    }
    case jkDelete:
        if (IsReadOnlyFile(job.SourceFile)) {
            SetWhy(why,
                   QD_TR("Job", "the source \"%1\" is read-only and is kept").Arg(job.SourceFile));
            return false;
        }
        if (!DeleteFileName(job.SourceFile)) {
            SetWhy(why,
                   QD_TR("Job", "cannot delete \"%1\": %2").Arg(job.SourceFile).Arg(ErrnoText()));
            return false;
        }
        return true;
    default:
        return true;
    }
}

} // namespace qd
