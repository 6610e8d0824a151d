/*
 * Runs the library's archive commands. A parsed command line becomes a Job that packs, freshens,
 * deletes, extracts, lists or tests entries, and the exported entry points at the end reuse the
 * same helpers. Reading walks the headers from the archive's start, and each next header sits
 * right after the previous entry's packed data. An entry's region is decoded through
 * FileRegionSource into a CheckingSink, which verifies size and CRC before passing bytes on.
 * Changing an archive never edits it in place: entries are written or copied raw into a temporary
 * file that Rewrite renames over the archive. Failures travel as arc::Failure exceptions; a Job
 * logs per-entry ones, keeps the first code and goes on, while cancellation ends the command.
 */
#include "ops.h"

#include "arccommon.h"
#include "cmdline.h"
#include "codec.h"
#include "outtree.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace qd::lha {

using arc::DirOf;
using arc::Errno;
// The messages of our failures end without a line break: Say and the command's log add
// one (arc::Progress's cancel excepted, see IsCancel).
using arc::Failure;
using arc::HasWildcard;
using arc::OutError;
using arc::OutputTree;
using arc::PrintableName;
using arc::Progress;
using arc::SplitEntryName;

namespace {

// Buffer size for copying, for stored data and for the temporary archive's stdio buffer.
constexpr size_t kIoChunk = 65536;
// Bytes of a file between two progress reports.
constexpr uint64_t kProgressStep = 1u << 20;

// A file that grew or shrank while it was packed: unlike a file that cannot be read at
// all, which is left out, it fails the whole archive.
struct SizeChanged : Failure {};

// The progress target said stop (arc::Progress throws it as a Failure): the whole
// command ends, not only the entry at hand.
bool IsCancel(const Failure& f) {
    return f.code == UNLHA_ERROR_USER_CANCEL;
}

// Our records keep the first bytes of a long name that fit, wherever they end.
void CopyName(char* dst, size_t cap, const std::string& s) {
    arc::CopyName(dst, cap, s, arc::NameCut::Bytes);
}

// Maps the header's OS id byte to the library's OS type. 0, which a header without an id gives,
// counts as MS-DOS; both 'w' and 'W' count as Win32.
UINT OsType(uint8_t id) {
    switch (id) {
    case 'M':
        return UNLHA_OSTYPE_MSDOS;
    case 'U':
        return UNLHA_OSTYPE_UNIX;
    case 'm':
        return UNLHA_OSTYPE_MAC;
    case '2':
        return UNLHA_OSTYPE_OS2;
    case 'J':
        return UNLHA_OSTYPE_JAVA;
    case 'w':
    case 'W':
        return UNLHA_OSTYPE_WIN32;
    case 0:
        return UNLHA_OSTYPE_MSDOS;
    default:
        return UNLHA_OSTYPE_OTHER;
    }
}

// Packed size per thousand of the original: 400 packed of 1000 gives 400, and a file that grew to
// 1100 of 1000 gives 1100. An empty original gives 0, and the result is capped to fit a WORD.
WORD Ratio(uint64_t packed, uint64_t orig) {
    if (orig == 0) {
        return 0;
    }
    uint64_t r = packed * 1000 / orig;
    return static_cast<WORD>(std::min<uint64_t>(r, 0xFFFF));
}

// Writes five letters and a terminator, so `out` needs six bytes. The letters come from the DOS
// attribute bits: 0x10 folder, 0x20 archive, 0x02 hidden, 0x04 system, 0x01 read-only. A Unix mode
// without the owner's write bit 0200 also counts as read-only. For example, attr 0x21 gives
// "-a--r".
void AttributeText(const EntryHeader& h, char* out) {
    out[0] = (h.isDir || (h.attr & 0x10)) ? 'd' : '-';
    out[1] = (h.attr & 0x20) ? 'a' : '-';
    out[2] = (h.attr & 0x02) ? 'h' : '-';
    out[3] = (h.attr & 0x04) ? 's' : '-';
    bool readOnly = (h.attr & 0x01) || (h.hasMode && !(h.mode & 0200));
    out[4] = readOnly ? 'r' : 'w';
    out[5] = 0;
}

// The progress of the entry `h`: its record's fields beyond the names and sizes.
void DescribeEntry(UNLHA_EXTRACTINGINFOEX& rec, const EntryHeader& h) {
    // Sizes are cut to the record's 32-bit DWORD fields, so sizes of 4 GiB or more wrap.
    rec.dwCompressedSize = static_cast<DWORD>(h.packedSize);
    rec.dwCRC = h.crc;
    rec.uOSType = OsType(h.osId);
    rec.wRatio = Ratio(h.packedSize, h.origSize);
    rec.wDate = h.dosDate;
    rec.wTime = h.dosTime;
    AttributeText(h, rec.szAttribute);
    CopyName(rec.szMode, sizeof(rec.szMode), h.method);
}

// Reads a region of the archive for the decoder.
class FileRegionSource : public ByteSource {
public:
    // A failed seek leaves nothing to read, so the first Read returns 0 and the caller sees the
    // data end early instead of reading from the wrong place.
    FileRegionSource(FILE* f, uint64_t pos, uint64_t size) : f_(f), left_(size) {
        if (fseeko(f_, static_cast<off_t>(pos), SEEK_SET) != 0) {
            left_ = 0;
        }
    }
    size_t Read(uint8_t* buf, size_t n) override {
        // Never reads past the entry's packed size, whatever the decoder asks for.
        n = static_cast<size_t>(std::min<uint64_t>(n, left_));
        if (n == 0) {
            return 0;
        }
        size_t got = fread(buf, 1, n, f_);
        // A short read at the end of the file is not an error here: Read returns what came,
        // possibly 0, and the caller decides whether the data ended early.
        if (got == 0 && ferror(f_)) {
            throw Failure{UNLHA_ERROR_CANNOT_READ, "Cannot read the archive: " + Errno()};
        }
        left_ -= got;
        return got;
    }

private:
    FILE* f_;
    uint64_t left_;
};

// Computes CRC and size of what passes, reports progress, and forwards to `next`.
class CheckingSink : public ByteSink {
public:
    // Both `next` and `progress` may be null. The CRC and count are kept either way, which is how
    // Test checks an entry without writing it anywhere.
    CheckingSink(ByteSink* next, Progress* progress) : next_(next), progress_(progress) {}
    void Write(const uint8_t* data, size_t n) override {
        crc_ = Crc16(crc_, data, n);
        total_ += n;
        if (next_ != nullptr) {
            next_->Write(data, n);
        }
        if (progress_ != nullptr) {
            // Advance gets the running total of this entry's bytes, not the size of this chunk.
            progress_->Advance(total_);
        }
    }
    uint16_t Crc() const { return crc_; }
    uint64_t Total() const { return total_; }

private:
    ByteSink* next_;
    Progress* progress_;
    uint16_t crc_ = 0;
    uint64_t total_ = 0;
};

class FdSink : public ByteSink {
public:
    // Does not own the descriptor; a failed WriteAll becomes a write Failure with the errno text.
    explicit FdSink(int fd) : fd_(fd) {}
    void Write(const uint8_t* data, size_t n) override {
        if (!arc::WriteAll(fd_, data, n)) {
            throw Failure{UNLHA_ERROR_CANNOT_WRITE, "Cannot write: " + Errno()};
        }
    }

private:
    int fd_;
};

class StdioSink : public ByteSink {
public:
    // Does not own the stream; a short fwrite becomes a Failure that ends the pack.
    explicit StdioSink(FILE* f) : f_(f) {}
    void Write(const uint8_t* data, size_t n) override {
        if (fwrite(data, 1, n, f_) != n) {
            throw Failure{UNLHA_ERROR_CANNOT_WRITE, "Cannot write the archive: " + Errno()};
        }
    }

private:
    FILE* f_;
};

// The decoded data of one entry has more bytes than the caller's buffer holds.
struct BufferFull {};

// Fills the caller's buffer and stops the decoder (BufferFull) at the first byte that no
// longer fits.
class MemorySink : public ByteSink {
public:
    // With a capacity of 10, writes of 6 and then 6 copy 6 and then 4 bytes, leave Used at 10 and
    // Offered at 12, and throw BufferFull. Because the throw stops the decoder, Offered counts
    // only up to the chunk that overflowed, not the entry's whole size.
    MemorySink(uint8_t* buf, size_t cap) : buf_(buf), cap_(cap) {}
    void Write(const uint8_t* data, size_t n) override {
        offered_ += n;
        // used_ only grows by at most room, so it never exceeds cap_ and this subtraction cannot
        // wrap.
        size_t room = cap_ - used_;
        size_t k = std::min(room, n);
        if (k > 0) {
            std::memcpy(buf_ + used_, data, k);
            used_ += k;
        }
        if (k < n) {
            throw BufferFull{};
        }
    }
    size_t Used() const { return used_; }
    uint64_t Offered() const { return offered_; }

private:
    uint8_t* buf_;
    size_t cap_;
    size_t used_ = 0;
    uint64_t offered_ = 0;
};

// Decodes one entry's data into `sink` and checks its CRC; throws Failure.
void DecodeEntry(FILE* f, const EntryHeader& h, ByteSink* out, Progress* progress) {
    // The CheckingSink sits in front of `out`, so every path below, stored or decoded, is counted
    // and CRC-checked the same way.
    CheckingSink sink(out, progress);
    FileRegionSource src(f, h.dataPos, h.packedSize);
    // -lh0- and -lz4- entries are copied unchanged, so their packed and original sizes must be
    // equal.
    if (std::strcmp(h.method, "-lh0-") == 0 || std::strcmp(h.method, "-lz4-") == 0) {
        if (h.packedSize != h.origSize) {
            throw Failure{UNLHA_ERROR_HEADER_BROKEN, "Stored entry with two sizes"};
        }
        std::vector<uint8_t> buf(kIoChunk);
        uint64_t left = h.origSize;
        while (left > 0) {
            size_t n =
                src.Read(buf.data(), static_cast<size_t>(std::min<uint64_t>(left, buf.size())));
            // A region that ends before origSize bytes came, from a short file or a failed seek,
            // is broken data.
            if (n == 0) {
                throw Failure{UNLHA_ERROR_BROKEN_DATA, "The archive ends early"};
            }
            sink.Write(buf.data(), n);
            left -= n;
        }
    } else if (h.isDir || std::strcmp(h.method, "-lhd-") == 0) {
        // Folders and -lhd- entries carry no data, so they return before the size and CRC checks.
        return;
    } else {
        // DictionaryBits gives 0 for a method the decoder does not know. Codec errors are rethrown
        // as Failures that carry the codec's own code.
        int dicbit = DictionaryBits(h.method);
        if (dicbit == 0) {
            throw Failure{UNLHA_ERROR_METHOD, std::string("Unsupported method ") + h.method};
        }
        try {
            Decode(dicbit, src, h.packedSize, h.origSize, sink);
        } catch (const CodecError& e) {
            throw Failure{e.code(), e.what()};
        }
    }
    // The size check comes first, so a short result is reported as an early end rather than as a
    // CRC mismatch.
    if (sink.Total() != h.origSize) {
        throw Failure{UNLHA_ERROR_BROKEN_DATA, "The entry's data ends early"};
    }
    if (sink.Crc() != h.crc) {
        throw Failure{UNLHA_ERROR_FILE_CRC, "CRC error"};
    }
}

// Splits a path into components, dropping empty ones and ".".
std::vector<std::string> Components(const std::string& path) {
    // The loop runs until i passes the size, so the last piece is seen. For example, "a//./b/"
    // gives {"a", "b"}: the empty piece between the slashes, the "." and the empty piece after the
    // final slash are all dropped. ".." is kept here; Sanitize removes it.
    std::vector<std::string> out;
    size_t i = 0;
    while (i <= path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string::npos) {
            j = path.size();
        }
        std::string c = path.substr(i, j - i);
        if (!c.empty() && c != ".") {
            out.push_back(c);
        }
        i = j + 1;
    }
    return out;
}

// Joins the first `count` parts with '/'. A count beyond the vector stops at its end, and zero
// parts give an empty string.
std::string Join(const std::vector<std::string>& parts, size_t count) {
    std::string s;
    for (size_t i = 0; i < count && i < parts.size(); ++i) {
        if (!s.empty()) {
            s += '/';
        }
        s += parts[i];
    }
    return s;
}

std::string Join(const std::vector<std::string>& parts) {
    return Join(parts, parts.size());
}

// Returns the text after the last '/', or the whole string when there is none; "a/b/" gives an
// empty name.
std::string BaseName(const std::string& p) {
    size_t s = p.rfind('/');
    return s == std::string::npos ? p : p.substr(s + 1);
}

// umask can only be read by setting it, so it is set to 022 and at once put back; the old value is
// returned.
mode_t Umask() {
    mode_t m = umask(022);
    umask(m);
    return m;
}

// ---- reading --------------------------------------------------------------------------

struct OpenArchive {
    // Owned by this struct and closed by the destructor, unless ownership is taken by setting it
    // to null, as ArchiveReader::Open does.
    FILE* f = nullptr;
    uint64_t size = 0;
    // Offset of the first header; it is not zero when the archive follows a program stub.
    uint64_t start = 0;
    ~OpenArchive() {
        if (f != nullptr) {
            fclose(f);
        }
    }
};

// Opens an archive; throws Failure.
void OpenForReading(const std::string& path, OpenArchive& a) {
    a.f = fopen(path.c_str(), "rb");
    if (a.f == nullptr) {
        throw Failure{errno == ENOENT ? UNLHA_ERROR_ARC_FILE_OPEN : UNLHA_ERROR_ARC_FILE_OPEN,
                      "Cannot open the archive " + path + ": " + Errno()};
    }
    struct stat st {};
    // Only regular files are read; a folder or device fails here rather than in the header search.
    if (fstat(fileno(a.f), &st) != 0 || !S_ISREG(st.st_mode)) {
        throw Failure{UNLHA_ERROR_ARC_FILE_OPEN, "Not a regular file: " + path};
    }
    a.size = static_cast<uint64_t>(st.st_size);
    // FindArchiveStart also accepts an archive behind a stub and then puts start past the stub;
    // the commands that change an archive refuse that case.
    if (!FindArchiveStart(a.f, a.size, a.start)) {
        throw Failure{UNLHA_ERROR_NOT_ARC_FILE, "Not an LHA archive: " + path};
    }
}

// Where a walk over the headers stopped on a damaged one.
struct Damage {
    bool found = false;
    int error = 0;
    // Position of the header that failed to read.
    uint64_t offset = 0;
    std::string Text() const { return "Damaged header at offset " + std::to_string(offset); }
};

// Calls `visit` with each entry in archive order until it returns false or the headers
// end. A damaged header ends the walk; it is returned so that each caller reports it in
// its own way.
template <class Visit> Damage ForEachEntry(OpenArchive& a, Visit&& visit) {
    // Returning false from visit ends the walk without damage, which ExtractToMemory uses to stop
    // at its first match.
    uint64_t pos = a.start;
    for (;;) {
        EntryHeader h;
        int err = 0;
        ReadResult r = ReadHeader(a.f, pos, a.size, h, err);
        if (r == ReadResult::End) {
            return {};
        }
        if (r == ReadResult::Error) {
            return {true, err, pos};
        }
        // The next header follows this entry's packed data.
        pos = h.dataPos + h.packedSize;
        if (!visit(h)) {
            return {};
        }
    }
}

// Whether `name` is selected by the patterns; no patterns select every entry.
bool Selected(const std::vector<std::string>& patterns, const std::string& name) {
    // Starts true only when there are no patterns; otherwise any one matching pattern selects the
    // name.
    bool wanted = patterns.empty();
    for (const std::string& p : patterns) {
        wanted = wanted || MatchName(p, name);
    }
    return wanted;
}

// Reads every header; throws Failure on a damaged one.
std::vector<EntryHeader> ReadAllHeaders(OpenArchive& a) {
    std::vector<EntryHeader> out;
    // The reading commands keep what came before a damaged header. Pack, Delete and
    // CheckArchiveFile need every header, so here damage becomes a thrown Failure.
    Damage d = ForEachEntry(a, [&](EntryHeader& h) {
        out.push_back(std::move(h));
        return true;
    });
    if (d.found) {
        throw Failure{d.error, d.Text()};
    }
    return out;
}

// ---- the running command ---------------------------------------------------------------

class Job {
public:
    // Holds the command, progress and log by reference, so all three must outlive the Job.
    Job(const Command& cmd, Progress& progress, std::string& log)
        : cmd_(cmd), progress_(progress), log_(log) {}

    int Run();

private:
    struct Item {
        std::string disk;   // path on disk
        std::string stored; // name in the archive
        struct stat st {};
        bool isDir = false;
        bool isLink = false;
        std::string linkTarget;
    };

    // Keeps only the first error code; later problems are logged but do not change the result.
    void Note(int code) {
        if (result_ == 0) {
            result_ = code;
        }
    }
    // Each message gets its one line break here, so messages themselves end without one.
    void Say(const std::string& s) { log_ += s + "\n"; }
    // A damaged header ends a reading command; what was read before it stands.
    void SayDamage(const Damage& d) {
        if (d.found) {
            Say(d.Text());
            Note(d.error);
        }
    }

    int Pack(bool freshen);
    int Delete();
    int Extract(bool withPaths);
    int List(bool verbose);
    int Test();

    void Collect(std::vector<Item>& items);
    void AddArgument(const std::string& given, std::vector<Item>& items);
    void Walk(const std::string& diskDir, const std::string& relDir, const std::string& mask,
              bool recurse, const std::string& prefix, std::vector<Item>& items);
    void AddItem(const std::string& disk, const std::string& rel, const std::string& prefix,
                 const struct stat& st, bool isLink, std::vector<Item>& items);
    void WriteNewEntry(FILE* out, const Item& item, const std::string& archivePath);
    std::string MakeTemp(const std::string& archive, int& fd);
    void ExtractOne(OpenArchive& a, const EntryHeader& h, OutputTree& tree, bool withPaths,
                    const std::string& archivePath);

    const Command& cmd_;
    Progress& progress_;
    std::string& log_;
    int result_ = 0;
    // Stored names already taken by this pack; a second file that maps to the same name is left
    // out without a message.
    std::set<std::string> seen_;
    // Device and inode of an existing archive, set by Pack, so that AddItem can skip the archive
    // when it lies among the files to pack.
    dev_t archiveDev_ = 0;
    ino_t archiveIno_ = 0;
    bool archiveExists_ = false;
};

int Job::Run() {
    // These checks run in this order, and each one returns before progress is opened or the
    // archive is touched.
    if (cmd_.verb.empty()) {
        Say("No command given");
        return UNLHA_ERROR_COMMAND_NAME;
    }
    if (cmd_.verb == "s") {
        Say("Self-extracting archives cannot be made by this library");
        return UNLHA_ERROR_NOT_SUPPORT;
    }
    static const std::set<std::string> kVerbs = {"u", "a", "f", "d", "x", "e", "l", "v", "t"};
    if (kVerbs.count(cmd_.verb) == 0) {
        Say("Unknown command: " + cmd_.verb);
        return UNLHA_ERROR_COMMAND_NAME;
    }
    if (cmd_.archive.empty()) {
        Say("No archive name given");
        return UNLHA_ERROR_NOT_FILENAME;
    }
    progress_.Open(cmd_.archive);
    int rc = 0;
    const std::string& v = cmd_.verb;
    // "u" and "a" both pack without freshening. "x" keeps folders when Switch("x", 1) is non-zero,
    // while "e" always drops them; the only verb left from kVerbs is "t", for Test.
    if (v == "u" || v == "a") {
        rc = Pack(false);
    } else if (v == "f") {
        rc = Pack(true);
    } else if (v == "d") {
        rc = Delete();
    } else if (v == "x" || v == "e") {
        rc = Extract(v == "x" && cmd_.Switch("x", 1) != 0);
    } else if (v == "l" || v == "v") {
        rc = List(v == "v");
    } else {
        rc = Test();
    }
    return rc;
}

// ---- packing ---------------------------------------------------------------------------

std::string Sanitize(const std::string& path) {
    // Drops ".." components rather than resolving them: "../a/./b/../c" becomes "a/b/c". No stored
    // name made here holds a "..".
    std::vector<std::string> kept;
    for (const std::string& c : Components(path)) {
        if (c != "..") {
            kept.push_back(c);
        }
    }
    return Join(kept);
}

void Job::AddItem(const std::string& disk, const std::string& rel, const std::string& prefix,
                  const struct stat& st, bool isLink, std::vector<Item>& items) {
    if (archiveExists_ && st.st_dev == archiveDev_ && st.st_ino == archiveIno_) {
        return; // never pack the archive into itself
    }
    Item it;
    it.disk = disk;
    it.st = st;
    it.isDir = S_ISDIR(st.st_mode);
    it.isLink = isLink;
    // The name is settled first (sanitized, then cut to the base name or prefixed), so that
    // exclusions, time bounds and duplicates are all checked against the name that will be stored.
    std::string relName = Sanitize(rel);
    // When Switch("x", 1) gives 0, only the base name is kept, so "dir/a.txt" is stored as
    // "a.txt".
    if (cmd_.Switch("x", 1) == 0) {
        relName = BaseName(relName);
        if (it.isDir) {
            return; // folders are not stored without paths
        }
    } else if (!prefix.empty()) {
        // prefix holds the sanitized folders of the argument as given (-p). If the relative name
        // sanitizes to empty, the prefix alone becomes the stored name.
        relName = relName.empty() ? prefix : prefix + "/" + relName;
    }
    if (relName.empty()) {
        return;
    }
    for (const std::string& pattern : cmd_.exclude) {
        if (MatchName(pattern, relName)) {
            return;
        }
    }
    // -jo and -job: files last written outside the bounds stay out.
    if (!it.isDir && ((cmd_.hasOldest && st.st_mtime < cmd_.oldest) ||
                      (cmd_.hasNewest && st.st_mtime > cmd_.newest))) {
        return;
    }
    // The link target is read only after the filters. A failure skips the entry and records
    // FILE_OPEN, but the pack goes on.
    if (isLink && !arc::ReadLinkTarget(disk, it.linkTarget)) {
        Say("Cannot read the link " + disk + ": " + Errno());
        Note(UNLHA_ERROR_FILE_OPEN);
        return;
    }
    // Checked last, so that an item dropped for any reason above does not reserve its name.
    if (!seen_.insert(relName).second) {
        return;
    }
    it.stored = relName;
    items.push_back(std::move(it));
}

void Job::Walk(const std::string& diskDir, const std::string& relDir, const std::string& mask,
               bool recurse, const std::string& prefix, std::vector<Item>& items) {
    // A folder that cannot be opened is logged and skipped, and the walk of its siblings
    // continues.
    DIR* d = opendir(diskDir.c_str());
    if (d == nullptr) {
        Say("Cannot read the folder " + diskDir + ": " + Errno());
        Note(UNLHA_ERROR_FILE_OPEN);
        return;
    }
    std::vector<std::string> names;
    while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n == "." || n == "..") {
            continue;
        }
        names.push_back(n);
    }
    closedir(d);
    // Sorted, so the archive's order does not depend on the order readdir returns.
    std::sort(names.begin(), names.end());
    const bool hidden = cmd_.Switch("a", 0) > 0;
    std::vector<std::string> subdirs;
    for (const std::string& n : names) {
        // Dot files are skipped unless the "a" switch is positive or the mask itself starts with
        // '.', so a mask such as ".*" still finds them.
        if (n[0] == '.' && !hidden && !(mask.size() > 0 && mask[0] == '.')) {
            continue;
        }
        std::string disk = diskDir == "/" ? "/" + n : diskDir + "/" + n;
        std::string rel = relDir.empty() ? n : relDir + "/" + n;
        struct stat st {};
        // lstat, not stat: a symbolic link is packed as a link and never followed. An entry that
        // vanished since readdir is skipped.
        if (lstat(disk.c_str(), &st) != 0) {
            continue;
        }
        bool isLink = S_ISLNK(st.st_mode);
        if (!isLink && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
            continue; // devices, sockets and pipes are never packed
        }
        // Folders are never matched against the mask here. They are handled after this folder's
        // files, so a folder's files come before the contents of its subfolders.
        if (S_ISDIR(st.st_mode)) {
            if (recurse) {
                subdirs.push_back(n);
            }
            continue;
        }
        if (MatchName(mask, n)) {
            AddItem(disk, rel, prefix, st, isLink, items);
        }
    }
    for (const std::string& n : subdirs) {
        std::string disk = diskDir == "/" ? "/" + n : diskDir + "/" + n;
        std::string rel = relDir.empty() ? n : relDir + "/" + n;
        struct stat st {};
        if (lstat(disk.c_str(), &st) != 0) {
            continue;
        }
        // A folder item is stored only under an all-matching mask. With a narrower mask such as
        // "*.c", only the matching files inside are packed, and ExtractOne makes their parent
        // folders from the stored paths.
        if (mask == "*" || mask == "*.*") {
            AddItem(disk, rel, prefix, st, false, items);
        }
        Walk(disk, rel, mask, recurse, prefix, items);
    }
}

void Job::AddArgument(const std::string& given, std::vector<Item>& items) {
    // A relative name is looked up under the base folder, with the two strings joined exactly as
    // given.
    std::string disk = given;
    if (!given.empty() && given[0] != '/' && !cmd_.baseDir.empty()) {
        disk = cmd_.baseDir + given;
    }
    // Trailing slashes are removed, but a lone "/" stays.
    while (disk.size() > 1 && disk.back() == '/') {
        disk.pop_back();
    }
    std::string givenTrim = given;
    while (givenTrim.size() > 1 && givenTrim.back() == '/') {
        givenTrim.pop_back();
    }
    // With -p1 the folders of the name as given are kept; otherwise names start at the
    // argument's own folder.
    const bool keepGiven = cmd_.Switch("p", 0) > 0;
    // Only a name that holds a '/' has a folder part that can become the prefix; a bare name never
    // gets one.
    std::string givenDir = givenTrim.find('/') == std::string::npos ? "" : DirOf(givenTrim);
    std::string prefix = keepGiven ? Sanitize(givenDir) : "";
    const bool recurse = cmd_.Switch("r", 0) > 0;
    std::string namePart = BaseName(disk);

    // A name that exists is that file, whatever characters it holds; only a name that
    // does not exist is a wildcard pattern.
    struct stat givenSt {};
    if (HasWildcard(namePart) && lstat(disk.c_str(), &givenSt) != 0) {
        // The pattern is matched in the argument's folder, or in the current folder for a bare
        // pattern. Names found there are relative to that folder, with the prefix in front.
        std::string dir = disk.find('/') == std::string::npos ? "." : DirOf(disk);
        size_t before = items.size();
        Walk(dir, "", namePart, recurse, prefix, items);
        if (items.size() == before) {
            Say("No file matches " + given);
            Note(UNLHA_ERROR_FILE_NOT_FOUND);
        }
        return;
    }
    struct stat st {};
    // stat follows links, so a link given by name is packed as what it points to: a link to a
    // folder is walked as a folder.
    if (stat(disk.c_str(), &st) != 0) {
        Say("File not found: " + given);
        Note(UNLHA_ERROR_FILE_NOT_FOUND);
        return;
    }
    if (S_ISDIR(st.st_mode)) {
        // The folder itself comes first, under its own base name, and then its contents when -r is
        // set.
        AddItem(disk, namePart, prefix, st, false, items);
        if (recurse) {
            Walk(disk, namePart, "*", true, prefix, items);
        }
        return;
    }
    // Devices, sockets and pipes named on the command line are refused with a message, unlike
    // those met in a walk, which are skipped without one.
    if (!S_ISREG(st.st_mode)) {
        Say("Not a regular file: " + given);
        Note(UNLHA_ERROR_FILE_OPEN);
        return;
    }
    AddItem(disk, namePart, prefix, st, false, items);
}

void Job::Collect(std::vector<Item>& items) {
    if (cmd_.files.empty()) {
        // No names: everything in the base folder (or the current one).
        std::string dir = cmd_.baseDir.empty() ? "." : cmd_.baseDir;
        while (dir.size() > 1 && dir.back() == '/') {
            dir.pop_back();
        }
        Walk(dir, "", "*", cmd_.Switch("r", 0) > 0, "", items);
        return;
    }
    for (const std::string& f : cmd_.files) {
        AddArgument(f, items);
    }
}

std::string Job::MakeTemp(const std::string& archive, int& fd) {
    // By default the temporary file sits next to the archive, so the final rename stays within one
    // file system.
    std::string dir = DirOf(archive);
    if (!cmd_.workDir.empty()) {
        // The temporary archive is renamed over the archive, so the work folder must be
        // a folder on the archive's file system; any other is refused.
        std::string w = cmd_.workDir;
        if (!arc::IsWorkFolderFor(w, archive)) {
            throw Failure{UNLHA_ERROR_TMP_OPEN,
                          "The work folder " + w + " is not a folder on the archive's file system"};
        }
        dir = w;
        while (dir.size() > 1 && dir.back() == '/') {
            dir.pop_back();
        }
    }
    // A hidden name in that folder. mkstemp needs a writable, zero-ended buffer that it fills in,
    // hence the copy into a vector.
    std::string tmpl = (dir == "/" ? std::string("/") : dir + "/") + ".unlha32-XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back(0);
    fd = mkstemp(buf.data());
    if (fd < 0) {
        throw Failure{UNLHA_ERROR_TMP_OPEN,
                      "Cannot create a temporary file in " + dir + ": " + Errno()};
    }
    // The returned path is what Rewrite unlinks on failure and renames on success.
    return std::string(buf.data());
}

void Job::WriteNewEntry(FILE* out, const Item& item, const std::string& archivePath) {
    // A level-2 header holds at most 65535 bytes.
    if (item.stored.size() + item.linkTarget.size() > 60000) {
        throw Failure{UNLHA_ERROR_FILE_OPEN, "The name is too long: " + item.stored};
    }
    // st_mode is cut to 16 bits with its file type bits kept, as NewEntry's mode expects.
    NewEntry e;
    e.name = item.stored;
    e.mtime = item.st.st_mtime;
    e.mode = static_cast<uint16_t>(item.st.st_mode & 0xFFFF);
    // Folders and links are a header alone: method -lhd-, no data, and sizes and CRC of zero.
    // Their header is final when first written.
    if (item.isDir || item.isLink) {
        e.isDir = item.isDir;
        e.isSymlink = item.isLink;
        e.linkTarget = item.linkTarget;
        std::memcpy(e.method, "-lhd-", 6);
        std::vector<uint8_t> h = BuildLevel2Header(e, false);
        progress_.BeginFile(item.disk, archivePath, 0);
        if (fwrite(h.data(), 1, h.size(), out) != h.size()) {
            throw Failure{UNLHA_ERROR_CANNOT_WRITE, "Cannot write the archive: " + Errno()};
        }
        Say("Stored " + item.stored);
        return;
    }
    // Size, time and mode are taken again from the opened descriptor, so the header describes the
    // file actually read and not the earlier stat.
    int fd = open(item.disk.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        throw Failure{UNLHA_ERROR_FILE_OPEN, "Cannot open " + item.disk + ": " + Errno()};
    }
    // Closes the descriptor on every exit from here on, thrown Failures included.
    struct Closer {
        int fd;
        ~Closer() { close(fd); }
    } closer{fd};
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        throw Failure{UNLHA_ERROR_FILE_OPEN, "Cannot read " + item.disk + ": " + Errno()};
    }
    e.mtime = st.st_mtime;
    e.mode = static_cast<uint16_t>(st.st_mode & 0xFFFF);
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    // Sizes past 32 bits need the 0x42 extension. The flag is fixed now because the final header
    // must be exactly as long as this first one.
    const bool large = size > 0xFFFFFFFFull;
    e.origSize = size;
    progress_.BeginFile(item.disk, archivePath, size);

    // The first header goes out with zero packed size and CRC as a placeholder. headerPos and
    // dataPos let the header be rewritten and the data redone.
    const off_t headerPos = ftello(out);
    std::vector<uint8_t> h = BuildLevel2Header(e, large);
    StdioSink sink(out);
    sink.Write(h.data(), h.size());
    const off_t dataPos = ftello(out);

    std::vector<uint8_t> buf(kIoChunk);
    // Reads the whole file from its start into `consume` and returns its length and CRC. It
    // rewinds first so it can run twice: once for the encoder, and again when the file is stored.
    auto readAll = [&](auto&& consume) -> std::pair<uint64_t, uint16_t> {
        if (lseek(fd, 0, SEEK_SET) != 0) {
            throw Failure{UNLHA_ERROR_FILE_OPEN, "Cannot read " + item.disk + ": " + Errno()};
        }
        uint64_t total = 0;
        uint16_t crc = 0;
        for (;;) {
            ssize_t n = read(fd, buf.data(), buf.size());
            if (n < 0) {
                // An interrupted read is retried rather than taken as a failure.
                if (errno == EINTR) {
                    continue;
                }
                throw Failure{UNLHA_ERROR_FILE_OPEN, "Cannot read " + item.disk + ": " + Errno()};
            }
            if (n == 0) {
                break;
            }
            crc = Crc16(crc, buf.data(), static_cast<size_t>(n));
            consume(buf.data(), static_cast<size_t>(n));
            total += static_cast<uint64_t>(n);
            progress_.Advance(total);
        }
        // The header holds the size taken before reading: a file that grew or shrank
        // meanwhile would be stored cut or padded, so the whole pack fails instead.
        if (total != size) {
            throw SizeChanged{
                {UNLHA_ERROR_FILE_OPEN,
                 item.disk + (total > size ? " grew" : " shrank") + " while it was packed"}};
        }
        return {total, crc};
    };

    bool stored = true;
    uint64_t total = 0;
    uint16_t crc = 0;
    // An empty file skips the encoder and is stored with a packed size of 0.
    if (size > 0) {
        Lh5Encoder enc(sink, size);
        auto r = readAll([&](const uint8_t* p, size_t n) { enc.Write(p, n); });
        enc.Finish();
        total = r.first;
        crc = r.second;
        // The compressed form is kept only when the encoder did not report Exceeded and its output
        // is strictly smaller; a 1000-byte file that packs to 1000 bytes is stored.
        if (!enc.Exceeded() && enc.OutputSize() < total) {
            stored = false;
            e.packedSize = enc.OutputSize();
            std::memcpy(e.method, "-lh5-", 6);
        }
    }
    if (stored) {
        // The file is read a second time; the reports go on from where they were.
        progress_.Restart();
        // Stored data overwrites what the encoder wrote from dataPos. Any bytes it left past the
        // stored data are overwritten by the next entry or cut by the truncation in
        // Rewrite::Commit.
        if (fseeko(out, dataPos, SEEK_SET) != 0) {
            throw Failure{UNLHA_ERROR_CANNOT_WRITE, "Cannot seek in the archive: " + Errno()};
        }
        auto r = readAll([&](const uint8_t* p, size_t n) { sink.Write(p, n); });
        total = r.first;
        crc = r.second;
        e.packedSize = total;
        std::memcpy(e.method, "-lh0-", 6);
    }
    progress_.Advance(total, true);
    e.origSize = total;
    e.crc = crc;
    // endPos is where the next entry begins; the header is rewritten in place and the stream then
    // put back here.
    const off_t endPos = ftello(out);
    std::vector<uint8_t> fin = BuildLevel2Header(e, large);
    // The rebuilt header must be exactly as long as the placeholder, or it would overlap or leave
    // a gap before the data after it.
    if (fin.size() != h.size() || fseeko(out, headerPos, SEEK_SET) != 0) {
        throw Failure{UNLHA_ERROR_CANNOT_WRITE, "Cannot rewrite a header"};
    }
    sink.Write(fin.data(), fin.size());
    if (fseeko(out, endPos, SEEK_SET) != 0) {
        throw Failure{UNLHA_ERROR_CANNOT_WRITE, "Cannot seek in the archive: " + Errno()};
    }
    char ratio[16];
    // Packed size as a percentage of the file: 400 of 1000 bytes gives " 40.0%", and an empty file
    // shows 100%.
    snprintf(ratio, sizeof(ratio), "%5.1f%%",
             total ? 100.0 * static_cast<double>(e.packedSize) / static_cast<double>(total)
                   : 100.0);
    Say(std::string(e.method) + " " + ratio + " " + item.stored);
}

// Copies one entry's header and data unchanged.
void CopyRaw(FILE* in, const EntryHeader& h, FILE* out) {
    // headerSize includes the extension headers, so the header and data together form one run of
    // bytes starting at headerPos.
    uint64_t left = h.headerSize + h.packedSize;
    if (fseeko(in, static_cast<off_t>(h.headerPos), SEEK_SET) != 0) {
        throw Failure{UNLHA_ERROR_CANNOT_READ, "Cannot read the archive: " + Errno()};
    }
    std::vector<uint8_t> buf(kIoChunk);
    while (left > 0) {
        size_t n = static_cast<size_t>(std::min<uint64_t>(left, buf.size()));
        // Any short read here fails the whole rewrite, and the temporary file is removed.
        if (fread(buf.data(), 1, n, in) != n) {
            throw Failure{UNLHA_ERROR_CANNOT_READ, "Cannot read the archive"};
        }
        if (fwrite(buf.data(), 1, n, out) != n) {
            throw Failure{UNLHA_ERROR_CANNOT_WRITE, "Cannot write the archive: " + Errno()};
        }
        left -= n;
    }
}

// Writes the new archive through a temporary file and renames it over the old one.
class Rewrite {
public:
    // Takes ownership of the descriptor. If fdopen fails, the constructor closes it and removes
    // the temporary file before throwing, so the caller has nothing left to clean up.
    Rewrite(std::string tempPath, int fd) : temp_(std::move(tempPath)) {
        f_ = fdopen(fd, "w+b");
        if (f_ == nullptr) {
            close(fd);
            unlink(temp_.c_str());
            throw Failure{UNLHA_ERROR_TMP_OPEN, "Cannot open the temporary file"};
        }
        setvbuf(f_, nullptr, _IOFBF, kIoChunk);
    }
    // Without a Commit the temporary file is removed, so a throw anywhere during a pack or delete
    // leaves the old archive as it was.
    ~Rewrite() {
        if (f_ != nullptr) {
            fclose(f_);
        }
        if (!done_) {
            unlink(temp_.c_str());
        }
    }
    FILE* File() { return f_; }

    void Commit(const std::string& archive, mode_t mode) {
        // A single zero byte ends the headers, as the last byte of an LHA archive. Flushing makes
        // ftello and the descriptor calls below see all the written data.
        if (fputc(0, f_) == EOF || fflush(f_) != 0) {
            throw Failure{UNLHA_ERROR_CANNOT_WRITE, "Cannot write the archive: " + Errno()};
        }
        off_t end = ftello(f_);
        // Truncating at the current position cuts bytes left behind when the stream was moved back
        // over a failed or stored entry. The mode is set and the data synced before the rename, so
        // the new archive is complete when it replaces the old one.
        if (ftruncate(fileno(f_), end) != 0 || fchmod(fileno(f_), mode) != 0 ||
            fsync(fileno(f_)) != 0) {
            throw Failure{UNLHA_ERROR_CANNOT_WRITE, "Cannot finish the archive: " + Errno()};
        }
        if (fclose(f_) != 0) {
            // f_ is cleared even on failure so the destructor does not close it twice; done_ stays
            // false, so the temporary file is still removed.
            f_ = nullptr;
            throw Failure{UNLHA_ERROR_CANNOT_WRITE, "Cannot finish the archive: " + Errno()};
        }
        f_ = nullptr;
        if (rename(temp_.c_str(), archive.c_str()) != 0) {
            throw Failure{UNLHA_ERROR_CANNOT_WRITE, "Cannot replace " + archive + ": " + Errno()};
        }
        done_ = true;
    }

private:
    std::string temp_;
    FILE* f_ = nullptr;
    bool done_ = false;
};

int Job::Pack(bool freshen) {
    const std::string& archive = cmd_.archive;
    struct stat ast {};
    OpenArchive old;
    std::vector<EntryHeader> entries;
    // A new archive gets 0666 less the umask; an existing one keeps its permission bits.
    mode_t mode = 0666 & ~Umask();
    if (stat(archive.c_str(), &ast) == 0) {
        if (!S_ISREG(ast.st_mode)) {
            Say("Not a regular file: " + archive);
            return UNLHA_ERROR_ARC_FILE_OPEN;
        }
        archiveExists_ = true;
        archiveDev_ = ast.st_dev;
        archiveIno_ = ast.st_ino;
        mode = ast.st_mode & 07777;
        // An existing empty file is taken as an archive with no entries rather than opened and
        // searched.
        if (ast.st_size > 0) {
            OpenForReading(archive, old);
            if (old.start != 0) {
                Say("An archive behind a program stub cannot be changed: " + archive);
                return UNLHA_ERROR_SFX_READ_ONLY;
            }
            entries = ReadAllHeaders(old);
        }
    } else if (freshen) {
        Say("Archive not found: " + archive);
        return UNLHA_ERROR_ARC_FILE_OPEN;
    }

    std::vector<Item> items;
    Collect(items);
    if (freshen) {
        // Only entries that exist and are older than their file.
        const bool anyTime = cmd_.Switch("c", 0) > 0 || cmd_.Switch("jso", 0) > 0;
        std::vector<Item> keep;
        for (Item& it : items) {
            for (const EntryHeader& h : entries) {
                if (h.name == it.stored) {
                    // Only strictly newer files count: a file with the same time as its entry is
                    // left alone.
                    if (anyTime || it.st.st_mtime > h.mtime) {
                        keep.push_back(it);
                    }
                    break;
                }
            }
        }
        items.swap(keep);
        if (items.empty()) {
            Say("Nothing to freshen");
            return result_;
        }
    }
    if (items.empty()) {
        Say("No files to pack");
        // If collecting logged errors, the first of them is returned; otherwise nothing matched at
        // all.
        return result_ != 0 ? result_ : UNLHA_ERROR_FILE_NOT_FOUND;
    }

    int fd = -1;
    std::string temp = MakeTemp(archive, fd);
    Rewrite rw(temp, fd);
    // Marks items already placed, so each file is written once: either in place of its old entry
    // or appended after all of them.
    std::vector<bool> written(items.size(), false);
    auto writeItem = [&](size_t i) -> bool {
        try {
            WriteNewEntry(rw.File(), items[i], archive);
            return true;
        } catch (const SizeChanged&) {
            throw;
        } catch (const Failure& f) {
            // Only files that cannot be opened or read are skipped. Write, seek and all other
            // errors end the pack, and Rewrite removes the temporary file.
            if (f.code != UNLHA_ERROR_FILE_OPEN) {
                throw;
            }
            Say(f.message);
            Note(f.code);
            return false;
        }
    };
    // Old entries keep their order. One whose name a collected item takes is replaced at the same
    // place; the rest are copied raw.
    for (const EntryHeader& h : entries) {
        size_t match = items.size();
        for (size_t i = 0; i < items.size(); ++i) {
            if (!written[i] && items[i].stored == h.name) {
                match = i;
                break;
            }
        }
        if (match < items.size()) {
            written[match] = true;
            // The position before the entry, used to drop any partial output of a file that failed
            // to read.
            off_t before = ftello(rw.File());
            if (writeItem(match)) {
                continue;
            }
            // The file could not be read: keep the old entry.
            if (fseeko(rw.File(), before, SEEK_SET) != 0) {
                throw Failure{UNLHA_ERROR_CANNOT_WRITE, "Cannot seek in the archive"};
            }
        }
        CopyRaw(old.f, h, rw.File());
    }
    // Items with no old entry are appended in collection order. A failed one is dropped by moving
    // back over its partial output.
    for (size_t i = 0; i < items.size(); ++i) {
        if (!written[i]) {
            off_t before = ftello(rw.File());
            if (!writeItem(i) && fseeko(rw.File(), before, SEEK_SET) != 0) {
                throw Failure{UNLHA_ERROR_CANNOT_WRITE, "Cannot seek in the archive"};
            }
        }
    }
    rw.Commit(archive, mode);
    return result_;
}

int Job::Delete() {
    // Delete needs names; an empty list is refused rather than matching everything.
    if (cmd_.files.empty()) {
        Say("No names to delete");
        return UNLHA_ERROR_FILE_NOT_FOUND;
    }
    OpenArchive a;
    OpenForReading(cmd_.archive, a);
    if (a.start != 0) {
        Say("An archive behind a program stub cannot be changed: " + cmd_.archive);
        return UNLHA_ERROR_SFX_READ_ONLY;
    }
    std::vector<EntryHeader> entries = ReadAllHeaders(a);
    std::vector<bool> drop(entries.size(), false);
    size_t dropped = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        for (const std::string& p : cmd_.files) {
            // An entry is dropped when any pattern matches its name, and each entry is counted
            // once.
            if (MatchName(p, entries[i].name)) {
                drop[i] = true;
                ++dropped;
                Say("Deleted " + entries[i].name);
                break;
            }
        }
    }
    if (dropped == 0) {
        Say("No entry matches");
        return UNLHA_ERROR_FILE_NOT_FOUND;
    }
    struct stat st {};
    fstat(fileno(a.f), &st);
    if (dropped == entries.size()) {
        // Nothing left: the archive goes away, as an empty archive is no archive.
        if (unlink(cmd_.archive.c_str()) != 0) {
            Say("Cannot remove " + cmd_.archive + ": " + Errno());
            return UNLHA_ERROR_CANNOT_WRITE;
        }
        Say("The archive is empty and was removed");
        return 0;
    }
    int fd = -1;
    std::string temp = MakeTemp(cmd_.archive, fd);
    Rewrite rw(temp, fd);
    for (size_t i = 0; i < entries.size(); ++i) {
        if (!drop[i]) {
            CopyRaw(a.f, entries[i], rw.File());
        }
    }
    // The rewritten archive keeps the old file's permission bits.
    rw.Commit(cmd_.archive, st.st_mode & 07777);
    return 0;
}

// ---- extracting ------------------------------------------------------------------------

void Job::ExtractOne(OpenArchive& a, const EntryHeader& h, OutputTree& tree, bool withPaths,
                     const std::string& archivePath) {
    // The name must stay inside the output folder.
    std::vector<std::string> parts;
    std::string why;
    // SplitEntryName refuses names that would leave the output folder and gives the remaining
    // components; a name that yields no component is skipped.
    if (!SplitEntryName(h.name, parts, why)) {
        throw Failure{UNLHA_ERROR_UNSAFE_NAME, "Refused (" + why + "): " + PrintableName(h.name)};
    }
    if (parts.empty()) {
        return;
    }
    // Without paths, folders are skipped and a file lands in the output folder under its last
    // component.
    if (!withPaths) {
        if (h.isDir) {
            return;
        }
        parts = {parts.back()};
    }
    const std::string rel = Join(parts);
    // The progress record is filled before BeginFile starts this entry's reports.
    DescribeEntry(progress_.Record(), h);
    progress_.BeginFile(archivePath, tree.PathOf(parts), h.origSize);

    if (h.isDir) {
        tree.MakeFolders(parts, parts.size());
        Say("Folder " + rel);
        return;
    }
    // Parent folders are made for every component but the last.
    tree.MakeFolders(parts, parts.size() - 1);

    const bool overwriteAll = cmd_.Switch("jso", 0) > 0 || cmd_.Switch("c", 0) > 0;
    struct stat existing {};
    const bool exists = tree.Lookup(parts, existing);
    if (exists) {
        if (S_ISDIR(existing.st_mode)) {
            throw Failure{UNLHA_ERROR_CANNOT_WRITE, "A folder is in the way: " + rel};
        }
        // Without "jso" or "c", an existing file that is as new as the entry or newer is kept. An
        // existing link is always replaced, and its time is never compared.
        if (!overwriteAll && !S_ISLNK(existing.st_mode) && existing.st_mtime >= h.mtime) {
            Say("Skipped (the existing file is not older): " + rel);
            return;
        }
    }

    // Links are made from the stored target, with no data to decode.
    if (h.isSymlink) {
        tree.MakeSymlink(parts, h.linkTarget, true);
        Say("Link " + rel + " -> " + h.linkTarget);
        return;
    }

    // Whatever stands at the name (a link above all) is replaced, never written through;
    // a damaged entry leaves nothing behind.
    mode_t mode = h.hasMode ? (h.mode & 0777) : 0666;
    // Only the permission bits of a stored Unix mode are used. A DOS read-only entry without a
    // Unix mode gets 0666 less the write bits, which is 0444.
    if ((h.attr & 0x01) && !h.hasMode) {
        mode &= ~0222;
    }
    // DecodeEntry writes straight into the descriptor that WriteFile gives, and its size and CRC
    // checks throw from inside the callback.
    tree.WriteFile(parts, mode, h.mtime, true, [&](int fd) {
        FdSink sink(fd);
        DecodeEntry(a.f, h, &sink, &progress_);
        progress_.Advance(h.origSize, true);
    });
    Say("Extracted " + rel);
}

int Job::Extract(bool withPaths) {
    OpenArchive a;
    OpenForReading(cmd_.archive, a);
    // OutputTree reports its own errors as OutError, not Failure; a failure to create it is turned
    // into a Failure that ends the command.
    std::unique_ptr<OutputTree> tree;
    try {
        tree = std::make_unique<OutputTree>(cmd_.baseDir.empty() ? "." : cmd_.baseDir);
    } catch (const OutError& o) {
        throw Failure{o.code, o.message};
    }
    // One flag per pattern, set when it matched any entry, so patterns that matched nothing can be
    // reported afterwards.
    std::vector<bool> used(cmd_.files.size(), false);
    Damage d = ForEachEntry(a, [&](const EntryHeader& h) {
        bool wanted = cmd_.files.empty();
        // All patterns are tried, even after a match, so each pattern that matches is marked used.
        for (size_t i = 0; i < cmd_.files.size(); ++i) {
            if (MatchName(cmd_.files[i], h.name)) {
                wanted = true;
                used[i] = true;
            }
        }
        if (!wanted) {
            return true;
        }
        try {
            ExtractOne(a, h, *tree, withPaths, cmd_.archive);
        } catch (const Failure& f) {
            // Cancellation ends the whole walk. Any other failure is logged, its code noted, and
            // the next entry is tried.
            if (IsCancel(f)) {
                throw;
            }
            // The entry's name is appended only when the message does not already hold it.
            Say(f.message + (f.message.find(h.name) == std::string::npos
                                 ? " (" + PrintableName(h.name) + ")"
                                 : ""));
            Note(f.code);
        } catch (const OutError& o) {
            Say(o.message);
            Note(o.code);
        }
        return true;
    });
    SayDamage(d);
    for (size_t i = 0; i < cmd_.files.size(); ++i) {
        if (!used[i]) {
            Say("No entry matches " + cmd_.files[i]);
            Note(UNLHA_ERROR_FILE_NOT_FOUND);
        }
    }
    return result_;
}

// ---- listing and testing ---------------------------------------------------------------

int Job::List(bool verbose) {
    OpenArchive a;
    OpenForReading(cmd_.archive, a);
    Say(" Original   Packed  Ratio  Date       Time     Attr  Method  CRC   Name");
    Say("--------- -------- ------ ---------- -------- ----- ------- ----  ----");
    uint64_t sumOrig = 0, sumPacked = 0, count = 0;
    Damage d = ForEachEntry(a, [&](const EntryHeader& h) {
        // Patterns only filter the listing; a pattern that matches nothing is not reported, unlike
        // in Extract.
        if (!Selected(cmd_.files, h.name)) {
            return true;
        }
        char attr[8];
        AttributeText(h, attr);
        char line[256];
        // In the DOS date, bits 9-15 are years after 1980, bits 5-8 the month and bits 0-4 the
        // day. In the time, bits 11-15 are hours, bits 5-10 minutes and bits 0-4 seconds halved,
        // hence the doubling.
        snprintf(line, sizeof(line),
                 "%9llu %8llu %5.1f%% %04d-%02d-%02d %02d:%02d:%02d %-5s %-7s %04X  ",
                 static_cast<unsigned long long>(h.origSize),
                 static_cast<unsigned long long>(h.packedSize),
                 h.origSize
                     ? 100.0 * static_cast<double>(h.packedSize) / static_cast<double>(h.origSize)
                     : 0.0,
                 ((h.dosDate >> 9) & 0x7F) + 1980, (h.dosDate >> 5) & 0x0F, h.dosDate & 0x1F,
                 (h.dosTime >> 11) & 0x1F, (h.dosTime >> 5) & 0x3F, (h.dosTime & 0x1F) * 2, attr,
                 h.method, h.crc);
        std::string text = std::string(line) + h.name;
        if (h.isSymlink) {
            text += " -> " + h.linkTarget;
        }
        if (verbose) {
            char extra[64];
            // An OS id outside printable ASCII, including the 0 of headers without one, shows as
            // '?'.
            snprintf(extra, sizeof(extra), "  [level %d, OS '%c']", h.level,
                     h.osId >= 0x20 && h.osId < 0x7F ? h.osId : '?');
            text += extra;
        }
        Say(text);
        sumOrig += h.origSize;
        sumPacked += h.packedSize;
        ++count;
        return true;
    });
    SayDamage(d);
    char total[128];
    snprintf(total, sizeof(total), "%9llu %8llu %5.1f%% %llu file(s)",
             static_cast<unsigned long long>(sumOrig), static_cast<unsigned long long>(sumPacked),
             sumOrig ? 100.0 * static_cast<double>(sumPacked) / static_cast<double>(sumOrig) : 0.0,
             static_cast<unsigned long long>(count));
    Say("--------- -------- ------ ---------- -------- ----- ------- ----  ----");
    Say(total);
    return result_;
}

int Job::Test() {
    OpenArchive a;
    OpenForReading(cmd_.archive, a);
    // Every entry is decoded with no output sink, only checked; a failing entry is reported and
    // the walk goes on.
    Damage d = ForEachEntry(a, [&](const EntryHeader& h) {
        try {
            DescribeEntry(progress_.Record(), h);
            progress_.BeginFile(cmd_.archive, h.name, h.origSize);
            DecodeEntry(a.f, h, nullptr, &progress_);
            Say("OK     " + h.name);
        } catch (const Failure& f) {
            if (IsCancel(f)) {
                throw;
            }
            Say("Failed " + h.name + ": " + f.message);
            Note(f.code);
        }
        return true;
    });
    SayDamage(d);
    return result_;
}

} // namespace

// ---- entries used by the exports -----------------------------------------------------------

int RunCommand(const std::string& line, const ProgressTarget& target, std::string& log) {
    Command cmd;
    int error = 0;
    std::string message;
    // A parse failure returns the parser's code and message without running anything.
    if (!ParseCommand(line, true, cmd, error, message)) {
        log += message;
        return error;
    }
    // Names in the progress record are cut as CopyName cuts them.
    Progress progress(target, kProgressStep, arc::NameCut::Bytes);
    Job job(cmd, progress, log);
    int rc;
    // Failures not caught inside the Job end up here: the message is logged with a line break and
    // the code returned. Running out of memory maps to the buffer-too-small code.
    try {
        rc = job.Run();
    } catch (const Failure& f) {
        log += IsCancel(f) ? std::string("Cancelled\n") : f.message + "\n";
        rc = f.code;
    } catch (const std::bad_alloc&) {
        log += "Out of memory\n";
        rc = UNLHA_ERROR_BUFFER_TOO_SMALL;
    }
    // End is reached on every path once the Job has run, including after a thrown failure.
    progress.End();
    return rc;
}

int ExtractToMemory(const std::string& line, uint8_t* buffer, uint32_t size, DWORD* time,
                    WORD* attr, DWORD* written, std::string& log, uint64_t* decoded) {
    // Outputs are zeroed first, so they read 0 on every early return.
    if (written != nullptr) {
        *written = 0;
    }
    if (decoded != nullptr) {
        *decoded = 0;
    }
    Command cmd;
    int error = 0;
    std::string message;
    if (!ParseCommand(line, false, cmd, error, message)) {
        log += message;
        return error;
    }
    if (cmd.archive.empty()) {
        log += "No archive name given\n";
        return UNLHA_ERROR_NOT_FILENAME;
    }
    try {
        OpenArchive a;
        OpenForReading(cmd.archive, a);
        bool found = false;
        int rc = 0;
        Damage d = ForEachEntry(a, [&](const EntryHeader& h) {
            // Only the first selected entry that is a plain file is decoded; folders and links are
            // passed over. Returning false below stops the walk after that entry, whatever the
            // outcome.
            if (h.isDir || h.isSymlink || !Selected(cmd.files, h.name)) {
                return true;
            }
            found = true;
            if (time != nullptr) {
                *time = static_cast<DWORD>(h.mtime);
            }
            if (attr != nullptr) {
                *attr = h.attr;
            }
            // A null buffer means a capacity of 0, so any non-empty entry throws BufferFull at its
            // first chunk; decoded then tells how many bytes the decoder had produced by then.
            MemorySink sink(buffer, buffer == nullptr ? 0 : size);
            try {
                DecodeEntry(a.f, h, &sink, nullptr);
                log += "Extracted " + h.name + "\n";
            } catch (const BufferFull&) {
                log += "The buffer is too small for " + h.name + "\n";
                rc = UNLHA_ERROR_BUFFER_TOO_SMALL;
            } catch (const Failure& f) {
                log += f.message + "\n";
                rc = f.code;
            }
            // Used and Offered are reported after a failure too; after BufferFull, written equals
            // the buffer size.
            if (written != nullptr) {
                *written = static_cast<DWORD>(sink.Used());
            }
            if (decoded != nullptr) {
                *decoded = sink.Offered();
            }
            return false;
        });
        // Damage counts only when it is met before a match, since the walk stops at the first
        // selected entry.
        if (d.found) {
            log += d.Text() + "\n";
            return d.error;
        }
        if (found) {
            return rc;
        }
        log += "No entry matches\n";
        return UNLHA_ERROR_FILE_NOT_FOUND;
    } catch (const Failure& f) {
        log += f.message + "\n";
        return f.code;
    }
}

bool CheckArchiveFile(const std::string& path, int mode) {
    try {
        OpenArchive a;
        OpenForReading(path, a);
        std::vector<EntryHeader> entries = ReadAllHeaders(a);
        // Only the low two bits choose the check. Full CRC decodes every entry without output; any
        // other mode reads the headers only.
        if ((mode & 3) == UNLHA_CHECK_FULLCRC) {
            for (const EntryHeader& h : entries) {
                DecodeEntry(a.f, h, nullptr, nullptr);
            }
        }
        return true;
    } catch (const Failure&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

int ArchiveTypeOf(const std::string& path) {
    // Opening first tells an unreadable file (error) apart from one that holds no archive (none);
    // the header check then opens the path again.
    FILE* f = fopen(path.c_str(), "rb");
    if (f == nullptr) {
        return UNLHA_ARCHIVETYPE_ERROR;
    }
    fclose(f);
    return CheckArchiveFile(path, UNLHA_CHECK_BASIC) ? UNLHA_ARCHIVETYPE_LZH
                                                     : UNLHA_ARCHIVETYPE_NONE;
}

ArchiveReader::~ArchiveReader() {
    if (f_ != nullptr) {
        fclose(f_);
    }
}

// Takes over the FILE from a local OpenArchive by nulling the local's pointer, so the local's
// destructor leaves it open. On failure, the local closes whatever it opened.
int ArchiveReader::Open(const std::string& path) {
    OpenArchive a;
    try {
        OpenForReading(path, a);
    } catch (const Failure& f) {
        return f.code;
    }
    f_ = a.f;
    a.f = nullptr;
    size_ = a.size;
    start_ = a.start;
    next_ = start_;
    return 0;
}

void ArchiveReader::Rewind() {
    next_ = start_;
    broken_ = false;
}

int ArchiveReader::Next(EntryHeader& h) {
    // Next returns 0 with an entry, -1 at the end, or the error code once for a damaged header;
    // after that it returns -1 until Rewind.
    if (broken_) {
        return -1;
    }
    int err = 0;
    ReadResult r = ReadHeader(f_, next_, size_, h, err);
    if (r == ReadResult::End) {
        return -1;
    }
    if (r == ReadResult::Error) {
        broken_ = true;
        return err;
    }
    // next_ moves only after a successful read, so after damage it stays at the damaged header.
    next_ = h.dataPos + h.packedSize;
    return 0;
}

void FillIndividualInfo(const EntryHeader& h, UNLHA_INDIVIDUALINFO& info) {
    // The record is zeroed first, so every field not set below, and the unused bytes of the names,
    // are 0.
    std::memset(&info, 0, sizeof(info));
    // Sizes are cut to 32 bits.
    info.dwOriginalSize = static_cast<DWORD>(h.origSize);
    info.dwCompressedSize = static_cast<DWORD>(h.packedSize);
    info.dwCRC = h.crc;
    info.uFlag = 0;
    info.uOSType = OsType(h.osId);
    info.wRatio = Ratio(h.packedSize, h.origSize);
    info.wDate = h.dosDate;
    info.wTime = h.dosTime;
    std::string name = h.name;
    // Folders get a trailing '/' so callers can tell them from files by name.
    if (h.isDir) {
        name += "/";
    }
    CopyName(info.szFileName, sizeof(info.szFileName), name);
    AttributeText(h, info.szAttribute);
    CopyName(info.szMode, sizeof(info.szMode), h.method);
}

} // namespace qd::lha
