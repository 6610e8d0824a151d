// The 7-Zip, CAB, ARJ, RAR, BGA and YZ1 drivers against recording stand-ins of their
// libraries beside this test: every command line, the operations each family refuses,
// the check modes, the YZ1 password retry, the self-extractors, the probes and their
// order. The stand-ins take files beginning with "FAKEARC" as archives (the YZ1 one any
// existing file).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "../fileargs.h"
#include "archiver/archivefile.h"
#include "archiver/drivers/arj32.h"
#include "archiver/drivers/bga32.h"
#include "archiver/drivers/cab32.h"
#include "archiver/drivers/lha32.h"
#include "archiver/drivers/rar32.h"
#include "archiver/drivers/szip32.h"
#include "archiver/drivers/yz132.h"
#include "platform/dynlib.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "support/scratch.h"

namespace qd {
namespace {

namespace fs = std::filesystem;

using arctest::Files;

// The file is opened in binary mode and truncated, so the bytes land exactly as given. The tests
// use it to plant modules, archives and a registry file.
void WriteBytes(const std::string& name, const std::string& bytes) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Returns the whole file as raw bytes. A file that cannot be opened reads as an empty string.
std::string ReadBytes(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

template <typename F> F Export(TArchiverDll* dll, const char* name) {
    void* p = dll ? GetProcAddress(dll->Handle(), name) : nullptr;
    if (!p)
        throw std::runtime_error(std::string("stand-in lacks ") + name);
    return reinterpret_cast<F>(p);
}

// A scratch folder; PATH points at an empty folder of it and XDG_CONFIG_HOME at another,
// so that no module or registry file of the machine is found.
class MoreDrivers : public ::testing::Test {
protected:
    // PATH points at the empty dir/path, so modules found along the search path are only the ones
    // a test writes there. XDG_CONFIG_HOME points at dir/config, where the registry file is looked
    // for. The old values are saved before they are overwritten.
    void SetUp() override {
        dir = test::FreshTestDir("qd-more-");
        fs::create_directories(dir / "path");
        fs::create_directories(dir / "config");
        oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
        const char* xdg = std::getenv("XDG_CONFIG_HOME");
        // hadXdg tells an unset variable apart from an empty one. TearDown can then unset the
        // variable again rather than leave it set to "".
        hadXdg = xdg != nullptr;
        oldXdg = xdg ? xdg : "";
        setenv("PATH", (dir / "path").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    }
    // Restores the environment before removing the folder, so later tests in the same process see
    // the original PATH and config home.
    void TearDown() override {
        setenv("PATH", oldPath.c_str(), 1);
        if (hadXdg)
            setenv("XDG_CONFIG_HOME", oldXdg.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        fs::remove_all(dir);
    }
    std::string P(const std::string& name) const { return (dir / name).string(); }

    fs::path dir;
    std::string oldPath, oldXdg;
    bool hadXdg = false;
};

// One command-line case. name only labels the case in test output. verb is passed to
// MakeCommandLine. set fills in the options. baseDir is the base directory. expected is the whole
// line, including its double spaces and trailing space.
struct LineCase {
    const char* name;
    const char* verb;
    std::function<void(TArchiverOptions&)> set;
    const char* baseDir;
    const char* expected;
};

// The command line a driver makes for the case's verb and options, on `archive` with the
// one file /in/a.txt.
template <typename Driver> std::string LineOf(const LineCase& c, const char* archive) {
    // Each call builds a fresh driver and fresh options, so no state carries over between cases.
    // The final false together with the lack of a response-file name keeps the file list inline.
    Driver drv;
    TArchiverOptions o;
    c.set(o);
    std::string line;
    drv.MakeCommandLine(c.verb, {nullptr, archive, o, c.baseDir, Files({"/in/a.txt"}), false},
                        line);
    return line;
}

// gtest prints parameters with this function. Printing only the name keeps test output readable,
// since the struct holds a std::function.
void PrintTo(const LineCase& c, std::ostream* os) {
    *os << c.name;
}

// ---- 7-Zip ----------------------------------------------------------------------------

class SevenZipLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(SevenZipLine, Builds) {
    EXPECT_EQ(LineOf<TSevenZip32>(GetParam(), "/d/b.7z"), GetParam().expected);
}

const auto kNone = [](TArchiverOptions&) {};

INSTANTIATE_TEST_SUITE_P(
    Cases, SevenZipLine,
    ::testing::Values(
        LineCase{"WorkerPack", "u",
                 [](TArchiverOptions& o) {
                     // The options a worker sets when packing (x, jso, p) leave no trace in the
                     // 7-Zip pack line. The two spaces before the archive name are the empty slot
                     // where user options go; EveryPieceInOrder fills that slot with "-p1".
                     o.Setx(1);
                     o.Setjso(1);
                     o.Setp(1);
                 },
                 "", "u -ms=off  \"/d/b.7z\" \"/in/a.txt\" "},
        LineCase{"ExtractXNotGiven", "x", kNone, "", "x -ms=off  \"/d/b.7z\" \"/in/a.txt\" "},
        LineCase{"ExtractX0IsE", "x", [](TArchiverOptions& o) { o.Setx(0); }, "",
                 "e -ms=off  \"/d/b.7z\" \"/in/a.txt\" "},
        LineCase{"PackX0StaysU", "u", [](TArchiverOptions& o) { o.Setx(0); }, "",
                 "u -ms=off  \"/d/b.7z\" \"/in/a.txt\" "},
        LineCase{"M2WinsOverC", "x",
                 [](TArchiverOptions& o) {
                     // Overwrite mode is decided in this order. m=2 gives -aou even when c and jn
                     // are set, jn gives -aos when m is not 2, and c alone gives -aoa. None of
                     // these apply to the pack verb u.
                     o.Setm(2);
                     o.Setc(1);
                     o.Setjn(1);
                 },
                 "", "x -aou -ms=off  \"/d/b.7z\" \"/in/a.txt\" "},
        LineCase{"JnWinsOverC", "x",
                 [](TArchiverOptions& o) {
                     o.Setjn(1);
                     o.Setc(1);
                 },
                 "", "x -aos -ms=off  \"/d/b.7z\" \"/in/a.txt\" "},
        LineCase{"COverwrites", "x", [](TArchiverOptions& o) { o.Setc(1); }, "",
                 "x -aoa -ms=off  \"/d/b.7z\" \"/in/a.txt\" "},
        LineCase{"NoOverwriteModeWhenPacking", "u",
                 [](TArchiverOptions& o) {
                     o.Setm(2);
                     o.Setc(1);
                 },
                 "", "u -ms=off  \"/d/b.7z\" \"/in/a.txt\" "},
        LineCase{"R0", "u", [](TArchiverOptions& o) { o.Setr(0); }, "",
                 "u -ms=off -r-  \"/d/b.7z\" \"/in/a.txt\" "},
        LineCase{"R1SendsNothing", "u", [](TArchiverOptions& o) { o.Setr(1); }, "",
                 "u -ms=off  \"/d/b.7z\" \"/in/a.txt\" "},
        LineCase{"R2", "u", [](TArchiverOptions& o) { o.Setr(2); }, "",
                 "u -ms=off -r  \"/d/b.7z\" \"/in/a.txt\" "},
        LineCase{"BaseDirAsO", "u", kNone, "/src",
                 "u -ms=off \"-o/src/\"  \"/d/b.7z\" \"/in/a.txt\" "},
        LineCase{"EveryPieceInOrder", "x",
                 [](TArchiverOptions& o) {
                     // The switches always appear in this order: overwrite mode, -ms=off, -hide
                     // for n, -r- for r=0, -w with a trailing slash added, -y, one quoted -x! per
                     // jx pattern, and -o for the base directory. User options come next, then the
                     // archive and the file names, with the user file list last and no space after
                     // it.
                     o.Setm(2);
                     o.Setn(1);
                     o.Setr(0);
                     o.Setw("/w");
                     o.Sety(1);
                     o.Setjx({"*.bak", "*.tmp"});
                     o.SetUserOptions("-p1");
                     o.SetUserFileList("extra");
                 },
                 "/o",
                 "x -aou -ms=off -hide -r- \"-w/w/\" -y \"-x!*.bak\" \"-x!*.tmp\" \"-o/o/\" -p1 "
                 "\"/d/b.7z\" \"/in/a.txt\" extra"}));

TEST_F(MoreDrivers, SevenZipOperationsReachTheLibrary) {
    TSevenZip32 drv;
    TArchiverOptions o;
    o.Setx(0);
    std::string out(64, 'z');
    EXPECT_EQ(drv.ExtractFiles({nullptr, "/d/b.7z", o, "/to", Files({"a"}), false}, out), 0);
    EXPECT_EQ(drv.CommandLine(), "e -ms=off \"-o/to/\"  \"/d/b.7z\" \"a\" ");
    auto last = Export<const char* (*)()>(TSevenZip32::Dll(), "SevenZipTestLastCommand");
    EXPECT_STREQ(last(), drv.CommandLine().c_str());
    // Deleting never sends the base directory.
    drv.DeleteFiles({nullptr, "/d/b.7z", o, "/to", Files({"a"}), false}, out);
    EXPECT_EQ(drv.CommandLine(), "d -ms=off  \"/d/b.7z\" \"a\" ");
    EXPECT_THROW(
        {
            try {
                // The exception is caught, its message checked, and then rethrown, so EXPECT_THROW
                // checks the type and the message in one step.
                drv.UpdateFiles({nullptr, "/d/b.7z", o, "", Files({"a"}), false}, out);
            } catch (const EArchiver& e) {
                EXPECT_STREQ(e.what(), "この形式の書庫では書庫の更新をサポートしておりません。");
                throw;
            }
        },
        EArchiver);
    BYTE buf[4];
    DWORD written = 0;
    EXPECT_THROW(drv.ExtractMem({nullptr, "/d/b.7z", o}, "a", buf, 4, &written), EArchiver);
    // Mode 2 with flags 16 arrives at the library as 18. The call with 0x7fffffff and 1 would
    // overflow an int, and it throws EIntOverflow before any call is made.
    drv.CheckArchive("/d/b.7z", 2, 16);
    EXPECT_EQ(Export<int (*)()>(TSevenZip32::Dll(), "SevenZipTestLastCheckMode")(), 18);
    EXPECT_THROW(drv.CheckArchive("/d/b.7z", 0x7fffffff, 1), EIntOverflow);
}

TEST_F(MoreDrivers, SevenZipResponseFileOnlyWhenTheUsageSaysSo) {
    TSevenZip32 drv;
    TArchiverOptions o;
    // The response file is used only on unpacking. Packing with the caller's flag true still lists
    // "/in/a.txt" inline. Extracting with the flag false writes res.txt with quoted names ending
    // in CRLF and sends a quoted "@path" in place of the files.
    o.SetResFileName(P("res.txt"));
    o.SetResFileUsage({ruOnUnpack});
    std::string out;
    drv.PackFiles({nullptr, "/d/b.7z", o, "", Files({"/in/a.txt"}), true}, out);
    EXPECT_EQ(drv.CommandLine(), "u -ms=off  \"/d/b.7z\" \"/in/a.txt\" ");
    drv.ExtractFiles({nullptr, "/d/b.7z", o, "", Files({"/in/a.txt"}), false}, out);
    EXPECT_EQ(drv.CommandLine(), "x -ms=off  \"/d/b.7z\" \"@" + P("res.txt") + "\" ");
    EXPECT_EQ(ReadBytes(P("res.txt")), "\"/in/a.txt\"\r\n");
}

TEST_F(MoreDrivers, SevenZipSfxFromTheRegistryFolder) {
    // The registry file maps HKEY_LOCAL_MACHINE\SOFTWARE\7-Zip to a Path, and 7z.sfx is looked for
    // in that folder. The self-extractor is the module's bytes followed by the archive's bytes.
    fs::create_directories(dir / "7-Zip");
    WriteBytes(P("7-Zip/7z.sfx"), "MODULE");
    fs::create_directories(dir / "config/quorin-dorvane");
    WriteBytes(P("config/quorin-dorvane/registry.ini"),
               "[HKEY_LOCAL_MACHINE\\SOFTWARE\\7-Zip]\r\nPath=" + P("7-Zip") + "\r\n");
    WriteBytes(P("x.7z"), "7zARCHIVE");
    TSevenZip32 drv;
    TArchiverOptions o;
    std::string out;
    drv.SetOwnerWindow(nullptr, nullptr);
    const std::string before = drv.CommandLine();
    // Without gw the 16-bit refusal comes even though the module is there.
    try {
        // gw is not set, so MakeSfx refuses with the 16-bit message even though the module exists.
        // No x.exe is left behind.
        drv.MakeSfx({nullptr, P("x.7z"), o, ""}, out);
        ADD_FAILURE() << "no refusal";
    } catch (const EArchiver& e) {
        EXPECT_STREQ(e.what(), "16bit SFX を作成することはできません。");
    }
    EXPECT_FALSE(fs::exists(P("x.exe")));
    o.Setgw(1);
    EXPECT_EQ(drv.MakeSfx({nullptr, P("x.7z"), o, ""}, out), 0);
    EXPECT_EQ(ReadBytes(P("x.exe")), "MODULE7zARCHIVE");
    // CommandLine() is the same as before any MakeSfx call, so building the self-extractor sent no
    // line to the library. Without an output folder the result goes beside the archive as x.exe;
    // with one it goes into that folder.
    EXPECT_EQ(drv.CommandLine(), before);
    fs::create_directories(dir / "out");
    EXPECT_EQ(drv.MakeSfx({nullptr, P("x.7z"), o, P("out")}, out), 0);
    EXPECT_EQ(ReadBytes(P("out/x.exe")), "MODULE7zARCHIVE");
}

TEST_F(MoreDrivers, SevenZipSfxModuleMissingOrOutputIsTheArchive) {
    WriteBytes(P("x.7z"), "7zARCHIVE");
    TSevenZip32 drv;
    TArchiverOptions o;
    o.Setgw(1);
    std::string out;
    try {
        // No module exists in either place, so the error is ESfxNoRequiredFile, and RequiredFile()
        // names the missing 7z.sfx.
        drv.MakeSfx({nullptr, P("x.7z"), o, ""}, out);
        ADD_FAILURE() << "no error";
    } catch (const ESfxNoRequiredFile& e) {
        EXPECT_STREQ(e.what(), "7z 書庫からの自己解凍書庫の作成には '7z.sfx' ファイルが必要です。");
        EXPECT_EQ(e.RequiredFile(), "7z.sfx");
    }
    EXPECT_FALSE(fs::exists(P("x.exe")));
    // Found along the search path; an archive already named .exe is not overwritten.
    WriteBytes(P("path/7z.sfx"), "MODULE");
    WriteBytes(P("y.exe"), "7zARCHIVE");
    // The archive is already named y.exe, so the output name would be the archive itself. MakeSfx
    // throws EFCreateError and leaves the archive's bytes unchanged.
    EXPECT_THROW(drv.MakeSfx({nullptr, P("y.exe"), o, ""}, out), EFCreateError);
    EXPECT_EQ(ReadBytes(P("y.exe")), "7zARCHIVE");
}

// Before the archive name the LHA library (the ARJ driver writes its lines) reads quoted
// -jx, -jo, -jz and -gr words as switches, and the 7-Zip library quoted -x! words: such an
// archive name is refused before anything is sent; other names beginning with '-' go out.
TEST_F(MoreDrivers, ArchiveNamesTheLibraryWouldReadAsSwitchesAreRefused) {
    TArj32 arj;
    TSevenZip32 sz;
    TArchiverOptions o;
    std::string out(64, '\0');
    const struct {
        TArchiver* driver;
        const char* archive;
        bool refused;
    } cases[] = {
        {&arj, "-jxa.arj", true}, {&arj, "-jo1.arj", true}, {&arj, "-job.arj", true},
        {&arj, "-jz.arj", true},  {&arj, "-gr.arj", true},  {&arj, "-x1.arj", false},
        {&arj, "-w.arj", false},  {&arj, "@a.arj", false},  {&sz, "-x!a.7z", true},
        {&sz, "-xa.7z", false},   {&sz, "-oa.7z", false},
    };
    // Refused names must throw EArchiver. Accepted names must show up quoted and unchanged in the
    // line the driver built, even though they begin with '-' or '@'.
    for (const auto& c : cases) {
        auto run = [&] {
            c.driver->ExtractFiles({nullptr, c.archive, o, "", TFileArgs{}, false}, out);
        };
        if (c.refused) {
            EXPECT_THROW(run(), EArchiver) << c.archive;
        } else {
            EXPECT_NO_THROW(run()) << c.archive;
            EXPECT_NE(c.driver->CommandLine().find(std::string("\"") + c.archive + "\""),
                      std::string::npos)
                << c.driver->CommandLine();
        }
    }
}

TEST_F(MoreDrivers, RegistryReadsOnlyExistingKeys) {
    // There is no registry file under the config folder yet, so the install directory reads as
    // empty rather than throwing.
    EXPECT_EQ(SevenZipInstallDir(), ""); // no registry file at all
    fs::create_directories(dir / "config/quorin-dorvane");
    const std::string content = "[HKEY_CURRENT_USER\\SOFTWARE\\7-ZIP]\r\nPath=/user\r\n"
                                "[hkey_local_machine\\software\\7-zip]\r\nOther=1\r\n";
    WriteBytes(P("config/quorin-dorvane/registry.ini"), content);
    // Key names match without regard to case: "hkey_local_machine\software\7-zip" is found. That
    // key has no Path value, so the result is "", even though the HKEY_CURRENT_USER key does have
    // a Path.
    EXPECT_EQ(SevenZipInstallDir(), ""); // the key exists, its value does not
    TRegistry reg;
    EXPECT_FALSE(reg.OpenKeyReadOnly("SOFTWARE\\Missing"));
    EXPECT_FALSE(reg.HasCurrentKey());
    // Leading and trailing backslashes are ignored, and "7-Zip" matches the section written as
    // "7-ZIP". The root in use here is the current-user one.
    EXPECT_TRUE(reg.OpenKeyReadOnly("\\SOFTWARE\\7-Zip\\"));
    EXPECT_EQ(reg.ReadString("Path"), "/user");
    // Changing the root key closes the open key. Value names also match without regard to case
    // ("other" finds "Other"), and a value that is missing reads as "".
    reg.SetRootKey(TRootKey::HKEY_LOCAL_MACHINE);
    EXPECT_FALSE(reg.HasCurrentKey());
    ASSERT_TRUE(reg.OpenKeyReadOnly("SOFTWARE\\7-ZIP"));
    EXPECT_TRUE(reg.ValueExists("other"));
    EXPECT_EQ(reg.ReadString("Path"), "");
    // Reading never writes the file.
    EXPECT_EQ(ReadBytes(P("config/quorin-dorvane/registry.ini")), content);
    // Root ignores file permissions, so this part only runs for other users. An unreadable
    // registry file makes SevenZipInstallDir throw ERegistryException.
    if (::geteuid() != 0) {
        fs::permissions(P("config/quorin-dorvane/registry.ini"), fs::perms::none);
        EXPECT_THROW(SevenZipInstallDir(), ERegistryException);
    }
}

// ---- CAB ------------------------------------------------------------------------------

class CabLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(CabLine, Builds) {
    EXPECT_EQ(LineOf<TCab32>(GetParam(), "/d/b.cab"), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CabLine,
    ::testing::Values(
        LineCase{"WorkerPack", "-a",
                 [](TArchiverOptions& o) {
                     // The CAB driver ignores the worker's pack options as well. c=2 adds no -o.
                     o.Setx(1);
                     o.Setjso(1);
                     o.Setp(1);
                 },
                 "", "-a  \"/d/b.cab\" \"/in/a.txt\" "},
        LineCase{"C2SendsNoO", "-a", [](TArchiverOptions& o) { o.Setc(2); }, "",
                 "-a  \"/d/b.cab\" \"/in/a.txt\" "},
        LineCase{"EveryPieceInOrder", "-x",
                 [](TArchiverOptions& o) {
                     // For extraction, c=1 gives -o, n=1 gives -i, r=1 gives -r, w gives "-h/w/",
                     // x=0 gives -j and ji=1 gives -q. The base directory goes after the archive
                     // as its own quoted path with a slash added.
                     o.Setc(1);
                     o.Setn(1);
                     o.Setr(1);
                     o.Setw("/w");
                     o.Setx(0);
                     o.Setji(1);
                 },
                 "/to", "-x -o -i -r \"-h/w/\" -j -q  \"/d/b.cab\" \"/to/\" \"/in/a.txt\" "}));

TEST_F(MoreDrivers, CabNamesAndRefusals) {
    TCab32 drv;
    TArchiverOptions o;
    std::string out;
    const std::string cwd = GetCurrentDir();
    // For extraction a relative archive name is made absolute against the current directory.
    // Packing sends the same name as it stands.
    drv.ExtractFiles({nullptr, "rel/b.cab", o, "", Files({"a"}), false}, out);
    EXPECT_EQ(drv.CommandLine(), "-x  \"" + cwd + "/rel/b.cab\" \"a\" ");
    drv.PackFiles({nullptr, "rel/b.cab", o, "", Files({"a"}), false}, out);
    EXPECT_EQ(drv.CommandLine(), "-a  \"rel/b.cab\" \"a\" ");
    // MakeSfx uses -f with the output folder quoted after the archive, and it runs through the
    // library like the other operations.
    drv.MakeSfx({nullptr, "/d/b.cab", o, "/out"}, out);
    EXPECT_EQ(drv.CommandLine(), "-f  \"/d/b.cab\" \"/out/\" ");
    // The owner window alone asks the library for no window of its own.
    TArchiverOptions plain;
    std::string line;
    // The line is built while the owner window is set. Even with plain options it carries -i.
    // KillOwnerWindow comes before the check, so the window does not stay set for the calls that
    // follow.
    drv.SetOwnerWindow(reinterpret_cast<HWND>(0x10), nullptr);
    drv.MakeCommandLine("-a", {nullptr, "/d/b.cab", plain, "", Files({"a"}), false}, line);
    drv.KillOwnerWindow(reinterpret_cast<HWND>(0x10));
    EXPECT_EQ(line, "-a -i  \"/d/b.cab\" \"a\" ");
    EXPECT_THROW(drv.DeleteFiles({nullptr, "/d/b.cab", o, "", Files({"a"}), false}, out),
                 EArchiver);
    EXPECT_THROW(drv.UpdateFiles({nullptr, "/d/b.cab", o, "", Files({"a"}), false}, out),
                 EArchiver);
    BYTE buf[8] = {};
    DWORD written = 0;
    // Deleting and updating throw, but extracting to memory returns 0. Its line has no verb and no
    // switches, only the archive and the file.
    EXPECT_EQ(drv.ExtractMem({nullptr, "/d/b.cab", o}, "a", buf, sizeof buf, &written), 0);
    EXPECT_EQ(drv.CommandLine(), "  \"/d/b.cab\" \"a\" ");
}

// ---- RAR ------------------------------------------------------------------------------

class RarLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(RarLine, Extract) {
    TRar32 drv;
    TArchiverOptions o;
    // The case's verb is not used here. ExtractFiles picks -x or -e from x, and the default line
    // carries -u.
    GetParam().set(o);
    std::string out;
    drv.ExtractFiles({nullptr, "/d/b.rar", o, GetParam().baseDir, Files({"/in/a.txt"}), false},
                     out);
    EXPECT_EQ(drv.CommandLine(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RarLine,
    ::testing::Values(LineCase{"Defaults", "", kNone, "", "-x -u  \"/d/b.rar\" \"/in/a.txt\" "},
                      LineCase{"X0", "", [](TArchiverOptions& o) { o.Setx(0); }, "",
                               "-e -u  \"/d/b.rar\" \"/in/a.txt\" "},
                      LineCase{"EveryPiece", "",
                               [](TArchiverOptions& o) {
                                   // With c, m and p set, -u is replaced by -y and -s. The base
                                   // directory follows the archive as a quoted path.
                                   o.Setc(1);
                                   o.Setm(1);
                                   o.Setp(1);
                               },
                               "/to", "-x -y -s  \"/d/b.rar\" \"/to/\" \"/in/a.txt\" "}));

TEST_F(MoreDrivers, RarRefusesEveryChange) {
    TRar32 drv;
    TArchiverOptions o;
    std::string out;
    // Every change is refused before a line is built, so CommandLine() still holds its value from
    // before the calls.
    const std::string before = drv.CommandLine();
    try {
        drv.PackFiles({nullptr, "/d/b.rar", o, "", Files({"a"}), false}, out);
        ADD_FAILURE();
    } catch (const EArchiver& e) {
        EXPECT_STREQ(e.what(), "この形式では書庫ファイルの作成をサポートしておりません。");
    }
    EXPECT_THROW(drv.DeleteFiles({nullptr, "/d/b.rar", o, "", Files({"a"}), false}, out),
                 EArchiver);
    EXPECT_THROW(drv.UpdateFiles({nullptr, "/d/b.rar", o, "", Files({"a"}), false}, out),
                 EArchiver);
    EXPECT_THROW(drv.MakeSfx({nullptr, "/d/b.rar", o, ""}, out), EArchiver);
    EXPECT_EQ(drv.CommandLine(), before);
}

// ---- BGA ------------------------------------------------------------------------------

class BgaLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(BgaLine, Builds) {
    EXPECT_EQ(LineOf<TBGA32>(GetParam(), "/d/b.gza"), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BgaLine,
    ::testing::Values(LineCase{"WorkerPack", "a",
                               [](TArchiverOptions& o) {
                                   // The BGA defaults send -n -j. The worker's pack options drop
                                   // the -j.
                                   o.Setx(1);
                                   o.Setjso(1);
                                   o.Setp(1);
                               },
                               "", "a -n  \"/d/b.gza\" \"/in/a.txt\" "},
                      LineCase{"Defaults", "a", kNone, "", "a -n -j  \"/d/b.gza\" \"/in/a.txt\" "},
                      LineCase{"EveryPieceInOrder", "x",
                               [](TArchiverOptions& o) {
                                   // a, c, n and r add -a, -o, -i and -r in that order, -j stays,
                                   // and jm=5 becomes -l5.
                                   o.Seta(1);
                                   o.Setc(1);
                                   o.Setn(1);
                                   o.Setr(1);
                                   o.Setjm(5);
                               },
                               "", "x -a -o -i -r -j -l5  \"/d/b.gza\" \"/in/a.txt\" "}));

TEST_F(MoreDrivers, BgaCheckModeAndSfxResponseFile) {
    TBGA32 drv;
    TArchiverOptions o;
    auto mode = Export<int (*)()>(TBGA32::Dll(), "BgaTestLastCheckMode");
    // The check modes are mapped before the flags are added. With flags 16, mode 2 arrives as 17,
    // mode 3 as 19, mode 1 as 17 and mode 0 as 16.
    for (auto [m, expected] : {std::pair{2, 17}, {3, 19}, {1, 17}, {0, 16}}) {
        drv.CheckArchive("/d/b.gza", m, 16);
        EXPECT_EQ(mode(), expected) << m;
    }
    std::string out;
    drv.MakeSfx({nullptr, "/d/b.gza", o, "/out"}, out);
    EXPECT_EQ(drv.CommandLine(), "s -n -j  \"/d/b.gza\" \"/out/\" ");
    o.SetResFileName(P("res.txt"));
    o.SetResFileUsage({ruOnRemoveItem});
    WriteBytes(P("res.txt"), "old content");
    // The usage set holds ruOnRemoveItem, and MakeSfx still adds a quoted "@res.txt". A
    // self-extractor has no files to list, so the old content is replaced by an empty file.
    drv.MakeSfx({nullptr, "/d/b.gza", o, "/out"}, out);
    EXPECT_EQ(drv.CommandLine(), "s -n -j  \"/d/b.gza\" \"/out/\" \"@" + P("res.txt") + "\" ");
    EXPECT_EQ(ReadBytes(P("res.txt")), "");
    // Extraction and packing follow the caller's flag, deletion the usage set.
    drv.ExtractFiles({nullptr, "/d/b.gza", o, "", Files({"a"}), false}, out);
    EXPECT_EQ(drv.CommandLine(), "x -n -j  \"/d/b.gza\" \"a\" ");
    drv.PackFiles({nullptr, "/d/b.gza", o, "", Files({"a"}), true}, out);
    EXPECT_EQ(drv.CommandLine(), "a -n -j  \"/d/b.gza\" \"@" + P("res.txt") + "\" ");
    // Deletion uses the response file even though the caller's flag is false, because the usage
    // set decides for it. The base directory "/base" is not sent.
    drv.DeleteFiles({nullptr, "/d/b.gza", o, "/base", Files({"a"}), false}, out);
    EXPECT_EQ(drv.CommandLine(), "d -n -j  \"/d/b.gza\" \"@" + P("res.txt") + "\" ");
    EXPECT_THROW(drv.UpdateFiles({nullptr, "/d/b.gza", o, "", Files({"a"}), false}, out),
                 EArchiver);
}

// ---- ARJ ------------------------------------------------------------------------------

TEST_F(MoreDrivers, ArjExtractsWithTheLhaLineThroughItsOwnLibrary) {
    TArj32 drv;
    TArchiverOptions o;
    o.Setx(1);
    std::string out(32, ' ');
    EXPECT_EQ(drv.ExtractFiles({nullptr, "/d/b.arj", o, "/to", Files({"a"}), false}, out), 0);
    EXPECT_EQ(drv.CommandLine(), "x -+ -x1  \"/d/b.arj\" \"/to/\" \"a\" ");
    EXPECT_STREQ(Export<const char* (*)()>(TArj32::Dll(), "UnarjTestLastCommand")(),
                 drv.CommandLine().c_str());
    // The caller's flag decides on the response file.
    o.SetResFileName(P("res.txt"));
    // The usage set is empty, yet the caller's flag true brings in the response file for
    // extraction.
    o.SetResFileUsage({});
    drv.ExtractFiles({nullptr, "/d/b.arj", o, "", Files({"a"}), true}, out);
    EXPECT_EQ(drv.CommandLine(), "x -+ -x1  \"/d/b.arj\" \"@" + P("res.txt") + "\" ");
}

TEST_F(MoreDrivers, ArjRefusesWhatWouldReachTheLhaLibrary) {
    TArj32 drv;
    TArchiverOptions o;
    std::string out;
    BYTE buf[4];
    DWORD written = 0;
    const std::vector<std::pair<std::function<void()>, const char*>> cases{
        {[&] {
             drv.PackFiles({nullptr, "/d/b.arj", o, "", Files({"a"}), false}, out);
         },
         "この形式では書庫ファイルの作成をサポートしておりません。"},
        {[&] {
             drv.DeleteFiles({nullptr, "/d/b.arj", o, "", Files({"a"}), false}, out);
         },
         "この形式の書庫ではファイルの削除をサポートしておりません。"},
        {[&] {
             drv.UpdateFiles({nullptr, "/d/b.arj", o, "", Files({"a"}), false}, out);
         },
         "この形式の書庫では書庫の更新をサポートしておりません。"},
        {[&] {
             drv.MakeSfx({nullptr, "/d/b.arj", o, ""}, out);
         },
         "この形式では自己解凍書庫の作成をサポートしておりません。"},
        {[&] {
             drv.ExtractMem({nullptr, "/d/b.arj", o}, "a", buf, 4, &written);
         },
         "この形式ではメモリへの展開をサポートしておりません。"},
    };
    // Each operation must throw EArchiver with exactly its own message. A call that returns
    // normally is reported under the message it should have produced.
    for (const auto& [call, message] : cases) {
        try {
            call();
            ADD_FAILURE() << message;
        } catch (const EArchiver& e) {
            EXPECT_STREQ(e.what(), message);
        }
    }
    EXPECT_EQ(drv.CommandLine(), "");
    EXPECT_EQ(TLha32::Dll(), nullptr);
    drv.CheckArchive("/d/b.arj", 1, 16);
    EXPECT_EQ(Export<int (*)()>(TArj32::Dll(), "UnarjTestLastCheckMode")(), 17);
}

// ---- YZ1 ------------------------------------------------------------------------------

class Yz1Line : public ::testing::TestWithParam<LineCase> {};

TEST_P(Yz1Line, Builds) {
    EXPECT_EQ(LineOf<TYZ1>(GetParam(), "/d/b.yz1"), GetParam().expected);
}

// Values of -1 mean the option is not given. They are cast to int8_t, the type the setters take.
std::function<void(TArchiverOptions&)> MC(int m, int c) {
    return [m, c](TArchiverOptions& o) {
        o.Setm(static_cast<int8_t>(m));
        o.Setc(static_cast<int8_t>(c));
    };
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Yz1Line,
    ::testing::Values(
        LineCase{"WorkerPack", "c",
                 [](TArchiverOptions& o) {
                     // The worker's p and x show up as -z1 and -x1. The c and y switches follow
                     // from m and c: m=0 or 2 with c=1 or unset gives -c2 -y2, m=1 gives -c1 -y1,
                     // m=9 gives -c1 -y0, and m=5 with c=3 gives -c3 alone.
                     o.Setx(1);
                     o.Setjso(1);
                     o.Setp(1);
                 },
                 "", "c -+ -z1 -x1  \"/d/b.yz1\" \"/in/a.txt\" "},
        LineCase{"M0C1", "c", MC(0, 1), "", "c -+ -c2 -y2  \"/d/b.yz1\" \"/in/a.txt\" "},
        LineCase{"M1C1", "c", MC(1, 1), "", "c -+ -c1 -y1  \"/d/b.yz1\" \"/in/a.txt\" "},
        LineCase{"M2CNotGiven", "c", MC(2, -1), "", "c -+ -c2 -y2  \"/d/b.yz1\" \"/in/a.txt\" "},
        LineCase{"M9C1", "c", MC(9, 1), "", "c -+ -c1 -y0  \"/d/b.yz1\" \"/in/a.txt\" "},
        LineCase{"M5C3", "c", MC(5, 3), "", "c -+ -c3  \"/d/b.yz1\" \"/in/a.txt\" "},
        LineCase{"NothingGiven", "c", MC(-1, -1), "", "c -+  \"/d/b.yz1\" \"/in/a.txt\" "},
        LineCase{"EveryPiece", "x",
                 [](TArchiverOptions& o) {
                     // With m=1 and c=0 the line gets -c0 -y1. n adds -i, p=0 and x=0 give -z0
                     // -x0, and the base directory follows the archive as its own quoted path.
                     o.Setm(1);
                     o.Setc(0);
                     o.Setn(1);
                     o.Setp(0);
                     o.Setx(0);
                 },
                 "/to", "x -+ -c0 -y1 -i -z0 -x0  \"/d/b.yz1\" \"/to/\" \"/in/a.txt\" "}));

TEST_F(MoreDrivers, Yz1BindsTheSecondLibraryWhenTheFirstIsMissing) {
    TYZ1 drv;
    ASSERT_NE(TYZ1::Dll(), nullptr);
    EXPECT_EQ(TYZ1::Dll()->DllName(), "YZ1.DLL");
    EXPECT_EQ(TYZ1::Dll()->Prefix(), "Yz1");
    EXPECT_EQ(TYZ1::Dll()->Description().Text(), "YZ1 形式書庫");
    EXPECT_STREQ(TYZ1::Dll()->Description().Context(), "Archiver") << "a text to translate";
}

struct PasswordCase {
    const char* name;
    const char* script; // the dialog's answers, '|' between them, "" = cancelled
    int result;
    int findFirstCalls;
    int dialogCalls;
};

void PrintTo(const PasswordCase& c, std::ostream* os) {
    *os << c.name;
}

// Derives from MoreDrivers so each case gets the same PATH and config isolation as the other
// tests.
class Yz1Password : public MoreDrivers, public ::testing::WithParamInterface<PasswordCase> {};

TEST_P(Yz1Password, RetriesAtMostFourTimes) {
    WriteBytes(P("enc.yz1"), "encrypted");
    TYZ1 drv;
    auto script = Export<void (*)(const char*)>(TYZ1::Dll(), "Yz1TestScript");
    auto finds = Export<int (*)()>(TYZ1::Dll(), "Yz1TestFindFirstCalls");
    auto dialogs = Export<int (*)()>(TYZ1::Dll(), "Yz1TestDialogCalls");
    auto owner = Export<HWND (*)()>(TYZ1::Dll(), "Yz1TestDialogOwner");
    script(GetParam().script);
    const HWND wnd = reinterpret_cast<HWND>(0x77);
    HARC arc = drv.OpenArchive(wnd, P("enc.yz1"), 0);
    ASSERT_NE(arc, nullptr);
    TEntryInfoEx info{};
    // Each FindFirst that fails with 0x800A opens the dialog, and the answer becomes the default
    // password before the next try. "wrong|secret" traces as find, dialog, find, dialog, find
    // (succeeds): 3 finds and 2 dialogs. "a|b|c|d|secret" stops after 4 finds and 4 dialogs, so
    // the fourth answer is never tried. A cancel stops at once.
    EXPECT_EQ(drv.FindFirst(arc, info, "*"), GetParam().result);
    EXPECT_EQ(finds(), GetParam().findFirstCalls);
    EXPECT_EQ(dialogs(), GetParam().dialogCalls);
    // The dialog is owned by the window given to OpenArchive.
    EXPECT_EQ(owner(), wnd);
    if (GetParam().result == 0) {
        EXPECT_STREQ(info.Info.szFileName, "hidden.txt");
    }
    drv.CloseArchive(arc);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Yz1Password,
    ::testing::Values(PasswordCase{"RightAtSecondTry", "wrong|secret", 0, 3, 2},
                      PasswordCase{"CancelledAtOnce", "", 0x800A, 1, 1},
                      PasswordCase{"CancelledAfterOneWrong", "wrong|", 0x800A, 2, 2},
                      PasswordCase{"RightAtTheLastCall", "a|b|secret", 0, 4, 3},
                      PasswordCase{"FourWrong", "a|b|c|d|secret", 0x800A, 4, 4},
                      // A 280-character answer fills the buffer without a terminating NUL.
                      PasswordCase{"UnterminatedAnswer",
                                   "kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkk"
                                   "kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkk"
                                   "kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkk"
                                   "kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkk"
                                   "kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkk"
                                   "kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkk"
                                   "kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkk",
                                   0x800A, 2, 2}));

TEST_F(MoreDrivers, Yz1SelfExtractorEndsWithTheBigEndianSize) {
    TYZ1 drv;
    TArchiverOptions o;
    std::string out;
    // 1000 is 0x3E8, so the self-extractor must end with the four bytes 00 00 03 E8, the size
    // written most significant byte first.
    const std::string archive(1000, 'A');
    WriteBytes(P("x.yz1"), archive);
    o.Setgw(1);
    try {
        drv.MakeSfx({nullptr, P("x.yz1"), o, ""}, out);
        ADD_FAILURE();
    } catch (const EArchiver& e) {
        EXPECT_STREQ(e.what(), "yz1 書庫からのWin32自己解凍書庫の作成には yzw32cui.sfx か "
                               "yzdec.exe が必要です。");
    }
    // yzdec.exe when yzw32cui.sfx is missing, yzw32cui.sfx when both are there.
    WriteBytes(P("path/yzdec.exe"), "DEC");
    // Only yzdec.exe exists on the search path, so it becomes the module. Once yzw32cui.sfx is
    // also there, it is chosen instead.
    EXPECT_EQ(drv.MakeSfx({nullptr, P("x.yz1"), o, ""}, out), 0);
    EXPECT_EQ(ReadBytes(P("x.exe")), "DEC" + archive + std::string("\x00\x00\x03\xE8", 4));
    WriteBytes(P("path/yzw32cui.sfx"), "CUI");
    fs::create_directories(dir / "out");
    EXPECT_EQ(drv.MakeSfx({nullptr, P("x.yz1"), o, P("out")}, out), 0);
    EXPECT_EQ(ReadBytes(P("out/x.exe")), "CUI" + archive + std::string("\x00\x00\x03\xE8", 4));
    // Without gw only the DOS module will do.
    o.Setgw(-1);
    try {
        drv.MakeSfx({nullptr, P("x.yz1"), o, ""}, out);
        ADD_FAILURE();
    } catch (const EArchiver& e) {
        EXPECT_STREQ(e.what(), "yz1 書庫からのDOS自己解凍書庫の作成には yzdos16.sfx が必要です。");
    }
    WriteBytes(P("path/yzdos16.sfx"), "DOS");
    // 0x01020304 is 16909060, and modulo 100000 that is 9060 (0x2364). The last four bytes must
    // therefore be 00 00 23 64.
    WriteBytes(P("big.yz1"), std::string(0x01020304 % 100000, 'B'));
    EXPECT_EQ(drv.MakeSfx({nullptr, P("big.yz1"), o, ""}, out), 0);
    const std::string made = ReadBytes(P("big.exe"));
    const uint32_t n = 0x01020304 % 100000;
    EXPECT_EQ(made.substr(made.size() - 4),
              std::string({static_cast<char>(n >> 24), static_cast<char>(n >> 16),
                           static_cast<char>(n >> 8), static_cast<char>(n)}));
    // Extracting to memory and deleting are both refused for YZ1 archives.
    EXPECT_THROW(drv.ExtractMem({nullptr, P("x.yz1"), o}, "a", nullptr, 0, nullptr), EArchiver);
    EXPECT_THROW(drv.DeleteFiles({nullptr, P("x.yz1"), o, "", Files({"a"}), false}, out),
                 EArchiver);
}

// ---- probes and the component ---------------------------------------------------------

TEST_F(MoreDrivers, ProbesRunInOrderAndTheLastClaimWins) {
    // Every stand-in claims a FAKEARC file: CAB is the last family with a library here
    // (no LHA library lies beside this test).
    WriteBytes(P("setup.exe"), "FAKEARC and more");
    // Every probe claims the same FAKEARC file, and DetectArchiverType returns CAB. Among these
    // libraries, CAB is probed last.
    EXPECT_TRUE(IsRarArchive(P("setup.exe")));
    EXPECT_TRUE(IsArjArchive(P("setup.exe")));
    EXPECT_TRUE(IsBgaArchive(P("setup.exe")));
    EXPECT_TRUE(IsYz1Archive(P("setup.exe")));
    EXPECT_TRUE(IsCabArchive(P("setup.exe")));
    EXPECT_EQ(DetectArchiverType(P("setup.exe"), true), atCab);
    // Only the YZ1 stand-in opens any existing file.
    WriteBytes(P("plain.exe"), "just text");
    EXPECT_EQ(DetectArchiverType(P("plain.exe"), true), atYz1);
    // BGA and YZ1 ask for the file to exist first; nothing claims a missing file.
    EXPECT_FALSE(IsBgaArchive(P("missing.exe")));
    EXPECT_FALSE(IsYz1Archive(P("missing.exe")));
    // The BGA and YZ1 probes first check that the file exists, so a missing file is claimed by no
    // family.
    EXPECT_EQ(DetectArchiverType(P("missing.exe"), true), atNone);
}

TEST_F(MoreDrivers, ComponentSelectsEachFamilyByExtension) {
    const std::vector<std::pair<std::string, TArchiverType>> cases{
        {"a.7z", at7z},   {"a.CAB", atCab}, {"a.arj", atArj}, {"a.rar", atRar},
        {"a.gza", atBga}, {"a.bza", atBga}, {"a.yz1", atYz1},
    };
    // The extension chooses the family without regard to case ("a.CAB"), and both .gza and .bza
    // lead to BGA. The driver's class must be the one ArchiverClassOf gives for that type.
    for (const auto& [name, type] : cases) {
        TArchiveFile arc(nullptr);
        arc.SetFileName(P(name));
        EXPECT_EQ(arc.ArchiverType(), type) << name;
        ASSERT_NE(arc.Archiver(), nullptr) << name;
        EXPECT_EQ(arc.Archiver()->ClassType().ClassName, ArchiverClassOf(type)->ClassName);
    }
}

// Packing through the component reaches the 7-Zip driver with the worker's x and jso set. As in
// the WorkerPack line case, neither shows up in the line.
TEST_F(MoreDrivers, ComponentPacksSevenZipThroughTheLibrary) {
    WriteBytes(P("src.txt"), "data");
    TArchiveFile arc(nullptr);
    arc.SetFileName(P("out.7z"));
    arc.Options().Setx(1);
    arc.Options().Setjso(1);
    arc.SetOutputSize(8192);
    std::vector<std::string> list{P("src.txt")};
    EXPECT_EQ(arc.PackFiles(nullptr, nullptr, "", TFileArgs{TFileArg{list}}), 0);
    EXPECT_EQ(arc.CommandLine(), "u -ms=off  \"" + P("out.7z") + "\" \"" + P("src.txt") + "\" ");
}

} // namespace
} // namespace qd
