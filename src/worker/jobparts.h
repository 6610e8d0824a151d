// The pieces a file job is made of, behind job.h, each in a file of its own:
//   jobfiles.cpp      what every piece uses: descriptors, the reasons given, folders and
//                     the file a destination's link stands for;
//   workerfolder.cpp  the worker's temporaries: their names, the lock on the destination's
//                     folder (which clears what killed runs left there) and the pack folder;
//   copyjob.cpp       the copy engine: the bytes go to a temporary beside the destination,
//                     which replaces it in one step (platform/atomicfile.h); a full disk or
//                     a failing device ends the copy there and the old destination stays;
//   compressjob.cpp   the compress protocol: pack in a private folder, take the archive
//                     only when the archiver succeeded, replace the destination in one
//                     step; a full disk fails the archiver or the flush, and the old
//                     destination stays;
//   job.cpp           the job's wording, the checks before it runs and the deletion of
//                     the source, which comes only after the new file is safe on disk.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <string>

#include "platform/uitext.h"
#include "worker/job.h"

namespace qd::jobparts {

// -- jobfiles.cpp

// Closes the descriptor it holds.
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

// Puts `text` into `why` when one is given.
void SetWhy(UiText* why, const UiText& text);
// The system's text for errno.
std::string ErrnoText();
// The folder a file name lies in, "." or "/" where the name has none.
std::string FolderOf(const std::string& fileName);
// The file a destination name really stands for: a symbolic link is followed, so that
// the new file replaces the file it points to rather than the link.
std::string ResolveDestination(const std::string& destination);
// The process's file creation mask.
mode_t CurrentUmask();

// -- workerfolder.cpp

// The tags that mark the worker's own temporaries: the file a copy writes and the folder
// a compress packs in. See IsWorkerTemporaryName.
constexpr const char* kCopyTag = "dorvane-copy";
constexpr const char* kPackTag = "dorvane-pack";
// The characters mkstemp and mkdtemp put in place of the six X.
constexpr size_t kUniqueLength = 6;

// "." + the destination's name + "." + tag + ".XXXXXX", the name cut short (at a
// character's start) where the whole would be longer than a file system allows.
std::string TemporaryPattern(const std::string& destinationName, const char* tag);

// Holds the destination's folder while a copy or a compress writes its temporary in
// it: shared among workers, taken alone only for a moment to remove the temporaries
// that killed runs left behind (while it is taken alone, no worker is writing there, so
// every temporary of the worker's is a leftover). The kernel lets go of the lock when
// its holder dies. A file system without locks gets neither the lock nor the cleaning.
class WorkerFolderLock {
public:
    explicit WorkerFolderLock(const std::string& dir);

private:
    Fd fd_;
};

// A compress's private folder in the destination's folder, removed with what is in it
// when the compress ends.
class PackFolder {
public:
    PackFolder() = default;
    PackFolder(const PackFolder&) = delete;
    PackFolder& operator=(const PackFolder&) = delete;
    ~PackFolder();
    // False with errno set when the folder cannot be made.
    bool Create(const std::string& dir, const std::string& destinationName);
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// -- compressjob.cpp

// Packs into a new archive and puts it in the destination's place. `synced` tells
// whether the destination's folder was flushed after the rename.
bool CompressJob(const TJobSpec& job, const CompressFunc& compress, UiText* why, bool& synced);

} // namespace qd::jobparts
