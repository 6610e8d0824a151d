// The worker's one file job, without any window: copy, compress or delete one source
// file, with the options "Source Delete" and "Over Write Enable".
#pragma once
#include <functional>
#include <string>

#include "platform/uitext.h"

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

// "File Copy a to b", "File Compres a to b", "File Delete as a", or an empty text with no
// function; the names are the file-name parts of the two texts. Shown to the user, so a
// text to translate.
UiText JobDescription(const TJobSpec& job);
// The question asked before a job started by hand: "May I do the <description>?".
UiText JobQuestion(const TJobSpec& job);

// An archiver's result as the reasons show it: "32800 (0x8020)".
std::string ArchiverCodeText(int code);

// Writes the source's bytes unchanged to the destination. The data goes to a temporary
// file in the destination's folder (see IsWorkerTemporaryName), which is flushed to
// disk, given the source's modification time and then renamed over the destination, and
// the folder is flushed too, so that a failure never leaves a half-written destination.
// A destination that is a symbolic link is written through to the file it points to.
// Returns false, with the reason in `why` when given, when the source cannot be read or
// the destination cannot be written; the destination is then as it was, except when
// only the final flush of the folder failed (the copy is in place but may not survive a
// crash).
bool CopyFileBytes(const std::string& source, const std::string& destination,
                   UiText* why = nullptr);

// Removes a file; true when it was removed.
bool DeleteFileName(const std::string& fileName);

// True for a file whose owner has no write permission: such a file is read-only and
// the worker never deletes it, whoever runs the worker.
bool IsReadOnlyFile(const std::string& fileName);

// True when both names refer to one existing file (the same file, or hard links of it).
bool SameFile(const std::string& a, const std::string& b);

// Packs the source into a new archive file named `archive` and checks it. `archive`
// does not exist yet; it has the destination's own file name and lies in a private
// folder inside the destination's folder. Returns the archiver's result (0 for
// success) and may put the reason of a failure into `why`. May throw the archive
// component's errors.
using CompressFunc =
    std::function<int(const std::string& source, const std::string& archive, UiText& why)>;

// A copy writes into a temporary file, a compress packs in a private folder, both in the
// destination's folder and named "." + the destination's name + "." + a tag + "." + six
// letters or digits; the tag is "dorvane-copy" for the file and "dorvane-pack" for the
// folder (a very long name is cut short so that the whole fits the file system). A run
// that was killed leaves its temporary behind; the next copy or compress into the same
// folder removes every such file and folder that this user owns, unless another worker is
// writing in that folder at the time (each job locks the folder while it writes there).
// Only names of exactly this form are ever removed.
enum TWorkerTemporary { wtCopyFile, wtPackFolder };
bool IsWorkerTemporaryName(const std::string& entry, TWorkerTemporary kind);

// Runs the job; true for success, otherwise the reason goes to `why` when given.
// - A compress packs through `compress` into a new archive beside the destination,
//   flushes it to disk and only then renames it over the destination: whatever fails
//   (the archiver, a full disk, a destination that cannot be replaced, an error thrown
//   by `compress`, a crash), the old destination and the source stay as they were and
//   the new archive's temporary folder is removed. Errors thrown by `compress` reach
//   the caller; one saying that the archive's family is not supported here names the
//   job's destination rather than the archive in the pack folder.
// - "Source Delete" removes the source only after the new copy or archive and its
//   folder are flushed to disk; a read-only source is kept, and the job then fails.
// - A delete of a read-only source fails and keeps it.
bool RunJob(const TJobSpec& job, const CompressFunc& compress, UiText* why = nullptr);

} // namespace qd
