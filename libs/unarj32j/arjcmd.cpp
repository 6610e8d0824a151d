/*
 * Carries out read-only ARJ commands. RunCommand parses a line with the LHA command parser and
 * hands it to a Job, which opens the archive through FileSource and sends the x/e verbs to
 * extraction, t to testing and l/v to listing. Extraction decodes each wanted entry into a
 * FileSink that writes into an OutputTree file. Testing decodes into a CheckSink that only counts.
 * Reader and decoder problems arrive as ArjError and are mapped to result codes by ErrorCode,
 * while Failure carries a code and a message. The Job logs one line per event and keeps the first
 * error code as the command's result. ListEntries and CheckArchiveFile reuse the same source and
 * reader without a Job.
 */
#include "arjcmd.h"

#include "arjdecode.h"
#include "cmdline.h"
#include "outtree.h"
#include "unarj32j.h"

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace qd::arj {

using arc::Failure;
using arc::OutError;
using arc::OutputTree;

namespace {

// An archive file read with pread; the size is taken once at opening.
class FileSource : public RandomSource {
public:
    // Opening and fstat are checked together, so a missing file, a failed fstat or a folder all
    // give ARJ_ERROR_ARC_FILE_OPEN. The errno text is taken before Close, and Close runs here
    // because the destructor does not run when a constructor throws.
    explicit FileSource(const std::string& path) {
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st {};
        if (fd_ < 0 || ::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
            const std::string why = fd_ < 0 ? arc::Errno() : "not a regular file";
            Close();
            throw Failure{ARJ_ERROR_ARC_FILE_OPEN,
                          "Cannot open the archive " + arc::PrintableName(path) + ": " + why};
        }
        // The size is read only once, so later growth or shrinking of the file is not seen by
        // Size.
        size_ = static_cast<uint64_t>(st.st_size);
    }
    ~FileSource() override { Close(); }
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    uint64_t Size() const override { return size_; }
    // Loops until `size` bytes are read or end of file is reached, and retries on EINTR. A short
    // count therefore means only end of file, which PackedReader treats as truncation; any other
    // read error throws Truncated.
    size_t ReadAt(uint64_t offset, uint8_t* buffer, size_t size) override {
        size_t done = 0;
        while (done < size) {
            const ssize_t n =
                ::pread(fd_, buffer + done, size - done, static_cast<off_t>(offset + done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                throw ArjError(ErrorKind::Truncated, "the archive cannot be read: " + arc::Errno());
            if (n == 0)
                break;
            done += static_cast<size_t>(n);
        }
        return done;
    }

private:
    // Setting -1 makes a second call do nothing.
    void Close() {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }
    int fd_ = -1;
    uint64_t size_ = 0;
};

// Writes decoded bytes to a file and reports the progress of the entry.
class FileSink : public ByteSink {
public:
    FileSink(int fd, arc::Progress& progress) : fd_(fd), progress_(progress) {}
    // Progress gets the running total, not the chunk size: two 4096-byte writes report 4096 and
    // then 8192.
    void Write(const uint8_t* data, size_t n) override {
        if (!arc::WriteAll(fd_, data, n))
            throw Failure{ARJ_ERROR_CANNOT_WRITE, "Cannot write: " + arc::Errno()};
        done_ += n;
        progress_.Advance(done_);
    }

private:
    int fd_;
    arc::Progress& progress_;
    uint64_t done_ = 0;
};

// Counts the bytes of a test; progress as for a file being written.
class CheckSink : public ByteSink {
public:
    // A null progress is allowed for CheckArchiveFile, which reports nothing.
    explicit CheckSink(arc::Progress* progress) : progress_(progress) {}
    void Write(const uint8_t*, size_t n) override {
        done_ += n;
        if (progress_ != nullptr)
            progress_->Advance(done_);
    }

private:
    arc::Progress* progress_;
    uint64_t done_ = 0;
};

// Volume and chapter labels are left out of extracting, testing and listing alike.
bool IsLabel(const Entry& e) {
    return e.header.fileType == static_cast<uint8_t>(FileType::VolumeLabel) ||
           e.header.fileType == static_cast<uint8_t>(FileType::ChapterLabel);
}

// The permission bits of an extracted file: the Unix mode from a Unix host, else
// read-write less write for a DOS read-only entry.
uint32_t FileMode(const Entry& e) {
    // A Unix entry with mode 0100755 gives 0755. A DOS entry with attribute bit 0 set gives 0444.
    if (const std::optional<uint16_t> unix = e.UnixPermissions())
        return *unix & 0777u;
    return (e.header.accessMode & 0x01) != 0 ? 0444u : 0666u;
}

std::string MethodText(const Entry& e) {
    // Method 4 is shown as "-arj4-".
    return "-arj" + std::to_string(e.header.method) + "-";
}

// The listing record of an entry.
arc::EntryMeta MetaOf(const Entry& e) {
    arc::EntryMeta m;
    m.name = e.Path();
    m.size = e.header.originalSize;
    m.packed = e.header.packedSize;
    m.crc = e.header.crc32;
    m.mtime = static_cast<time_t>(e.ModificationTime());
    m.isDir = e.IsDirectory();
    // The file-type bit is joined to the permissions, so a read-only DOS file lists as S_IFREG |
    // 0444.
    m.mode = (m.isDir ? S_IFDIR : S_IFREG) | FileMode(e);
    m.method = MethodText(e);
    return m;
}

// Turns the reader's ArjError into a Failure that names the archive, so Run's single catch handles
// it with the code from ErrorCode.
Archive OpenArchive(RandomSource& src, const std::string& path) {
    try {
        return ReadArchive(src);
    } catch (const ArjError& e) {
        throw Failure{ErrorCode(e.kind()),
                      "Cannot read the archive " + arc::PrintableName(path) + ": " + e.what()};
    }
}

// One command line of the command entry.
class Job {
public:
    Job(lha::Command cmd, const arc::ProgressTarget& target, std::string& log)
        : cmd_(std::move(cmd)), progress_(target), log_(log) {}

    int Run() {
        const std::string& v = cmd_.verb;
        // Writing verbs are refused before the archive is opened or any progress is reported.
        if (v == "u" || v == "a" || v == "f" || v == "d" || v == "s") {
            Say("ARJ archives cannot be made or changed by this library");
            return ARJ_ERROR_NOT_SUPPORT;
        }
        if (v != "x" && v != "e" && v != "l" && v != "v" && v != "t") {
            Say(v.empty() ? "No command given" : "Unknown command: " + v);
            return ARJ_ERROR_COMMAND_NAME;
        }
        if (cmd_.archive.empty()) {
            Say("No archive name given");
            return ARJ_ERROR_NOT_FILENAME;
        }
        // Open runs outside the try, so a Failure it throws leaves Run and is caught in
        // RunCommand. End runs after every failure caught below.
        progress_.Open(cmd_.archive);
        try {
            FileSource src(cmd_.archive);
            const Archive archive = OpenArchive(src, cmd_.archive);
            // Paths are kept only for x, and are dropped when cmd_.Switch("x", 1) yields 0.
            if (v == "x" || v == "e")
                Extract(src, archive, v == "x" && cmd_.Switch("x", 1) != 0);
            else if (v == "t")
                Test(src, archive);
            else
                List(archive);
        } catch (const Failure& f) {
            Say(f.message);
            Note(f.code);
        }
        progress_.End();
        return result_;
    }

private:
    void Say(const std::string& line) { log_ += line + "\n"; }
    // Keeps the first error.
    void Note(int code) {
        // A CRC failure followed by an unmatched name leaves the CRC code as the result.
        if (result_ == 0)
            result_ = code;
    }

    // Every pattern is tried, without stopping at the first match, so each pattern that matches
    // anything is marked used. An empty list wants every name.
    bool Wanted(const std::string& name, std::vector<bool>& used) const {
        bool wanted = cmd_.files.empty();
        for (size_t i = 0; i < cmd_.files.size(); ++i)
            if (lha::MatchName(cmd_.files[i], name)) {
                wanted = true;
                used[i] = true;
            }
        return wanted;
    }

    void ReportUnused(const std::vector<bool>& used) {
        for (size_t i = 0; i < cmd_.files.size(); ++i)
            if (!used[i]) {
                Say("No entry matches " + cmd_.files[i]);
                Note(ARJ_ERROR_FILE_NOT_FOUND);
            }
    }

    void Extract(RandomSource& src, const Archive& archive, bool withPaths) {
        std::unique_ptr<OutputTree> tree;
        try {
            // Failing to create the output root ends the whole command, unlike errors on a single
            // entry.
            tree = std::make_unique<OutputTree>(arc::OutputRoot(cmd_.baseDir));
        } catch (const OutError& o) {
            throw Failure{o.code, o.message};
        }
        std::vector<bool> used(cmd_.files.size(), false);
        for (const Entry& e : archive.entries) {
            const std::string name = e.Path();
            if (IsLabel(e) || !Wanted(name, used))
                continue;
            try {
                ExtractOne(src, e, name, *tree, withPaths);
            } catch (const Failure& f) {
                Say(f.message + " (" + arc::PrintableName(name) + ")");
                Note(f.code);
                // A cancel stops at once and skips the unmatched-name report. Other errors are
                // logged, and the loop goes on to the next entry.
                if (f.code == ARJ_ERROR_USER_CANCEL)
                    return;
            } catch (const OutError& o) {
                Say(o.message);
                Note(o.code);
            } catch (const ArjError& a) {
                Say(std::string(a.what()) + " (" + arc::PrintableName(name) + ")");
                Note(ErrorCode(a.kind()));
            }
        }
        ReportUnused(used);
    }

    void ExtractOne(RandomSource& src, const Entry& e, const std::string& name, OutputTree& tree,
                    bool withPaths) {
        std::vector<std::string> parts;
        std::string why;
        // Unsafe names, such as those rejected by SplitEntryName, are refused for this entry only.
        if (!arc::SplitEntryName(name, parts, why))
            throw Failure{ARJ_ERROR_UNSAFE_NAME, "Refused (" + why + ")"};
        if (parts.empty())
            return;
        if (!withPaths) {
            if (e.IsDirectory())
                return;
            // Without paths, only the last name part is kept and folder entries produce nothing.
            parts = {parts.back()};
        }
        const std::string rel = arc::JoinParts(parts, parts.size());
        progress_.BeginFile(cmd_.archive, tree.PathOf(parts), e.header.originalSize);
        if (e.IsDirectory()) {
            tree.MakeFolders(parts, parts.size());
            Say("Folder " + rel);
            return;
        }
        if (!CanDecode(e))
            throw Failure{ARJ_ERROR_NOT_SUPPORT,
                          e.IsEncrypted()
                              ? "Encrypted entries are not supported"
                              : "Method " + std::to_string(e.header.method) + " is not supported"};
        // Only the parent folders are made here; the last part is the file itself.
        tree.MakeFolders(parts, parts.size() - 1);

        // An existing file is replaced only when it is older than the entry, unless the
        // line asks to overwrite whatever is there.
        const int64_t mtime = e.ModificationTime();
        // A positive "jso" or "c" switch forces replacement whatever the times.
        const bool overwriteAll = cmd_.Switch("jso", 0) > 0 || cmd_.Switch("c", 0) > 0;
        struct stat existing {};
        if (tree.Lookup(parts, existing)) {
            if (S_ISDIR(existing.st_mode))
                throw Failure{ARJ_ERROR_CANNOT_WRITE, "A folder is in the way"};
            // A symbolic link in the way is always replaced. A regular file whose time equals the
            // entry's is skipped.
            if (!overwriteAll && !S_ISLNK(existing.st_mode) && existing.st_mtime >= mtime) {
                Say("Skipped (the existing file is not older): " + rel);
                return;
            }
        }
        // The decoded bytes go to a temporary file that is moved into place only when the
        // entry's CRC-32 matched: a damaged entry leaves nothing behind.
        tree.WriteFile(parts, FileMode(e), mtime, true, [&](int fd) {
            FileSink sink(fd, progress_);
            DecodeEntry(src, e, sink);
            // After decoding succeeds, the entry's full original size is reported as its final
            // progress.
            progress_.Advance(e.header.originalSize, true);
        });
        Say("Extracted " + rel);
    }

    // Folders are not tested. A decoding error marks the entry Failed and the loop goes on. A
    // Failure, such as a cancel from progress, ends the test without the unmatched-name report.
    void Test(RandomSource& src, const Archive& archive) {
        std::vector<bool> used(cmd_.files.size(), false);
        for (const Entry& e : archive.entries) {
            const std::string name = e.Path();
            if (IsLabel(e) || e.IsDirectory() || !Wanted(name, used))
                continue;
            try {
                progress_.BeginFile(cmd_.archive, name, e.header.originalSize);
                CheckSink sink(&progress_);
                DecodeEntry(src, e, sink);
                Say("OK     " + arc::PrintableName(name));
            } catch (const ArjError& a) {
                Say("Failed " + arc::PrintableName(name) + ": " + a.what());
                Note(ErrorCode(a.kind()));
            } catch (const Failure& f) {
                Say(f.message);
                Note(f.code);
                return;
            }
        }
        ReportUnused(used);
    }

    // l and v take the same path. Unmatched patterns are not reported here; only LogListing's
    // result is noted.
    void List(const Archive& archive) {
        std::vector<bool> used(cmd_.files.size(), false);
        std::vector<arc::EntryMeta> entries;
        for (const Entry& e : archive.entries) {
            if (!IsLabel(e) && Wanted(e.Path(), used))
                entries.push_back(MetaOf(e));
        }
        Note(arc::LogListing(0, cmd_.archive, entries, log_));
    }

private:
    lha::Command cmd_;
    arc::Progress progress_;
    std::string& log_;
    int result_ = 0;
};

} // namespace

// Any value outside the listed kinds falls through to ARJ_ERROR_CANNOT_READ.
int ErrorCode(ErrorKind kind) {
    switch (kind) {
    case ErrorKind::NotArchive:
        return ARJ_ERROR_NOT_ARC_FILE;
    case ErrorKind::BrokenHeader:
        return ARJ_ERROR_HEADER_BROKEN;
    case ErrorKind::Truncated:
        return ARJ_ERROR_CANNOT_READ;
    case ErrorKind::Unsupported:
        return ARJ_ERROR_NOT_SUPPORT;
    case ErrorKind::BrokenData:
        return ARJ_ERROR_BROKEN_DATA;
    case ErrorKind::DataCrc:
        return ARJ_ERROR_FILE_CRC;
    }
    return ARJ_ERROR_CANNOT_READ;
}

int RunCommand(const std::string& line, const arc::ProgressTarget& target, std::string& log) {
    lha::Command cmd;
    int error = 0;
    std::string message;
    // A line that does not parse is logged and its code returned before any archive is touched.
    if (!lha::ParseCommand(line, true, cmd, error, message)) {
        log += message + "\n";
        return error;
    }
    try {
        return Job(std::move(cmd), target, log).Run();
    } catch (const Failure& f) {
        // Only a cancel at the opening report gets here.
        log += f.message;
        return f.code;
    }
}

// `out` is cleared only after the archive reads, so on error it keeps its earlier contents.
int ListEntries(const std::string& path, std::vector<arc::EntryMeta>& out) {
    try {
        FileSource src(path);
        const Archive archive = OpenArchive(src, path);
        out.clear();
        for (const Entry& e : archive.entries)
            if (!IsLabel(e))
                out.push_back(MetaOf(e));
        return 0;
    } catch (const Failure& f) {
        return f.code;
    }
}

// Unlike the verbs, this reads with ReadArchive directly and catches ArjError itself. With `full`,
// labels and folder entries are decoded too. Any open, header or data error yields false.
bool CheckArchiveFile(const std::string& path, bool full) {
    try {
        FileSource src(path);
        const Archive archive = ReadArchive(src);
        if (full)
            for (const Entry& e : archive.entries) {
                CheckSink sink(nullptr);
                DecodeEntry(src, e, sink);
            }
        return true;
    } catch (const Failure&) {
        return false;
    } catch (const ArjError&) {
        return false;
    }
}

} // namespace qd::arj
