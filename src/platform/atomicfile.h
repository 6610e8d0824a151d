// Replacing a file in one step, so that whoever opens it, and the disk after a crash or a
// power cut, finds the old content whole or the new content whole, never a part:
//   1. the new content goes to a temporary file in the target's folder (the same file
//      system, so that a rename can replace the target);
//   2. the temporary is flushed to disk and closed: an error of the writes, of the flush
//      or of the close (a full disk, a failing device) shows here, while the old file is
//      still whole;
//   3. it is renamed over the target, which replaces the target in one step;
//   4. the folder is flushed, so that the rename itself is on disk.
// Until step 3 has succeeded the temporary is removed when the object goes; after it the
// new file stays even when step 4 fails, and the caller decides what that failure means
// (a state file can live with it; a job that deletes its source after the copy cannot).
#pragma once

#include <sys/types.h>

#include <string>

namespace qd {

class AtomicFile {
public:
    // The step that failed, errno telling why; None once all four are done.
    enum class Step { None, Flush, Close, Rename, FolderFlush };

    AtomicFile() = default;
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    ~AtomicFile();

    // Creates `folder`/`prefix` followed by six random letters and digits, which no
    // other file has (O_EXCL), with `mode` less the umask. False with errno set.
    bool Create(const std::string& folder, const std::string& prefix, mode_t mode);
    int Fd() const { return fd_; }
    const std::string& Name() const { return name_; }

    // Steps 2 to 4, replacing `target`. On a failure before the rename the temporary is
    // removed at once.
    Step Commit(const std::string& target);

    // Steps 2 to 4 for a finished file written by someone else (an archive a library made),
    // open as `fd`, which stays open and is the caller's: it is flushed, then `path` is
    // renamed over `target` and the folder flushed.
    static Step Replace(int fd, const std::string& path, const std::string& target);

private:
    void Discard();

    int fd_ = -1;
    std::string name_;
};

// The folder a path lies in: "." without a slash, "/" for a name at the root.
std::string FolderOfPath(const std::string& path);

// Flushes a folder's entries (a rename or an unlink in it) to disk. A file system that
// keeps no separate folder data to flush (EINVAL) counts as flushed. False with errno set.
bool SyncFolder(const std::string& folder);

} // namespace qd
