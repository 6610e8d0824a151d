/*
 * Runs a compress job so that the destination is replaced in one step. The archive is packed under
 * the destination's base name inside a pack folder in the destination's folder, then reopened and
 * given the old destination's permissions. It is then renamed over the target. A lock on the
 * destination folder is held for the whole job. `synced` tells whether the rename was also flushed
 * to disk; a failed folder flush still returns true.
 */
#include "worker/jobparts.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "archiver/errors.h"
#include "platform/atomicfile.h"
#include "platform/paths.h"

namespace qd::jobparts {

bool CompressJob(const TJobSpec& job, const CompressFunc& compress, UiText* why, bool& synced) {
    // Cleared first so that every early return leaves it false.
    synced = false;
    const std::string target = ResolveDestination(job.DistFile);
    const std::string baseName = ExtractFileName(target);
    if (baseName.empty()) {
        SetWhy(why, QD_TR("Job", "the destination \"%1\" names no file").Arg(job.DistFile));
        return false;
    }
    struct stat old {};
    const bool existed = ::stat(target.c_str(), &old) == 0;
    // A folder or other non-regular file at the destination is refused rather than replaced.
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
        // A failure that gave no reason of its own is described by its code.
        if (reason.Empty())
            reason = QD_TR("Job", "the archiver failed with code %1").Arg(ArchiverCodeText(r));
        SetWhy(why, reason);
        return false;
    }
    // O_NOFOLLOW refuses a symbolic link at the archive path. fstat on the opened descriptor then
    // tests the very file that will be renamed.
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
    // The rename happened, so the archive is in place; only flushing its folder failed. The job
    // counts as done but not synced.
    case AtomicFile::Step::FolderFlush:
        synced = false;
        return true;
    case AtomicFile::Step::None:
        break;
    }
    synced = true;
    return true;
}

} // namespace qd::jobparts
