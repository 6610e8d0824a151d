// The worker's one file job, without any window: copy, compress or delete one source
// file, with the options "Source Delete" and "Over Write Enable".
#pragma once
#include <functional>
#include <string>

namespace qd {

// The item indexes of the dialog's " Function " group; -1 is "none selected".
enum TJobKind : int { jkNone = -1, jkCopy = 0, jkCompress = 1, jkDelete = 2 };

struct TJobSpec {
    int Kind = jkCopy;      // an item index of " Function ", or -1 for none
    std::string SourceFile; // used unchanged: no trimming, no expansion
    std::string DistFile;
    bool SourDelete = true; // remove the source after a successful copy or compress
    bool OverWrite = true;  // allow a copy onto an existing destination
};

// "File Copy a to b", "File Compres a to b", "File Delete as a", or "" with no function;
// the names are the file-name parts of the two texts.
std::string JobDescription(const TJobSpec& job);
// The question asked before a job started by hand.
std::string JobQuestion(const TJobSpec& job);

// Writes the source's bytes unchanged to the destination. The data goes to a temporary
// file in the destination's folder, which is flushed to disk, given the source's
// modification time and then renamed over the destination, so that a failure never
// leaves a half-written destination. A destination that is a symbolic link is written
// through to the file it points to. Returns false (and leaves the destination as it
// was) when the source cannot be read or the destination cannot be written.
bool CopyFileBytes(const std::string& source, const std::string& destination);

// Removes a file; true when it was removed.
bool DeleteFileName(const std::string& fileName);

// True when both names refer to one existing file (the same file, or hard links of it).
bool SameFile(const std::string& a, const std::string& b);

// Compresses the source into the archive named by the destination and returns the
// archiver's result (0 for success). May throw the archive component's errors.
using CompressFunc = std::function<int(const std::string& source, const std::string& dest)>;

// Runs the job; true for success. A compress runs through `compress`; its errors reach
// the caller, and the source then stays.
bool RunJob(const TJobSpec& job, const CompressFunc& compress);

} // namespace qd
