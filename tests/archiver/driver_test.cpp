// The driver base: not-supported answers, owner window, class-level loading, the shared
// command-line helpers and the error messages.
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

#include "archiver/archiver.h"

namespace qd {
namespace {

// Counts calls of the test class's load routine. NoFree gives the class a free routine that does
// nothing.
int g_loads = 0;
void CountLoad() {
    ++g_loads;
}
void NoFree() {}
// The class record holds the class name followed by the load and free routines, in that order.
const TArchiverClass TestClass{"TTestArchiver", &CountLoad, &NoFree};

// Only extraction is overridden, so every other operation keeps the base behaviour tested below.
class TTestArchiver : public TArchiver {
public:
    TTestArchiver() : TArchiver(TestClass) {}
    explicit TTestArchiver(const TArchiverClass& cls) : TArchiver(cls) {}
    int DoExtractFiles(const TArchiveOp&, std::string&) override { return 0; }
};

// Constructing a driver loads its class once. EnsureDLL calls the load routine again rather than
// reusing the first result: 1 becomes 2.
TEST(TArchiver, CreatingADriverLoadsItsClassAndEnsureDllLoadsAgain) {
    g_loads = 0;
    TTestArchiver d;
    EXPECT_EQ(g_loads, 1);
    d.EnsureDLL();
    EXPECT_EQ(g_loads, 2);
    EXPECT_STREQ(d.ClassType().ClassName, "TTestArchiver");
}

// The base class record's load and free both throw EArchiver. A driver built with that record
// therefore fails in its constructor.
TEST(TArchiver, BaseClassLoadAndFreeAreAbstract) {
    try {
        TTestArchiver d(TArchiver::ClassInfo);
        FAIL();
    } catch (const EArchiver& e) {
        EXPECT_STREQ(e.what(), "Abstract method 'TArchiver.LoadDLL' was called");
    }
    try {
        TArchiver::ClassInfo.FreeDLL();
        FAIL();
    } catch (const EArchiver& e) {
        EXPECT_STREQ(e.what(), "Abstract method 'TArchiver.FreeDLL' was called");
    }
}

// The base listing answers are: no archive handle, -1 from both searches and 0 from closing.
TEST(TArchiver, ListingDefaults) {
    TTestArchiver d;
    TEntryInfoEx info{};
    EXPECT_EQ(d.OpenArchive(nullptr, "a.lzh", 0), nullptr);
    EXPECT_EQ(d.FindFirst(nullptr, info, "*"), -1);
    EXPECT_EQ(d.FindNext(nullptr, info), -1);
    EXPECT_EQ(d.CloseArchive(nullptr), 0);
}

// Each operation the base does not support throws EArchiver with its own message. No command line
// is built, so CommandLine stays empty.
TEST(TArchiver, UnsupportedOperationsRaiseTheirMessages) {
    TTestArchiver d;
    TArchiverOptions o;
    std::string out(16, '\0');
    const TFileArgs files{"a"};
    BYTE buf[4];
    DWORD written;
    struct Case {
        std::function<void()> call;
        const char* message;
    } cases[] = {
        {[&] {
             d.PackFiles({nullptr, "a", o, "", files, false}, out);
         },
         "この形式では書庫ファイルの作成をサポートしておりません。"},
        {[&] {
             d.DeleteFiles({nullptr, "a", o, "", files, false}, out);
         },
         "この形式の書庫ではファイルの削除をサポートしておりません。"},
        {[&] {
             d.UpdateFiles({nullptr, "a", o, "", files, false}, out);
         },
         "この形式の書庫では書庫の更新をサポートしておりません。"},
        {[&] {
             d.MakeSfx({nullptr, "a", o, ""}, out);
         },
         "この形式では自己解凍書庫の作成をサポートしておりません。"},
        {[&] {
             d.ExtractMem({nullptr, "a", o}, "e", buf, sizeof buf, &written);
         },
         "この形式ではメモリへの展開をサポートしておりません。"},
        {[&] { d.CheckArchive("a", 0, 0); },
         "この形式では書庫チェック機能をサポートしておりません。"},
    };
    for (const Case& c : cases) {
        try {
            c.call();
            ADD_FAILURE() << c.message;
        } catch (const EArchiver& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    EXPECT_EQ(d.CommandLine(), "");
}

// SetOwnerWindow returns false yet still records the window. KillOwnerWindow clears it even when
// given a different handle.
TEST(TArchiver, OwnerWindowIsRecordedAndCleared) {
    TTestArchiver d;
    HWND w = reinterpret_cast<HWND>(0x10);
    EXPECT_FALSE(d.HasOwnerWindow());
    EXPECT_FALSE(d.SetOwnerWindow(w, nullptr));
    EXPECT_EQ(d.OwnerWindow(), w);
    EXPECT_TRUE(d.HasOwnerWindow());
    EXPECT_FALSE(d.KillOwnerWindow(reinterpret_cast<HWND>(0x99)));
    EXPECT_EQ(d.OwnerWindow(), nullptr);
    EXPECT_FALSE(d.HasOwnerWindow());
}

// Each name is quoted and preceded by a space. The base folder gains a trailing '/'. An empty base
// and NotGivenText are both left out.
TEST(TArchiver, AddArchiveAndDir) {
    TTestArchiver d;
    TCmdOpt cmd;
    d.AddArchiveAndDir(cmd, "/a b/x.lzh", "/base");
    d.AddArchiveAndDir(cmd, "y.lzh", "");
    d.AddArchiveAndDir(cmd, "z.lzh", NotGivenText);
    EXPECT_EQ(cmd.Text, " \"/a b/x.lzh\" \"/base/\" \"y.lzh\" \"z.lzh\"");
}

// Without a response file name, both empty and NotGivenText, the quoted names go on the line. The
// user file list follows unquoted. The return value counts the names, here 2.
TEST(TArchiver, AddFileNamesWithoutResponseFileName) {
    TTestArchiver d;
    for (const std::string& res : {std::string(), NotGivenText}) {
        TArchiverOptions o;
        o.SetResFileName(res);
        o.SetUserFileList("raw");
        TCmdOpt cmd;
        EXPECT_EQ(d.AddFileNames(cmd, o, TFileArgs{"a", "b"}, true), 2);
        EXPECT_EQ(cmd.Text, " \"a\" \"b\" raw");
    }
}

// With a response file name and the flag on, the line carries only "@path" quoted, and the 2 names
// go into the file, which comes to 10 bytes. The test removes the file afterwards, so the later
// check that it is absent means the flag-off call did not write it.
TEST(TArchiver, AddFileNamesThroughResponseFile) {
    TTestArchiver d;
    const std::string rsp = (std::filesystem::temp_directory_path() /
                             ("qd-driver-" + std::to_string(::getpid()) + ".rsp"))
                                .string();
    TArchiverOptions o;
    o.SetResFileName(rsp);
    TCmdOpt cmd;
    EXPECT_EQ(d.AddFileNames(cmd, o, TFileArgs{"a", "b"}, true), 2);
    EXPECT_EQ(cmd.Text, " \"@" + rsp + "\" ");
    EXPECT_EQ(std::filesystem::file_size(rsp), 10u);
    std::filesystem::remove(rsp);

    TCmdOpt direct; // flag off: on the line even with a response file named
    EXPECT_EQ(d.AddFileNames(direct, o, TFileArgs{"a"}, false), 1);
    EXPECT_EQ(direct.Text, " \"a\" ");
    EXPECT_FALSE(std::filesystem::exists(rsp));
}

// An empty SFX kind leaves %2 empty in the text. The fourth value defaults to the required file.
// In the library form, the text names the Windows file while the fourth value is the shared object
// looked for.
TEST(Errors, SfxNoRequiredFileMessageAndFields) {
    ESfxNoRequiredFile e("zip", "Win32", "sfx32gui.dat");
    EXPECT_STREQ(e.what(),
                 "zip 書庫からのWin32自己解凍書庫の作成には 'sfx32gui.dat' ファイルが必要です。");
    EXPECT_EQ(e.ArchiveKind(), "zip");
    EXPECT_EQ(e.SfxKind(), "Win32");
    EXPECT_EQ(e.RequiredFile(), "sfx32gui.dat");
    ESfxNoRequiredFile empty("tar", "", "kmtarsef.exe");
    EXPECT_STREQ(empty.what(),
                 "tar 書庫からの自己解凍書庫の作成には 'kmtarsef.exe' ファイルが必要です。");
    // One pattern for the catalogs; the fourth value is the file looked for on this
    // system, the required file itself unless another is given (a library's file).
    EXPECT_EQ(e.Ui().Source(), "%1 書庫からの%2自己解凍書庫の作成には '%3' ファイルが必要です。");
    EXPECT_STREQ(e.Ui().Context(), "Archiver");
    const auto values = [](const Exception& x) {
        std::vector<std::string> out;
        for (const UiText& v : x.Ui().Args())
            out.push_back(v.Text());
        return out;
    };
    EXPECT_EQ(values(e),
              (std::vector<std::string>{"zip", "Win32", "sfx32gui.dat", "sfx32gui.dat"}));
    ESfxNoRequiredFile library("zip", "", "ZIP32J.DLL", "libzip32j.so");
    EXPECT_STREQ(library.what(),
                 "zip 書庫からの自己解凍書庫の作成には 'ZIP32J.DLL' ファイルが必要です。");
    EXPECT_EQ(values(library), (std::vector<std::string>{"zip", "", "ZIP32J.DLL", "libzip32j.so"}));
    const EArchiver& base = e; // every archiver error is an EArchiver
    EXPECT_NE(dynamic_cast<const Exception*>(&base), nullptr);
}

} // namespace
} // namespace qd
