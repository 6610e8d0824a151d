// Archive bytes for the readers of the ZIP, TAR (plain, gzip, bzip2, cpio), 7z, CAB and RAR
// libraries: listing (libarchive, and libzip for ZIP), the archive check, the open-archive
// handles, extraction of one entry into memory, and extraction below an output folder
// through our name rules and output tree, once or twice over (files already there kept,
// replaced or renamed). The output folder lies in a scratch folder on a tmpfs beside a
// canary folder that must never change; every link made must end inside the output
// folder, and a file's other names must all be inside it. An extraction that reports
// success must leave every entry it listed in place with its type. A cabinet that reads is
// also repacked with one more file (libgcab), and the new cabinet must hold every name.
//
// Built with QD_ARCPARSE_ONLY (arcparse_fuzz), the same inputs go through the listing, the
// check, the handles and the extraction into memory only: nothing is written to disk, so
// it tries many more inputs a second than the extracting target beside it.
//
// The input: one byte choosing the family, one byte of options, then the archive. Built
// as a libFuzzer target (LLVMFuzzerTestOneInput), or with QD_FUZZ_PLAIN_DRIVER as a
// program that reads small archives made by libzip, libarchive and libgcab (and the RAR
// archives of the test data) and then mutated copies of them with a fixed seed:
// `arcread_fuzz_driver <iterations>`; `arcread_fuzz_driver --seed <folder>` writes those
// archives, prefixed, as a starting corpus.
#include "arcread.h"
#include "cabcmd.h"
#include "outtree.h"
#include "tarcmd.h"
#include "zipcmd.h"

#include "scratch.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qd::arc::Family;

constexpr Family kFamilies[] = {Family::Zip, Family::Tar, Family::SevenZip, Family::Cab,
                                Family::Rar};

using qd::fuzz::CanaryState;
using qd::fuzz::Check;
using qd::fuzz::CheckOutput;
using qd::fuzz::Clear;
using qd::fuzz::Names;
using qd::fuzz::Scratch;

#ifndef QD_ARCPARSE_ONLY

// Extraction stops (as the user would stop it) once one file has this many bytes: a few
// bytes of a compressed bomb must not fill the tmpfs.
constexpr DWORD kMaxFileBytes = 1 << 20;

// The progress procedure: stops a file past kMaxFileBytes.
BOOL OnProgress(HWND, UINT, UINT state, void* record) {
    const auto* r = static_cast<const ARC_EXTRACTINGINFOEX*>(record);
    Check(r->szSourceFileName[sizeof r->szSourceFileName - 1] == 0 &&
              r->szDestFileName[sizeof r->szDestFileName - 1] == 0,
          "a progress record's name is not terminated");
    return state != ARC_STATE_INPROCESS || r->dwWriteSize <= kMaxFileBytes;
}

#endif

// The option byte. Every reader but the listing and the extraction below the folder runs
// for some inputs only, which keeps the archive's openings (each costs libarchive its
// buffers) to two or three an input.
struct Options {
    qd::arc::Existing existing;
    bool withPaths;
    bool twice;
    bool byName;
    int extra;   // 0 none, 1 the full check, 2 and 3 the extraction into memory
    bool family; // ZIP: libzip's listing and check; TAR: the type probe; CAB: the repacking

    explicit Options(uint8_t b)
        : existing(b % 4 == 0   ? qd::arc::Existing::Keep
                   : b % 4 == 2 ? qd::arc::Existing::Rename
                                : qd::arc::Existing::Replace),
          withPaths((b & 4) == 0), twice((b & 8) != 0), byName((b & 16) != 0), extra((b >> 5) & 3),
          family((b & 128) != 0) {}
    uint32_t Memory() const { return extra == 2 ? 64 : 4096; }
};

#ifndef QD_ARCPARSE_ONLY

// The joined parts of a name (empty when it is refused or names nothing).
std::string Normal(const std::string& name) {
    std::vector<std::string> parts;
    std::string why;
    if (!qd::arc::SplitEntryName(name, parts, why))
        return "";
    return qd::arc::JoinParts(parts, parts.size());
}

// What a successful extraction of every entry with its folders, replacing what is there,
// leaves: each path's type ('f', 'd', 'l'), '?' where an entry of another type (skipped,
// a cpio entry without a type among them) stood.
std::map<std::string, char> Expected(const std::vector<qd::arc::EntryMeta>& entries) {
    std::map<std::string, char> want;
    for (const qd::arc::EntryMeta& e : entries) {
        std::vector<std::string> parts;
        std::string why;
        if (!qd::arc::SplitEntryName(e.name, parts, why) || parts.empty())
            continue;
        for (size_t k = 1; k < parts.size(); ++k)
            want[qd::arc::JoinParts(parts, k)] = 'd';
        const bool regular = (e.mode & S_IFMT) == S_IFREG;
        want[qd::arc::JoinParts(parts, parts.size())] = e.isDir    ? 'd'
                                                        : e.isLink ? 'l'
                                                        : regular  ? 'f'
                                                                   : '?';
    }
    return want;
}

void CheckExtracted(const std::string& out, const std::map<std::string, char>& want) {
    for (const auto& [path, type] : want) {
        if (type == '?')
            continue;
        struct stat st {};
        const bool there = lstat((out + "/" + path).c_str(), &st) == 0;
        // A link's entry that the archive also names a hard link of an earlier file (a
        // cpio entry whose inode it shares) comes out as that file's second name, as
        // bsdtar makes it: a regular file with more than one name.
        const bool right = there && (type == 'f'   ? S_ISREG(st.st_mode)
                                     : type == 'd' ? S_ISDIR(st.st_mode)
                                                   : S_ISLNK(st.st_mode) ||
                                                         (S_ISREG(st.st_mode) && st.st_nlink > 1));
        if (!right)
            std::fprintf(stderr, "archive readers: the entry \"%s\" (%c) on disk: mode %o\n",
                         path.c_str(), type, there ? st.st_mode : 0u);
        Check(there, "an extraction that succeeded left an entry out");
        Check(right, "an extraction that succeeded left an entry of another type");
    }
}

// scratch/pack holds a cabinet being repacked.
const std::string& PackFolder() {
    static const std::string pack = [] {
        const std::string p = Scratch() + "/pack";
        fs::create_directories(p);
        return p;
    }();
    return pack;
}

// A cabinet that reads, repacked with one more file: the new cabinet reads in full and
// holds the new file and every file of the old one.
void Repack(const std::string& archive, const std::vector<qd::arc::EntryMeta>& entries) {
    const std::string& pack = PackFolder();
    const std::string cab = pack + "/c.cab";
    std::error_code ec;
    if (!fs::copy_file(archive, cab, fs::copy_options::overwrite_existing, ec))
        return;
    FILE* f = std::fopen((pack + "/new.txt").c_str(), "wb");
    Check(f != nullptr && std::fputs("one more file\n", f) >= 0 && std::fclose(f) == 0,
          "cannot write the file to add");
    std::string log;
    const int rc = qd::cab::RunCommand("-a \"" + cab + "\" \"" + pack + "/\" \"new.txt\"",
                                       qd::arc::ProgressTarget{}, log);
    if (rc == 0) {
        std::vector<qd::arc::EntryMeta> now;
        Check(qd::arc::ListArchive(Family::Cab, cab, now) == 0,
              "the repacked cabinet does not list");
        Check(qd::arc::CheckArchive(Family::Cab, cab, true), "the repacked cabinet is damaged");
        std::set<std::string> names;
        for (const qd::arc::EntryMeta& e : now)
            names.insert(Normal(e.name));
        Check(names.count("new.txt") == 1, "the repacked cabinet lacks the new file");
        for (const qd::arc::EntryMeta& e : entries)
            if (!e.isDir && !e.isLink && !Normal(e.name).empty())
                Check(names.count(Normal(e.name)) == 1, "the repacked cabinet lost a file");
    }
    for (const std::string& n : Names(pack))
        fs::remove_all(pack + "/" + n, ec);
    Check(Names(pack).empty(), "the repacked cabinet left files behind");
}

#endif

void Exercise(const uint8_t* data, size_t size) {
    if (size < 2)
        return;
    const int which = data[0] % 5;
    const Family family = kFamilies[which];
    const Options opt(data[1]);
    data += 2;
    size -= 2;

    // The archive in an anonymous file, read through its /proc name.
    static const int fd = memfd_create("arcread-fuzz", MFD_CLOEXEC);
    Check(fd >= 0, "memfd_create");
    Check(ftruncate(fd, 0) == 0 && pwrite(fd, data, size, 0) == static_cast<ssize_t>(size),
          "cannot write the archive");
    const std::string path = "/proc/self/fd/" + std::to_string(fd);

    std::vector<qd::arc::EntryMeta> entries;
    const int listed = qd::arc::ListArchive(family, path, entries);
    if (opt.extra == 1)
        qd::arc::CheckArchive(family, path, true);
    if (opt.family && family == Family::Zip) {
        std::vector<qd::arc::EntryMeta> zipEntries;
        qd::zipcmd::ListZip(path, zipEntries);
        qd::zipcmd::CheckZip(path, true);
    }
    if (opt.family && family == Family::Tar)
        qd::tar::ArchiveType(path);

    // The open-archive handles over the listing.
    qd::arc::HandleTable handles([&](const std::string&, std::vector<qd::arc::EntryMeta>& out) {
        out = entries;
        return listed;
    });
    if (void* h = handles.Open(path.c_str())) {
        ARC_INDIVIDUALINFO info;
        for (int rc = handles.FindFirst(h, "*", &info), k = 0; rc == 0 && k < 10000;
             rc = handles.FindNext(h, &info), ++k)
            Check(std::memchr(info.szFileName, 0, sizeof info.szFileName) != nullptr &&
                      std::memchr(info.szMode, 0, sizeof info.szMode) != nullptr,
                  "an entry record's text is not terminated");
        handles.Close(h);
    }

    // The first file into a small buffer.
    for (const qd::arc::EntryMeta& e : entries) {
        if (opt.extra < 2 || e.isDir || e.isLink)
            continue;
        const uint32_t memory = opt.Memory();
        std::vector<uint8_t> buf(memory);
        DWORD time = 0, written = 0;
        WORD attr = 0;
        uint64_t decoded = 0;
        std::string log;
        const int rc = qd::arc::ExtractToMemory(family, path, e.name, buf.data(), memory, &time,
                                                &attr, &written, log, &decoded);
        Check(written <= memory && written <= decoded, "the memory extraction overran");
        Check(rc != 0 || written == decoded, "the memory extraction lost bytes");
        break;
    }

#ifndef QD_ARCPARSE_ONLY
    // Extraction below the output folder, once or twice.
    const std::string out = Scratch() + "/out";
    qd::arc::ExtractRequest req;
    req.archive = path;
    req.root = out;
    req.withPaths = opt.withPaths;
    req.existing = opt.existing;
    if (opt.byName && !entries.empty()) {
        req.patterns = {entries.front().name};
        req.excludes = {"*.x"};
    }
    // The folder beside the output folder as it stands before the first extraction.
    static const std::string canary = (PackFolder(), CanaryState());
    qd::arc::ProgressTarget target;
    target.proc = &OnProgress;
    for (int round = 0; round < (opt.twice ? 2 : 1); ++round) {
        qd::arc::Progress progress(target);
        std::string log;
        const int rc = qd::arc::ExtractArchive(family, req, progress, log);
        CheckOutput(out, canary);
        if (round == 0 && rc == 0 && listed == 0 && opt.withPaths && req.patterns.empty() &&
            opt.existing == qd::arc::Existing::Replace)
            CheckExtracted(out, Expected(entries));
    }
    Clear(out);

    if (family == Family::Cab && opt.family && listed == 0 && !entries.empty())
        Repack(path, entries);
#endif
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Exercise(data, size);
    return 0;
}

// libarchive sizes buffers from a header's length fields before it finds the file too
// short: a few bytes of cpio ask for up to 4 GiB. Under the sanitizer such a request is
// reported as running out of memory, or takes seconds to poison; here it fails as it does
// on a machine that limits a process to 256 MiB of address space, which the readers must
// take as a damaged archive.
extern "C" const char* __asan_default_options() {
    return "allocator_may_return_null=1:max_allocation_size_mb=256";
}

#ifdef QD_FUZZ_PLAIN_DRIVER

#include "mutate.h"

#include <archive.h>
#include <archive_entry.h>
#include <libgcab.h>
#include <zip.h>

#include <fstream>
#include <iterator>
#include <list>
#include <random>

namespace {

using Bytes = std::string;

const char* const kFamilyNames[] = {"zip", "tar", "7z", "cab", "rar"};

const std::string& Text() {
    static const std::string text = [] {
        std::string t;
        for (int i = 0; i < 40; ++i)
            t += "line " + std::to_string(i * 7919 % 1000) + " of the entry, and more of it\n";
        return t;
    }();
    return text;
}

// 表示/一覧表.txt in CP932: the second byte of 表 is that of '\'.
constexpr const char* kCp932Path = "\x95\x5C\x8E\xA6/\x88\xEA\x97\x97\x95\x5C.txt";

// A ZIP of libzip's; with `cp932` it also holds names as Japanese Windows writes them:
// CP932 bytes without the UTF-8 flag (libzip keeps a name it is told is CP437 as it is).
Bytes ZipSeed(bool store, bool cp932 = false) {
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t* src = zip_source_buffer_create(nullptr, 0, 0, &err);
    zip_source_keep(src);
    zip_t* z = zip_open_from_source(src, ZIP_TRUNCATE, &err);
    Check(z != nullptr, "libzip cannot make an archive");
    zip_dir_add(z, "dir", ZIP_FL_ENC_UTF_8);
    std::list<std::string> bodies; // libzip reads them when it writes the archive
    auto add = [&](const char* name, const std::string& body, uint32_t mode,
                   zip_flags_t encoding = ZIP_FL_ENC_UTF_8) {
        bodies.push_back(body);
        zip_source_t* s = zip_source_buffer(z, bodies.back().data(), body.size(), 0);
        const zip_int64_t i = zip_file_add(z, name, s, encoding);
        Check(i >= 0, "libzip cannot add an entry");
        zip_set_file_compression(z, static_cast<zip_uint64_t>(i),
                                 store ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
        zip_file_set_external_attributes(z, static_cast<zip_uint64_t>(i), 0, ZIP_OPSYS_UNIX,
                                         mode << 16);
        zip_file_set_mtime(z, static_cast<zip_uint64_t>(i), 1600000000, 0);
    };
    add("dir/a.txt", Text(), S_IFREG | 0644);
    add("b", "short", S_IFREG | 0600);
    add("dir/l", "../b", S_IFLNK | 0777);
    if (cp932) {
        add(kCp932Path, Text(), S_IFREG | 0644, ZIP_FL_ENC_CP437);
        add("\x83\x5C\x83t\x83g", "soft", S_IFREG | 0644, ZIP_FL_ENC_CP437);
    }
    Check(zip_close(z) == 0, "libzip cannot write the archive");
    zip_stat_t st;
    Check(zip_source_open(src) == 0 && zip_source_stat(src, &st) == 0, "libzip source");
    Bytes out(st.size, '\0');
    Check(zip_source_read(src, out.data(), st.size) == static_cast<zip_int64_t>(st.size),
          "libzip source read");
    zip_source_close(src);
    zip_source_free(src);
    return out;
}

// An archive written by libarchive: format and filter codes, and the 7z compression.
Bytes LibarchiveSeed(int format, int filter, const char* sevenZipMethod = nullptr) {
    archive* a = archive_write_new();
    archive_write_set_format(a, format);
    if (filter != ARCHIVE_FILTER_NONE)
        archive_write_add_filter(a, filter);
    if (sevenZipMethod)
        archive_write_set_format_option(a, "7zip", "compression", sevenZipMethod);
    archive_write_set_bytes_per_block(a, 0);
    std::vector<char> buf(1 << 20);
    size_t used = 0;
    Check(archive_write_open_memory(a, buf.data(), buf.size(), &used) == ARCHIVE_OK,
          "libarchive cannot open");
    auto add = [&](const char* name, unsigned type, const std::string& body, const char* link,
                   const char* hard) {
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, name);
        archive_entry_set_filetype(e, type);
        archive_entry_set_perm(e, type == AE_IFDIR ? 0755 : 0644);
        archive_entry_set_mtime(e, 1600000000, 0);
        if (link)
            archive_entry_set_symlink(e, link);
        if (hard)
            archive_entry_set_hardlink(e, hard);
        archive_entry_set_size(e, static_cast<la_int64_t>(body.size()));
        Check(archive_write_header(a, e) == ARCHIVE_OK, "libarchive cannot write a header");
        if (!body.empty())
            archive_write_data(a, body.data(), body.size());
        archive_entry_free(e);
    };
    add("dir", AE_IFDIR, "", nullptr, nullptr);
    add("dir/a.txt", AE_IFREG, Text(), nullptr, nullptr);
    add("b", AE_IFREG, "short", nullptr, nullptr);
    add("dir/l", AE_IFLNK, "", "../b", nullptr);
    if (!sevenZipMethod)
        add("h", AE_IFREG, format == ARCHIVE_FORMAT_CPIO_SVR4_NOCRC ? "short" : "", nullptr, "b");
    Check(archive_write_close(a) == ARCHIVE_OK, "libarchive cannot close");
    archive_write_free(a);
    return Bytes(buf.data(), used);
}

// A cabinet of libgcab's; with `cp932` it also holds names in CP932, one without the UTF
// attribute (libgcab sets it for every name beyond ASCII; it is cleared afterwards, and no
// checksum covers it) and one with it, as libgcab leaves it, and a name in UTF-8.
Bytes CabSeed(GCabCompression compression, bool cp932 = false) {
    GCabCabinet* cab = gcab_cabinet_new();
    GCabFolder* folder = gcab_folder_new(compression);
    std::string sjis = kCp932Path;
    std::replace(sjis.begin(), sjis.end(), '/', '\\');
    std::vector<std::pair<std::string, std::string>> files = {
        {"dir\\a.txt", Text()}, {"b", "short"}, {"dir\\sub\\c", Text().substr(100)}};
    if (cp932) {
        files.emplace_back(sjis, "sjis");
        files.emplace_back("\x83\x5C\x83t\x83g", "soft");
        files.emplace_back("\xC3\x9C\xE8\xA1\xA8\\\xC3\xA4.txt", "utf8"); // Ü表\ä.txt
    }
    for (const auto& [name, body] : files) {
        GBytes* bytes = g_bytes_new(body.data(), body.size());
        GCabFile* file = gcab_file_new_with_bytes(name.c_str(), bytes);
        GError* error = nullptr;
        Check(gcab_folder_add_file(folder, file, FALSE, nullptr, &error) != FALSE,
              "libgcab cannot add a file");
        g_object_unref(file);
        g_bytes_unref(bytes);
    }
    GError* error = nullptr;
    Check(gcab_cabinet_add_folder(cab, folder, &error) != FALSE, "libgcab cannot add a folder");
    GOutputStream* stream = g_memory_output_stream_new_resizable();
    Check(gcab_cabinet_write_simple(cab, stream, nullptr, nullptr, nullptr, &error) != FALSE &&
              g_output_stream_close(stream, nullptr, &error) != FALSE,
          "libgcab cannot write");
    auto* mem = G_MEMORY_OUTPUT_STREAM(stream);
    Bytes out(static_cast<const char*>(g_memory_output_stream_get_data(mem)),
              g_memory_output_stream_get_data_size(mem));
    g_object_unref(stream);
    g_object_unref(folder);
    g_object_unref(cab);
    if (cp932) {
        // The entry's attributes are the two bytes before its name.
        const size_t at = out.find(sjis + '\0');
        Check(at != Bytes::npos && at >= 2, "the CP932 name is not in the cabinet");
        out[at - 2] = static_cast<char>(out[at - 2] & 0x7F);
    }
    return out;
}

Bytes FileSeed(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    Check(in.good(), "a RAR archive of the test data is missing");
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>{});
}

// Each seed: its family's index, option bytes to start from, and the archive.
struct Seed {
    int family;
    std::string name;
    Bytes archive;
};

std::vector<Seed> Seeds() {
    std::vector<Seed> s;
    s.push_back({0, "deflate.zip", ZipSeed(false)});
    s.push_back({0, "store.zip", ZipSeed(true)});
    s.push_back({0, "cp932.zip", ZipSeed(true, true)});
    s.push_back(
        {1, "pax.tar", LibarchiveSeed(ARCHIVE_FORMAT_TAR_PAX_RESTRICTED, ARCHIVE_FILTER_NONE)});
    s.push_back({1, "gnu.tar.gz", LibarchiveSeed(ARCHIVE_FORMAT_TAR_GNUTAR, ARCHIVE_FILTER_GZIP)});
    s.push_back(
        {1, "ustar.tar.bz2", LibarchiveSeed(ARCHIVE_FORMAT_TAR_USTAR, ARCHIVE_FILTER_BZIP2)});
    s.push_back(
        {1, "newc.cpio", LibarchiveSeed(ARCHIVE_FORMAT_CPIO_SVR4_NOCRC, ARCHIVE_FILTER_NONE)});
    for (const char* m : {"lzma2", "lzma1", "ppmd", "deflate", "bzip2", "copy"})
        s.push_back({2, std::string(m) + ".7z",
                     LibarchiveSeed(ARCHIVE_FORMAT_7ZIP, ARCHIVE_FILTER_NONE, m)});
    s.push_back({3, "mszip.cab", CabSeed(GCAB_COMPRESSION_MSZIP)});
    s.push_back({3, "none.cab", CabSeed(GCAB_COMPRESSION_NONE)});
    s.push_back({3, "cp932.cab", CabSeed(GCAB_COMPRESSION_NONE, true)});
    for (const char* r :
         {"test_read_format_rar.rar", "test_read_format_rar5_compressed.rar",
          "test_read_format_rar5_stored.rar", "test_read_format_rar_compress_normal.rar"})
        s.push_back({4, r, FileSeed(std::string(QD_TESTDATA_DIR) + "/rar/" + r)});
    return s;
}

// The option bytes each seed is written with: extraction with folders, replacing (so that
// the result is checked against the listing), twice, and a mixture.
constexpr uint8_t kSeedOptions[] = {0x01, 0x29, 0x8b, 0x56, 0xe3};

Bytes Prefixed(const Seed& s, uint8_t options) {
    return Bytes(1, static_cast<char>(s.family)) + Bytes(1, static_cast<char>(options)) + s.archive;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<Seed> seeds = Seeds();
    if (argc > 2 && std::strcmp(argv[1], "--seed") == 0) {
        fs::create_directories(argv[2]);
        for (const Seed& s : seeds)
            for (const uint8_t o : kSeedOptions) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "%02x", o);
                std::ofstream(std::string(argv[2]) + "/" + s.name + "." + hex, std::ios::binary)
                    << Prefixed(s, o);
            }
        return 0;
    }
    // The inputs that once broke the target, first, each twice: some broke it only once
    // libarchive's conversions had been made by an earlier input.
    std::error_code ec;
    for (const auto& f :
         fs::directory_iterator(std::string(QD_TESTDATA_DIR) + "/fuzz-findings", ec)) {
        if (f.path().filename().string().rfind("arcread-", 0) != 0)
            continue;
        const Bytes in = FileSeed(f.path().string());
        for (int i = 0; i < 2; ++i)
            Exercise(reinterpret_cast<const uint8_t*>(in.data()), in.size());
    }
    // Every seed reads as its family's archive, so that the mutated copies start from
    // archives that reach extraction.
    for (const Seed& s : seeds) {
        const int fd = memfd_create("arcread-seed", MFD_CLOEXEC);
        Check(fd >= 0 && pwrite(fd, s.archive.data(), s.archive.size(), 0) ==
                             static_cast<ssize_t>(s.archive.size()),
              "memfd");
        std::vector<qd::arc::EntryMeta> entries;
        const std::string path = "/proc/self/fd/" + std::to_string(fd);
        if (qd::arc::ListArchive(kFamilies[s.family], path, entries) != 0 || entries.empty() ||
            !qd::arc::CheckArchive(kFamilies[s.family], path, true)) {
            std::fprintf(stderr, "the seed %s does not read as %s\n", s.name.c_str(),
                         kFamilyNames[s.family]);
            return 1;
        }
        close(fd);
        for (const uint8_t o : kSeedOptions) {
            const Bytes in = Prefixed(s, o);
            Exercise(reinterpret_cast<const uint8_t*>(in.data()), in.size());
        }
    }
    const long iterations = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 1000;
    std::mt19937 rng(20261217);
    for (long it = 0; it < iterations; ++it) {
        const Seed& seed = seeds[rng() % seeds.size()];
        Bytes s = Prefixed(seed, static_cast<uint8_t>(rng()));
        qd::fuzz::MutateBytes(s, rng, 2, true);
        Exercise(reinterpret_cast<const uint8_t*>(s.data()), s.size());
    }
    std::printf("archive readers fuzz driver: %ld inputs read\n", iterations);
    return 0;
}

#endif
