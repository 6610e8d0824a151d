// The ZIP and TAR drivers with the real libraries beside the test: every command line
// the drivers build, the ZIP binding's lookup, the probes, the self-extractors, and the
// archive component packing, listing and extracting end to end.
#include <gtest/gtest.h>

#include <cstring>

#include "../archiver_test_support.h"
#include "../fileargs.h"
#include "archiver/archivefile.h"
#include "archiver/drivers/tar32.h"
#include "archiver/drivers/zip32.h"
#include "platform/exceptions.h"
#include "platform/paths.h"

namespace qd {
namespace {

using arctest::Quote;
using arctest::ReadFile;
using arctest::Shell;
using arctest::TempDir;
using arctest::WriteFile;

using arctest::Files;

// PATH set to one folder for the life of the object.
class ScopedPath {
public:
    // Saves the current PATH and replaces it with dir only, so lookups along PATH find only the
    // files placed there.
    explicit ScopedPath(const std::string& dir) : old_(getenv("PATH")) {
        setenv("PATH", dir.c_str(), 1);
    }
    // Puts the saved PATH back when the object goes out of scope.
    ~ScopedPath() { setenv("PATH", old_.c_str(), 1); }

private:
    std::string old_;
};

// ---- ZIP command lines ----------------------------------------------------------------

struct OptCase {
    const char* name;
    std::function<void(TArchiverOptions&)> set;
    const char* expected;
};

// Lets gtest print the case name instead of a byte dump of the struct.
void PrintTo(const OptCase& c, std::ostream* os) {
    *os << c.name;
}

class ZipLine : public ::testing::TestWithParam<OptCase> {};

// With an empty command and a fixed archive and file, only the switches differ between cases.
TEST_P(ZipLine, Zip32jLine) {
    TZip32 zip;
    TArchiverOptions o;
    GetParam().set(o);
    std::string line;
    zip.MakeZipCommandLine("", {nullptr, "/d/b.zip", o, "", Files({"/in/a.txt"}), false}, line);
    EXPECT_EQ(line, GetParam().expected);
}

// By default -D is sent, and x=1 with jso=1 changes nothing. a=2 swaps -D for -S, while a=1 sends
// both with -S first. n=1 adds -q -o; l, r, u, x=0 and jc=1 give -v, -r, -u, -j and -FF in that
// order. ji=1 gives -k, jm gives the level digit between -k and -J, and gd=1 gives -J. UserOptions
// fills the empty slot before the archive, and UserFileList is appended raw after the files.
INSTANTIATE_TEST_SUITE_P(
    Options, ZipLine,
    ::testing::Values(
        OptCase{"WorkerJob", [](TArchiverOptions& o) { o.Setx(1), o.Setjso(1); },
                " -D  \"/d/b.zip\" \"/in/a.txt\" "},
        OptCase{"Defaults", [](TArchiverOptions&) {}, " -D  \"/d/b.zip\" \"/in/a.txt\" "},
        OptCase{"A2OnlyS", [](TArchiverOptions& o) { o.Seta(2); },
                " -S  \"/d/b.zip\" \"/in/a.txt\" "},
        OptCase{"A1BothSFirst", [](TArchiverOptions& o) { o.Seta(1); },
                " -S -D  \"/d/b.zip\" \"/in/a.txt\" "},
        OptCase{"N1QuietThenO", [](TArchiverOptions& o) { o.Setn(1); },
                " -D -q -o  \"/d/b.zip\" \"/in/a.txt\" "},
        OptCase{"OrderOfFlags",
                [](TArchiverOptions& o) { o.Setl(1), o.Setr(1), o.Setu(1), o.Setx(0), o.Setjc(1); },
                " -D -v -r -u -j -FF  \"/d/b.zip\" \"/in/a.txt\" "},
        OptCase{"LevelAfterKBeforeJ",
                [](TArchiverOptions& o) { o.Setji(1), o.Setjm(9), o.Setgd(1); },
                " -D -k -9 -J  \"/d/b.zip\" \"/in/a.txt\" "},
        OptCase{"LevelZero", [](TArchiverOptions& o) { o.Setjm(0); },
                " -D -0  \"/d/b.zip\" \"/in/a.txt\" "},
        OptCase{"UserOptionsRaw", [](TArchiverOptions& o) { o.SetUserOptions("-X"); },
                " -D -X \"/d/b.zip\" \"/in/a.txt\" "},
        OptCase{"UserFileListRaw", [](TArchiverOptions& o) { o.SetUserFileList("\"x y\""); },
                " -D  \"/d/b.zip\" \"/in/a.txt\" \"x y\""}));

// The archive and base folder pass unchanged, backslashes and brackets included, and the folder
// gets a "/" appended. Only the file names go through the filter.
TEST(ZipDriver, FileNamesAreEscapedTheArchiveAndDirectoryAreNot) {
    TZip32 zip;
    TArchiverOptions o;
    std::string line;
    zip.MakeZipCommandLine("", {nullptr, "C:\\x\\[a].zip", o, "C:\\w", Files({"-a\\[b]"}), false},
                           line);
    EXPECT_EQ(line, " -D  \"C:\\x\\[a].zip\" \"C:\\w/\" \"[-]a/[[]b]\" ");
}

// The filter turns backslashes into slashes, wraps only a leading dash as "[-]" ("--" becomes
// "[-]-" and "a-b" stays), and writes "[" as "[[]". Empty and multibyte text pass through.
TEST(ZipDriver, FileNameFilterTable) {
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\in\\a.txt", "C:/in/a.txt"},
        {"-x[1].txt", "[-]x[[]1].txt"},
        {"a-b", "a-b"},
        {"--", "[-]-"},
        {"", ""},
        {"日本[語]\\ファイル", "日本[[]語]/ファイル"},
    };
    for (auto [in, out] : cases)
        EXPECT_EQ(ZipFileNameFilter(in), out) << in;
}

TEST(ZipDriver, UnzipLines) {
    TZip32 zip;
    std::string line;
    TArchiverOptions o;
    // With default options the unzip line is just the command, the empty slot, the archive and the
    // file.
    zip.MakeUnzipCommandLine("-x", {nullptr, "/a.zip", o, "", Files({"x"}), false}, line);
    EXPECT_EQ(line, "-x  \"/a.zip\" \"x\" ");
    // c=1 gives -o, n=1 gives --i and x=0 gives -j. The output folder gets a trailing "/".
    o.Setc(1);
    o.Setn(1);
    o.Setx(0);
    zip.MakeUnzipCommandLine("-x", {nullptr, "/a.zip", o, "/out", Files({"[x]"}), false}, line);
    EXPECT_EQ(line, "-x -o --i -j  \"/a.zip\" \"/out/\" \"[[]x]\" ");
    // c other than 1 sends no -o; an owner window sends --i whatever n holds.
    TArchiverOptions p;
    p.Setc(2);
    p.Setn(0);
    TempDir dir;
    // With an owner window set, --i is sent even though n is 0. c=2 sends no -o.
    ASSERT_TRUE(zip.SetOwnerWindow(reinterpret_cast<HWND>(0x1234), nullptr));
    zip.MakeUnzipCommandLine("", {nullptr, "/a.zip", p, "", Files({"e"}), false}, line);
    EXPECT_EQ(line, " --i  \"/a.zip\" \"e\" ");
    // Clearing with the same handle succeeds and leaves no owner window.
    EXPECT_TRUE(zip.KillOwnerWindow(reinterpret_cast<HWND>(0x1234)));
    EXPECT_EQ(zip.OwnerWindow(), nullptr);
}

TEST(ZipDriver, LmZipLineHasNoFilter) {
    TZip32 zip;
    TArchiverOptions o;
    o.Setc(1);
    o.Setx(0);
    o.Setn(1);
    std::string line;
    // The LMZIP line uses the same switch mapping, but the file name passes unfiltered: the dash
    // and the bracket stay.
    zip.MakeLmZipCommandLine("-ru", {nullptr, "/a.zip", o, "", Files({"-a\\[b]"}), false}, line);
    EXPECT_EQ(line, "-ru -o -j  \"/a.zip\" \"-a\\[b]\" ");
}

TEST(ZipDriver, ResponseFileLinesPassTheFilter) {
    TempDir dir;
    TZip32 zip;
    TArchiverOptions o;
    o.SetResFileName(dir / "list.txt");
    std::string line;
    // With the response-file flag set, the filtered names go into the file and the line carries
    // only the quoted "@path".
    zip.MakeZipCommandLine("-d", {nullptr, "/a.zip", o, "", Files({"-a", "b[1]"}), true}, line);
    EXPECT_EQ(line, "-d -D  \"/a.zip\" \"@" + (dir / "list.txt") + "\" ");
    EXPECT_EQ(ReadFile(dir / "list.txt"), "\"[-]a\"\r\n\"b[[]1]\"\r\n");
}

TEST(ZipDriver, OperationsStoreTheirLines) {
    TempDir dir;
    TZip32 zip;
    TArchiverOptions o;
    std::string out(256, '\0');
    const std::string arc = dir / "a.zip";
    // Missing files make the library fail; the line is kept all the same.
    EXPECT_NE(zip.PackFiles({nullptr, arc, o, "/base", Files({"f"}), false}, out), 0);
    EXPECT_EQ(zip.CommandLine(), " -D  \"" + arc + "\" \"/base/\" \"f\" ");
    EXPECT_NE(zip.DeleteFiles({nullptr, arc, o, "/base", Files({"f"}), false}, out), 0);
    EXPECT_EQ(zip.CommandLine(), "-d -D  \"" + arc + "\" \"f\" ");
    EXPECT_NE(zip.UpdateFiles({nullptr, arc, o, "/base", Files({"f"}), false}, out), 0);
    EXPECT_EQ(zip.CommandLine(), "-f -D  \"" + arc + "\" \"/base/\" \"f\" ");
    EXPECT_NE(zip.ExtractFiles({nullptr, arc, o, "/base", Files({"f"}), false}, out), 0);
    EXPECT_EQ(zip.CommandLine(), "-x  \"" + arc + "\" \"/base/\" \"f\" ");
    BYTE buf[16];
    DWORD written = 0;
    EXPECT_NE(zip.ExtractMem({nullptr, arc, o}, "-e", buf, sizeof buf, &written), 0);
    EXPECT_EQ(zip.CommandLine(), "  \"" + arc + "\" \"[-]e\" ");
}

// ResolveZipEntry tries the listed modules. When the entry is not found it returns null if the
// last argument is false, and raises EEntryNotFound naming the entry if it is true.
TEST(ZipBinding, LookupMessagesAndOrder) {
    TZip32 zip;
    TZipDll* dll = TZip32::Dll();
    ASSERT_NE(dll, nullptr);
    EXPECT_NE(dll->UnzipModule(), nullptr);
    EXPECT_NE(dll->Zip32jModule(), nullptr);
    // LMZIP32.DLL is not built here.
    EXPECT_EQ(dll->LmZipModule(), nullptr);
    EXPECT_NE(dll->ResolveZipEntry("UnZipCheckArchive", {TZipDll::zmUnzip}, true), nullptr);
    // ZIP32J.DLL has no extraction entry: only UNZIP32.DLL can supply it.
    EXPECT_EQ(dll->ResolveZipEntry("UnZip", {TZipDll::zmZip32j, TZipDll::zmLmZip}, false), nullptr);
    try {
        dll->ResolveZipEntry("UnZipNoSuchEntry", {TZipDll::zmLmZip, TZipDll::zmZip32j}, true);
        FAIL();
    } catch (const EEntryNotFound& e) {
        EXPECT_STREQ(e.what(), "UnZipNoSuchEntry のエントリが DLL に見つかりませんでした。");
    }
    // The size queries are not the ZIP binding's: the record's 32-bit sizes stand.
    int64_t size = 0;
    // GetOriginalSizeEx answers false, so the 32-bit sizes in the entry record stand.
    EXPECT_FALSE(dll->GetOriginalSizeEx(nullptr, size));
}

TEST(ZipDriver, CheckArchiveSendsModeOnlyAndTheProbeNeedsACheckedFile) {
    TempDir dir;
    const std::string data = dir / "data.txt";
    WriteFile(data, "hello");
    ASSERT_EQ(Shell("cd " + Quote(dir.Path()) + " && zip -q a.zip data.txt"), 0);
    TZip32 zip;
    // CheckArchive is nonzero for a real zip and 0 for a text file. The probe is false for the
    // text file and for a missing one.
    EXPECT_NE(zip.CheckArchive(dir / "a.zip", 0, 8), 0);
    EXPECT_EQ(zip.CheckArchive(data, 0, 8), 0);
    EXPECT_TRUE(IsZipArchive(dir / "a.zip"));
    EXPECT_FALSE(IsZipArchive(data));
    EXPECT_FALSE(IsZipArchive(dir / "missing.zip"));
}

// ---- TAR command lines ----------------------------------------------------------------

enum class Kind { Tar, Tgz, Bz2 };

// The Tgz and BZ2 drivers are held through the TTar32 base, so the same MakeCommandLine call
// serves all three kinds.
std::unique_ptr<TTar32> MakeTar(Kind k) {
    switch (k) {
    case Kind::Tgz:
        return std::make_unique<TTgz32>();
    case Kind::Bz2:
        return std::make_unique<TBZ232>();
    default:
        return std::make_unique<TTar32>();
    }
}

struct TarCase {
    const char* name;
    Kind kind;
    std::function<void(TArchiverOptions&)> set;
    std::string arc, base;
    const char* expected;
};

void PrintTo(const TarCase& c, std::ostream* os) {
    *os << c.name;
}

class TarLine : public ::testing::TestWithParam<TarCase> {};

TEST_P(TarLine, Line) {
    const TarCase& c = GetParam();
    auto tar = MakeTar(c.kind);
    TArchiverOptions o;
    c.set(o);
    std::string line;
    // Every case uses the "c" command with the same file, so only the switches, archive and base
    // folder differ.
    tar->MakeCommandLine("c", {nullptr, c.arc, o, c.base, Files({"/in/a.txt"}), false}, line);
    EXPECT_EQ(line, c.expected);
}

const auto kNone = [](TArchiverOptions&) {};

// p=1 gives --check-all-path=1 and p=0 gives --check-all-path=0. With x and jso set,
// --use-directory=1 follows. a=0 gives -I, a=1 gives -AH, n=1 gives --display-dialog=0 and o=1
// gives -g. jm is ignored for plain tar. Tgz sends -z with the level but plain -z for level 0, and
// BZ2 sends -B with or without the level. An empty archive drops -f, the base folder follows -o
// with a slash added, and the archive name keeps its brackets.
INSTANTIATE_TEST_SUITE_P(
    Options, TarLine,
    ::testing::Values(
        TarCase{"WorkerJobTgz", Kind::Tgz,
                [](TArchiverOptions& o) { o.Setx(1), o.Setjso(1), o.Setp(1); }, "/d/b.tgz", "",
                "c --check-all-path=1 --use-directory=1 -z  -f \"/d/b.tgz\" \"/in/a.txt\" "},
        TarCase{"A0SendsI", Kind::Tar, [](TArchiverOptions& o) { o.Seta(0); }, "/t.tar", "",
                "c -I  -f \"/t.tar\" \"/in/a.txt\" "},
        TarCase{"A1SendsAH", Kind::Tar, [](TArchiverOptions& o) { o.Seta(1); }, "/t.tar", "",
                "c -AH  -f \"/t.tar\" \"/in/a.txt\" "},
        TarCase{"NoWindowN1", Kind::Tar, [](TArchiverOptions& o) { o.Setn(1), o.Seto(1); },
                "/t.tar", "", "c --display-dialog=0 -g  -f \"/t.tar\" \"/in/a.txt\" "},
        TarCase{"P0Sent", Kind::Tar, [](TArchiverOptions& o) { o.Setp(0); }, "/t.tar", "",
                "c --check-all-path=0  -f \"/t.tar\" \"/in/a.txt\" "},
        TarCase{"TarNeitherZNorB", Kind::Tar, [](TArchiverOptions& o) { o.Setjm(9); }, "/t.tar", "",
                "c  -f \"/t.tar\" \"/in/a.txt\" "},
        TarCase{"TgzLevel9", Kind::Tgz, [](TArchiverOptions& o) { o.Setjm(9); }, "/t.tgz", "",
                "c -z9  -f \"/t.tgz\" \"/in/a.txt\" "},
        TarCase{"TgzLevel0IsPlainZ", Kind::Tgz, [](TArchiverOptions& o) { o.Setjm(0); }, "/t.tgz",
                "", "c -z  -f \"/t.tgz\" \"/in/a.txt\" "},
        TarCase{"Bz2Level9", Kind::Bz2, [](TArchiverOptions& o) { o.Setjm(9); }, "/t.bz2", "",
                "c -B9  -f \"/t.bz2\" \"/in/a.txt\" "},
        TarCase{"Bz2Default", Kind::Bz2, kNone, "/t.bz2", "", "c -B  -f \"/t.bz2\" \"/in/a.txt\" "},
        TarCase{"NoArchiveNoF", Kind::Tar, kNone, "", "", "c  \"/in/a.txt\" "},
        TarCase{"BaseDirGetsSlash", Kind::Tar, kNone, "/t.tar", "C:\\w",
                "c  -f \"/t.tar\" -o \"C:\\w/\" \"/in/a.txt\" "},
        TarCase{"NoFileNameFilter", Kind::Tar, [](TArchiverOptions& o) { o.SetUserOptions("-X"); },
                "/t[1].tar", "", "c -X -f \"/t[1].tar\" \"/in/a.txt\" "}));

// An owner window suppresses --display-dialog=0 even with n=1. An empty file list adds no file
// pieces.
TEST(TarDriver, OwnerWindowSuppressesDisplayDialog) {
    TTar32 tar;
    TArchiverOptions o;
    o.Setn(1);
    ASSERT_TRUE(tar.SetOwnerWindow(reinterpret_cast<HWND>(0x77), nullptr));
    std::string line;
    tar.MakeCommandLine("x", {nullptr, "/t.tar", o, "", Files({}), false}, line);
    EXPECT_EQ(line, "x  -f \"/t.tar\" ");
    EXPECT_TRUE(tar.KillOwnerWindow(reinterpret_cast<HWND>(0x77)));
}

TEST(TarDriver, UnsupportedOperationsAndSelfExtractors) {
    TempDir dir;
    TTar32 tar;
    TBZ232 bz2;
    TArchiverOptions o;
    std::string out;
    EXPECT_THROW(
        {
            try {
                tar.DeleteFiles({nullptr, "/t.tar", o, "", Files({"a"}), false}, out);
            } catch (const EArchiver& e) {
                EXPECT_STREQ(e.what(),
                             "この形式の書庫ではファイルの削除をサポートしておりません。");
                // Rethrown so EXPECT_THROW still sees the exception once the message has been
                // checked.
                throw;
            }
        },
        EArchiver);
    EXPECT_THROW(tar.UpdateFiles({nullptr, "/t.tar", o, "", Files({"a"}), false}, out), EArchiver);
    try {
        bz2.MakeSfx({nullptr, "/t.bz2", o, ""}, out);
        FAIL();
    } catch (const EArchiver& e) {
        EXPECT_STREQ(e.what(), "BZ2 形式書庫は自己解凍形式にできません。");
    }
    // kmtarsef.exe found along PATH: module then archive, no library call, and the
    // command line of the last command stays.
    WriteFile(dir / "bin/kmtarsef.exe", "MODULE");
    WriteFile(dir / "a.tar", "ARCHIVE");
    std::filesystem::create_directories(dir / "out");
    std::string line;
    tar.MakeCommandLine("x", {nullptr, "/keep", o, "", Files({}), false}, line);
    // The stored line is recorded before the self-extractors are made, to show that MakeSfx leaves
    // it alone.
    const std::string before = tar.CommandLine();
    {
        ScopedPath path(dir / "bin");
        // The result is named after the archive with ".EXE": in the output folder when one is
        // given, otherwise beside the archive. Its content is the module's bytes followed by the
        // archive's bytes.
        EXPECT_EQ(tar.MakeSfx({nullptr, dir / "a.tar", o, dir / "out"}, out), 0);
        EXPECT_EQ(tar.MakeSfx({nullptr, dir / "a.tar", o, ""}, out), 0);
    }
    EXPECT_EQ(tar.CommandLine(), before);
    EXPECT_EQ(ReadFile(dir / "out/a.EXE"), "MODULEARCHIVE");
    EXPECT_EQ(ReadFile(dir / "a.EXE"), "MODULEARCHIVE");
    try {
        // With PATH restored the module is no longer found.
        tar.MakeSfx({nullptr, dir / "a.tar", o, ""}, out);
        FAIL();
    } catch (const ESfxNoRequiredFile& e) {
        EXPECT_EQ(e.RequiredFile(), "kmtarsef.exe");
        EXPECT_EQ(e.ArchiveKind(), "tar/tgz");
    }
}

// The gw option picks the module: sfx16.dat ("DOS") by default, sfx32gui.dat ("Win32") with gw=1.
TEST(ZipDriver, SelfExtractorModules) {
    TempDir dir;
    TZip32 zip;
    TArchiverOptions o;
    std::string out(512, '\0');
    try {
        zip.MakeSfx({nullptr, dir / "a.zip", o, ""}, out);
        FAIL();
    } catch (const ESfxNoRequiredFile& e) {
        EXPECT_EQ(e.RequiredFile(), "sfx16.dat");
        EXPECT_EQ(e.SfxKind(), "DOS");
    }
    o.Setgw(1);
    try {
        zip.MakeSfx({nullptr, dir / "a.zip", o, ""}, out);
        FAIL();
    } catch (const ESfxNoRequiredFile& e) {
        EXPECT_EQ(e.RequiredFile(), "sfx32gui.dat");
        EXPECT_EQ(e.SfxKind(), "Win32");
    }
    // With the module found, the joined file's offsets are fixed by ZIP32J.DLL ("-A"), so
    // unzip reads the self-extractor as an archive.
    WriteFile(dir / "data.txt", arctest::Sample());
    ASSERT_EQ(Shell("cd " + Quote(dir.Path()) + " && zip -q a.zip data.txt"), 0);
    WriteFile(dir / "bin/sfx32gui.dat", std::string(3000, 'M'));
    int rc;
    {
        ScopedPath path(dir / "bin");
        // PATH is narrowed only around the call itself.
        rc = zip.MakeSfx({nullptr, dir / "a.zip", o, dir.Path()}, out);
    }
    EXPECT_EQ(rc, 0) << out.c_str();
    // The stored line is the "-A" call made on the joined file.
    EXPECT_EQ(zip.CommandLine(), "-A " + (dir / "a.EXE"));
    std::string log;
    // unzip must test the joined file cleanly, without warnings.
    EXPECT_EQ(Shell("unzip -t " + Quote(dir / "a.EXE"), log), 0) << log;
    EXPECT_EQ(log.find("warning"), std::string::npos) << log;
}

// A self-extractor named like its own archive (an archive already called .EXE, in
// place or in the output folder) would be emptied before it is copied: refused, and the
// archive keeps its bytes.
TEST(ZipTarDriver, SelfExtractorsNeverWriteOverTheirArchive) {
    TempDir dir;
    WriteFile(dir / "bin/kmtarsef.exe", "MODULE");
    WriteFile(dir / "bin/sfx16.dat", "MODULE");
    TTar32 tar;
    TZip32 zip;
    TArchiverOptions o;
    std::string out(512, '\0');
    // In every case the self-extractor's path equals the archive's own path: either beside it or,
    // with the output folder set to its folder, inside that folder.
    const struct {
        TArchiver* driver;
        const char* archive;
        bool outDirIsItsFolder;
    } cases[] = {
        {&tar, "t.EXE", false},
        {&tar, "u.EXE", true},
        {&zip, "z.EXE", false},
        {&zip, "y.EXE", true},
    };
    for (const auto& c : cases) {
        const std::string archive = dir / c.archive;
        WriteFile(archive, "ARCHIVE");
        // PATH is scoped per iteration so both modules are found each time.
        ScopedPath path(dir / "bin");
        EXPECT_THROW(
            c.driver->MakeSfx({nullptr, archive, o, c.outDirIsItsFolder ? dir.Path() : ""}, out),
            EFCreateError)
            << c.archive;
        // The refusal came before any write, so the archive still holds its bytes.
        EXPECT_EQ(ReadFile(archive), "ARCHIVE") << c.archive;
    }
}

TEST(TarDriver, ProbeMapsTheLibraryKinds) {
    TempDir dir;
    WriteFile(dir / "in/a.txt", "hello");
    const std::string cd = "cd " + Quote(dir / "in") + " && ";
    ASSERT_EQ(Shell(cd + "tar cf ../a.tar a.txt && tar czf ../a.tgz a.txt && tar cjf ../a.tbz a.txt"
                         " && gzip -c a.txt > ../plain.gz"),
              0);
    // The probe maps the library's kinds to tar, tgz and BZ2. A non-archive and a missing file
    // give atNone.
    EXPECT_EQ(TarArchiveType(dir / "a.tar"), atTar);
    EXPECT_EQ(TarArchiveType(dir / "a.tgz"), atTgz);
    EXPECT_EQ(TarArchiveType(dir / "a.tbz"), atBZ2);
    EXPECT_EQ(TarArchiveType(dir / "plain.gz"), atTgz); // 4: gzip data
    EXPECT_EQ(TarArchiveType(dir / "in/a.txt"), atNone);
    EXPECT_EQ(TarArchiveType(dir / "missing"), atNone);
}

// ---- the component end to end ---------------------------------------------------------

struct PackCase {
    const char* ext;
    TArchiverType type;
    const char* testCommand; // %s: the archive
};

void PrintTo(const PackCase& c, std::ostream* os) {
    *os << c.ext;
}

class ComponentPack : public ::testing::TestWithParam<PackCase> {};

// A name with a space and brackets is checked at every stage: packing through the component with
// progress reports, an external tool's listing, listing through the driver, and extraction to a
// folder and to memory.
TEST_P(ComponentPack, PacksListsAndExtracts) {
    const PackCase& c = GetParam();
    TempDir dir;
    const std::string src = dir / "in/report [1].bin";
    const std::string bytes = arctest::Sample();
    WriteFile(src, bytes);
    const std::string arc = dir / (std::string("out") + c.ext);
    TArchiveFile af(nullptr);
    af.SetFileName(arc);
    EXPECT_EQ(af.ArchiverType(), c.type);
    // With these set, the entry keeps its folder relative to the base ("in/..."), as the listings
    // below expect.
    af.Options().Setx(1);
    af.Options().Setjso(1);
    // Gives the library somewhere to write, so a failing pack can print OutputText.
    af.SetOutputSize(8192);
    int reports = 0;
    af.SetOnProgress([&](TArchiveFile*, int, LPEXTRACTINGINFOEX, bool&) { ++reports; });
    ASSERT_EQ(af.PackFiles(nullptr, nullptr, dir.Path(), Files({"in/report [1].bin"})), 0)
        << af.OutputText();
    EXPECT_GT(reports, 0);
    std::string log;
    char cmd[1024];
    // The ZIP command uses the positional "%1$s" to insert the archive twice.
    std::snprintf(cmd, sizeof cmd, c.testCommand, Quote(arc).c_str());
    EXPECT_EQ(Shell(cmd, log), 0) << log;
    EXPECT_NE(log.find("in/report [1].bin"), std::string::npos) << log;

    // Listing through the driver.
    TArchiver* drv = af.Archiver();
    HARC h = drv->OpenArchive(nullptr, arc, 0);
    ASSERT_NE(h, nullptr);
    TEntryInfoEx info{};
    ASSERT_EQ(drv->FindFirst(h, info, "*"), 0);
    EXPECT_STREQ(info.Info.szFileName, "in/report [1].bin");
    int64_t original; // the record is packed: read the field through a copy
    std::memcpy(&original, &info.OriginalSize, sizeof original);
    EXPECT_EQ(original, static_cast<int64_t>(bytes.size()));
    // -1 means no further entry.
    EXPECT_EQ(drv->FindNext(h, info), -1);
    EXPECT_EQ(drv->CloseArchive(h), 0);

    // Extraction through the driver gives the same bytes.
    std::string out(4096, '\0');
    TArchiverOptions o;
    o.Setc(1);
    ASSERT_EQ(drv->ExtractFiles({nullptr, arc, o, dir / "x", Files({}), false}, out), 0)
        << out.c_str();
    EXPECT_EQ(ReadFile(dir / "x/in/report [1].bin"), bytes);
    BYTE buf[200000];
    DWORD written = 0;
    ASSERT_EQ(drv->ExtractMem({nullptr, arc, o}, "in/report [1].bin", buf, sizeof buf, &written),
              0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), written), bytes);
}

// Test names use the extension without its dot, with later dots turned into underscores (".tar.gz"
// becomes "tar_gz").
INSTANTIATE_TEST_SUITE_P(
    Kinds, ComponentPack,
    ::testing::Values(PackCase{".zip", atZip, "unzip -l %1$s && unzip -tq %1$s"},
                      PackCase{".tgz", atTgz, "tar tzvf %s"}, PackCase{".tar", atTar, "tar tvf %s"},
                      PackCase{".bz2", atBZ2, "tar tjvf %s"},
                      PackCase{".tar.gz", atTgz, "bsdtar tvf %s"}),
    [](const auto& info) {
        std::string n = info.param.ext + 1;
        std::replace(n.begin(), n.end(), '.', '_');
        return n;
    });

// Setting abort when the callback is called with state 1 cancels packing for both ZIP and TGZ.
TEST(Component, CancelFromProgressLeavesNoArchive) {
    for (const char* ext : {".zip", ".tgz"}) {
        TempDir dir;
        WriteFile(dir / "big.bin", arctest::Sample(4000));
        const std::string arc = dir / (std::string("a") + ext);
        TArchiveFile af(nullptr);
        af.SetFileName(arc);
        af.SetOutputSize(1024);
        af.SetOnProgress([](TArchiveFile*, int state, LPEXTRACTINGINFOEX, bool& abort) {
            if (state == 1)
                abort = true;
        });
        // The component returns 32800 for the aborted pack, and neither the archive nor any
        // temporary file remains. The folder ends up holding only big.bin.
        EXPECT_EQ(af.PackFiles(nullptr, nullptr, "", Files({dir / "big.bin"})), 32800) << ext;
        EXPECT_FALSE(std::filesystem::exists(arc)) << ext;
        // No temporary file stays either.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()),
                                std::filesystem::directory_iterator()),
                  1)
            << ext;
    }
}

TEST(Component, ContentDetectionFindsZipAndTarKinds) {
    TempDir dir;
    WriteFile(dir / "in/a.txt", "hello");
    const std::string cd = "cd " + Quote(dir / "in") + " && ";
    ASSERT_EQ(Shell(cd + "zip -q ../z.dat a.txt && tar czf ../t.dat a.txt && tar cjf ../b.exe "
                         "a.txt && cp a.txt ../n.dat"),
              0);
    // With false the content decides, and with true an .exe name also goes to the content.
    EXPECT_EQ(DetectArchiverType(dir / "z.dat", false), atZip);
    EXPECT_EQ(DetectArchiverType(dir / "t.dat", false), atTgz);
    EXPECT_EQ(DetectArchiverType(dir / "b.exe", true), atBZ2);
    EXPECT_EQ(DetectArchiverType(dir / "n.dat", false), atNone);
    TArchiveFile af(nullptr);
    af.SetFileName(dir / "t.dat");
    // The component's stored type stays atAutoDetect for the .dat name even though its content is
    // tgz.
    EXPECT_EQ(af.ArchiverType(), atAutoDetect);
}

// Archives made by the system zip and tar tools can be read by the drivers.
TEST(Component, ArchivesMadeByZipAndTarAreListedAndExtracted) {
    TempDir dir;
    const std::string bytes = arctest::Sample();
    WriteFile(dir / "in/sub/data.bin", bytes);
    WriteFile(dir / "in/top.txt", "top");
    const std::string cd = "cd " + Quote(dir / "in") + " && ";
    ASSERT_EQ(Shell(cd + "zip -qr ../z.zip sub top.txt && tar cjf ../t.tar.bz2 sub top.txt"), 0);
    for (const char* name : {"z.zip", "t.tar.bz2"}) {
        TArchiveFile af(nullptr);
        af.SetFileName(dir / name);
        TArchiver* drv = af.Archiver();
        ASSERT_NE(drv, nullptr) << name;
        HARC h = drv->OpenArchive(nullptr, dir / name, 0);
        ASSERT_NE(h, nullptr) << name;
        std::vector<std::string> names;
        TEntryInfoEx info{};
        // The "*.bin" mask matches inside subfolders and skips top.txt. The loop stops at the
        // first nonzero result.
        for (int rc = drv->FindFirst(h, info, "*.bin"); rc == 0; rc = drv->FindNext(h, info))
            names.push_back(info.Info.szFileName);
        drv->CloseArchive(h);
        EXPECT_EQ(names, std::vector<std::string>{"sub/data.bin"}) << name;
        std::string out(1024, '\0');
        TArchiverOptions o;
        const std::string target = dir / (std::string("x-") + name);
        ASSERT_EQ(drv->ExtractFiles({nullptr, dir / name, o, target, Files({}), false}, out), 0)
            << out.c_str();
        // Extraction recreates the stored subfolder under the target.
        EXPECT_EQ(ReadFile(target + "/sub/data.bin"), bytes) << name;
        EXPECT_EQ(ReadFile(target + "/top.txt"), "top") << name;
    }
}

} // namespace
} // namespace qd
