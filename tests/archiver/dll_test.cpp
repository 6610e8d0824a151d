// Library loading and the archiver library binding, against small test libraries built
// beside this test (libfakearc.so without and libfakefull.so with the optional entries).
#include <cstddef>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

#include "archiver/archiverdll.h"
#include "archiver/errors.h"
#include "archiver/options.h"
#include "platform/datetime.h"
#include "platform/dynlib.h"

namespace qd {
namespace {

// Returns the folder of the running test binary, read from /proc/self/exe. readlink does not add a
// terminator, so only the n bytes it reports are used. If readlink fails, n is -1 and exe is
// empty. rfind then gives npos, and substr(0, npos) yields an empty folder.
std::string TestDir() {
    char buf[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    std::string exe(buf, n > 0 ? static_cast<size_t>(n) : 0);
    return exe.substr(0, exe.rfind('/'));
}

// The entry record is packed: its wider fields are read by copy, never by reference.
template <typename T> T ReadAt(const void* p) {
    // T must be trivially copyable. Exactly sizeof(T) bytes are copied from p, whatever p's
    // alignment.
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
#define FIELD(rec, name)                                                                           \
    ReadAt<decltype(rec.name)>(reinterpret_cast<const char*>(&rec) + offsetof(TEntryInfoEx, name))

// RTLD_NOLOAD makes dlopen return a handle only for a library that is already mapped, and never
// loads one. A successful probe still adds a reference, so dlclose gives it back and the probe
// does not keep the library alive.
bool IsLoaded(const std::string& path) {
    void* h = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (h)
        ::dlclose(h);
    return h != nullptr;
}

// A missing export only records a non-fatal failure naming it. The function still returns, so the
// caller gets a null function pointer.
template <typename F> F Export(HMODULE module, const char* name) {
    void* p = GetProcAddress(module, name);
    EXPECT_NE(p, nullptr) << name;
    return reinterpret_cast<F>(p);
}

// Gives each test an archive file whose name carries the process id, so test processes running at
// the same time do not share one. PassesArgumentsThrough relies on this file existing:
// CheckArchive answers nonzero for it and 0 for a path that is not there.
class FakeArchive : public ::testing::Test {
protected:
    void SetUp() override {
        path = std::filesystem::temp_directory_path() /
               ("qd-fakearc-" + std::to_string(::getpid()) + ".arc");
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before the test body opens it.
        std::ofstream(path) << "FAKEARC archive";
    }
    void TearDown() override { std::filesystem::remove(path); }
    std::filesystem::path path;
};

// The Windows name is tried first as given, then lowercased with "lib" prefixed and ".dll"
// replaced by ".so". For example, UNLHA32.DLL gives libunlha32.so. A name that is already a shared
// object still gets the prefix: libx.so becomes liblibx.so.
TEST(DynLib, CandidateNames) {
    EXPECT_EQ(LibraryCandidates("UNLHA32.DLL"),
              (std::vector<std::string>{"UNLHA32.DLL", "libunlha32.so"}));
    EXPECT_EQ(LibraryCandidates("7-zip32.dll"),
              (std::vector<std::string>{"7-zip32.dll", "lib7-zip32.so"}));
    EXPECT_EQ(LibraryCandidates("libx.so"), (std::vector<std::string>{"libx.so", "liblibx.so"}));
}

// FAKEARC.DLL resolves to libfakearc.so beside the test binary. That library exports Fake but not
// the optional FakeGetWriteTimeEx. An unknown name and an empty name both give a null handle.
TEST(DynLib, FindsLibraryInProgramFolderByWindowsName) {
    HMODULE h = LoadLibraryA("FAKEARC.DLL");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GetModuleFileName(h), TestDir() + "/libfakearc.so");
    EXPECT_NE(GetProcAddress(h, "Fake"), nullptr);
    EXPECT_EQ(GetProcAddress(h, "FakeGetWriteTimeEx"), nullptr);
    EXPECT_TRUE(FreeLibrary(h));
    EXPECT_EQ(LoadLibraryA("NOSUCHLIB.DLL"), nullptr);
    EXPECT_EQ(LoadLibraryA(""), nullptr);
}

// With 8 bytes, the program path is cut to 7 characters plus the terminator, and the return value
// is the 7 characters copied. rfind(prefix, 0) == 0 checks that the path starts with the test
// folder. A null module does not resolve symbols of the program itself, such as malloc.
TEST(DynLib, NullModuleIsTheProgram) {
    char buf[8];
    EXPECT_EQ(GetModuleFileNameA(nullptr, buf, sizeof buf), 7u);
    EXPECT_EQ(std::strlen(buf), 7u);
    EXPECT_EQ(GetModuleFileName(nullptr).rfind(TestDir() + "/", 0), 0u);
    EXPECT_EQ(GetProcAddress(nullptr, "malloc"), nullptr);
}

// Only the address of this function is registered and compared; the test never calls it.
int BuiltinAnswer() {
    return 6;
}

// A registered built-in module wins over any file. It is found whatever the case of the name, and
// it reports its registered name as its file name. It exposes only the registered exports. After
// unregistering, the same name finds nothing, because no shared object for it exists.
TEST(DynLib, BuiltinModulesComeFirst) {
    RegisterBuiltinModule("shell32.dll",
                          {{"DllGetVersion", reinterpret_cast<void*>(&BuiltinAnswer)}});
    HMODULE h = LoadLibraryA("SHELL32.DLL");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GetProcAddress(h, "DllGetVersion"), reinterpret_cast<void*>(&BuiltinAnswer));
    EXPECT_EQ(GetProcAddress(h, "Other"), nullptr);
    EXPECT_EQ(GetModuleFileName(h), "shell32.dll");
    EXPECT_TRUE(FreeLibrary(h));
    UnregisterBuiltinModule("shell32.dll");
    EXPECT_EQ(LoadLibraryA("SHELL32.DLL"), nullptr);
}

// The expected search order is the program folder, then the current folder, then each PATH folder.
// both.dat lies in the current folder and in PATH, and the current folder's copy wins. The folder
// and PATH are restored at the end; all checks in between are non-fatal, so the restore always
// runs. An unset PATH comes back as an empty one.
TEST(DynLib, SearchPathOrder) {
    const std::filesystem::path tmp =
        std::filesystem::temp_directory_path() / ("qd-search-" + std::to_string(::getpid()));
    std::filesystem::create_directories(tmp / "cwd");
    std::filesystem::create_directories(tmp / "path");
    std::ofstream(tmp / "cwd" / "both.dat") << "x";
    std::ofstream(tmp / "path" / "both.dat") << "x";
    std::ofstream(tmp / "path" / "only.dat") << "x";
    const std::string oldCwd = std::filesystem::current_path();
    const char* oldPath = std::getenv("PATH");
    const std::string savedPath = oldPath ? oldPath : "";
    std::filesystem::current_path(tmp / "cwd");
    ::setenv("PATH", (tmp / "path").c_str(), 1);

    EXPECT_EQ(SearchPath("libfakearc.so"), TestDir() + "/libfakearc.so"); // program folder
    EXPECT_EQ(SearchPath("both.dat"), (tmp / "cwd" / "both.dat").string());
    EXPECT_EQ(SearchPath("only.dat"), (tmp / "path" / "only.dat").string());
    EXPECT_EQ(SearchPath("none.dat"), "");
    // As with the Windows call, a buffer that is too small receives nothing usable. The return
    // value is the length the full path needs, counting its terminator.
    char small[4];
    EXPECT_EQ(SearchPathA(nullptr, "only.dat", nullptr, sizeof small, small, nullptr),
              (tmp / "path" / "only.dat").string().size() + 1);
    char buf[4096];
    char* part = nullptr;
    // The extension is appended to the bare name, so "only" plus ".dat" finds only.dat. part
    // points at the file-name part inside buf.
    EXPECT_GT(SearchPathA(nullptr, "only", ".dat", sizeof buf, buf, &part), 0u);
    EXPECT_STREQ(part, "only.dat");

    ::setenv("PATH", savedPath.c_str(), 1);
    std::filesystem::current_path(oldCwd);
    std::filesystem::remove_all(tmp);
}

// A failed load throws ENoArchiverDLL. The family is kept as a text still to translate, while the
// Windows name and the shared-object file are plain values. The handle stays null afterwards.
// Command and OpenArchive try to load again and throw the same exception.
TEST(ArchiverDll, MissingLibraryMessageNamesFamilyThenFile) {
    TArchiverDll dll(QD_TR("Archiver", "LHA 形式書庫"), "NOSUCH32.DLL", "Unlha");
    try {
        dll.Load();
        FAIL();
    } catch (const ENoArchiverDLL& e) {
        EXPECT_STREQ(e.what(), "LHA 形式書庫 を扱うには NOSUCH32.DLL が 必要です。");
        // For the catalogs: one pattern whose values are the family (itself a text to
        // translate), the library's Windows name and the file the loader looked for.
        const UiText& ui = e.Ui();
        EXPECT_STREQ(ui.Context(), "Archiver");
        EXPECT_EQ(ui.Source(), "%1 を扱うには %2 が 必要です。");
        ASSERT_EQ(ui.Args().size(), 3u);
        EXPECT_FALSE(ui.Args()[0].IsValue());
        EXPECT_STREQ(ui.Args()[0].Context(), "Archiver");
        EXPECT_EQ(ui.Args()[0].Source(), "LHA 形式書庫");
        EXPECT_TRUE(ui.Args()[1].IsValue());
        EXPECT_EQ(ui.Args()[1].Text(), "NOSUCH32.DLL");
        EXPECT_TRUE(ui.Args()[2].IsValue());
        EXPECT_EQ(ui.Args()[2].Text(), "libnosuch32.so");
    }
    EXPECT_EQ(dll.Handle(), nullptr);
    EXPECT_THROW(dll.Command(nullptr, "x", nullptr, 0), ENoArchiverDLL);
    EXPECT_THROW(dll.OpenArchive(nullptr, "a", 0), ENoArchiverDLL);
}

// A family with no library on this system still loads one that is there. A missing one
// is reported as the family not being supported here, naming the archive once an
// operation gives one; a family whose library is merely missing keeps its message.
TEST(ArchiverDll, FamilyWithNoLibraryOnThisSystem) {
    // laNoneOnThisSystem does not prevent loading a library that is present.
    TArchiverDll present(QD_TR("Archiver", "BGA 形式書庫"), "FAKEARC.DLL", "Fake",
                         laNoneOnThisSystem);
    present.Load();
    EXPECT_NE(present.Handle(), nullptr);

    TArchiverDll bga(QD_TR("Archiver", "BGA 形式書庫"), "NOSUCH32.DLL", "Bga", laNoneOnThisSystem);
    TArchiverDll lha(QD_TR("Archiver", "LHA 形式書庫"), "NOSUCH32.DLL", "Unlha");
    const char* const alone =
        "%1 are not supported on this system: no archiver library for them exists on Linux";
    const char* const named = "Cannot handle \"%2\": %1 are not supported on this system, as no "
                              "archiver library for them exists on Linux";
    // Both an empty archive and NotGivenText select the pattern without an archive. A real path
    // selects the pattern that names it as %2. The LHA family lacks the flag, so it keeps its
    // missing-library message even when an archive is named.
    const struct {
        TArchiverDll* dll;
        std::string archive;
        const char* pattern;
        std::string text;
    } cases[] = {
        {&bga, "", alone,
         "BGA 形式書庫 are not supported on this system: no archiver library for them exists on "
         "Linux"},
        {&bga, NotGivenText, alone,
         "BGA 形式書庫 are not supported on this system: no archiver library for them exists on "
         "Linux"},
        {&bga, "/d/b.gza", named,
         "Cannot handle \"/d/b.gza\": BGA 形式書庫 are not supported on this system, as no "
         "archiver library for them exists on Linux"},
        {&lha, "/d/a.lzh", "%1 を扱うには %2 が 必要です。",
         "LHA 形式書庫 を扱うには NOSUCH32.DLL が 必要です。"},
    };
    for (const auto& c : cases) {
        try {
            // NamingArchive runs the load with the archive name in reach. This is how the named
            // pattern receives its %2 value.
            NamingArchive(c.archive, [&] { c.dll->Load(); });
            ADD_FAILURE() << c.text;
        } catch (const ENoArchiverDLL& e) {
            // Only the flagged family is reported as unsupported on this system.
            EXPECT_EQ(e.FamilyUnsupported(), c.dll == &bga) << c.text;
            EXPECT_EQ(e.Ui().Source(), c.pattern);
            EXPECT_EQ(e.what(), c.text);
            // The family is a text to translate, the archive a value shown as it is.
            ASSERT_FALSE(e.Ui().Args().empty());
            EXPECT_FALSE(e.Ui().Args()[0].IsValue());
            // The pointers are compared directly: named is the same array that the case entry
            // holds.
            if (c.pattern == named) {
                ASSERT_EQ(e.Ui().Args().size(), 2u);
                EXPECT_TRUE(e.Ui().Args()[1].IsValue());
            }
        }
        EXPECT_EQ(c.dll->Handle(), nullptr);
    }
}

// The file named in messages is the one LoadLibraryA looks for in place of the Windows
// name.
TEST(ArchiverDll, LibraryFileOfIsTheSharedObjectTheLoaderLooksFor) {
    // Each Windows name maps to a lowercase shared object with a "lib" prefix and a ".so" suffix,
    // digits and dashes kept.
    const struct {
        const char* dll;
        const char* file;
    } cases[] = {
        {"UNARJ32J.DLL", "libunarj32j.so"},
        {"UNLHA32.DLL", "libunlha32.so"},
        {"7-zip32.dll", "lib7-zip32.so"},
        {"YYZ32.DLL", "libyyz32.so"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LibraryFileOf(c.dll), c.file) << c.dll;
    // The file that a Windows name really loads is the one named.
    HMODULE h = LoadLibraryA("FAKEARC.DLL");
    ASSERT_NE(h, nullptr);
    // This ties the file named in messages to the file the loader actually opens.
    EXPECT_EQ(GetModuleFileName(h), TestDir() + "/" + LibraryFileOf("FAKEARC.DLL"));
    FreeLibrary(h);
}

// The entry name is the prefix plus the operation, here Nope plus OpenArchive. The message gives
// the resolved library path. A failed lookup leaves the entry unbound, so it is not remembered as
// missing.
TEST(ArchiverDll, MissingRequiredEntryNamesLibraryPathAndExport) {
    TArchiverDll dll(UiText::Value("Test"), "FAKEARC.DLL", "Nope");
    try {
        dll.OpenArchive(nullptr, "a", 0);
        FAIL();
    } catch (const EEntryNotFound& e) {
        EXPECT_EQ(std::string(e.what()),
                  TestDir() + "/libfakearc.so に NopeOpenArchive のエントリが見つかりません。");
    }
    // Still unbound: the next call looks it up again and fails again.
    EXPECT_THROW(dll.OpenArchive(nullptr, "a", 0), EEntryNotFound);
}

// FindNext does not load the library; compare Command in ZeroSizePassesNoBuffer, which loads it.
// With nothing loaded, the lookup runs against the null module, so the message names the program
// file and the handle stays null.
TEST(ArchiverDll, EntriesThatDoNotLoadFailAgainstTheProgramWhenNothingIsLoaded) {
    TArchiverDll dll(UiText::Value("Test"), "FAKEARC.DLL", "Fake");
    TEntryInfoEx info{};
    try {
        dll.FindNext(nullptr, info);
        FAIL();
    } catch (const EEntryNotFound& e) {
        EXPECT_EQ(std::string(e.what()),
                  GetModuleFileName(nullptr) + " に FakeFindNext のエントリが見つかりません。");
    }
    EXPECT_EQ(dll.Handle(), nullptr);
}

// A size of 0 makes Command pass a null buffer with size 0, so the caller's buffer is untouched.
// The fake library records its last call in exports the test can query. With the full 64 bytes,
// the library writes "fake: " followed by the command.
TEST(ArchiverDll, ZeroSizePassesNoBuffer) {
    TArchiverDll dll(UiText::Value("Test"), "FAKEARC.DLL", "Fake");
    char buf[64] = "unchanged";
    EXPECT_EQ(dll.Command(nullptr, "a -x", buf, 0), 0);
    auto bufferNull = Export<int (*)()>(dll.Handle(), "FakeTestLastBufferNull");
    auto lastSize = Export<DWORD (*)()>(dll.Handle(), "FakeTestLastSize");
    EXPECT_EQ(bufferNull(), 1);
    EXPECT_EQ(lastSize(), 0u);
    EXPECT_STREQ(buf, "unchanged");

    EXPECT_EQ(dll.Command(nullptr, "a -x", buf, sizeof buf), 0);
    EXPECT_EQ(bufferNull(), 0);
    EXPECT_EQ(lastSize(), sizeof buf);
    EXPECT_STREQ(buf, "fake: a -x");
}

// A second Load reuses the existing handle. Because the library was mapped only once, a single
// Unload unmaps it, which IsLoaded confirms.
TEST(ArchiverDll, LoadsOnceUnloadsAndReloads) {
    const std::string path = TestDir() + "/libfakearc.so";
    {
        TArchiverDll dll(UiText::Value("Test"), "FAKEARC.DLL", "Fake");
        EXPECT_FALSE(IsLoaded(path));
        dll.Load();
        HMODULE first = dll.Handle();
        dll.Load();
        EXPECT_EQ(dll.Handle(), first);
        EXPECT_EQ(dll.Command(nullptr, "one", nullptr, 0), 0);
        EXPECT_EQ(Export<int (*)()>(dll.Handle(), "FakeTestCommandCalls")(), 1);

        dll.Unload(); // one Unload releases it: it was loaded once
        EXPECT_EQ(dll.Handle(), nullptr);
        EXPECT_FALSE(IsLoaded(path));

        // Loads again and looks the command entry up again (a fresh copy of the library
        // whose call counter starts over).
        EXPECT_EQ(dll.Command(nullptr, "two", nullptr, 0), 0);
        EXPECT_NE(dll.Handle(), nullptr);
        EXPECT_EQ(Export<int (*)()>(dll.Handle(), "FakeTestCommandCalls")(), 1);
        EXPECT_STREQ(Export<const char* (*)()>(dll.Handle(), "FakeTestLastCommand")(), "two");
    }
    EXPECT_FALSE(IsLoaded(path)); // destruction unloads
}

// Counts calls to the registered command entry. Its signature matches that of the command entry,
// so the binding can call it in place of a library export.
int g_builtinCalls = 0;
extern "C" int BuiltinCommand(HWND, const char*, char*, DWORD) {
    return ++g_builtinCalls;
}

// Registering an empty export table replaces the module's exports. The second call still succeeds
// because the entry pointer was bound on the first call. After Unload, the entry is looked up
// again and is missing. The message then uses the registered name, since a built-in module has no
// file path.
TEST(ArchiverDll, EachEntryIsLookedUpOnceUntilUnload) {
    RegisterBuiltinModule("COUNTDLL.DLL", {{"Cnt", reinterpret_cast<void*>(&BuiltinCommand)}});
    TArchiverDll dll(UiText::Value("Test"), "COUNTDLL.DLL", "Cnt");
    EXPECT_EQ(dll.Command(nullptr, "a", nullptr, 0), 1);
    // The export disappears: the bound entry is still used without a new lookup.
    RegisterBuiltinModule("COUNTDLL.DLL", {});
    EXPECT_EQ(dll.Command(nullptr, "a", nullptr, 0), 2);
    dll.Unload();
    try {
        dll.Command(nullptr, "a", nullptr, 0);
        FAIL();
    } catch (const EEntryNotFound& e) {
        EXPECT_STREQ(e.what(), "COUNTDLL.DLL に Cnt のエントリが見つかりません。");
    }
    dll.Load();
    // Unregistered while the binding still holds it: freeing it later does no harm.
    UnregisterBuiltinModule("COUNTDLL.DLL");
    EXPECT_EQ(LoadLibraryA("COUNTDLL.DLL"), nullptr);
}

// libfakearc has no optional time or size entries. The three times are therefore all derived from
// the DOS date and time in the basic record, and the sizes 1000 and 500 come from that record as
// well. The second entry carries size 1001 and the name entry1.txt.
TEST_F(FakeArchive, FindFirstWithoutOptionalEntriesFallsBackToTheRecord) {
    TArchiverDll dll(UiText::Value("Test"), "FAKEARC.DLL", "Fake");
    HARC arc = dll.OpenArchive(nullptr, path.string(), 0);
    ASSERT_NE(arc, nullptr);
    TEntryInfoEx info;
    std::memset(&info, 0, sizeof info);
    ASSERT_EQ(dll.FindFirst(arc, "*", info), 0);
    FILETIME dos;
    ASSERT_TRUE(DosDateTimeToFileTime(info.Info.wDate, info.Info.wTime, dos));
    for (FILETIME t :
         {FIELD(info, LastWriteTime), FIELD(info, LastAccessTime), FIELD(info, CreationTime)}) {
        EXPECT_EQ(t.dwLowDateTime, dos.dwLowDateTime);
        EXPECT_EQ(t.dwHighDateTime, dos.dwHighDateTime);
    }
    EXPECT_EQ(FIELD(info, OriginalSize), 1000);
    EXPECT_EQ(FIELD(info, CompressedSize), 500);
    ASSERT_EQ(dll.FindNext(arc, info), 0);
    EXPECT_EQ(FIELD(info, OriginalSize), 1001);
    EXPECT_STREQ(info.Info.szFileName, "entry1.txt");

    // A search that finds nothing leaves the completed fields alone.
    std::memset(&info, 0x5A, sizeof info);
    EXPECT_NE(dll.FindNext(arc, info), 0);
    EXPECT_EQ(FIELD(info, OriginalSize), 0x5A5A5A5A5A5A5A5A);
    EXPECT_EQ(FIELD(info, LastWriteTime).dwLowDateTime, 0x5A5A5A5Au);
    dll.CloseArchive(arc);
}

// libfakefull gives each time its own value, 1, 2 and 3. Its sizes exceed 32 bits: 5000000000 is
// larger than 4294967295, so they can only come from the 64-bit entries. The library without those
// entries answers false for both queries.
TEST_F(FakeArchive, FindFirstWithOptionalEntriesUsesThem) {
    TArchiverDll dll(UiText::Value("Test"), "FAKEFULL.DLL", "Fake");
    HARC arc = dll.OpenArchive(nullptr, path.string(), 0);
    ASSERT_NE(arc, nullptr);
    TEntryInfoEx info;
    std::memset(&info, 0, sizeof info);
    ASSERT_EQ(dll.FindFirst(arc, "*", info), 0);
    EXPECT_EQ(FIELD(info, LastWriteTime).dwLowDateTime, 1u);
    EXPECT_EQ(FIELD(info, CreationTime).dwLowDateTime, 2u);
    EXPECT_EQ(FIELD(info, LastAccessTime).dwLowDateTime, 3u);
    EXPECT_EQ(FIELD(info, OriginalSize), 5000000000LL);
    EXPECT_EQ(FIELD(info, CompressedSize), 4000000000LL);
    FILETIME t;
    EXPECT_TRUE(dll.GetWriteTimeEx(arc, t));
    dll.CloseArchive(arc);

    TArchiverDll plain(UiText::Value("Test"), "FAKEARC.DLL", "Fake");
    plain.Load();
    int64_t size = 0;
    EXPECT_FALSE(plain.GetOriginalSizeEx(arc, size));
    EXPECT_FALSE(plain.GetWriteTimeEx(arc, t));
}

// Each value given to the binding must reach the library unchanged: the check mode 16, the owner
// window handle and the memory buffer. The fake's ExtractMem reports 2 bytes written and puts 'o'
// in the first byte.
TEST_F(FakeArchive, PassesArgumentsThrough) {
    TArchiverDll dll(UiText::Value("Test"), "FAKEARC.DLL", "Fake");
    EXPECT_NE(dll.CheckArchive(path.string(), 16), 0);
    EXPECT_EQ(Export<int (*)()>(dll.Handle(), "FakeTestLastCheckMode")(), 16);
    EXPECT_EQ(dll.CheckArchive("/no/such/file", 0), 0);
    EXPECT_EQ(dll.GetArchiveType(path.string()), 1);
    HWND wnd = reinterpret_cast<HWND>(0x4321);
    EXPECT_NE(dll.SetOwnerWindowEx(wnd, nullptr), 0);
    EXPECT_EQ(Export<HWND (*)()>(dll.Handle(), "FakeTestOwner")(), wnd);
    EXPECT_NE(dll.KillOwnerWindowEx(wnd), 0);
    BYTE buf[4] = {};
    DWORD written = 0;
    EXPECT_EQ(dll.ExtractMem(nullptr, " \"a\" \"b\"", buf, sizeof buf, nullptr, nullptr, &written),
              0);
    EXPECT_EQ(written, 2u);
    EXPECT_EQ(buf[0], 'o');
}

} // namespace
} // namespace qd
