// Code shared by our archiver libraries: command-line words, response files, the bounded
// output buffer, failures, progress reports to an owner window, the one-command-at-a-time
// guard, wildcard matching, the open-archive handle table and the entry record.
#pragma once

#include "arcwords.h"
#include "outtree.h"
#include "platform/arcinterface.h"

#include <atomic>
#include <cstddef>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace qd::arc {

// ---- command lines --------------------------------------------------------------------

// Words, response files and MatchName: arcwords.h.

// A name word of a command line into files: a response-file word (IsResponseWord, with
// `base` the folder names are taken from) adds the names of that file, an empty word is
// ignored, any other word is one name. 0, or ARC_ERROR_RESPONSE_READ with message set.
int AddFileWord(const Word& word, const std::string& base, std::vector<std::string>& files,
                std::string& message);

// The folder of path: "." for a bare name, "/" for a name right below the root.
std::string DirOf(const std::string& path);

// Copies the messages into the caller's buffer: NUL-terminated, within size, and not
// cutting a UTF-8 character in two. Nothing with a null buffer or size 0.
void CopyOutput(const std::string& log, char* out, DWORD size);

// The output folder of an extraction: "." for none, else dir without trailing '/'.
std::string OutputRoot(const std::string& dir);

// ---- files on disk --------------------------------------------------------------------

// True when path names a regular file (a link is followed).
bool IsRegularFile(const std::string& path);

// 0 when the archive `path` is a regular file; else the line "Cannot open the <noun>
// <path>" and ARC_ERROR_ARC_FILE_OPEN.
int RequireArchiveFile(const std::string& path, const std::string& noun, std::string& log);

// True when `work` is a folder on the file system of `archive`'s folder, so that a new
// archive written there can be renamed over `archive`.
bool IsWorkFolderFor(const std::string& work, const std::string& archive);

// The target of the link `path` (at most 4096 bytes), or false when it cannot be read.
bool ReadLinkTarget(const std::string& path, std::string& target);

// Writes all n bytes to fd, again after an interruption (EINTR) or a short write; false
// with errno set when a write fails.
bool WriteAll(int fd, const void* data, size_t n);

// ---- failures and progress ------------------------------------------------------------

// A command ends with this code and message.
struct Failure {
    int code;
    std::string message;
};

// Where progress goes: a procedure when set, else "wm_arcextract" messages to the
// window, else nowhere.
struct ProgressTarget {
    HWND wnd = nullptr;
    ARC_ARCHIVERPROC proc = nullptr;
};

// The owner window of one library (SetOwnerWindowEx/KillOwnerWindowEx).
class OwnerRegistry {
public:
    BOOL Set(HWND wnd, ARC_ARCHIVERPROC proc);
    BOOL Kill(HWND wnd);
    ProgressTarget Get() const;

private:
    mutable std::mutex m_;
    ProgressTarget t_;
};

// How a name longer than a record's field is cut.
enum class NameCut {
    WholeCharacters, // never inside a UTF-8 character
    Bytes,           // after the bytes that fit, wherever they end (the LHA library's records)
};

// Reports to the target; a stop request throws Failure{ARC_ERROR_USER_CANCEL}.
class Progress {
public:
    static constexpr uint64_t kDefaultStep = 256 * 1024;

    // Advance reports at most every `step` bytes; names are cut as `cut` says.
    explicit Progress(const ProgressTarget& t, uint64_t step = kDefaultStep,
                      NameCut cut = NameCut::WholeCharacters);
    void Open(const std::string& archive);
    // The last report; its answer no longer matters.
    void End();
    void BeginFile(const std::string& source, const std::string& dest, uint64_t size);
    // Reports bytes done of the file once `step` more are done than at the last report,
    // and when forced (at the end of a file).
    void Advance(uint64_t done, bool force = false);
    // The file is read again from its first byte: the bytes done count from 0 once more,
    // and those done since the last report still count towards the next one.
    void Restart();
    ARC_EXTRACTINGINFOEX& Record() { return rec_; }

private:
    void Send(UINT state);
    ProgressTarget t_;
    uint64_t step_;
    NameCut cut_;
    UINT msg_ = 0;
    ARC_EXTRACTINGINFOEX rec_{};
    // Bytes done at the last call of Advance and at the last report; the difference is
    // taken modulo 2^64, so that Restart can carry it over.
    uint64_t done_ = 0;
    uint64_t last_ = 0;
};

// One command at a time per library; a second one (another thread, or a progress
// handler calling back in) is refused rather than made to wait. With `running` given,
// that flag is true while the guard holds the lock, for a library whose running query
// reads it instead of trying the lock.
class RunGuard {
public:
    explicit RunGuard(std::mutex& m, std::atomic<bool>* running = nullptr)
        : m_(m), running_(running), locked_(m.try_lock()) {
        if (locked_ && running_ != nullptr)
            *running_ = true;
    }
    ~RunGuard() {
        if (!locked_)
            return;
        if (running_ != nullptr)
            *running_ = false;
        m_.unlock();
    }
    RunGuard(const RunGuard&) = delete;
    RunGuard& operator=(const RunGuard&) = delete;
    bool Locked() const { return locked_; }

private:
    std::mutex& m_;
    std::atomic<bool>* running_;
    bool locked_;
};

// ---- names ----------------------------------------------------------------------------

bool HasWildcard(const std::string& name);

// Undoes the escapes of names on zip command lines: a leading "[-]" is "-", and "[[]"
// is "[".
std::string UnescapeZipName(const std::string& name);

// The name to store for a path given on the command line: '\' read as '/', leading
// '/' and "./" removed, "." and ".." components dropped; only the last component
// with junkPaths.
std::string StoredName(const std::string& given, bool junkPaths);

// Entry names and paths below the output folder: outtree.h.

// DOS date and time of a Unix time in local time (1980-01-01 for earlier times).
void ToDosDateTime(time_t t, WORD& date, WORD& time);
// FILETIME of a Unix time.
bool ToFileTime(int64_t unixTime, FILETIME* out);

// Copies s into the field dst of cap bytes, NUL-terminated; a longer name is cut as
// `cut` says.
void CopyName(char* dst, size_t cap, const std::string& s, NameCut cut = NameCut::WholeCharacters);
// The text of errno.
std::string Errno();

// ---- packing --------------------------------------------------------------------------

struct PackItem {
    std::string disk;   // path on disk
    std::string stored; // entry name
    struct stat st {};
    bool isDir = false;
    bool isLink = false;
};

struct CollectOptions {
    std::string baseDir;    // relative names are taken from here ("" = current folder)
    bool junkPaths = false; // store the last component only (folders are then not stored)
    bool recurse = false;   // walk folders given or matched
    bool hidden = true;     // take names beginning with '.' when walking folders
    std::string archive;    // never packed into itself
};

// The items for the names given. A name that exists is taken as it is, byte for byte,
// whatever characters it holds; only a name that does not exist and has '*' or '?' in
// its last component matches in its folder. Missing names add a message and
// ARC_ERROR_FILE_NOT_FOUND to `code` (when still 0); devices, sockets and pipes are never packed.
// Each stored name once.
std::vector<PackItem> CollectItems(const std::vector<std::string>& names,
                                   const CollectOptions& options, std::string& log, int& code);

// After `done` bytes of a file to pack were read from `fd` into an entry whose header
// already holds the size `recorded`: throws Failure{ARC_ERROR_FILE_OPEN} when the file
// ended early (it shrank) or still has bytes (it grew), so that no entry is silently
// cut or padded.
void RequireSizeUnchanged(int fd, const std::string& path, uint64_t recorded, uint64_t done);

// ---- listing --------------------------------------------------------------------------

struct EntryMeta {
    std::string name;
    uint64_t size = 0;
    uint64_t packed = 0;
    uint32_t crc = 0;
    time_t mtime = 0;
    uint32_t mode = 0; // st_mode bits
    bool isDir = false;
    bool isLink = false;
    std::string method;
};

void FillIndividualInfo(const EntryMeta& e, ARC_INDIVIDUALINFO& info);

// The test verb's output: "OK" when intact (0), else the line `damaged` and
// ARC_ERROR_CANNOT_READ.
int LogCheck(bool intact, const std::string& damaged, std::string& log);

// The listing verb's output: with listResult 0 one line "name size" per entry (folders
// end in '/'), else "Cannot read the archive <archive>"; returns listResult.
int LogListing(int listResult, const std::string& archive, const std::vector<EntryMeta>& entries,
               std::string& log);

// The open archives of one library: OpenArchive reads the entries' headers once and
// FindFirst/FindNext walk them.
class HandleTable {
public:
    using Lister = std::function<int(const std::string& path, std::vector<EntryMeta>& out)>;
    explicit HandleTable(Lister lister) : lister_(std::move(lister)) {}

    void* Open(const char* path);
    int Close(void* arc);
    int FindFirst(void* arc, const char* wildName, ARC_INDIVIDUALINFO* info);
    int FindNext(void* arc, ARC_INDIVIDUALINFO* info);
    // The entry last found, or false.
    bool Current(void* arc, EntryMeta& out);

private:
    struct Open_ {
        std::vector<EntryMeta> entries;
        std::string wildcard;
        size_t next = 0;
        bool searching = false;
        bool have = false;
        EntryMeta current;
    };
    int Find(Open_& h, ARC_INDIVIDUALINFO* info);
    std::shared_ptr<Open_> Lookup(void* arc);

    Lister lister_;
    std::mutex m_;
    std::map<uint32_t, std::shared_ptr<Open_>> open_;
    uint32_t nextId_ = 1;
};

} // namespace qd::arc
