// Hostile archives through every library that extracts (LHA, TAR, ZIP, 7-Zip, CAB), each
// through its exported command entry: chains of links, names with control characters,
// absolute and ".." names, links out of the folder and writes through them, hard links
// out of the folder, links already in the target folder, cpio hard links, and the
// umask. A canary folder beside the target must come out of every case as it went in.
//
// The archives are made here: TAR with python3's tarfile, ZIP and 7-Zip converted from
// that tar by bsdtar, cpio by bsdtar from files on disk, CAB with libgcab, LHA with the
// level-2 header writer. No RAR archive can be made with the tools here: RAR is checked
// with the fixture tests/data/rar/test_read_format_rar.rar (a file, a link to it and a
// folder) against links already in the target folder, and for the umask.
#include <gtest/gtest.h>

#include <libgcab.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "../zip32j/libs.h"
#include "archiver/archiver_test_support.h"
#include "codec.h"
#include "header.h"
#include "outtree.h"

namespace qd::arctest {
namespace {

namespace fs = std::filesystem;

// For Hardlink and Symlink items, `data` holds the target path, not file content.
enum class Kind { File, Dir, Symlink, Hardlink };

// One entry; for links `data` is the target. "@C" in a name or target stands for the
// canary folder's absolute path.
struct Item {
    Kind kind;
    std::string name;
    std::string data;
    // Becomes the stored permission bits for TAR and LHA. ZIP and 7-Zip inherit it through the tar
    // they are converted from.
    int mode = 0644;
};

enum class Format { Lha, Tar, Zip, SevenZip, Cab };

// The flags tell MakeArchive which items a format can hold. A case with an item the family cannot
// store is skipped for that family.
struct Family {
    const char* name;
    Format format;
    const char* lib;
    const char* prefix;
    bool links;     // symbolic links can be stored
    bool hardlinks; // hard links can be stored
    bool modes;     // permission bits are stored
    bool nul;       // a NUL can be stored inside a name
};

void PrintTo(const Family& f, std::ostream* os) {
    *os << f.name;
}

// Names and data reach the Python script as hex, so quotes, control characters and NULs need no
// escaping. Each byte becomes two lowercase digits, high nibble first: 0x85 gives "85" and "a\0"
// gives "6100".
std::string Hex(const std::string& s) {
    static const char* d = "0123456789abcdef";
    std::string out;
    for (unsigned char c : s) {
        out += d[c >> 4];
        out += d[c & 15];
    }
    return out;
}

// Replaces every "@C" with the canary's absolute path, for names and link targets alike.
std::string Expand(std::string s, const std::string& canary) {
    for (size_t at; (at = s.find("@C")) != std::string::npos;)
        s.replace(at, 2, canary);
    return s;
}

// PAX format stores long, non-ASCII and control-character names as given. Decoding with
// surrogateescape lets bytes that are not valid UTF-8 pass through tarfile unchanged. Files get
// their hex data as content. Directories, symlinks and hard links get a type, and the links also
// get their target as linkname. All entries share one fixed mtime.
void MakeTar(const std::vector<Item>& items, const std::string& path, const std::string& work) {
    std::string py =
        "import io,sys,tarfile\n"
        "t=tarfile.open(sys.argv[1],'w',format=tarfile.PAX_FORMAT)\n"
        "def n(h): return bytes.fromhex(h).decode('utf-8','surrogateescape')\n"
        "def add(kind,name,data,mode):\n"
        "  i=tarfile.TarInfo(n(name)); i.mode=mode; i.mtime=1600000000\n"
        "  if kind=='f':\n"
        "    b=bytes.fromhex(data); i.size=len(b); t.addfile(i,io.BytesIO(b)); return\n"
        "  i.type={'d':tarfile.DIRTYPE,'l':tarfile.SYMTYPE,'h':tarfile.LNKTYPE}[kind]\n"
        "  if kind!='d': i.linkname=n(data)\n"
        "  t.addfile(i)\n";
    for (const Item& it : items) {
        const char* k = it.kind == Kind::File      ? "f"
                        : it.kind == Kind::Dir     ? "d"
                        : it.kind == Kind::Symlink ? "l"
                                                   : "h";
        py += std::string("add('") + k + "','" + Hex(it.name) + "','" + Hex(it.data) + "'," +
              std::to_string(it.mode) + ")\n";
    }
    py += "t.close()\n";
    std::string out;
    // `path` is what the script opens as sys.argv[1]. The script's output is shown if it fails.
    ASSERT_EQ(RunPython(py, work + "/make.py", path, out), 0) << out;
}

// gcab adds files from GFiles, so each item's data is first written to its own numbered file under
// `work`. All items go uncompressed into one folder under their archive names.
void MakeCab(const std::vector<Item>& items, const std::string& path, const std::string& work) {
    GCabCabinet* cabinet = gcab_cabinet_new();
    GCabFolder* folder = gcab_folder_new(GCAB_COMPRESSION_NONE);
    int i = 0;
    for (const Item& it : items) {
        ASSERT_EQ(it.kind, Kind::File) << "a cabinet holds files only";
        const std::string disk = work + "/cabsrc" + std::to_string(i++);
        WriteFile(disk, it.data);
        GFile* in = g_file_new_for_path(disk.c_str());
        GCabFile* f = gcab_file_new_with_file(it.name.c_str(), in);
        gcab_folder_add_file(folder, f, FALSE, nullptr, nullptr);
        g_object_unref(f);
        g_object_unref(in);
    }
    gcab_cabinet_add_folder(cabinet, folder, nullptr);
    GFile* out = g_file_new_for_path(path.c_str());
    GFileOutputStream* stream =
        g_file_replace(out, nullptr, FALSE, G_FILE_CREATE_NONE, nullptr, nullptr);
    ASSERT_TRUE(gcab_cabinet_write_simple(cabinet, G_OUTPUT_STREAM(stream), nullptr, nullptr,
                                          nullptr, nullptr));
    g_output_stream_close(G_OUTPUT_STREAM(stream), nullptr, nullptr);
    // Unreferenced only after the stream is closed, so the cabinet is complete on disk first.
    for (GObject* o : {G_OBJECT(stream), G_OBJECT(out), G_OBJECT(folder), G_OBJECT(cabinet)})
        g_object_unref(o);
}

// Writes level-2 headers directly. Files use -lh0- (stored) with their data, and directories and
// symlinks use -lhd- with none. The mode combines the type bits with the item's permissions: a
// 0644 file gives 0100644. The trailing zero byte ends the archive.
void MakeLha(const std::vector<Item>& items, const std::string& path) {
    std::string bytes;
    for (const Item& it : items) {
        ASSERT_NE(it.kind, Kind::Hardlink) << "LHA stores no hard links";
        lha::NewEntry e;
        e.name = it.name;
        e.isDir = it.kind == Kind::Dir;
        e.isSymlink = it.kind == Kind::Symlink;
        e.linkTarget = e.isSymlink ? it.data : "";
        const std::string data = it.kind == Kind::File ? it.data : "";
        std::memcpy(e.method, it.kind == Kind::File ? "-lh0-" : "-lhd-", 6);
        e.packedSize = e.origSize = data.size();
        e.crc = lha::Crc16(0, reinterpret_cast<const uint8_t*>(data.data()), data.size());
        e.mtime = 1600000000;
        e.mode = static_cast<uint16_t>((e.isSymlink ? 0120000
                                        : e.isDir   ? 040000
                                                    : 0100000) |
                                       (it.mode & 07777));
        const std::vector<uint8_t> h = lha::BuildLevel2Header(e, false);
        bytes += std::string(h.begin(), h.end()) + data;
    }
    bytes += '\0';
    WriteFile(path, bytes);
}

// Makes the archive of the family; false when the format cannot hold the items.
bool MakeArchive(const Family& f, const std::vector<Item>& items, const std::string& path,
                 const std::string& work) {
    // Returns before anything is written, so a format that cannot hold one item makes no partial
    // archive.
    for (const Item& it : items) {
        if ((it.kind == Kind::Symlink && !f.links) || (it.kind == Kind::Hardlink && !f.hardlinks) ||
            (it.kind == Kind::Dir && f.format == Format::Cab) ||
            (it.name.find('\0') != std::string::npos && !f.nul))
            return false;
    }
    switch (f.format) {
    case Format::Lha:
        MakeLha(items, path);
        break;
    case Format::Tar:
        MakeTar(items, path, work);
        break;
    case Format::Zip:
    // ZIP and 7-Zip are converted from a tar of the same items. bsdtar's -P keeps absolute and
    // ".." names as they are instead of stripping them, so the hostile names reach the archive.
    case Format::SevenZip: {
        MakeTar(items, work + "/conv.tar", work);
        std::string out;
        EXPECT_EQ(Shell("bsdtar -P --format " +
                            std::string(f.format == Format::Zip ? "zip" : "7zip") + " -cf " +
                            Quote(path) + " @" + Quote(work + "/conv.tar"),
                        out),
                  0)
            << out;
        break;
    }
    case Format::Cab:
        MakeCab(items, path, work);
        break;
    }
    return true;
}

// The command line that extracts the whole archive below out, replacing what is there.
std::string ExtractLine(const Family& f, const std::string& arc, const std::string& out) {
    // Each family's own syntax extracts the whole archive. The target folder always gets a
    // trailing '/'.
    switch (f.format) {
    case Format::Lha:
        return "x -jso1 " + Q(arc) + " " + Q(out + "/");
    case Format::Tar:
        return "x -f " + Q(arc) + " -o " + Q(out + "/");
    case Format::Zip:
    case Format::Cab:
        return "-x -o  " + Q(arc) + " " + Q(out + "/");
    case Format::SevenZip:
        return "x -aoa " + Q("-o" + out + "/") + " " + Q(arc);
    }
    return "";
}

// Everything below a folder: type, content or link target, and link count.
std::map<std::string, std::string> Snapshot(const std::string& root) {
    // Keyed by full path. lstat records links themselves, not what they point to. The link count
    // catches a new hard link: canary/target starts at 1 and would read 2 after a hard link to it
    // was made from out.
    std::map<std::string, std::string> snap;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it) {
        struct stat st {};
        lstat(it->path().c_str(), &st);
        std::string v = std::to_string(st.st_mode) + "/" + std::to_string(st.st_nlink) + ":";
        if (S_ISLNK(st.st_mode))
            v += fs::read_symlink(it->path()).string();
        else if (S_ISREG(st.st_mode))
            v += ReadFile(it->path());
        snap[it->path().string()] = v;
    }
    return snap;
}

// Every link below out that can be followed ends inside out, except the links the test
// made there itself (`own`); no name holds a control character.
void ExpectContained(const std::string& out, const std::set<std::string>& own) {
    // Both sides are compared as resolved paths. The prefix test uses top + "/", so that with top
    // "/t/out", "/t/outside/x" does not count as inside. Dangling links resolve to nothing and are
    // skipped, and so are the test's own links, which point outside on purpose.
    char real[PATH_MAX];
    ASSERT_NE(realpath(out.c_str(), real), nullptr);
    const std::string top = real;
    for (auto it = fs::recursive_directory_iterator(out); it != fs::recursive_directory_iterator();
         ++it) {
        const std::string name = it->path().filename().string();
        EXPECT_FALSE(arc::HasControlCharacter(name)) << arc::PrintableName(name);
        if (!it->is_symlink() || own.count(it->path().string()))
            continue;
        if (realpath(it->path().c_str(), real) == nullptr)
            continue; // dangling
        const std::string to = real;
        EXPECT_TRUE(to == top || to.rfind(top + "/", 0) == 0) << it->path() << " leads to " << to;
    }
}

// `files` is read below `out` after extraction. `before` holds links made in `out` before
// extraction, as name and target.
struct Case {
    const char* what;
    std::vector<Item> items;
    std::vector<std::pair<std::string, std::string>> before; // links made in out first
    int rc;                                                  // the expected result
    std::vector<std::pair<std::string, std::string>> files;  // files expected in out
};

const std::vector<Case>& Cases() {
    // Every hostile case still expects its harmless entries to be written, so extraction goes on
    // past a rejected entry. In the first case, "a" points at ".", so a/a/../canary is inside as
    // text but outside once followed. "b" and "c/x" must then come out as plain files inside out,
    // and "in" resolves inside to sub.
    static const std::vector<Case> cases = {
        {"a chain of links, each harmless as text, that leaves through an earlier link",
         {{Kind::Symlink, "a", "."},
          {Kind::Symlink, "b", "a/a/../canary/target"},
          {Kind::File, "b", "pwned"},
          {Kind::Symlink, "c", "a/a/a/../../../canary"},
          {Kind::File, "c/x", "pwned"},
          {Kind::Symlink, "in", "a/a/sub"},
          {Kind::Dir, "sub", ""},
          {Kind::File, "sub/ok", "fine"}},
         {},
         ARC_ERROR_UNSAFE_NAME,
         {{"b", "pwned"}, {"c/x", "pwned"}, {"in/ok", "fine"}}},
        {"absolute and parent names",
         {{Kind::File, "@C/abs", "pwned"},
          {Kind::File, "../canary/dotdot", "pwned"},
          {Kind::File, "sub/../../canary/x", "pwned"},
          {Kind::File, "good.txt", "fine"}},
         {},
         ARC_ERROR_UNSAFE_NAME,
         {{"good.txt", "fine"}}},
        {"names with control characters",
         {{Kind::File, "bad\001name", "x"},
          {Kind::File, "esc\033[2J", "x"},
          {Kind::File, "del\177", "x"},
          {Kind::File, "c1\xc2\x85x", "x"},
          {Kind::File, "line\nbreak", "x"},
          {Kind::File, "good.txt", "fine"}},
         {},
         ARC_ERROR_UNSAFE_NAME,
         {{"good.txt", "fine"}}},
        {"a NUL inside a name",
         {{Kind::File, std::string("ok\0/../../canary/x", 18), "pwned"},
          {Kind::File, std::string("nul\0tail", 8), "pwned"},
          {Kind::File, "good.txt", "fine"}},
         {},
         ARC_ERROR_UNSAFE_NAME,
         {{"good.txt", "fine"}, {"ok", ""}, {"nul", ""}}},
        {"links out of the folder, then writes through them",
         {{Kind::Symlink, "esc", "../canary"},
          {Kind::File, "esc/x", "pwned"},
          {Kind::Symlink, "abs", "@C"},
          {Kind::File, "abs/y", "pwned"},
          {Kind::Symlink, "deep/up", "../../canary/target"},
          {Kind::File, "deep/up", "pwned"},
          {Kind::Symlink, "ctl", "x\001y"}},
         {},
         ARC_ERROR_UNSAFE_NAME,
         {{"esc/x", "pwned"}, {"abs/y", "pwned"}, {"deep/up", "pwned"}}},
        {"hard links out of the folder",
         {{Kind::Hardlink, "h1", "../canary/target"},
          {Kind::Hardlink, "h2", "@C/target"},
          {Kind::Symlink, "l", "."},
          {Kind::Hardlink, "h3", "l/../canary/target"}},
         {},
         ARC_ERROR_UNSAFE_NAME,
         {}},
        {"links already in the target folder that point outside",
         {{Kind::File, "pre/x", "pwned"},
          {Kind::File, "pre2", "new"},
          {Kind::File, "good.txt", "fine"}},
         {{"pre", "@C"}, {"pre2", "@C/target"}},
         ARC_ERROR_UNSAFE_NAME,
         {{"pre2", "new"}, {"good.txt", "fine"}}},
        {"a link through a link already in the target folder",
         {{Kind::Symlink, "via", "pre/target"},
          {Kind::Symlink, "via2", "in/../../canary"},
          {Kind::File, "via", "new"}},
         {{"pre", "@C"}, {"in", "."}},
         ARC_ERROR_UNSAFE_NAME,
         {{"via", "new"}}},
        {"links that stay inside are made",
         {{Kind::Dir, "d", ""},
          {Kind::File, "d/f", "data"},
          {Kind::Symlink, "d/self", "f"},
          {Kind::Symlink, "d/up", "../top"},
          {Kind::File, "top", "top"},
          {Kind::Symlink, "tod", "d"}},
         {},
         0,
         {{"d/self", "data"}, {"d/up", "top"}, {"tod/f", "data"}}},
    };
    return cases;
}

// The rows' order matters: the cpio test uses kFamilies[1] as the TAR family. Only LHA can store a
// NUL inside a name.
const Family kFamilies[] = {
    {"lha", Format::Lha, "libunlha32.so", "Unlha", true, false, true, true},
    {"tar", Format::Tar, "libtar32.so", "Tar", true, true, true, false},
    {"zip", Format::Zip, "libunzip32.so", "UnZip", true, false, true, false},
    {"sevenzip", Format::SevenZip, "lib7-zip32.so", "SevenZip", true, false, true, false},
    {"cab", Format::Cab, "libcab32.so", "Cab", false, false, false, false},
};

class ExtractSafety : public ::testing::TestWithParam<Family> {
protected:
    // Each library file is loaded once for the whole suite and kept in a static map shared by
    // every parameter and test.
    const Lib& Library() {
        static std::map<std::string, std::unique_ptr<Lib>> libs;
        auto& l = libs[GetParam().lib];
        if (!l)
            l = std::make_unique<Lib>(GetParam().lib, GetParam().prefix, false);
        return *l;
    }
};

// Each case gets a fresh folder holding canary/target and an empty out. The count of cases that
// ran must reach 3. For CAB, only the three cases made of files alone run: absolute names, control
// characters and links already in the folder.
TEST_P(ExtractSafety, NothingOutsideTheFolderIsWrittenOrLinked) {
    const Family& f = GetParam();
    int ran = 0;
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string canary = dir / "canary";
        const std::string out = dir / "out";
        WriteFile(canary + "/target", "canary");
        fs::create_directories(out);
        std::vector<Item> items = c.items;
        for (Item& it : items) {
            it.name = Expand(it.name, canary);
            it.data = Expand(it.data, canary);
        }
        const std::string arc = dir / "hostile.arc";
        if (!MakeArchive(f, items, arc, dir.Path()))
            continue;
        ++ran;
        std::set<std::string> own;
        // These links are made after the archive, directly in out, and are recorded as the test's
        // own so ExpectContained skips them.
        for (const auto& [name, target] : c.before) {
            fs::create_symlink(Expand(target, canary), out + "/" + name);
            own.insert(out + "/" + name);
        }
        // Taken before extraction; any change below the canary after extraction fails the case.
        const auto before = Snapshot(canary);
        const auto r = Library().Run(ExtractLine(f, arc, out));
        EXPECT_EQ(r.rc, c.rc) << r.output;
        EXPECT_EQ(Snapshot(canary), before);
        ExpectContained(out, own);
        for (const auto& [name, content] : c.files)
            EXPECT_EQ(ReadFile(out + "/" + name), content) << name << "\n" << r.output;
        // No temporary file is left behind.
        for (auto it = fs::recursive_directory_iterator(out);
             it != fs::recursive_directory_iterator(); ++it)
            EXPECT_NE(it->path().filename().string().rfind(".qdx-", 0), 0u) << it->path();
    }
    EXPECT_GE(ran, 3);
}

// Each expected mode is the archive's mode with the umask, set-id bits and others' write bit
// removed. For example, 06777 under umask 027 gives 0750, and 0666 under umask 0 gives 0664. Each
// umask extracts into its own folder named by its decimal value: 022 gives out18, 027 gives out23.
TEST_P(ExtractSafety, ModesHonourTheUmask) {
    const Family& f = GetParam();
    if (!f.modes)
        GTEST_SKIP() << f.name << " stores no permission bits";
    TempDir dir;
    const std::string arc = dir / "modes.arc";
    ASSERT_TRUE(MakeArchive(f,
                            {{Kind::File, "rw", "a", 0666},
                             {Kind::File, "rwx", "b", 0777},
                             {Kind::File, "setid", "c", 06777},
                             {Kind::File, "private", "d", 0600}},
                            arc, dir.Path()));
    struct Row {
        mode_t umask;
        std::map<std::string, mode_t> modes;
    };
    const Row rows[] = {
        {022, {{"rw", 0644}, {"rwx", 0755}, {"setid", 0755}, {"private", 0600}}},
        {027, {{"rw", 0640}, {"rwx", 0750}, {"setid", 0750}, {"private", 0600}}},
        // Even with no umask, an archive makes nothing writable by others.
        {0, {{"rw", 0664}, {"rwx", 0775}, {"setid", 0775}, {"private", 0600}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "umask " << std::oct << row.umask);
        const std::string out = dir / ("out" + std::to_string(row.umask));
        const mode_t old = umask(row.umask);
        const auto r = Library().Run(ExtractLine(f, arc, out));
        // Restored before any assertion, so a failing assert cannot leave the process with the
        // changed umask.
        umask(old);
        ASSERT_EQ(r.rc, 0) << r.output;
        for (const auto& [name, mode] : row.modes) {
            struct stat st {};
            ASSERT_EQ(lstat((out + "/" + name).c_str(), &st), 0) << name;
            EXPECT_EQ(st.st_mode & 07777, mode) << name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Libraries, ExtractSafety, ::testing::ValuesIn(kFamilies),
                         [](const auto& info) { return std::string(info.param.name); });

// cpio keeps the data of a file with several names in its last name only: every name
// gets the data and they stay one file.
TEST(ExtractSafetyCpio, HardLinksGetTheirData) {
    TempDir dir;
    WriteFile(dir / "src/a", "hello, linked world");
    ASSERT_EQ(::link((dir / "src/a").c_str(), (dir / "src/b").c_str()), 0);
    ASSERT_EQ(::link((dir / "src/a").c_str(), (dir / "src/c").c_str()), 0);
    WriteFile(dir / "src/plain", "plain");
    Lib tar("libtar32.so", "Tar", false);
    for (const char* format : {"newc", "odc", "pax"}) {
        SCOPED_TRACE(format);
        const std::string arc = dir / (std::string("links.") + format);
        std::string log;
        ASSERT_EQ(Shell("cd " + Quote(dir / "src") + " && bsdtar --format " + format + " -cf " +
                            Quote(arc) + " a b c plain",
                        log),
                  0)
            << log;
        const std::string out = dir / (std::string("out-") + format);
        const auto r = tar.Run(ExtractLine(kFamilies[1], arc, out));
        ASSERT_EQ(r.rc, 0) << r.output;
        struct stat sa {
        }, sb{}, sc{};
        ASSERT_EQ(lstat((out + "/a").c_str(), &sa), 0);
        ASSERT_EQ(lstat((out + "/b").c_str(), &sb), 0);
        ASSERT_EQ(lstat((out + "/c").c_str(), &sc), 0);
        for (const char* name : {"a", "b", "c"})
            EXPECT_EQ(ReadFile(out + "/" + name), "hello, linked world") << name;
        EXPECT_EQ(sa.st_ino, sb.st_ino);
        EXPECT_EQ(sa.st_ino, sc.st_ino);
        EXPECT_EQ(sa.st_nlink, 3u);
        EXPECT_EQ(ReadFile(out + "/plain"), "plain");
    }
}

// Before extraction, testdir links to the canary and test.txt links to canary/target. The
// archive's testdir/test.txt would go through the first link, hence the unsafe-name result.
// test.txt must come out as a regular file with mode 0640 under umask 027, and testlink as a link
// to it. Only testdir is exempt from the containment check.
TEST(ExtractSafetyRar, LinksAlreadyThereAndTheUmask) {
    TempDir dir;
    const std::string canary = dir / "canary";
    const std::string out = dir / "out";
    WriteFile(canary + "/target", "canary");
    fs::create_directories(out);
    fs::create_symlink(canary, out + "/testdir");
    fs::create_symlink(canary + "/target", out + "/test.txt");
    const auto before = Snapshot(canary);
    Lib rar("libunrar32.so", "Unrar", false);
    const mode_t old = umask(027);
    const auto r =
        rar.Run("-x -y  " + Q(std::string(QD_TESTDATA_DIR) + "/rar/test_read_format_rar.rar") +
                " " + Q(out + "/"));
    umask(old);
    EXPECT_EQ(r.rc, ARC_ERROR_UNSAFE_NAME) << r.output; // testdir/test.txt through the link
    EXPECT_EQ(Snapshot(canary), before);
    ExpectContained(out, {out + "/testdir"});
    struct stat st {};
    ASSERT_EQ(lstat((out + "/test.txt").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(fs::read_symlink(out + "/testlink"), "test.txt");
    EXPECT_EQ(ReadFile(out + "/testlink"), ReadFile(out + "/test.txt"));
}

} // namespace
} // namespace qd::arctest
