#include "arcread.h"

#include "arcnames.h"
#include "outtree.h"

#include <archive.h>
#include <archive_entry.h>

#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>

namespace qd::arc {

namespace {

// The C.UTF-8 character locale, made once and freed when the library is unloaded (each
// library that links this code has its own).
struct Utf8Locale {
    Utf8Locale() {
        loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
        if (!loc)
            loc = newlocale(LC_CTYPE_MASK, "C.utf8", locale_t{});
    }
    ~Utf8Locale() {
        if (loc)
            freelocale(loc);
    }
    Utf8Locale(const Utf8Locale&) = delete;
    Utf8Locale& operator=(const Utf8Locale&) = delete;
    locale_t loc = locale_t{};
};

} // namespace

Utf8Ctype::Utf8Ctype() {
    static const Utf8Locale utf8;
    if (utf8.loc)
        old_ = uselocale(utf8.loc);
}

Utf8Ctype::~Utf8Ctype() {
    if (old_)
        uselocale(old_);
}

const char* EntryText(const char* (*get)(archive_entry*), archive_entry* e) {
    errno = 0;
    return get(e);
}

namespace {

// The entry's name in UTF-8. ZIP and CAB names that are not marked as UTF-8 are bytes of a
// code page (CP932 above all), read as characters before the separators are found; 7z and
// RAR names are Unicode, and TAR names are taken as libarchive gives them (bytes, or pax
// UTF-8). Called under Utf8Ctype.
std::string EntryName(Family family, archive_entry* e) {
    std::string name;
    if (family == Family::Zip || family == Family::Cab) {
        const char* n = EntryText(archive_entry_pathname, e);
        name = n ? ZipCabName(n) : "";
    } else {
        const char* n = EntryText(archive_entry_pathname_utf8, e);
        if (!n)
            n = EntryText(archive_entry_pathname, e);
        name = n ? n : "";
    }
    while (name.size() > 1 && name.back() == '/')
        name.pop_back();
    return name;
}

// A cabinet's entries as its CFFILE records hold them: the name's bytes and the
// attributes, in the order libarchive gives the entries. The cabinet starts the file or
// follows a program stub, within the first 1 MiB. Reading stops at the first record that
// does not fit.
struct CabRecord {
    std::string name;
    uint16_t attributes;
};

std::vector<CabRecord> ReadCabRecords(const std::string& path) {
    std::vector<CabRecord> records;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return records;
    auto le = [](const unsigned char* p, int bytes) {
        uint32_t v = 0;
        for (int i = bytes - 1; i >= 0; --i)
            v = (v << 8) | p[i];
        return v;
    };
    std::vector<unsigned char> head(1 << 20);
    const ssize_t got = pread(fd, head.data(), head.size(), 0);
    // The header: "MSCF", reserved fields of 0, version 1.x.
    for (ssize_t at = 0; got > 0 && at + 36 <= got; ++at) {
        const unsigned char* h = head.data() + at;
        if (std::memcmp(h, "MSCF", 4) != 0 || le(h + 4, 4) != 0 || le(h + 12, 4) != 0 ||
            le(h + 20, 4) != 0 || h[25] != 1)
            continue;
        uint64_t pos = static_cast<uint64_t>(at) + le(h + 16, 4);
        const uint32_t count = le(h + 28, 2);
        for (uint32_t i = 0; i < count; ++i) {
            // 16 bytes of sizes, folder, date, time and attributes, then the name and its NUL.
            unsigned char rec[16 + 257];
            const ssize_t n = pread(fd, rec, sizeof rec, static_cast<off_t>(pos));
            const void* nul =
                n > 16 ? std::memchr(rec + 16, 0, static_cast<size_t>(n) - 16) : nullptr;
            if (nul == nullptr)
                break;
            const size_t len =
                static_cast<size_t>(static_cast<const unsigned char*>(nul) - rec) - 16;
            records.push_back({std::string(reinterpret_cast<char*>(rec) + 16, len),
                               static_cast<uint16_t>(le(rec + 14, 2))});
            pos += 16 + len + 1;
        }
        break;
    }
    close(fd);
    return records;
}

struct Reader {
    archive* a = nullptr;
    Family family;
    std::string path;
    std::string name;   // of the entry the last header read gave
    size_t entries = 0; // headers read
    std::optional<std::vector<CabRecord>> cabRecords;
    Reader(Family f) : family(f) {
        a = archive_read_new();
        switch (family) {
        case Family::Zip:
            archive_read_support_format_zip(a);
            break;
        case Family::Tar:
            archive_read_support_filter_all(a);
            archive_read_support_format_tar(a);
            archive_read_support_format_gnutar(a);
            archive_read_support_format_cpio(a);
            archive_read_support_format_ar(a);
            break;
        case Family::SevenZip:
            archive_read_support_format_7zip(a);
            break;
        case Family::Cab:
            archive_read_support_format_cab(a);
            break;
        case Family::Rar:
            archive_read_support_format_rar(a);
            archive_read_support_format_rar5(a);
            break;
        }
    }
    ~Reader() { archive_read_free(a); }
    int Open(const std::string& path) {
        struct stat st {};
        if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            return ARC_ERROR_ARC_FILE_OPEN;
        Utf8Ctype utf8;
        if (archive_read_open_filename(a, path.c_str(), 64 * 1024) != ARCHIVE_OK)
            return ARC_ERROR_NOT_ARC_FILE;
        this->path = path;
        return 0;
    }
    // archive_read_next_header, and the entry's name into `name`.
    int Next(archive_entry*& e) {
        Utf8Ctype utf8;
        const int rc = archive_read_next_header(a, &e);
        name = "";
        if (rc >= ARCHIVE_WARN) {
            name = EntryName(family, e);
            if (name.empty() && family == Family::Cab)
                name = DroppedCabName(entries);
            ++entries;
        }
        return rc;
    }
    // libarchive drops a CAB name marked as UTF-8 that is not UTF-8 (gcab marks every name
    // beyond ASCII so, whatever its encoding): such a name, read from the entry's record,
    // is read as an unmarked one is. "" when the record is not such a name.
    std::string DroppedCabName(size_t index) {
        if (!cabRecords)
            cabRecords = ReadCabRecords(path);
        if (index >= cabRecords->size())
            return "";
        const CabRecord& r = (*cabRecords)[index];
        if ((r.attributes & 0x80) == 0 || r.name.empty() || IsUtf8(r.name))
            return "";
        std::string n = ZipCabName(r.name);
        while (n.size() > 1 && n.back() == '/')
            n.pop_back();
        return n;
    }
    std::string Error() const {
        const char* e = archive_error_string(a);
        return e ? e : "unknown error";
    }
};

const char* MethodName(Family family) {
    switch (family) {
    case Family::Zip:
        return "zip";
    case Family::Tar:
        return "-tar-";
    case Family::SevenZip:
        return "-7z-";
    case Family::Cab:
        return "-cab-";
    case Family::Rar:
        return "-rar-";
    }
    return "";
}

// True when the entry's data ended before the size its header gives (a cut-off archive
// whose reader reports no error). Only the 7z, CAB and RAR readers need this check.
bool ShortData(Family family, archive_entry* e, uint64_t done) {
    if (family == Family::Zip || family == Family::Tar)
        return false;
    return archive_entry_filetype(e) == AE_IFREG && archive_entry_size_is_set(e) &&
           done < static_cast<uint64_t>(archive_entry_size(e));
}

EntryMeta MetaOf(Family family, const std::string& name, archive_entry* e) {
    EntryMeta m;
    m.name = name;
    m.size = archive_entry_size_is_set(e) ? static_cast<uint64_t>(archive_entry_size(e)) : 0;
    m.packed = m.size;
    m.mtime = archive_entry_mtime(e);
    m.mode = archive_entry_mode(e);
    m.isDir = archive_entry_filetype(e) == AE_IFDIR;
    m.isLink = archive_entry_filetype(e) == AE_IFLNK;
    m.method = MethodName(family);
    return m;
}

// The first header: a file that yields none is not an archive of the family (an empty
// archive ends at once with ARCHIVE_EOF).
int FirstHeader(Reader& r, archive_entry*& e) {
    const int rc = r.Next(e);
    if (rc == ARCHIVE_EOF)
        return -1;
    if (rc < ARCHIVE_WARN)
        return ARC_ERROR_NOT_ARC_FILE;
    return 0;
}

} // namespace

int ListArchive(Family family, const std::string& path, std::vector<EntryMeta>& out) {
    Reader r(family);
    if (int rc = r.Open(path))
        return rc;
    archive_entry* e = nullptr;
    int rc = FirstHeader(r, e);
    if (rc == -1)
        return 0;
    if (rc)
        return rc;
    for (;;) {
        out.push_back(MetaOf(family, r.name, e));
        rc = r.Next(e);
        if (rc == ARCHIVE_EOF)
            return 0;
        if (rc < ARCHIVE_WARN)
            return ARC_ERROR_CANNOT_READ;
    }
}

bool CheckArchive(Family family, const std::string& path, bool full) {
    Reader r(family);
    if (r.Open(path))
        return false;
    archive_entry* e = nullptr;
    int rc = FirstHeader(r, e);
    // A RAR archive always holds an entry: a signature followed by nothing is a cut-off
    // file, not an empty archive.
    if (rc == -1)
        return family != Family::Rar && archive_format(r.a) != 0;
    if (rc)
        return false;
    for (;;) {
        if (full) {
            char buf[65536];
            la_ssize_t n;
            uint64_t done = 0;
            while ((n = archive_read_data(r.a, buf, sizeof buf)) > 0)
                done += static_cast<uint64_t>(n);
            if (n < 0 || ShortData(family, e, done))
                return false;
        }
        rc = r.Next(e);
        if (rc == ARCHIVE_EOF)
            return true;
        if (rc < ARCHIVE_WARN)
            return false;
    }
}

namespace {

// Copies the current entry's data to fd; returns the bytes written.
uint64_t CopyData(Family family, Reader& r, archive_entry* e, const std::string& name, int fd,
                  Progress* progress) {
    uint64_t done = 0;
    char buf[65536];
    for (;;) {
        const la_ssize_t n = archive_read_data(r.a, buf, sizeof buf);
        if (n == 0)
            break;
        if (n < 0)
            throw Failure{ARC_ERROR_CANNOT_READ,
                          "The data of " + name + " is damaged: " + r.Error() + "\n"};
        if (!WriteAll(fd, buf, static_cast<size_t>(n)))
            throw Failure{ARC_ERROR_CANNOT_WRITE, "Cannot write " + name + ": " + Errno() + "\n"};
        done += static_cast<uint64_t>(n);
        if (progress)
            progress->Advance(done);
    }
    if (ShortData(family, e, done))
        throw Failure{ARC_ERROR_CANNOT_READ, "The data of " + name + " is cut short\n"};
    if (progress)
        progress->Advance(done, true);
    return done;
}

class Extractor {
public:
    Extractor(Family family, const ExtractRequest& req, Progress& progress, std::string& log)
        : family_(family), req_(req), progress_(progress), log_(log) {}

    int Run() {
        Reader r(family_);
        if (int rc = r.Open(req_.archive)) {
            log_ += "Cannot open the archive " + req_.archive + "\n";
            return rc;
        }
        // The output folder is made when missing, as far down as it goes.
        std::unique_ptr<OutputTree> tree;
        try {
            tree = std::make_unique<OutputTree>(req_.root);
        } catch (const OutError& o) {
            log_ += o.message + "\n";
            return ARC_ERROR_MAKEDIRECTORY;
        }
        progress_.Open(req_.archive);
        std::vector<bool> used(req_.patterns.size(), false);
        archive_entry* e = nullptr;
        int rc = FirstHeader(r, e);
        if (rc > 0) {
            log_ += "Not an archive: " + req_.archive + "\n";
            return rc;
        }
        while (rc == 0) {
            const std::string name = r.name;
            bool wanted = req_.patterns.empty();
            for (size_t i = 0; i < req_.patterns.size(); ++i)
                if (MatchName(req_.patterns[i], name)) {
                    wanted = true;
                    used[i] = true;
                }
            for (const std::string& x : req_.excludes)
                if (MatchName(x, name))
                    wanted = false;
            if (wanted) {
                try {
                    One(*tree, r, e, name);
                } catch (const Failure& f) {
                    log_ += f.message;
                    if (f.code == ARC_ERROR_USER_CANCEL || f.code == ARC_ERROR_CANNOT_READ)
                        return f.code;
                    Note(f.code);
                } catch (const OutError& o) {
                    log_ += o.message + "\n";
                    Note(o.code);
                }
            }
            const int next = r.Next(e);
            if (next == ARCHIVE_EOF)
                break;
            if (next < ARCHIVE_WARN) {
                log_ += "The archive is damaged: " + r.Error() + "\n";
                return ARC_ERROR_CANNOT_READ;
            }
        }
        for (size_t i = 0; i < used.size(); ++i)
            if (!used[i]) {
                log_ += "No entry matches " + req_.patterns[i] + "\n";
                Note(ARC_ERROR_FILE_NOT_FOUND);
            }
        progress_.End();
        return result_;
    }

private:
    // "name_1.ext", "name_2.ext", ... : the first that does not exist; "" when none of
    // the first thousand is free.
    static std::string FreeName(OutputTree& tree, const std::string& rel) {
        const size_t slash = rel.rfind('/');
        const size_t dot = rel.rfind('.');
        const bool hasExt =
            dot != std::string::npos && dot > 0 && (slash == std::string::npos || dot > slash + 1);
        const std::string stem = hasExt ? rel.substr(0, dot) : rel;
        const std::string ext = hasExt ? rel.substr(dot) : "";
        for (int i = 1; i <= 1000; ++i) {
            const std::string candidate = stem + "_" + std::to_string(i) + ext;
            std::vector<std::string> parts;
            std::string why;
            struct stat st {};
            if (SplitEntryName(candidate, parts, why) && !tree.Lookup(parts, st))
                return candidate;
        }
        return "";
    }

    void Note(int code) {
        if (result_ == 0)
            result_ = code;
    }

    void One(OutputTree& tree, Reader& r, archive_entry* e, const std::string& name) {
        std::vector<std::string> parts;
        std::string why;
        if (!SplitEntryName(name, parts, why))
            throw Failure{ARC_ERROR_UNSAFE_NAME,
                          "Refused (" + why + "): " + PrintableName(name) + "\n"};
        if (parts.empty())
            return;
        const auto type = archive_entry_filetype(e);
        const char* hard = EntryText(archive_entry_hardlink, e);
        if (!req_.withPaths) {
            if (type == AE_IFDIR)
                return;
            parts = {parts.back()};
        }
        std::string rel = JoinParts(parts, parts.size());
        if (type == AE_IFDIR) {
            tree.MakeFolders(parts, parts.size());
            return;
        }
        tree.MakeFolders(parts, parts.size() - 1);
        bool replace = false;
        struct stat existing {};
        if (tree.Lookup(parts, existing)) {
            if (S_ISDIR(existing.st_mode))
                throw Failure{ARC_ERROR_CANNOT_WRITE, "A folder is in the way: " + rel + "\n"};
            if (req_.existing == Existing::Rename) {
                const std::string renamed = FreeName(tree, rel);
                if (renamed.empty())
                    throw Failure{ARC_ERROR_CANNOT_WRITE, "No free name for " + rel + "\n"};
                log_ += "Renamed " + rel + " to " + renamed + "\n";
                rel = renamed;
                SplitEntryName(rel, parts, why);
            } else if (req_.existing == Existing::Keep) {
                log_ += "Kept the existing file " + rel + "\n";
                return;
            } else {
                // Whatever is there (a link above all) is replaced, never written through.
                replace = true;
            }
        }
        const uint64_t size =
            archive_entry_size_is_set(e) ? static_cast<uint64_t>(archive_entry_size(e)) : 0;
        const std::string path = tree.PathOf(parts);
        if (hard != nullptr && *hard) {
            std::vector<std::string> tparts;
            if (!SplitEntryName(hard, tparts, why) || tparts.empty())
                throw Failure{ARC_ERROR_UNSAFE_NAME,
                              "Refused (link leaves the folder): " + PrintableName(name) + "\n"};
            if (!req_.withPaths)
                tparts = {tparts.back()};
            if (size > 0) {
                // The data of every name of the file comes with this one (cpio).
                progress_.BeginFile(req_.archive, path, size);
                const FileFiller fill = [&](int fd) {
                    CopyData(family_, r, e, name, fd, &progress_);
                };
                tree.MakeHardLink(parts, tparts, replace, &fill);
            } else {
                tree.MakeHardLink(parts, tparts, replace, nullptr);
            }
            log_ += "Linked " + rel + "\n";
            return;
        }
        if (type == AE_IFLNK) {
            // A ZIP link's target is a name like the entry's own, read by the same rule.
            const char* t = EntryText(archive_entry_symlink, e);
            const std::string target = !t ? "" : family_ == Family::Zip ? ZipCabName(t) : t;
            if (!req_.withPaths)
                throw Failure{ARC_ERROR_UNSAFE_NAME,
                              "Refused (link without its folders): " + PrintableName(name) + "\n"};
            tree.MakeSymlink(parts, target, replace);
            return;
        }
        if (type != AE_IFREG) {
            log_ += "Skipped (not a regular file): " + rel + "\n";
            return;
        }
        progress_.BeginFile(req_.archive, path, size);
        tree.WriteFile(parts, archive_entry_mode(e), archive_entry_mtime(e), replace,
                       [&](int fd) { CopyData(family_, r, e, name, fd, &progress_); });
        log_ += "Extracted " + rel + "\n";
    }

    Family family_;
    const ExtractRequest& req_;
    Progress& progress_;
    std::string& log_;
    int result_ = 0;
};

} // namespace

int ExtractArchive(Family family, const ExtractRequest& req, Progress& progress, std::string& log) {
    try {
        return Extractor(family, req, progress, log).Run();
    } catch (const Failure& f) {
        log += f.message;
        return f.code;
    }
}

int ExtractToMemory(Family family, const std::string& archive, const std::string& name,
                    uint8_t* buffer, uint32_t size, DWORD* time, WORD* attr, DWORD* written,
                    std::string& log, uint64_t* decoded) {
    if (written)
        *written = 0;
    if (decoded)
        *decoded = 0;
    if (buffer == nullptr)
        size = 0;
    Reader r(family);
    if (int rc = r.Open(archive))
        return rc;
    archive_entry* e = nullptr;
    int rc = FirstHeader(r, e);
    if (rc > 0)
        return rc;
    while (rc == 0) {
        if (r.name == name && archive_entry_filetype(e) == AE_IFREG) {
            uint32_t done = 0;
            uint64_t produced = 0;
            for (;;) {
                // Never more than the room left plus one byte: the one byte tells that
                // the entry goes on past a full buffer.
                char buf[65536];
                const size_t want = std::min<size_t>(sizeof buf, size_t{size - done} + 1);
                const la_ssize_t n = archive_read_data(r.a, buf, want);
                if (n == 0)
                    break;
                if (n < 0) {
                    log += "The data of " + name + " is damaged\n";
                    return ARC_ERROR_CANNOT_READ;
                }
                produced += static_cast<uint64_t>(n);
                if (decoded)
                    *decoded = produced;
                const size_t fit = std::min<size_t>(static_cast<size_t>(n), size - done);
                if (fit > 0)
                    std::memcpy(buffer + done, buf, fit);
                done += static_cast<uint32_t>(fit);
                if (written)
                    *written = done;
                if (fit < static_cast<size_t>(n)) {
                    log += "The buffer is too small for " + name + "\n";
                    return ARC_ERROR_BUFFER_TOO_SMALL;
                }
            }
            if (ShortData(family, e, done)) {
                log += "The data of " + name + " is cut short\n";
                return ARC_ERROR_CANNOT_READ;
            }
            if (time)
                *time = static_cast<DWORD>(archive_entry_mtime(e));
            if (attr)
                *attr = (archive_entry_mode(e) & 0200) ? 0x20 : 0x21;
            return 0;
        }
        const int next = r.Next(e);
        if (next == ARCHIVE_EOF)
            break;
        if (next < ARCHIVE_WARN)
            return ARC_ERROR_CANNOT_READ;
    }
    log += "No entry " + name + "\n";
    return ARC_ERROR_FILE_NOT_FOUND;
}

} // namespace qd::arc
