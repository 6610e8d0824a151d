/*
 * Shared helpers for the archiver libraries: command words, path and name utilities, bounded
 * copies into fixed buffers, progress reporting, listing through handles, and collecting files to
 * pack. Progress sends each state through a registered callback or window message and throws
 * Failure on a cancel, so the whole operation unwinds to its entry. HandleTable keeps listed
 * entries behind numeric handles, which FindFirst and FindNext step through. Collector turns each
 * command-line name into PackItems by lstat or by walking folders, skipping duplicates and the
 * archive itself.
 */
#include "arccommon.h"

#include "platform/winmsg.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace qd::arc {

// Empty words are ignored. A response word is expanded by reading the file named after the '@'
// into files; any other word is one name. Returns 0, or ARC_ERROR_RESPONSE_READ with message set.
int AddFileWord(const Word& word, const std::string& base, std::vector<std::string>& files,
                std::string& message) {
    if (word.text.empty())
        return 0;
    if (IsResponseWord(word, base)) {
        if (!ReadResponseFile(word.text.substr(1), files)) {
            message = "Cannot read the response file " + word.text.substr(1) + "\n";
            return ARC_ERROR_RESPONSE_READ;
        }
        return 0;
    }
    files.push_back(word.text);
    return 0;
}

// For example, "a/b/c" gives "a/b", "/x" gives "/" and "x" gives ".". A trailing slash is not
// stripped first, so "a/b/" gives "a/b".
std::string DirOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Trailing slashes are dropped but "/" stays; for example, "out//" gives "out".
std::string OutputRoot(const std::string& dir) {
    std::string root = dir.empty() ? "." : dir;
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    return root;
}

// stat follows links, so a link to a regular file counts as one.
bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int RequireArchiveFile(const std::string& path, const std::string& noun, std::string& log) {
    if (IsRegularFile(path))
        return 0;
    log += "Cannot open the " + noun + " " + path + "\n";
    return ARC_ERROR_ARC_FILE_OPEN;
}

// True when work is a folder on the same device as the archive's folder, which a rename between
// them needs; the archive itself need not exist yet.
bool IsWorkFolderFor(const std::string& work, const std::string& archive) {
    struct stat ws {
    }, as{};
    return stat(work.c_str(), &ws) == 0 && S_ISDIR(ws.st_mode) &&
           stat(DirOf(archive).c_str(), &as) == 0 && ws.st_dev == as.st_dev;
}

// Loops because write may take fewer bytes than asked. EINTR retries; any other error returns
// false.
bool WriteAll(int fd, const void* data, size_t n) {
    const auto* p = static_cast<const uint8_t*>(data);
    while (n > 0) {
        const ssize_t w = write(fd, p, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w < 0)
            return false;
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

// readlink does not NUL-terminate, so the length it returns sets the string.
bool ReadLinkTarget(const std::string& path, std::string& target) {
    std::vector<char> buf(4097);
    const ssize_t n = readlink(path.c_str(), buf.data(), buf.size() - 1);
    if (n < 0)
        return false;
    target.assign(buf.data(), static_cast<size_t>(n));
    return true;
}

// One byte is kept for the NUL. When the log is cut, n steps back over UTF-8 continuation bytes so
// no character is split. For example, log "abcdé" with size 6 gives n 5; byte 5 continues the é,
// so only "abcd" is copied.
void CopyOutput(const std::string& log, char* out, DWORD size) {
    if (out == nullptr || size == 0)
        return;
    size_t n = std::min<size_t>(log.size(), size - 1);
    if (n < log.size())
        while (n > 0 && (static_cast<uint8_t>(log[n]) & 0xC0) == 0x80)
            --n;
    std::memcpy(out, log.data(), n);
    out[n] = 0;
}

// ---- progress -------------------------------------------------------------------------

BOOL OwnerRegistry::Set(HWND wnd, ARC_ARCHIVERPROC proc) {
    // Both null would register no target, so the call is refused.
    if (wnd == nullptr && proc == nullptr)
        return FALSE;
    std::lock_guard<std::mutex> lock(m_);
    t_.wnd = wnd;
    t_.proc = proc;
    return TRUE;
}

BOOL OwnerRegistry::Kill(HWND wnd) {
    std::lock_guard<std::mutex> lock(m_);
    // Only the window that was set can clear the target; clearing resets it to an empty
    // ProgressTarget.
    if ((t_.wnd == nullptr && t_.proc == nullptr) || t_.wnd != wnd)
        return FALSE;
    t_ = ProgressTarget();
    return TRUE;
}

ProgressTarget OwnerRegistry::Get() const {
    std::lock_guard<std::mutex> lock(m_);
    return t_;
}

// The message is registered only when there is a target; without one, Send does nothing and never
// throws.
Progress::Progress(const ProgressTarget& t, uint64_t step, NameCut cut)
    : t_(t), step_(step), cut_(cut) {
    if (t_.wnd != nullptr || t_.proc != nullptr)
        msg_ = RegisterWindowMessageA("wm_arcextract");
}

// A callback answers FALSE to stop, and a window answers nonzero. Either way the cancel is thrown
// as a Failure so the operation unwinds to whoever catches it.
void Progress::Send(UINT state) {
    bool stop = false;
    if (t_.proc != nullptr)
        stop = !t_.proc(t_.wnd, msg_, state, &rec_);
    else if (t_.wnd != nullptr)
        stop = SendMessageA(t_.wnd, msg_, state, reinterpret_cast<LPARAM>(&rec_)) != 0;
    if (stop)
        throw Failure{ARC_ERROR_USER_CANCEL, "Cancelled\n"};
}

void Progress::Open(const std::string& archive) {
    CopyName(rec_.szSourceFileName, sizeof rec_.szSourceFileName, archive, cut_);
    CopyName(rec_.szDestFileName, sizeof rec_.szDestFileName, archive, cut_);
    Send(ARC_STATE_OPEN);
}

// A cancel at the end is ignored because the work is already done.
void Progress::End() {
    try {
        Send(ARC_STATE_END);
    } catch (const Failure&) {
    }
}

void Progress::BeginFile(const std::string& source, const std::string& dest, uint64_t size) {
    CopyName(rec_.szSourceFileName, sizeof rec_.szSourceFileName, source, cut_);
    CopyName(rec_.szDestFileName, sizeof rec_.szDestFileName, dest, cut_);
    // Sizes beyond 32 bits are capped at 0xFFFFFFFF in the record's field.
    rec_.dwFileSize = static_cast<DWORD>(std::min<uint64_t>(size, 0xFFFFFFFFu));
    rec_.dwWriteSize = 0;
    done_ = 0;
    last_ = 0;
    Send(ARC_STATE_BEGIN);
}

// Reports only when at least step_ bytes have passed since the last report, or when forced. For
// example, with step_ 65536, Advance(10000) sends nothing and Advance(70000) then sends.
void Progress::Advance(uint64_t done, bool force) {
    done_ = done;
    if (!force && done - last_ < step_)
        return;
    last_ = done;
    rec_.dwWriteSize = static_cast<DWORD>(std::min<uint64_t>(done, 0xFFFFFFFFu));
    Send(ARC_STATE_INPROCESS);
}

// last_ may wrap below zero, yet the unsigned subtraction in Advance still measures the same
// distance. For example, last_ 60000 and done_ 70000 give last_ -10000, so a later Advance(60000)
// sees 70000.
void Progress::Restart() {
    last_ -= done_;
    done_ = 0;
}

// ---- names ----------------------------------------------------------------------------

bool HasWildcard(const std::string& name) {
    // Only '*' and '?' count; '[' is not treated as a wildcard here.
    return name.find_first_of("*?") != std::string::npos;
}

// A leading "[-]" becomes "-" and each "[[]" becomes "["; for example, "[-]a[[]1]" gives "-a[1]".
std::string UnescapeZipName(const std::string& name) {
    std::string out;
    size_t i = 0;
    if (name.rfind("[-]", 0) == 0) {
        out = "-";
        i = 3;
    }
    for (; i < name.size(); ++i) {
        if (name.compare(i, 3, "[[]") == 0) {
            out += '[';
            i += 2;
        } else {
            out += name[i];
        }
    }
    return out;
}

// Empty, "." and ".." parts are dropped rather than resolved, so no stored name climbs above its
// start. With junkPaths only the last part stays; a name with no parts left gives "".
std::string StoredName(const std::string& given, bool junkPaths) {
    std::vector<std::string> kept;
    for (const std::string& p : SplitAtSeparators(given))
        if (!p.empty() && p != "." && p != "..")
            kept.push_back(p);
    if (kept.empty())
        return "";
    if (junkPaths)
        return kept.back();
    return JoinParts(kept, kept.size());
}

// DOS dates start in 1980, so earlier times become 1 January 1980 at midnight. The year offset is
// capped at 127, and seconds are stored halved.
void ToDosDateTime(time_t t, WORD& date, WORD& time) {
    struct tm tm {};
    localtime_r(&t, &tm);
    if (tm.tm_year < 80) {
        date = (1 << 5) | 1;
        time = 0;
        return;
    }
    const int year = std::min(tm.tm_year - 80, 127);
    date = static_cast<WORD>((year << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
    time = static_cast<WORD>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
}

// Shifts to the 1601 epoch in 100-nanosecond units; a time that would fall before 1601 is refused.
bool ToFileTime(int64_t unixTime, FILETIME* out) {
    if (out == nullptr)
        return false;
    const int64_t v = (unixTime + 11644473600LL) * 10000000LL;
    if (v < 0)
        return false;
    out->dwLowDateTime = static_cast<DWORD>(static_cast<uint64_t>(v));
    out->dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(v) >> 32);
    return true;
}

// cap must be nonzero. WholeCharacters steps back over UTF-8 continuation bytes, as CopyOutput
// does.
void CopyName(char* dst, size_t cap, const std::string& s, NameCut cut) {
    size_t n = std::min(s.size(), cap - 1);
    if (n < s.size() && cut == NameCut::WholeCharacters)
        while (n > 0 && (static_cast<uint8_t>(s[n]) & 0xC0) == 0x80)
            --n;
    std::memcpy(dst, s.data(), n);
    dst[n] = 0;
}

std::string Errno() {
    return std::strerror(errno);
}

// recorded is the size at the start and done the bytes read. Fewer bytes means the file shrank;
// another readable byte, or done past recorded, means it grew. fd must sit just past the bytes
// read.
void RequireSizeUnchanged(int fd, const std::string& path, uint64_t recorded, uint64_t done) {
    if (done < recorded)
        throw Failure{ARC_ERROR_FILE_OPEN, path + " shrank while it was packed\n"};
    for (;;) {
        char probe;
        const ssize_t n = read(fd, &probe, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw Failure{ARC_ERROR_FILE_OPEN, "Cannot read " + path + ": " + Errno() + "\n"};
        if (n > 0 || done > recorded)
            throw Failure{ARC_ERROR_FILE_OPEN, path + " grew while it was packed\n"};
        return;
    }
}

// ---- listing --------------------------------------------------------------------------

void FillIndividualInfo(const EntryMeta& e, ARC_INDIVIDUALINFO& info) {
    // Sizes are capped to 32 bits. wRatio is packed size per thousand of the original, so 300 of
    // 1000 bytes gives 300; an empty entry gives 0.
    std::memset(&info, 0, sizeof info);
    info.dwOriginalSize = static_cast<DWORD>(std::min<uint64_t>(e.size, 0xFFFFFFFFu));
    info.dwCompressedSize = static_cast<DWORD>(std::min<uint64_t>(e.packed, 0xFFFFFFFFu));
    info.dwCRC = e.crc;
    info.uOSType = 2;
    info.wRatio =
        e.size == 0 ? 0 : static_cast<WORD>(std::min<uint64_t>(e.packed * 1000 / e.size, 0xFFFF));
    ToDosDateTime(e.mtime, info.wDate, info.wTime);
    CopyName(info.szFileName, sizeof info.szFileName, e.name);
    char* a = info.szAttribute;
    a[0] = e.isDir ? 'd' : '-';
    a[1] = e.isDir ? '-' : 'a';
    a[2] = '-';
    a[3] = '-';
    // Mode 0 counts as writable, so entries without mode bits show 'w'.
    a[4] = (e.mode & 0200) || e.mode == 0 ? 'w' : 'r';
    a[5] = 0;
    CopyName(info.szMode, sizeof info.szMode, e.method);
}

void* HandleTable::Open(const char* path) {
    if (path == nullptr)
        return nullptr;
    // Listing runs outside the lock; a nonzero result or any exception from the lister gives a
    // null handle.
    auto h = std::make_shared<Open_>();
    try {
        if (lister_(path, h->entries) != 0)
            return nullptr;
    } catch (...) {
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(m_);
    // 0 is skipped when the counter wraps, so a wrapped counter never hands out a null handle.
    const uint32_t id = nextId_++;
    if (nextId_ == 0)
        nextId_ = 1;
    open_[id] = h;
    return reinterpret_cast<void*>(static_cast<uintptr_t>(id));
}

// Returns a shared_ptr, so the entry stays alive for the caller even if the handle is closed
// meanwhile.
std::shared_ptr<HandleTable::Open_> HandleTable::Lookup(void* arc) {
    const auto id = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(arc));
    std::lock_guard<std::mutex> lock(m_);
    auto it = open_.find(id);
    return it == open_.end() ? nullptr : it->second;
}

int HandleTable::Close(void* arc) {
    const auto id = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(arc));
    std::lock_guard<std::mutex> lock(m_);
    return open_.erase(id) == 1 ? 0 : ARC_ERROR_HARC_ISNOT_OPENED;
}

// Resumes at h.next and stops at the first match. -1 means no entries are left; it also clears
// have, so Current fails afterwards.
int HandleTable::Find(Open_& h, ARC_INDIVIDUALINFO* info) {
    while (h.next < h.entries.size()) {
        const EntryMeta& e = h.entries[h.next++];
        if (h.wildcard.empty() || MatchName(h.wildcard, e.name)) {
            h.current = e;
            h.have = true;
            if (info != nullptr)
                FillIndividualInfo(e, *info);
            return 0;
        }
    }
    h.have = false;
    return -1;
}

// Starts again from the first entry with the new wildcard; a null wildcard matches every entry.
int HandleTable::FindFirst(void* arc, const char* wildName, ARC_INDIVIDUALINFO* info) {
    auto h = Lookup(arc);
    if (!h)
        return ARC_ERROR_HARC_ISNOT_OPENED;
    h->wildcard = wildName == nullptr ? "" : wildName;
    h->next = 0;
    h->searching = true;
    return Find(*h, info);
}

int HandleTable::FindNext(void* arc, ARC_INDIVIDUALINFO* info) {
    auto h = Lookup(arc);
    if (!h)
        return ARC_ERROR_HARC_ISNOT_OPENED;
    // FindNext before any FindFirst is refused.
    if (!h->searching)
        return ARC_ERROR_NOT_SEARCH_MODE;
    return Find(*h, info);
}

bool HandleTable::Current(void* arc, EntryMeta& out) {
    auto h = Lookup(arc);
    if (!h || !h->have)
        return false;
    out = h->current;
    return true;
}

} // namespace qd::arc

namespace qd::arc {

namespace {

// Gathers PackItems for CollectItems. Only the first error sets code; later ones are only logged.
class Collector {
public:
    Collector(const CollectOptions& o, std::string& log, int& code)
        : o_(o), log_(log), code_(code) {
        struct stat st {};
        // The archive's device and inode let Add skip the archive itself, even when it is reached
        // under another name.
        if (!o.archive.empty() && stat(o.archive.c_str(), &st) == 0) {
            haveArchive_ = true;
            archiveDev_ = st.st_dev;
            archiveIno_ = st.st_ino;
        }
    }

    void Argument(const std::string& given) {
        std::string disk = given;
        if (!given.empty() && given[0] != '/' && !o_.baseDir.empty())
            disk = o_.baseDir + (o_.baseDir.back() == '/' ? "" : "/") + given;
        while (disk.size() > 1 && disk.back() == '/')
            disk.pop_back();
        const size_t slash = disk.rfind('/');
        const std::string last = slash == std::string::npos ? disk : disk.substr(slash + 1);
        // The stored name keeps the folders of the name as given.
        std::string givenTrim = given;
        while (givenTrim.size() > 1 && givenTrim.back() == '/')
            givenTrim.pop_back();
        struct stat st {};
        // lstat finds a link given directly even if it dangles, and an existing name with '*' is
        // taken literally.
        const bool exists = lstat(disk.c_str(), &st) == 0;
        if (!exists && HasWildcard(last)) {
            const std::string dir =
                slash == std::string::npos ? "." : disk.substr(0, slash == 0 ? 1 : slash);
            const size_t gslash = givenTrim.rfind('/');
            const std::string prefix =
                gslash == std::string::npos ? "" : givenTrim.substr(0, gslash);
            const size_t before = items_.size();
            Walk(dir, prefix, last, o_.recurse);
            // A pattern counts as missing when it added nothing, including when all its matches
            // were dropped as duplicates.
            if (items_.size() == before)
                Missing("No file matches " + given);
            return;
        }
        if (!exists) {
            Missing("File not found: " + given);
            return;
        }
        Add(disk, givenTrim, st);
        // A folder's contents are taken only with -r, and the "*" mask takes everything below it.
        if (S_ISDIR(st.st_mode) && o_.recurse)
            Walk(disk, givenTrim, "*", true);
    }

    std::vector<PackItem> items_;

private:
    // Only the first error sets code; later ones are only logged.
    void Missing(const std::string& message) {
        log_ += message + "\n";
        if (code_ == 0)
            code_ = ARC_ERROR_FILE_NOT_FOUND;
    }

    void Add(const std::string& disk, const std::string& rel, const struct stat& st) {
        if (haveArchive_ && st.st_dev == archiveDev_ && st.st_ino == archiveIno_)
            return;
        // Links are kept as items, while fifos, sockets and devices are logged and left out.
        if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode) && !S_ISLNK(st.st_mode)) {
            log_ += "Not packed (not a regular file): " + disk + "\n";
            return;
        }
        PackItem it;
        it.disk = disk;
        it.st = st;
        it.isDir = S_ISDIR(st.st_mode);
        it.isLink = S_ISLNK(st.st_mode);
        // With junkPaths a folder is not added itself; callers still walk into it.
        if (o_.junkPaths && it.isDir)
            return;
        it.stored = StoredName(rel, o_.junkPaths);
        // The first item with a given stored name wins, and a later one is skipped without a
        // message.
        if (it.stored.empty() || !seen_.insert(it.stored).second)
            return;
        items_.push_back(std::move(it));
    }

    void Walk(const std::string& dir, const std::string& rel, const std::string& mask,
              bool recurse) {
        // An unreadable folder is logged and sets code if none is set yet; collection goes on.
        DIR* d = opendir(dir.c_str());
        if (d == nullptr) {
            log_ += "Cannot read the folder " + dir + ": " + Errno() + "\n";
            if (code_ == 0)
                code_ = ARC_ERROR_FILE_OPEN;
            return;
        }
        std::vector<std::string> names;
        while (dirent* e = readdir(d)) {
            const std::string n = e->d_name;
            if (n != "." && n != "..")
                names.push_back(n);
        }
        closedir(d);
        // Sorted, so items come in name order whatever order readdir gives.
        std::sort(names.begin(), names.end());
        for (const std::string& n : names) {
            // Dot names are skipped unless hidden is set; this applies only to walked entries, not
            // to names given directly.
            if (n[0] == '.' && !o_.hidden)
                continue;
            const std::string disk = dir == "/" ? "/" + n : dir + "/" + n;
            const std::string r = rel.empty() ? n : rel + "/" + n;
            struct stat st {};
            if (lstat(disk.c_str(), &st) != 0)
                continue;
            // Below a matching folder everything is taken; below a non-matching one the mask keeps
            // applying. For example, mask "*.c" with -r finds x.c at any depth.
            const bool matches = MatchName(mask, n);
            if (matches)
                Add(disk, r, st);
            if (S_ISDIR(st.st_mode) && recurse)
                Walk(disk, r, matches ? "*" : mask, true);
        }
    }

    const CollectOptions& o_;
    std::string& log_;
    int& code_;
    std::set<std::string> seen_;
    bool haveArchive_ = false;
    dev_t archiveDev_ = 0;
    ino_t archiveIno_ = 0;
};

} // namespace

// Names are handled in order, so an earlier name wins a duplicate and sets the code first.
std::vector<PackItem> CollectItems(const std::vector<std::string>& names,
                                   const CollectOptions& options, std::string& log, int& code) {
    Collector c(options, log, code);
    for (const std::string& n : names)
        c.Argument(n);
    return std::move(c.items_);
}

// Writes "OK" on success; otherwise writes the damage text and returns ARC_ERROR_CANNOT_READ.
int LogCheck(bool intact, const std::string& damaged, std::string& log) {
    if (!intact) {
        log += damaged + "\n";
        return ARC_ERROR_CANNOT_READ;
    }
    log += "OK\n";
    return 0;
}

// A nonzero lister result is returned unchanged; folders get a trailing '/'.
int LogListing(int listResult, const std::string& archive, const std::vector<EntryMeta>& entries,
               std::string& log) {
    if (listResult) {
        log += "Cannot read the archive " + archive + "\n";
        return listResult;
    }
    for (const EntryMeta& e : entries)
        log += e.name + (e.isDir ? "/" : "") + " " + std::to_string(e.size) + "\n";
    return 0;
}

} // namespace qd::arc
