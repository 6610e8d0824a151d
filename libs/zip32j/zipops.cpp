/*
 * Carries out the ZIP creation library's commands on libzip. RunCommand parses the line and checks
 * the switches, then Add, Delete or AdjustOffsets does the work. Add and Delete only stage changes
 * on an opened zip_t; Commit writes them with zip_close, which is when new entries are read and
 * compressed, reporting through the progress and cancel callbacks. File data reaches libzip
 * through CheckedFileSource, which holds each file to its listed size and may deflate it itself,
 * and a shared byte counter lets the progress follow those reads. AdjustOffsets instead patches
 * the central directory of an existing file in place.
 */
#include "zipops.h"

#include "pdeflate.h"
#include "zipcmd.h"

#include <zip.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <list>
#include <map>
#include <memory>
#include <stdexcept>
#include <sys/stat.h>

namespace qd::zip32j {

using namespace qd::arc;
using qd::zipcmd::Command;

namespace {

// libzip's message for the last error on z, with a fallback when it gives none.
std::string ZipError(zip_t* z) {
    const char* e = zip_strerror(z);
    return e ? e : "unknown error";
}

// Shared by Commit and the two callbacks for one zip_close; it lives on Commit's stack, and z is
// closed or discarded before Commit returns.
struct CloseState {
    Progress* progress;
    uint64_t total;
    // Bytes our sources have read: libzip counts the deflated bytes it copies, which
    // would leave the progress far behind while our sources hand over deflated data.
    const uint64_t* read = nullptr;
    // Set when the progress throws Failure; OnCancel then tells libzip to stop, and later progress
    // calls are ignored.
    bool cancelled = false;
};

void OnProgress(zip_t*, double fraction, void* ud) {
    auto* s = static_cast<CloseState*>(ud);
    if (s->cancelled)
        return;
    try {
        // Example: total 1000 and fraction 0.25 give 250; if the sources have already read 600
        // bytes, 600 is shown instead, and never more than total.
        uint64_t done =
            static_cast<uint64_t>(std::llround(fraction * static_cast<double>(s->total)));
        if (s->read != nullptr)
            done = std::max(done, std::min(*s->read, s->total));
        s->progress->Advance(done, true);
    } catch (const Failure&) {
        s->cancelled = true;
    }
}

int OnCancel(zip_t*, void* ud) {
    return static_cast<CloseState*>(ud)->cancelled ? 1 : 0;
}

// Commits the changes (compressing the new entries now) with progress and cancel.
int Commit(zip_t* z, const std::string& archive, Progress& progress, uint64_t total,
           std::string& log, const uint64_t* read = nullptr) {
    // read is null for Delete, whose progress then follows libzip's fraction alone.
    CloseState state{&progress, total, read};
    progress.BeginFile(archive, archive, total);
    zip_register_progress_callback_with_state(z, 0.001, &OnProgress, nullptr, &state);
    zip_register_cancel_callback_with_state(z, &OnCancel, nullptr, &state);
    // On failure the staged changes are dropped and z is freed by zip_discard; on success
    // zip_close has freed it. Either way the caller must not use z again. A libzip cancel code
    // counts as a cancel even when our flag is unset.
    if (zip_close(z) != 0) {
        const bool cancelled =
            state.cancelled || zip_error_code_zip(zip_get_error(z)) == ZIP_ER_CANCELLED;
        log += cancelled ? "Cancelled\n" : "Cannot write the archive: " + ZipError(z) + "\n";
        zip_discard(z);
        return cancelled ? ARC_ERROR_USER_CANCEL : ARC_ERROR_CANNOT_WRITE;
    }
    return 0;
}

// Reads a file to pack for libzip and holds it to the size it had when it was listed:
// libzip writes that size into the entry, so a file that grew or shrank since would be
// stored cut short or padded. Such a file fails the whole archive; `changed` then
// names it.
//
// With a deflate level (1-9) and data to pack, the source hands libzip the file already
// deflated on every CPU (and its CRC-32 once read), so libzip stores the bytes as they
// come instead of compressing them on one thread. Otherwise it hands over the plain
// bytes.
class CheckedFileSource {
public:
    // level_ becomes 0 for an empty file, so empty files are always handed over as plain bytes.
    // changed and read belong to the caller and must outlive the source, which libzip keeps until
    // the archive is written.
    CheckedFileSource(std::string disk, const struct stat& st, int level, std::string* changed,
                      uint64_t* read)
        : disk_(std::move(disk)), size_(static_cast<uint64_t>(st.st_size)), mtime_(st.st_mtime),
          level_(size_ > 0 ? level : 0), changed_(changed), read_(read) {
        zip_error_init(&error_);
    }
    ~CheckedFileSource() {
        Close();
        zip_error_fini(&error_);
    }

    // libzip's source protocol: each command goes to a member, and -1 with error_ set reports a
    // failure, which libzip then fetches through ZIP_SOURCE_ERROR.
    static zip_int64_t Callback(void* ud, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
        auto* self = static_cast<CheckedFileSource*>(ud);
        switch (cmd) {
        case ZIP_SOURCE_OPEN:
            return self->Open();
        case ZIP_SOURCE_READ:
            // The mode is fixed by level_ for the whole life of the source.
            return self->level_ > 0 ? self->ReadDeflated(static_cast<uint8_t*>(data), len)
                                    : self->Read(static_cast<char*>(data), len);
        case ZIP_SOURCE_CLOSE:
            self->Close();
            return 0;
        case ZIP_SOURCE_STAT: {
            if (len < sizeof(zip_stat_t))
                return self->Fail(ZIP_ER_INVAL, 0);
            auto* st = static_cast<zip_stat_t*>(data);
            zip_stat_init(st);
            st->size = self->size_;
            st->mtime = self->mtime_;
            st->valid |= ZIP_STAT_SIZE | ZIP_STAT_MTIME;
            // Declaring the data as already deflated lets libzip store it as it comes. The CRC and
            // compressed size exist only after the last read, so a stat before that leaves them
            // out.
            if (self->level_ > 0) {
                st->comp_method = ZIP_CM_DEFLATE;
                st->valid |= ZIP_STAT_COMP_METHOD;
                if (self->finished_) {
                    st->crc = self->crc_;
                    st->comp_size = self->compSize_;
                    st->valid |= ZIP_STAT_CRC | ZIP_STAT_COMP_SIZE;
                }
            }
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&self->error_, data, len);
        // After zip_source_function succeeds, libzip owns the source and frees it through this
        // command; the destructor then closes the file and releases error_.
        case ZIP_SOURCE_FREE:
            delete self;
            return 0;
        case ZIP_SOURCE_SUPPORTS:
            // Only reading is offered: no seeking and no writing.
            return ZIP_SOURCE_SUPPORTS_READABLE |
                   ZIP_SOURCE_MAKE_COMMAND_BITMASK(ZIP_SOURCE_SUPPORTS);
        default:
            return self->Fail(ZIP_ER_OPNOTSUPP, 0);
        }
    }

private:
    zip_int64_t Fail(int zipError, int sysError) {
        zip_error_set(&error_, zipError, sysError);
        return -1;
    }
    // Only the first changed file is named. A file that grew gives EFBIG as the system error, and
    // one that shrank gives ENODATA.
    zip_int64_t Changed(bool grew) {
        if (changed_ != nullptr && changed_->empty())
            *changed_ = disk_ + (grew ? " grew" : " shrank") + " while it was packed";
        return Fail(ZIP_ER_READ, grew ? EFBIG : ENODATA);
    }
    zip_int64_t Open() {
        // Closing first means an open on an already opened source starts again from byte 0, with
        // fresh buffers and a fresh deflater.
        Close();
        fd_ = open(disk_.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0)
            return Fail(ZIP_ER_OPEN, errno);
        done_ = 0;
        finished_ = false;
        pending_.clear();
        sent_ = 0;
        if (level_ > 0) {
            try {
                // Each chunk of compressed output is appended to pending_ through this callback.
                deflate_ = std::make_unique<ParallelDeflate>(
                    level_, 0, [this](const uint8_t* p, size_t n) {
                        pending_.insert(pending_.end(), p, p + n);
                    });
            } catch (const std::exception&) {
                // Any exception from construction is reported as ZIP_ER_MEMORY.
                return Fail(ZIP_ER_MEMORY, 0);
            }
        }
        return 0;
    }
    // The plain bytes; 0 once the recorded size is read and the file ends there.
    zip_int64_t Read(char* buf, zip_uint64_t len) {
        // want is capped by the bytes still due, so no more than size_ bytes are ever handed over.
        // Example: size_ 10, done_ 8 and len 4096 give want 2.
        const uint64_t want = std::min<uint64_t>(len, size_ - done_);
        for (;;) {
            if (want == 0) {
                // All the recorded bytes are read: the file must end here.
                char probe;
                // A one-byte probe: any byte here means the file grew past its listed size.
                const ssize_t n = read(fd_, &probe, 1);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n < 0)
                    return Fail(ZIP_ER_READ, errno);
                // 0 tells libzip the data has ended.
                return n > 0 ? Changed(true) : 0;
            }
            const ssize_t n = read(fd_, buf, want);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return Fail(ZIP_ER_READ, errno);
            // End of file before size_ bytes: the file shrank.
            if (n == 0)
                return Changed(false);
            done_ += static_cast<uint64_t>(n);
            // Plain bytes from disk are counted in both modes, so the progress is in uncompressed
            // bytes, the same unit as total.
            if (read_ != nullptr)
                *read_ += static_cast<uint64_t>(n);
            return n;
        }
    }
    // The deflated bytes: reads and compresses until some output is ready.
    zip_int64_t ReadDeflated(uint8_t* out, zip_uint64_t len) {
        try {
            // Loops until pending_ holds unsent output or the stream is done, since one chunk of
            // input may yield no output yet. When Read returns 0, the deflater is finished, its
            // CRC and size are kept for STAT, and it is dropped.
            while (sent_ == pending_.size() && !finished_) {
                pending_.clear();
                sent_ = 0;
                std::vector<char>& buf = input_;
                buf.resize(kReadChunk);
                const zip_int64_t n = Read(buf.data(), buf.size());
                if (n < 0)
                    return n;
                if (n == 0) {
                    deflate_->Finish();
                    crc_ = deflate_->Crc32();
                    compSize_ = deflate_->OutSize();
                    deflate_.reset();
                    finished_ = true;
                } else {
                    deflate_->Write(reinterpret_cast<const uint8_t*>(buf.data()),
                                    static_cast<size_t>(n));
                }
            }
        } catch (const std::exception&) {
            // Exceptions from the deflater must not cross into libzip.
            return Fail(ZIP_ER_INTERNAL, 0);
        }
        // Once finished and fully sent, n is 0, which ends the data for libzip.
        const size_t n = std::min<size_t>(len, pending_.size() - sent_);
        std::memcpy(out, pending_.data() + sent_, n);
        sent_ += n;
        return static_cast<zip_int64_t>(n);
    }
    // Also gives back the buffers: libzip keeps every entry's source until the archive
    // is written, so a tree of many files would otherwise hold a block's worth each.
    void Close() {
        if (fd_ >= 0)
            close(fd_);
        fd_ = -1;
        deflate_.reset();
        // Swapping with an empty vector releases the capacity, which clear would keep.
        std::vector<char>().swap(input_);
        std::vector<uint8_t>().swap(pending_);
        sent_ = 0;
    }

    // Bytes read from the file per step in deflate mode.
    static constexpr size_t kReadChunk = 256 * 1024;
    std::string disk_;
    uint64_t size_;
    time_t mtime_;
    int level_; // 0: plain bytes
    std::string* changed_;
    uint64_t* read_; // bytes read by every source of the archive
    zip_error_t error_;
    int fd_ = -1;
    // Bytes of this file read since the last open, never above size_.
    uint64_t done_ = 0;
    std::unique_ptr<ParallelDeflate> deflate_;
    std::vector<char> input_;
    std::vector<uint8_t> pending_; // deflated bytes not yet handed to libzip
    size_t sent_ = 0;
    // crc_ and compSize_ are valid only once this is set.
    bool finished_ = false;
    uint32_t crc_ = 0;
    uint64_t compSize_ = 0;
};

// create is false for freshen and delete, so a missing archive is an error there. On failure the
// result is null and code is set: a missing or unreadable file gives ARC_ERROR_ARC_FILE_OPEN, and
// any other libzip error gives ARC_ERROR_NOT_ARC_FILE. code is untouched on success.
zip_t* OpenForChange(const std::string& archive, bool create, int& code, std::string& log) {
    int err = 0;
    zip_t* z = zip_open(archive.c_str(), create ? ZIP_CREATE : 0, &err);
    if (!z) {
        zip_error_t ze;
        zip_error_init_with_code(&ze, err);
        log += "Cannot open the archive " + archive + ": " + zip_error_strerror(&ze) + "\n";
        zip_error_fini(&ze);
        code = err == ZIP_ER_NOENT || err == ZIP_ER_OPEN || err == ZIP_ER_READ
                   ? ARC_ERROR_ARC_FILE_OPEN
                   : ARC_ERROR_NOT_ARC_FILE;
    }
    return z;
}

// Collects the items for the names, stages one libzip change per item, then commits them all at
// once. A problem with one item is logged, the first error code is kept and the other items go on.
// A failure at commit decides the result instead.
int Add(const Command& cmd, bool freshen, Progress& progress, std::string& log) {
    int code = 0;
    CollectOptions co;
    co.baseDir = cmd.baseDir;
    co.junkPaths = cmd.Has("-j");
    co.recurse = cmd.Has("-r");
    co.hidden = cmd.Has("-S");
    co.archive = cmd.archive;
    std::vector<PackItem> items = CollectItems(cmd.files, co, log, code);
    if (cmd.Has("-D"))
        std::erase_if(items, [](const PackItem& it) { return it.isDir; });
    // When nothing is left (also after -D drops the folders), the result is the collect error if
    // any, else ARC_ERROR_FILE_NOT_FOUND; the archive is never opened.
    if (items.empty()) {
        log += "Nothing to do\n";
        return code ? code : ARC_ERROR_FILE_NOT_FOUND;
    }
    int rc = 0;
    zip_t* z = OpenForChange(cmd.archive, !freshen, rc, log);
    if (!z)
        return rc;
    // The entries already there by the names the listing shows them under, so that one
    // stored in another code page (CP932) is found, and replaced, by its UTF-8 name.
    std::map<std::string, zip_int64_t> listed;
    for (zip_int64_t i = 0, n = zip_get_num_entries(z, 0); i < n; ++i)
        listed.emplace(qd::zipcmd::EntryName(z, static_cast<zip_uint64_t>(i)), i);
    // -f always applies the newer-only test; -u applies it to the plain verb, which still adds new
    // names.
    const bool onlyNewer = freshen || cmd.Has("-u");
    std::string changed;    // a file that changed size while it was packed
    uint64_t readBytes = 0; // by the sources, for the progress
    const int level = cmd.Level();
    // A list, not a vector: zip_source_buffer keeps a pointer into each string, and a list never
    // moves its elements.
    std::list<std::string> linkTargets; // must live until the archive is written
    uint64_t total = 0;
    progress.Open(cmd.archive);
    for (const PackItem& it : items) {
        const std::string name = it.isDir ? it.stored + "/" : it.stored;
        const auto found = listed.find(name);
        // A name missing from the listing map is still looked up by libzip directly.
        const zip_int64_t existing =
            found != listed.end() ? found->second : zip_name_locate(z, name.c_str(), 0);
        // Example of the test below: an entry time of 100 skips a file with time 101 as not newer,
        // while a file with time 102 is packed.
        if (onlyNewer && existing >= 0) {
            zip_stat_t st;
            zip_stat_init(&st);
            // DOS times have two-second steps.
            if (zip_stat_index(z, static_cast<zip_uint64_t>(existing), 0, &st) == 0 &&
                (st.valid & ZIP_STAT_MTIME) && it.st.st_mtime <= st.mtime + 1)
                continue;
        }
        // Freshen never adds a name the archive lacks.
        if (freshen && existing < 0)
            continue;
        zip_int64_t idx;
        // A folder is added only when missing; an existing folder entry is left as it is.
        if (it.isDir) {
            if (existing >= 0)
                continue;
            idx = zip_dir_add(z, it.stored.c_str(), ZIP_FL_ENC_UTF_8);
        } else {
            zip_source_t* src = nullptr;
            if (it.isLink) {
                std::string target;
                if (!ReadLinkTarget(it.disk, target)) {
                    log += "Cannot read the link " + it.disk + "\n";
                    code = code ? code : ARC_ERROR_FILE_OPEN;
                    continue;
                }
                linkTargets.push_back(std::move(target));
                // A link is stored as an entry whose data is its target text.
                src = zip_source_buffer(z, linkTargets.back().data(), linkTargets.back().size(), 0);
            } else {
                // A negative level is taken as 6.
                auto* checked = new CheckedFileSource(it.disk, it.st, level < 0 ? 6 : level,
                                                      &changed, &readBytes);
                src = zip_source_function(z, &CheckedFileSource::Callback, checked);
                // If libzip did not take the source, it is still ours to free.
                if (!src)
                    delete checked;
            }
            if (!src) {
                log += "Cannot read " + it.disk + ": " + ZipError(z) + "\n";
                code = code ? code : ARC_ERROR_FILE_OPEN;
                continue;
            }
            // An entry whose bytes name it otherwise (another code page) makes way for
            // the new one, which is stored in UTF-8.
            if (existing >= 0) {
                const char* raw =
                    zip_get_name(z, static_cast<zip_uint64_t>(existing), ZIP_FL_ENC_RAW);
                // When the entry's raw bytes differ from the UTF-8 name it was matched by, it is
                // deleted, so the new entry does not sit beside it under another encoding.
                if (raw != nullptr && name != raw)
                    zip_delete(z, static_cast<zip_uint64_t>(existing));
            }
            idx = zip_file_add(z, name.c_str(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
            if (idx < 0) {
                // A failed add leaves the source ours to free.
                zip_source_free(src);
            } else {
                // Level 0 stores the file; any other level deflates, with 6 when the level is
                // negative.
                if (level == 0)
                    zip_set_file_compression(z, static_cast<zip_uint64_t>(idx), ZIP_CM_STORE, 0);
                else
                    zip_set_file_compression(z, static_cast<zip_uint64_t>(idx), ZIP_CM_DEFLATE,
                                             level < 0 ? 6 : static_cast<zip_uint32_t>(level));
                // Only files and links count toward total, by their size on disk; folders add
                // nothing.
                total += static_cast<uint64_t>(it.st.st_size);
            }
        }
        if (idx < 0) {
            log += "Cannot add " + name + ": " + ZipError(z) + "\n";
            code = code ? code : ARC_ERROR_CANNOT_WRITE;
            continue;
        }
        const auto u = static_cast<zip_uint64_t>(idx);
        zip_file_set_mtime(z, u, it.st.st_mtime, 0);
        // The Unix mode goes in the high 16 bits of the external attributes; mode 0100644 becomes
        // 0x81A40000.
        zip_file_set_external_attributes(z, u, 0, ZIP_OPSYS_UNIX,
                                         static_cast<zip_uint32_t>(it.st.st_mode & 0xFFFF) << 16);
        log += (existing >= 0 ? "Replaced " : "Added ") + name + "\n";
    }
    // When a source saw its file change size, that file is reported with ARC_ERROR_FILE_OPEN
    // instead of the generic commit error.
    if (int c = Commit(z, cmd.archive, progress, total, log, &readBytes)) {
        if (changed.empty())
            return c;
        log += changed + "\n";
        return ARC_ERROR_FILE_OPEN;
    }
    progress.End();
    return code;
}

// Deletes every entry whose listed name matches any of the names, then commits. A name that
// matched nothing is logged and makes the result ARC_ERROR_FILE_NOT_FOUND, but the entries that
// did match are still deleted.
int Delete(const Command& cmd, Progress& progress, std::string& log) {
    if (cmd.files.empty()) {
        log += "No names to delete\n";
        return ARC_ERROR_FILE_NOT_FOUND;
    }
    int rc = 0;
    zip_t* z = OpenForChange(cmd.archive, false, rc, log);
    if (!z)
        return rc;
    progress.Open(cmd.archive);
    std::vector<bool> used(cmd.files.size(), false);
    const zip_int64_t n = zip_get_num_entries(z, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        // The entry's name as the listing shows it.
        std::string name = qd::zipcmd::EntryName(z, static_cast<zip_uint64_t>(i));
        if (name.empty())
            continue;
        if (cmd.Has("-D") && !name.empty() && name.back() == '/')
            continue; // -D: folder entries stay
        // Trailing slashes are stripped, so a pattern docs matches the folder entry docs/; a lone
        // "/" stays.
        while (name.size() > 1 && name.back() == '/')
            name.pop_back();
        bool hit = false;
        // Every pattern is tried, not just up to the first hit, so each pattern that matches
        // anything is marked as used.
        for (size_t k = 0; k < cmd.files.size(); ++k)
            if (MatchName(cmd.files[k], name)) {
                used[k] = true;
                hit = true;
            }
        if (hit && zip_delete(z, static_cast<zip_uint64_t>(i)) == 0)
            log += "Deleted " + name + "\n";
    }
    int code = 0;
    for (size_t k = 0; k < used.size(); ++k)
        if (!used[k]) {
            log += "No entry matches " + cmd.files[k] + "\n";
            code = ARC_ERROR_FILE_NOT_FOUND;
        }
    // Total 0: only libzip's fraction drives the progress.
    if (int c = Commit(z, cmd.archive, progress, 0, log))
        return c;
    progress.End();
    return code;
}

// Little-endian reads and writes, the byte order of ZIP header fields.
uint32_t Le32(const unsigned char* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

uint16_t Le16(const unsigned char* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

void Put32(unsigned char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// -o: the archive's last-write time becomes that of its newest entry.
int TimeOfNewestEntry(const std::string& archive, std::string& log) {
    // Reads the listing again after the commit; an empty archive keeps its time.
    std::vector<EntryMeta> entries;
    if (int rc = qd::zipcmd::ListZip(archive, entries)) {
        log += "Cannot read the archive " + archive + "\n";
        return rc;
    }
    time_t newest = 0;
    for (const EntryMeta& e : entries)
        newest = std::max(newest, e.mtime);
    if (entries.empty())
        return 0;
    // UTIME_OMIT keeps the access time; only the modification time is set, to whole seconds.
    const struct timespec times[2] = {{0, UTIME_OMIT}, {newest, 0}};
    if (utimensat(AT_FDCWD, archive.c_str(), times, 0) != 0) {
        log += "Cannot set the time of " + archive + ": " + Errno() + "\n";
        return ARC_ERROR_CANNOT_WRITE;
    }
    return 0;
}

} // namespace

// For an archive with bytes joined in front of it. It finds the end-of-central-directory record
// and measures how far the central directory really lies past the offset the record gives. It then
// adds that shift to the record and to every local header offset in the directory, and writes both
// back in place.
int AdjustOffsets(const std::string& path, std::string& log) {
    const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        log += "Cannot open " + path + ": " + Errno() + "\n";
        return ARC_ERROR_ARC_FILE_OPEN;
    }
    struct Closer {
        int fd;
        ~Closer() { close(fd); }
    } closer{fd};
    const off_t size = lseek(fd, 0, SEEK_END);
    // 22 bytes is the end record with an empty comment; a shorter file cannot hold one.
    if (size < 22) {
        log += "Not a zip archive: " + path + "\n";
        return ARC_ERROR_NOT_ARC_FILE;
    }
    // The end record lies within the last 64 KiB + 22 bytes (its comment is at most
    // 65535 bytes long).
    const off_t tailStart = size > 65557 ? size - 65557 : 0;
    std::vector<unsigned char> tail(static_cast<size_t>(size - tailStart));
    if (pread(fd, tail.data(), tail.size(), tailStart) != static_cast<ssize_t>(tail.size())) {
        log += "Cannot read " + path + "\n";
        return ARC_ERROR_CANNOT_READ;
    }
    long eocd = -1;
    // Scanning backwards, a candidate counts only if its comment length makes it end exactly at
    // the end of the file, which rejects the signature bytes when they occur inside a comment.
    for (long i = static_cast<long>(tail.size()) - 22; i >= 0; --i)
        if (Le32(&tail[static_cast<size_t>(i)]) == 0x06054b50 &&
            static_cast<size_t>(i) + 22 + Le16(&tail[static_cast<size_t>(i) + 20]) == tail.size()) {
            eocd = i;
            break;
        }
    if (eocd < 0) {
        log += "Not a zip archive: " + path + "\n";
        return ARC_ERROR_NOT_ARC_FILE;
    }
    unsigned char* e = &tail[static_cast<size_t>(eocd)];
    // Offsets 10, 12 and 16 of the record hold the entry count, the directory size and the
    // directory offset.
    const uint16_t count = Le16(e + 10);
    const uint32_t cdSize = Le32(e + 12);
    const uint32_t cdOffset = Le32(e + 16);
    // All-ones values mean the real numbers are in 64-bit records, which this code does not read.
    if (cdOffset == 0xFFFFFFFFu || count == 0xFFFF) {
        log += "Archives with 64-bit records cannot be adjusted\n";
        return ARC_ERROR_NOT_SUPPORT;
    }
    const off_t eocdPos = tailStart + eocd;
    // The directory is taken to end right where the end record begins.
    if (static_cast<off_t>(cdSize) + cdOffset > eocdPos) {
        log += "The archive is damaged: " + path + "\n";
        return ARC_ERROR_CANNOT_READ;
    }
    // Example: end record at 7000, directory size 1000 and recorded offset 5000 give a shift of
    // 1000.
    const uint32_t shift = static_cast<uint32_t>(eocdPos - cdSize - cdOffset);
    if (shift == 0) {
        log += "Nothing to adjust\n";
        return 0;
    }
    const off_t cdPos = eocdPos - cdSize;
    std::vector<unsigned char> cd(cdSize);
    if (pread(fd, cd.data(), cd.size(), cdPos) != static_cast<ssize_t>(cd.size()))
        return ARC_ERROR_CANNOT_READ;
    size_t p = 0;
    for (uint16_t k = 0; k < count; ++k) {
        // 46 bytes is the fixed part of a central-directory header. Every change is made in memory
        // first, so a refusal part way through leaves the file untouched.
        if (p + 46 > cd.size() || Le32(&cd[p]) != 0x02014b50) {
            log += "The archive is damaged: " + path + "\n";
            return ARC_ERROR_CANNOT_READ;
        }
        const uint32_t local = Le32(&cd[p + 42]);
        // The local header offset sits at 42; an offset past 32 bits after the shift is refused.
        if (local == 0xFFFFFFFFu || static_cast<uint64_t>(local) + shift > 0xFFFFFFFFu)
            return ARC_ERROR_NOT_SUPPORT;
        Put32(&cd[p + 42], local + shift);
        // The next header follows after 46 bytes plus the name, extra and comment lengths stored
        // at 28, 30 and 32.
        p += 46 + Le16(&cd[p + 28]) + Le16(&cd[p + 30]) + Le16(&cd[p + 32]);
    }
    Put32(e + 16, cdOffset + shift);
    // The directory is written before the end record, then fsync runs; any short write or sync
    // failure gives ARC_ERROR_CANNOT_WRITE.
    if (pwrite(fd, cd.data(), cd.size(), cdPos) != static_cast<ssize_t>(cd.size()) ||
        pwrite(fd, e, 22, eocdPos) != 22 || fsync(fd) != 0) {
        log += "Cannot write " + path + ": " + Errno() + "\n";
        return ARC_ERROR_CANNOT_WRITE;
    }
    log += "Adjusted the offsets by " + std::to_string(shift) + " bytes\n";
    return 0;
}

// Parses with -d and -f as the known verbs; -A goes straight to AdjustOffsets, before any switch
// check. Otherwise the switches are checked against the verb's list, and the work logs into a
// separate string so -q can filter it. -o runs last.
int RunCommand(const std::string& line, const ProgressTarget& target, std::string& log) {
    Command cmd;
    std::string message;
    if (int rc = qd::zipcmd::ParseCommand(line, {"-d", "-f"}, cmd, message)) {
        log += message;
        return rc;
    }
    if (cmd.verb == "-A")
        return AdjustOffsets(cmd.adjustPath, log);
    // Acted on: -S hidden files, -D no folder entries, -q no line per entry, -r walk
    // folders, -o the archive takes the time of its newest entry, -u only newer files,
    // -j names without folders, -0 ... -9 level. Refused: -v, -FF, -k, -J and any other;
    // on -d only -D (folder entries stay), -q and -o act, and the others are refused.
    const std::string unknown = qd::zipcmd::UnknownSwitch(
        cmd, cmd.verb == "-d"
                 ? std::vector<std::string>{"-D", "-q", "-o"}
                 : std::vector<std::string>{"-S", "-D", "-q", "-r", "-o", "-u", "-j", "-0", "-1",
                                            "-2", "-3", "-4", "-5", "-6", "-7", "-8", "-9"});
    if (!unknown.empty()) {
        log += "Switch not supported: " + unknown + "\n";
        return ARC_ERROR_COMMAND_NAME;
    }
    Progress progress(target);
    int rc;
    std::string entries;
    try {
        rc = cmd.verb == "-d" ? Delete(cmd, progress, entries)
                              : Add(cmd, cmd.verb == "-f", progress, entries);
    } catch (const Failure& f) {
        entries += f.message;
        rc = f.code;
    }
    if (cmd.Has("-q")) {
        // Quiet: only the messages about problems stay.
        std::string kept;
        size_t start = 0;
        // Splits the text into lines, each with its newline, keeping a last line that has none.
        // Lines beginning with Added, Replaced or Deleted are dropped, and all others stay.
        while (start < entries.size()) {
            size_t end = entries.find('\n', start);
            end = end == std::string::npos ? entries.size() : end + 1;
            const std::string one = entries.substr(start, end - start);
            if (one.rfind("Added ", 0) != 0 && one.rfind("Replaced ", 0) != 0 &&
                one.rfind("Deleted ", 0) != 0)
                kept += one;
            start = end;
        }
        entries.swap(kept);
    }
    log += entries;
    // -o comes after the entry lines and is skipped when the command failed.
    if (rc == 0 && cmd.Has("-o"))
        rc = TimeOfNewestEntry(cmd.archive, log);
    return rc;
}

} // namespace qd::zip32j
