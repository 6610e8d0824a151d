// The LHA driver and the archive component against a recording stand-in for
// UNLHA32.DLL that lies beside this test. The stand-in treats files beginning with
// "FAKEARC" as archives and sends one progress message per command to an owner window.
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>

#include "archiver/archivefile.h"
#include "archiver/drivers/lha32.h"
#include "platform/winmsg.h"
#include "support/scratch.h"

namespace qd {
namespace {

namespace fs = std::filesystem;

// Loads the driver's library first, then finds the named test export in it; the caller's F must
// match the export's real signature.
template <typename F> F Fake(const char* name) {
    TLha32::LoadDLL();
    void* p = GetProcAddress(TLha32::Dll()->Handle(), name);
    if (!p)
        throw std::runtime_error(std::string("stand-in lacks ") + name);
    return reinterpret_cast<F>(p);
}
std::string LastCommand() {
    return Fake<const char* (*)()>("UnlhaTestLastCommand")();
}
int CommandCalls() {
    return Fake<int (*)()>("UnlhaTestCommandCalls")();
}
void SetResult(int r) {
    Fake<void (*)(int)>("UnlhaTestSetResult")(r);
}

class Lha : public ::testing::Test {
protected:
    // Resetting the result is needed because the library's record lasts for the whole process; the
    // counters are never reset, so tests compare them before and after.
    void SetUp() override {
        dir = test::FreshTestDir("qd-lha-");
        SetResult(0);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string Make(const std::string& rel, const std::string& content = "x") {
        const fs::path p = dir / rel;
        fs::create_directories(p.parent_path());
        std::ofstream(p) << content;
        return p.string();
    }
    // Packs to archive "/b/a.lzh" with a 64-byte output buffer and returns the line the driver
    // built.
    std::string Pack(TLha32& d, const TArchiverOptions& o, const TFileArgs& files,
                     const std::string& base = "") {
        std::string out(64, '\0');
        d.PackFiles({nullptr, "/b/a.lzh", o, base, files, true}, out);
        return d.CommandLine();
    }
    fs::path dir;
};

TEST_F(Lha, WorkerCompressLine) {
    TLha32 d;
    TArchiverOptions o;
    o.Setx(1);
    o.Setjso(1);
    o.Setp(1);
    std::string out(8192, '\0');
    EXPECT_EQ(d.PackFiles(
                  {nullptr, "/Backup/report.lzh", o, "", TFileArgs{"/Data/report.txt"}, true}, out),
              0);
    // The switches come in declaration order (p, x, jso). The double space marks the slot for user
    // options, as "-raw" shows in EverySwitchInDeclarationOrder. Each quoted name is followed by a
    // space.
    const std::string expected = "u -+ -p1 -x1 -jso1  \"/Backup/report.lzh\" \"/Data/report.txt\" ";
    EXPECT_EQ(d.CommandLine(), expected);
    EXPECT_EQ(LastCommand(), expected);
    EXPECT_EQ(out.c_str(), "fake: " + expected);
}

TEST_F(Lha, DefaultOptionsLine) {
    TLha32 d;
    EXPECT_EQ(Pack(d, TArchiverOptions(), TFileArgs{"f"}), "u -+  \"/b/a.lzh\" \"f\" ");
}

// QD_ARCHIVER_SWITCHES calls one of the three macros for each switch in declaration order. Numeric
// switches get 0, 1, 2 and so on, text switches appear quoted as -<name><name>V, the w text gains
// a slash, and each list item becomes its own quoted -jx piece.
TEST_F(Lha, EverySwitchInDeclarationOrder) {
    TLha32 d;
    TArchiverOptions o;
    std::string expected = "u -+";
    int8_t v = 0;
    // Given every numeric switch a value and every text switch a text; n is sent as
    // given because no owner window is recorded.
#define QD_NUM(name)                                                                               \
    o.Set##name(v);                                                                                \
    expected += " -" #name + std::to_string(v++);
#define QD_STR(name)                                                                               \
    o.Set##name(#name "V");                                                                        \
    expected += std::string(#name) == "w" ? " \"-wwV/\"" : " \"-" #name #name "V\"";
#define QD_LIST(name)                                                                              \
    o.Set##name({"*.bak", "*.tmp"});                                                               \
    expected += " \"-jx*.bak\" \"-jx*.tmp\"";
    QD_ARCHIVER_SWITCHES(QD_NUM, QD_STR, QD_LIST)
#undef QD_NUM
#undef QD_STR
#undef QD_LIST
    o.SetUserOptions("-raw");
    o.SetUserFileList("tail");
    // The base folder "/base" follows the archive name with a slash added.
    expected += " -raw \"/b/a.lzh\" \"/base/\" \"f\" tail";
    EXPECT_EQ(Pack(d, o, TFileArgs{"f"}, "/base"), expected);
}

TEST_F(Lha, OwnerWindowForcesN1) {
    TLha32 d;
    TArchiverOptions o;
    struct {
        int n;
        bool owner;
        const char* piece;
    } cases[] = {{-1, false, ""},    {0, false, " -n0"}, {2, false, " -n2"},
                 {-1, true, " -n1"}, {0, true, " -n1"},  {5, true, " -n1"}};
    HWND w = reinterpret_cast<HWND>(0x77);
    for (const auto& c : cases) {
        o.Setn(static_cast<int8_t>(c.n));
        if (c.owner)
            d.SetOwnerWindow(w, nullptr);
        EXPECT_EQ(Pack(d, o, TFileArgs{"f"}),
                  std::string("u -+") + c.piece + "  \"/b/a.lzh\" \"f\" ")
            << c.n << c.owner;
        if (c.owner)
            d.KillOwnerWindow(w);
    }
}

TEST_F(Lha, ExclusionPiecesSitBetweenJwAndJyc) {
    TLha32 d;
    TArchiverOptions o;
    o.Setjw(3);
    o.Setjyc(1);
    o.Setjx({"*.bak", "tmp dir/*"});
    EXPECT_EQ(Pack(d, o, TFileArgs{"f"}),
              "u -+ -jw3 \"-jx*.bak\" \"-jxtmp dir/*\" -jyc1  \"/b/a.lzh\" \"f\" ");
}

TEST_F(Lha, WorkDirectoryGetsOneSlash) {
    TLha32 d;
    TArchiverOptions o;
    // The work folder ends with exactly one slash whether or not one was given, and an empty text
    // drops the switch.
    o.Setw("/tmp/work");
    EXPECT_EQ(Pack(d, o, TFileArgs{"f"}), "u -+ \"-w/tmp/work/\"  \"/b/a.lzh\" \"f\" ");
    o.Setw("/tmp/work/");
    EXPECT_EQ(Pack(d, o, TFileArgs{"f"}), "u -+ \"-w/tmp/work/\"  \"/b/a.lzh\" \"f\" ");
    o.Setw("");
    EXPECT_EQ(Pack(d, o, TFileArgs{"f"}), "u -+  \"/b/a.lzh\" \"f\" ");
}

TEST_F(Lha, ResponseFileForTheOperationsThatUseIt) {
    TLha32 d;
    TArchiverOptions o;
    const std::string rsp = (dir / "names.rsp").string();
    o.SetResFileName(rsp);
    std::string out(64, '\0');
    EXPECT_EQ(d.PackFiles({nullptr, "/b/a.lzh", o, "", TFileArgs{"one", "two words"}, false}, out),
              0);
    EXPECT_EQ(d.CommandLine(), "u -+  \"/b/a.lzh\" \"@" + rsp + "\" ");
    std::ifstream in(rsp, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    EXPECT_EQ(content.str(), "\"one\"\r\n\"two words\"\r\n");

    // Update is not in the default usage: the names go on the line although the caller
    // asks for the response file.
    d.UpdateFiles({nullptr, "/b/a.lzh", o, "", TFileArgs{"one"}, true}, out);
    EXPECT_EQ(d.CommandLine(), "f -+  \"/b/a.lzh\" \"one\" ");
    // Once usage is limited to pack, extract puts its names on the line, after the output folder
    // with its slash.
    o.SetResFileUsage({ruOnPack});
    d.ExtractFiles({nullptr, "/b/a.lzh", o, "/out", TFileArgs{"one"}, true}, out);
    EXPECT_EQ(d.CommandLine(), "x -+  \"/b/a.lzh\" \"/out/\" \"one\" ");
}

TEST_F(Lha, VerbsOfTheOperations) {
    TLha32 d;
    TArchiverOptions o;
    std::string out(64, '\0');
    d.DeleteFiles({nullptr, "/b/a.lzh", o, "/base", TFileArgs{"e"}, false}, out);
    EXPECT_EQ(d.CommandLine(), "d -+  \"/b/a.lzh\" \"e\" "); // never a base folder
    // The output folder of the self-extractor gains a slash.
    d.MakeSfx({nullptr, "/b/a.lzh", o, "/outdir"}, out);
    EXPECT_EQ(d.CommandLine(), "s -+  \"/b/a.lzh\" \"/outdir/\" ");
    EXPECT_EQ(LastCommand(), "s -+  \"/b/a.lzh\" \"/outdir/\" ");
    BYTE buf[8];
    DWORD written = 0;
    // ExtractMem uses no verb, so its line starts with a space; the library reports 2 bytes
    // written.
    EXPECT_EQ(d.ExtractMem({nullptr, "/b/a.lzh", o}, "e.txt", buf, sizeof buf, &written), 0);
    EXPECT_EQ(d.CommandLine(), " -+  \"/b/a.lzh\" \"e.txt\" ");
    EXPECT_EQ(LastCommand(), " -+  \"/b/a.lzh\" \"e.txt\" ");
    EXPECT_EQ(written, 2u);
}

TEST_F(Lha, LibraryResultComesBackUnchanged) {
    TLha32 d;
    SetResult(0x8012);
    std::string out;
    // An empty out string makes the driver pass a null buffer, and the library's result is
    // returned unchanged.
    EXPECT_EQ(
        d.PackFiles({nullptr, "/b/a.lzh", TArchiverOptions(), "", TFileArgs{"f"}, false}, out),
        0x8012);
    EXPECT_EQ(Fake<int (*)()>("UnlhaTestLastBufferNull")(), 1); // empty buffer: none passed
}

TEST_F(Lha, FailuresBeforeTheCallSendNothing) {
    TLha32 d;
    TArchiverOptions o;
    Pack(d, o, TFileArgs{"first"});
    const int calls = CommandCalls();
    const std::string previous = d.CommandLine();
    // A response file in a missing folder throws EFCreateError.
    o.SetResFileName((dir / "no" / "dir" / "x.rsp").string());
    EXPECT_THROW(Pack(d, o, TFileArgs{"f"}), EFCreateError);
    EXPECT_EQ(d.CommandLine(), previous);
    TArchiverOptions plain;
    // A double quote inside a file name or the archive name throws EArchiver before anything is
    // sent.
    EXPECT_THROW(Pack(d, plain, TFileArgs{"/tmp/evil\" \"/etc/passwd"}), EArchiver);
    std::string out;
    EXPECT_THROW(d.PackFiles({nullptr, "/b/a\"b.lzh", plain, "", TFileArgs{"f"}, false}, out),
                 EArchiver);
    // None of the three failures reached the library or changed the stored line.
    EXPECT_EQ(CommandCalls(), calls);
    EXPECT_EQ(d.CommandLine(), previous);
}

TEST_F(Lha, CheckArchiveAddsModeAndFlagsWithOverflowCheck) {
    TLha32 d;
    const std::string arc = Make("a.lzh", "FAKEARC");
    // The mode and flag are added: 16 + 1 = 17 reaches the library.
    EXPECT_NE(d.CheckArchive(arc, 16, 1), 0);
    EXPECT_EQ(Fake<int (*)()>("UnlhaTestLastCheckMode")(), 17);
    // The relative name is passed as given; the file does not exist, so the result is 0.
    EXPECT_EQ(d.CheckArchive("relative.lzh", 0, 0), 0);
    EXPECT_STREQ(Fake<const char* (*)()>("UnlhaTestLastCheckName")(), "relative.lzh");
    // 0x7FFFFFFF + 1 exceeds INT_MAX, and -0x7FFFFFFF + -2 falls below INT_MIN, so both sums
    // throw.
    EXPECT_THROW(d.CheckArchive(arc, 0x7FFFFFFF, 1), EIntOverflow);
    EXPECT_THROW(d.CheckArchive(arc, -0x7FFFFFFF, -2), EIntOverflow);
}

TEST_F(Lha, OwnerWindowIsForwarded) {
    TLha32 d;
    HWND w = reinterpret_cast<HWND>(0x55);
    EXPECT_TRUE(d.SetOwnerWindow(w, nullptr));
    EXPECT_EQ(d.OwnerWindow(), w);
    EXPECT_EQ(Fake<HWND (*)()>("UnlhaTestOwner")(), w);
    // The driver clears its own record even when the library refuses, so killing w afterwards
    // still succeeds in the library, which still holds it.
    EXPECT_FALSE(d.KillOwnerWindow(reinterpret_cast<HWND>(0x66))); // library refuses
    EXPECT_EQ(d.OwnerWindow(), nullptr);
    EXPECT_TRUE(d.KillOwnerWindow(w));
}

TEST_F(Lha, ListingThroughTheDriver) {
    TLha32 d;
    const std::string arc = Make("list.lzh", "FAKEARC");
    const fs::path saved = fs::current_path();
    fs::current_path(dir);
    HARC h = d.OpenArchive(nullptr, "list.lzh", 0); // expanded to the full path
    // The directory is restored before the ASSERTs, so a failure cannot leave it changed.
    fs::current_path(saved);
    ASSERT_NE(h, nullptr);
    TEntryInfoEx info{};
    ASSERT_EQ(d.FindFirst(h, info, "*"), 0);
    EXPECT_STREQ(info.Info.szFileName, "entry0.txt");
    ASSERT_EQ(d.FindNext(h, info), 0);
    EXPECT_NE(d.FindNext(h, info), 0);
    EXPECT_EQ(d.CloseArchive(h), 0);
}

TEST_F(Lha, Probe) {
    const std::string arc = Make("real.bin", "FAKEARC data");
    const std::string text = Make("text.lzh", "hello");
    const int closes = Fake<int (*)()>("UnlhaTestCloseCalls")();
    // The check passes mode 16 and opens and closes the archive once, as the close count shows;
    // the content decides the result, not the extension.
    EXPECT_TRUE(IsLhaArchive(arc));
    EXPECT_EQ(Fake<int (*)()>("UnlhaTestLastCheckMode")(), 16);
    EXPECT_EQ(Fake<int (*)()>("UnlhaTestCloseCalls")(), closes + 1);
    EXPECT_FALSE(IsLhaArchive(text));
    EXPECT_FALSE(IsLhaArchive((dir / "missing.lzh").string()));
    const fs::path saved = fs::current_path();
    fs::current_path(dir);
    EXPECT_TRUE(IsLhaArchive("real.bin"));
    // A relative name reaches the library as the full path.
    EXPECT_EQ(Fake<const char* (*)()>("UnlhaTestLastCheckName")(), arc);
    fs::current_path(saved);
}

// ---- The archive component with the LHA driver ----

TEST_F(Lha, ComponentPacksTheWorkersJob) {
    const std::string src = Make("Data/report.txt", "report");
    const std::string arcName = (dir / "Backup" / "report.lzh").string();
    // The .lzh name selects the LHA driver. PackFiles with null options filters a copy of the
    // component's options, and without a progress handler no window is made and no owner is set.
    TArchiveFile f(nullptr);
    f.SetFileName(arcName);
    ASSERT_EQ(f.ArchiverType(), atLha);
    ASSERT_NE(dynamic_cast<TLha32*>(f.Archiver()), nullptr);
    f.Options().Setx(1);
    f.Options().Setjso(1);
    f.SetOutputSize(8192);
    EXPECT_EQ(f.PackFiles(nullptr, nullptr, "", TFileArgs{std::vector<std::string>{src}}), 0);
    const std::string expected = "u -+ -p1 -x1 -jso1  \"" + arcName + "\" \"" + src + "\" ";
    EXPECT_EQ(f.CommandLine(), expected);
    EXPECT_EQ(LastCommand(), expected);
    EXPECT_EQ(f.OutputText(), "fake: " + expected);
    EXPECT_EQ(f.OutputSize(), 8192);
    // The component's own options are untouched by the filter.
    EXPECT_EQ(f.Options().p(), -1);
    EXPECT_EQ(f.ProgressWindow(), nullptr);
    EXPECT_EQ(Fake<HWND (*)()>("UnlhaTestOwner")(), nullptr);
}

TEST_F(Lha, ComponentPassesFailuresThrough) {
    const std::string src = Make("a.txt");
    TArchiveFile f(nullptr);
    f.SetFileName((dir / "a.lzh").string());
    SetResult(0x8006);
    // The library's failure code comes back as the result.
    EXPECT_EQ(f.PackFiles(nullptr, nullptr, "", TFileArgs{src}), 0x8006);
}

TEST_F(Lha, ComponentWithNothingToPackCallsNothing) {
    TArchiveFile f(nullptr);
    f.SetFileName((dir / "a.lzh").string());
    f.SetOutputSize(16);
    const int calls = CommandCalls();
    // The filter finds nothing, so the library is never called and the output stays empty.
    EXPECT_EQ(f.PackFiles(nullptr, nullptr, "", TFileArgs{(dir / "none.txt").string()}), 0);
    EXPECT_EQ(CommandCalls(), calls);
    EXPECT_EQ(f.OutputText(), "");
}

TEST_F(Lha, ComponentWithArchiverFilterSendsArgumentsAsGiven) {
    TArchiveFile f(nullptr);
    f.SetFileName((dir / "a.lzh").string());
    TArchiverOptions o;
    o.SetPackFilter(pfArchiver);
    o.Setjx({"*.bak"});
    o.Setr(1);
    // With pfArchiver the filter is skipped: patterns and missing names, r and jx go to the line
    // as given, and the base folder gains a slash.
    EXPECT_EQ(f.PackFiles(nullptr, &o, "/base", TFileArgs{"*.txt", "missing.doc"}), 0);
    EXPECT_EQ(f.CommandLine(), "u -+ -r1 \"-jx*.bak\"  \"" + (dir / "a.lzh").string() +
                                   "\" \"/base/\" \"*.txt\" \"missing.doc\" ");
}

TEST_F(Lha, ComponentRelaysAndCancelsProgress) {
    const std::string src = Make("a.txt");
    TArchiveFile f(nullptr);
    f.SetFileName((dir / "a.lzh").string());
    std::vector<std::pair<int, std::string>> seen;
    bool cancelLibrary = false;
    f.SetOnProgress([&](TArchiveFile* sender, int state, LPEXTRACTINGINFOEX info, bool& abort) {
        EXPECT_EQ(sender, &f);
        seen.emplace_back(state, info->szSourceFileName);
        if (state == 1 && cancelLibrary)
            abort = true;
    });
    // A handler makes the component create a window, register it as owner and send -n1. The
    // handler sees the filter's report first, then the library's message, and the answer 0 lets
    // the command run.
    EXPECT_EQ(f.PackFiles(nullptr, nullptr, "", TFileArgs{src}), 0);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], (std::pair<int, std::string>{0x0805, src}));       // found by the filter
    EXPECT_EQ(seen[1], (std::pair<int, std::string>{1, "progress.txt"})); // from the library
    EXPECT_EQ(Fake<int (*)()>("UnlhaTestProgressAnswer")(), 0);
    HWND window = f.ProgressWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(IsWindow(window));
    EXPECT_NE(f.CommandLine().find(" -n1 "), std::string::npos);
    EXPECT_EQ(Fake<HWND (*)()>("UnlhaTestOwner")(), nullptr); // unregistered afterwards
    EXPECT_EQ(f.Archiver()->OwnerWindow(), nullptr);

    cancelLibrary = true;
    // Setting abort on state 1 makes the window answer 1, so the library returns 0x8020.
    EXPECT_EQ(f.PackFiles(nullptr, nullptr, "", TFileArgs{src}), 0x8020);
    EXPECT_EQ(Fake<int (*)()>("UnlhaTestProgressAnswer")(), 1);
    EXPECT_EQ(f.ProgressWindow(), window); // one window for the component's life
}

TEST_F(Lha, ComponentFilterCancelGivesUserCancel) {
    const std::string src = Make("a.txt");
    TArchiveFile f(nullptr);
    f.SetFileName((dir / "a.lzh").string());
    Pack(*static_cast<TLha32*>(f.Archiver()), TArchiverOptions(), TFileArgs{"x"});
    const int calls = CommandCalls();
    f.SetOnProgress([](TArchiveFile*, int, LPEXTRACTINGINFOEX, bool& abort) { abort = true; });
    // 32800 is 0x8020 in decimal; a cancel from the filter gives it without calling the library.
    EXPECT_EQ(f.PackFiles(nullptr, nullptr, "", TFileArgs{src}), 32800);
    EXPECT_EQ(CommandCalls(), calls);
    EXPECT_EQ(f.CommandLine(), ""); // not refreshed
}

TEST_F(Lha, ProgressWindowGoesWithTheComponent) {
    const std::string src = Make("a.txt");
    HWND window;
    {
        TArchiveFile f(nullptr);
        f.SetFileName((dir / "a.lzh").string());
        f.SetOnProgress([](TArchiveFile*, int, LPEXTRACTINGINFOEX, bool&) {});
        f.PackFiles(nullptr, nullptr, "", TFileArgs{src});
        window = f.ProgressWindow();
        ASSERT_TRUE(IsWindow(window));
        // Other messages get no processing.
        EXPECT_EQ(SendMessageA(window, 0x0010, 0, 0), 0);
    }
    // The window is destroyed together with the component.
    EXPECT_FALSE(IsWindow(window));
}

TEST_F(Lha, ContentDetection) {
    const std::string arc = Make("stored.dat", "FAKEARC");
    const std::string sfx = Make("setup.exe", "FAKEARC");
    const std::string plainExe = Make("plain.exe", "MZ");
    // With true, the stored .dat file is refused even though its content matches, while .exe names
    // are checked by their content.
    EXPECT_EQ(DetectArchiverType(arc, false), atLha);
    EXPECT_EQ(DetectArchiverType(arc, true), atNone); // .dat is no known extension
    EXPECT_EQ(DetectArchiverType(sfx, true), atLha);
    EXPECT_EQ(DetectArchiverType(plainExe, true), atNone);

    TArchiveFile f(nullptr);
    f.SetFileName(arc);
    EXPECT_EQ(f.ArchiverType(), atAutoDetect);
    EXPECT_EQ(f.PackFiles(nullptr, nullptr, "", TFileArgs{Make("x.txt")}), 0);
    // The .dat name leaves the type at atAutoDetect until an operation starts and detects it.
    EXPECT_EQ(f.ArchiverType(), atLha); // decided when the operation started

    TArchiveFile g(nullptr);
    g.SetFileName(sfx);
    EXPECT_EQ(g.ArchiverType(), atLha);
    // A file with no archive content leaves the earlier type in place but still takes the new
    // name.
    g.SetFileName(plainExe); // nothing found: the type stays
    EXPECT_EQ(g.ArchiverType(), atLha);
    EXPECT_EQ(g.FileName(), plainExe);
}

TEST_F(Lha, TypeAssignments) {
    TArchiveFile f(nullptr);
    f.SetFileName((dir / "a.lzh").string());
    TArchiver* driver = f.Archiver();
    // Assigning atNone is ignored, and atAutoDetect keeps the current driver.
    f.SetArchiverType(atNone);
    EXPECT_EQ(f.ArchiverType(), atLha);
    EXPECT_EQ(f.Archiver(), driver);
    f.SetArchiverType(atAutoDetect);
    EXPECT_EQ(f.ArchiverType(), atAutoDetect);
    EXPECT_EQ(f.Archiver(), driver);
    f.SetArchiverType(atLha);
    EXPECT_EQ(f.ArchiverType(), atLha);
    EXPECT_NE(f.Archiver(), nullptr);
}

TEST_F(Lha, StoredFormReadsTheNameBeforeTheType) {
    TArchiveFile f(nullptr);
    // While loading, the type assigned after the name is kept, and the driver chosen from the .lzh
    // name stays.
    f.SetLoading(true);
    f.SetFileName((dir / "stored.lzh").string());
    f.SetOutputSize(100);
    f.SetArchiverType(atAutoDetect);
    f.Loaded();
    EXPECT_EQ(f.ArchiverType(), atAutoDetect);
    ASSERT_NE(dynamic_cast<TLha32*>(f.Archiver()), nullptr);
    // The archive does not exist yet: the content test finds nothing and the driver of
    // the name stays.
    EXPECT_EQ(f.PackFiles(nullptr, nullptr, "", TFileArgs{Make("x.txt")}), 0);
    EXPECT_EQ(f.ArchiverType(), atAutoDetect);
    EXPECT_EQ(LastCommand().substr(0, 4), "u -+");
}

TEST_F(Lha, BaseDirectoryReachesTheFilterAndTheLine) {
    Make("base/one.txt");
    Make("base/two.txt");
    TArchiveFile f(nullptr);
    f.SetFileName((dir / "a.lzh").string());
    const std::string base = (dir / "base").string();
    // The filter lists the names relative to the base folder, and the line carries the base folder
    // with a slash.
    EXPECT_EQ(f.PackFiles(nullptr, nullptr, base, TFileArgs{"*.txt"}), 0);
    EXPECT_EQ(f.CommandLine(), "u -+ -p1  \"" + (dir / "a.lzh").string() + "\" \"" + base +
                                   "/\" \"one.txt\" \"two.txt\" ");
}

} // namespace
} // namespace qd
