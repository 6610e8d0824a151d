/*
 * Builds the wording shown for a job and runs it. RunJob checks that the source exists, then makes
 * the checks for the job's kind and hands the work to CopyFileBytes or CompressJob. Only after
 * those succeed does DeleteSourceAfterJob touch the source, and for a compress only when
 * CompressJob reports that the folder was flushed. Every reason goes through SetWhy, so callers
 * may pass a null `why`. The small file helpers wrap stat and unlink.
 */
#include "worker/job.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/paths.h"
#include "worker/jobparts.h"

namespace qd {

using namespace jobparts;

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

// The unsigned cast shows a negative result as its bit pattern, e.g. -1 gives "-1 (0xFFFFFFFF)"
// with a 32-bit unsigned; the longest text, "-2147483648 (0x80000000)", fits the 32 bytes.
std::string ArchiverCodeText(int code) {
    char text[32];
    std::snprintf(text, sizeof text, "%d (0x%X)", code, static_cast<unsigned>(code));
    return text;
}

// An empty name returns false without calling unlink.
bool DeleteFileName(const std::string& fileName) {
    return !fileName.empty() && ::unlink(fileName.c_str()) == 0;
}

// A name that cannot be stat'ed, such as a missing file, counts as not read-only; only the owner's
// write bit is tested.
bool IsReadOnlyFile(const std::string& fileName) {
    struct stat st {};
    return ::stat(fileName.c_str(), &st) == 0 && (st.st_mode & S_IWUSR) == 0;
}

// Compares device and inode, so two spellings of one path or two hard links match; a destination
// that does not exist yet never matches.
bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa {
    }, sb{};
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

namespace {

// "Source Delete" after a copy or compress made the new file. The job fails, keeping
// the source, when the source is read-only or the new file is not yet safe on disk.
bool DeleteSourceAfterJob(const TJobSpec& job, bool synced, UiText* why) {
    if (!job.SourDelete)
        return true;
    // `synced` is false only when CompressJob could not flush the destination's folder; the source
    // is then kept so that a crash cannot lose both files.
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
    // Checked for every kind, so even a job with no function selected fails when the source is
    // missing.
    if (!FileExists(job.SourceFile)) {
        SetWhy(why, QD_TR("Job", "the source \"%1\" does not exist").Arg(job.SourceFile));
        return false;
    }
    switch (job.Kind) {
    case jkCopy: {
        // This test comes before SameFile, so a copy onto itself with "Over Write Enable" unticked
        // reports the existing destination.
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
        // CopyFileBytes returns true only after the new file and its folder are flushed, so the
        // copy passes synced as true.
        return DeleteSourceAfterJob(job, true, why);
    }
    // The compress case does not consult OverWrite; an existing destination is replaced by the new
    // archive.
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
        // Set only by CompressJob through its reference argument.
        bool synced = false;
        if (!CompressJob(job, compress, why, synced))
            return false;
        return DeleteSourceAfterJob(job, synced, why);
    }
    case jkDelete:
        // Checked before unlink because unlink in a writable folder removes a file whatever its
        // own mode is.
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
    // A kind outside 0..2, such as -1 for none, does nothing and reports success once the source
    // exists.
    default:
        return true;
    }
}

} // namespace qd
