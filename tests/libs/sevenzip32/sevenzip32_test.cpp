// lib7-zip32.so through its exports: archives it makes are accepted by 7z and extract to
// the same bytes, archives 7z makes are listed and extracted, entries are added,
// replaced and deleted by rewriting, extraction stays inside its folder, damaged input
// is refused without a crash, and a cancel from the progress procedure leaves the old
// archive.
#include <gtest/gtest.h>

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cstring>

#include "../sevenzip32/libsupport.h"
#include "szcmd.h"

namespace qd {
namespace {

using namespace libtest;

struct Api : LibraryApi {
    Api() : LibraryApi("lib7-zip32.so", "SevenZip") {}
};

class SevenZip32 : public SampleTreeTest<Api> {};

TEST_F(SevenZip32, PackedArchiveIsAcceptedBy7zAndExtractsToTheSameBytes) {
    std::string out;
    ASSERT_EQ(api.Run("u -ms=off " + Q("out.7z") + " " + Q("in/a.txt") + " " + Q("in/sub") + " " +
                          Q("in/empty.txt"),
                      &out),
              0)
        << out;
    std::string tool;
    ASSERT_EQ(Shell("7z t " + Quote(tmp / "out.7z"), tool), 0) << tool;
    ASSERT_EQ(Shell("cd " + Quote(tmp.Path()) + " && 7z x -oext " + Quote(tmp / "out.7z"), tool), 0)
        << tool;
    // Names are stored relative: the absolute paths lose their leading '/'.
    const std::string base = (tmp / "ext") + tmp.Path();
    EXPECT_EQ(ReadFile(base + "/in/a.txt"), ReadFile(tmp / "in/a.txt"));
    EXPECT_EQ(ReadFile(base + "/in/sub/b.bin"), ReadFile(tmp / "in/sub/b.bin"));
    EXPECT_TRUE(std::filesystem::exists(base + "/in/empty.txt"));
    EXPECT_TRUE(api.Check((tmp / "out.7z").c_str(), ARC_CHECK_FULLCRC));
}

TEST_F(SevenZip32, BaseFolderGivesRelativeNames) {
    ASSERT_EQ(api.Run("u -ms=off \"-o" + tmp.Path() + "/in/\" " + Q("rel.7z") + " a.txt sub"), 0);
    EXPECT_EQ(api.Names(tmp / "rel.7z"), (std::vector<std::string>{"a.txt", "sub", "sub/b.bin"}));
}

TEST_F(SevenZip32, ArchivesMadeBy7zAreListedAndExtracted) {
    std::string tool;
    ASSERT_EQ(Shell("cd " + Quote(tmp / "in") + " && 7z a " + Quote(tmp / "made.7z") +
                        " a.txt sub empty.txt",
                    tool),
              0)
        << tool;
    EXPECT_EQ(api.Names(tmp / "made.7z"),
              (std::vector<std::string>{"a.txt", "empty.txt", "sub", "sub/b.bin"}));
    ASSERT_EQ(api.Run("x -ms=off \"-o" + (tmp / "x") + "/\" " + Q("made.7z")), 0);
    EXPECT_EQ(ReadFile(tmp / "x/a.txt"), ReadFile(tmp / "in/a.txt"));
    EXPECT_EQ(ReadFile(tmp / "x/sub/b.bin"), ReadFile(tmp / "in/sub/b.bin"));
    // e drops the folders; a name picks one entry.
    ASSERT_EQ(api.Run("e -ms=off \"-o" + (tmp / "e") + "/\" " + Q("made.7z") + " \"sub/b.bin\""),
              0);
    EXPECT_EQ(ReadFile(tmp / "e/b.bin"), ReadFile(tmp / "in/sub/b.bin"));
    EXPECT_FALSE(std::filesystem::exists(tmp / "e/a.txt"));
    // Test and list verbs.
    std::string out;
    EXPECT_EQ(api.Run("t " + Q("made.7z"), &out), 0);
    EXPECT_EQ(api.Run("l " + Q("made.7z"), &out), 0);
    EXPECT_NE(out.find("sub/b.bin 5000"), std::string::npos) << out;
}

// The old entries keep their names beyond ASCII, whatever the locale (this test runs in
// the C locale, which holds no such name).
TEST_F(SevenZip32, UpdateKeepsOldEntriesAndReplacesSameNames) {
    const std::string base = "\"-o" + tmp.Path() + "/in/\" ";
    WriteFile(tmp / "in/表示 ä.txt", "named");
    ASSERT_EQ(api.Run("u " + base + Q("up.7z") + " a.txt \"表示 ä.txt\""), 0);
    WriteFile(tmp / "in/a.txt", "new content");
    ASSERT_EQ(api.Run("u " + base + Q("up.7z") + " a.txt sub"), 0);
    EXPECT_EQ(api.Names(tmp / "up.7z"),
              (std::vector<std::string>{"a.txt", "sub", "sub/b.bin", "表示 ä.txt"}));
    std::string tool;
    ASSERT_EQ(Shell("7z t " + Quote(tmp / "up.7z"), tool), 0) << tool;
    ASSERT_EQ(Shell("7z x -so " + Quote(tmp / "up.7z") + " a.txt", tool), 0);
    EXPECT_EQ(tool, "new content");
}

TEST_F(SevenZip32, DeleteRewritesWithoutTheMatchingEntries) {
    const std::string base = "\"-o" + tmp.Path() + "/in/\" ";
    ASSERT_EQ(api.Run("u " + base + Q("d.7z") + " a.txt sub empty.txt"), 0);
    ASSERT_EQ(api.Run("d " + Q("d.7z") + " \"*.txt\""), 0);
    EXPECT_EQ(api.Names(tmp / "d.7z"), (std::vector<std::string>{"sub", "sub/b.bin"}));
    const std::string before = ReadFile(tmp / "d.7z");
    std::string out;
    EXPECT_EQ(api.Run("d " + Q("d.7z") + " nothing.here", &out), ARC_ERROR_FILE_NOT_FOUND) << out;
    EXPECT_EQ(ReadFile(tmp / "d.7z"), before);
    std::string tool;
    EXPECT_EQ(Shell("7z t " + Quote(tmp / "d.7z"), tool), 0) << tool;
}

TEST_F(SevenZip32, ExistingFilesFollowTheOverwriteSwitch) {
    const std::string base = "\"-o" + tmp.Path() + "/in/\" ";
    ASSERT_EQ(api.Run("u " + base + Q("o.7z") + " a.txt"), 0);
    const std::string dest = "\"-o" + (tmp / "dest") + "/\" ";
    struct Case {
        const char* switches;
        bool replaced;
        bool renamed;
    } cases[] = {{"", false, false},
                 {"-aos -y", false, false},
                 {"-y", true, false},
                 {"-aoa", true, false},
                 {"-aou", false, true}};
    for (const Case& c : cases) {
        std::filesystem::remove_all(tmp / "dest");
        WriteFile(tmp / "dest/a.txt", "old");
        ASSERT_EQ(api.Run(std::string("x ") + c.switches + " " + dest + Q("o.7z")), 0)
            << c.switches;
        EXPECT_EQ(ReadFile(tmp / "dest/a.txt"), c.replaced ? Sample() : "old") << c.switches;
        EXPECT_EQ(std::filesystem::exists(tmp / "dest/a_1.txt"), c.renamed) << c.switches;
        if (c.renamed) {
            EXPECT_EQ(ReadFile(tmp / "dest/a_1.txt"), Sample());
        }
    }
}

TEST_F(SevenZip32, ExclusionsApplyToPackingAndExtraction) {
    const std::string base = "\"-o" + tmp.Path() + "/in/\" ";
    ASSERT_EQ(api.Run("u \"-x!*.bin\" " + base + Q("x.7z") + " a.txt sub"), 0);
    EXPECT_EQ(api.Names(tmp / "x.7z"), (std::vector<std::string>{"a.txt", "sub"}));
    ASSERT_EQ(api.Run("x \"-x!a.*\" \"-o" + (tmp / "xo") + "/\" " + Q("x.7z")), 0);
    EXPECT_FALSE(std::filesystem::exists(tmp / "xo/a.txt"));
    EXPECT_TRUE(std::filesystem::is_directory(tmp / "xo/sub"));
}

// A 7z archive written directly with libarchive, holding names our packer never writes.
void WriteHostile(const std::string& path) {
    archive* a = archive_write_new();
    archive_write_set_format_7zip(a);
    archive_write_open_filename(a, path.c_str());
    for (const char* name : {"../evil.txt", "/abs/evil.txt", "ok/fine.txt", "a/../../up.txt"}) {
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, name);
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_perm(e, 0644);
        archive_entry_set_size(e, 4);
        archive_write_header(a, e);
        archive_write_data(a, "evil", 4);
        archive_entry_free(e);
    }
    archive_entry* l = archive_entry_new();
    archive_entry_set_pathname(l, "link");
    archive_entry_set_filetype(l, AE_IFLNK);
    archive_entry_set_perm(l, 0777);
    archive_entry_set_symlink(l, "../../etc");
    archive_write_header(a, l);
    archive_entry_free(l);
    archive_write_close(a);
    archive_write_free(a);
}

TEST_F(SevenZip32, ExtractionNeverLeavesItsFolder) {
    WriteHostile(tmp / "hostile.7z");
    std::string out;
    const int rc = api.Run("x -aoa \"-o" + (tmp / "box/inner") + "/\" " + Q("hostile.7z"), &out);
    EXPECT_EQ(rc, ARC_ERROR_UNSAFE_NAME) << out;
    EXPECT_EQ(ReadFile(tmp / "box/inner/ok/fine.txt"), "evil");
    EXPECT_FALSE(std::filesystem::exists(tmp / "box/evil.txt"));
    EXPECT_FALSE(std::filesystem::exists(tmp / "box/up.txt"));
    EXPECT_FALSE(std::filesystem::exists(tmp / "evil.txt"));
    EXPECT_FALSE(std::filesystem::exists(tmp / "box/inner/abs/evil.txt"));
    EXPECT_FALSE(std::filesystem::is_symlink(tmp / "box/inner/link"));
}

TEST_F(SevenZip32, DamagedInputIsRefusedWithoutACrash) {
    const std::string base = "\"-o" + tmp.Path() + "/in/\" ";
    ASSERT_EQ(api.Run("u " + base + Q("good.7z") + " a.txt sub"), 0);
    const std::string good = ReadFile(tmp / "good.7z");
    const std::vector<std::pair<std::string, std::string>> damaged{
        {"truncated", good.substr(0, good.size() / 2)},
        {"header only", good.substr(0, 32)},
        {"flipped", Flipped(good, 40, 97)},
        {"not an archive", "plain text, not an archive at all"},
        {"empty", ""},
    };
    for (const auto& [what, bytes] : damaged) {
        WriteFile(tmp / "bad.7z", bytes);
        std::string out;
        EXPECT_NE(api.Run("x -aoa \"-o" + (tmp / "bad") + "/\" " + Q("bad.7z"), &out), 0) << what;
        EXPECT_NE(api.Run("t " + Q("bad.7z"), &out), 0) << what;
        EXPECT_FALSE(api.Check((tmp / "bad.7z").c_str(), ARC_CHECK_FULLCRC)) << what;
        api.Names(tmp / "bad.7z");
        // Adding to a damaged archive fails and leaves it as it was.
        EXPECT_NE(api.Run("u " + base + Q("bad.7z") + " a.txt", &out), 0) << what;
        EXPECT_EQ(ReadFile(tmp / "bad.7z"), bytes) << what;
    }
    EXPECT_EQ(api.Run("t " + Q("missing.7z")), ARC_ERROR_ARC_FILE_OPEN);
}

int g_calls = 0;
BOOL StopAtSecondReport(HWND, UINT, UINT, void*) {
    return ++g_calls < 2;
}
BOOL CountReports(HWND, UINT, UINT, void*) {
    ++g_calls;
    return TRUE;
}

TEST_F(SevenZip32, ProgressReportsAndCancelKeepTheOldArchive) {
    const HWND owner = reinterpret_cast<HWND>(0x1);
    const std::string base = "\"-o" + tmp.Path() + "/in/\" ";
    ASSERT_TRUE(api.SetOwner(owner, &CountReports));
    g_calls = 0;
    ASSERT_EQ(api.Run("u " + base + Q("p.7z") + " a.txt"), 0);
    EXPECT_GE(g_calls, 3);
    const std::string before = ReadFile(tmp / "p.7z");
    ASSERT_TRUE(api.SetOwner(owner, &StopAtSecondReport));
    g_calls = 0;
    EXPECT_EQ(api.Run("u " + base + Q("p.7z") + " sub"), ARC_ERROR_USER_CANCEL);
    EXPECT_EQ(ReadFile(tmp / "p.7z"), before);
    EXPECT_TRUE(api.KillOwner(owner));
    // No temporary file is left beside the archive.
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(tmp.Path()))
        files += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1);
}

TEST_F(SevenZip32, OutputStaysWithinTheBuffer) {
    char buf[16];
    std::memset(buf, 'X', sizeof buf);
    EXPECT_EQ(api.Command(nullptr, ("l " + Q("missing.7z")).c_str(), buf, 8),
              ARC_ERROR_ARC_FILE_OPEN);
    EXPECT_EQ(buf[8], 'X');
    EXPECT_LT(std::strlen(buf), 8u);
    EXPECT_EQ(api.Command(nullptr, "zz \"x.7z\"", nullptr, 0), ARC_ERROR_COMMAND_NAME);
    EXPECT_EQ(api.Command(nullptr, "x", nullptr, 0), ARC_ERROR_NOT_FILENAME);
}

// The library in a process limited to the address space given (as `ulimit -v` limits
// one): the writer reserves what the data needs, falls back to a smaller window where
// the limit leaves less, and when even that is refused the command fails cleanly, with
// no temporary file and no descriptor left behind.
TEST(SevenZipAddressSpace, PacksUnderALimitOrFailsLeavingNothingBehind) {
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer reserves terabytes of shadow memory, so no process of this build
    // can start under an address-space limit.
    GTEST_SKIP() << "an AddressSanitizer build cannot run under an address-space limit";
#endif
    TempDir tmp;
    WriteFile(tmp / "in/small.txt", Sample().substr(0, 100));
    // 64 MiB: text and zeros, more than the window a tight limit leaves, so that the data
    // moves back in the window many times.
    const std::string text = Sample(5);
    std::string big;
    for (int i = 0; big.size() < (size_t{64} << 20); ++i)
        big += std::to_string(i) + text.substr(0, 200 * 1024) + std::string(800 * 1024, '\0');
    WriteFile(tmp / "in/big.bin", big);
    // The limit in KiB; with '+', above what the process holds with the library loaded.
    const struct {
        const char* kib;
        const char* file;
        bool packs;
    } cases[] = {
        {"250000", "small.txt", true},
        {"150000", "small.txt", true},
        {"150000", "big.bin", true},
        {"+8000", "small.txt", false},
    };
    for (const auto& c : cases) {
        const std::string what = std::string(c.kib) + " KiB, " + c.file;
        Shell("rm -rf " + Quote(tmp / "out") + " && mkdir " + Quote(tmp / "out"));
        std::string log;
        const int rc = Shell(
            "QD_COUNT_FDS=1 exec " + Quote(std::string(QD_TESTS_BIN_DIR) + "/limited_run") + " " +
                std::string(c.kib) + " " + Quote(std::string(QD_BIN_DIR) + "/lib7-zip32.so") +
                " SevenZip " +
                Quote("u \"-o" + (tmp / "in/") + "\" \"" + (tmp / "out/a.7z") + "\" " + c.file),
            log);
        EXPECT_EQ(rc, c.packs ? 0 : 1) << what << "\n" << log;
        std::vector<std::string> left;
        for (const auto& e : std::filesystem::directory_iterator(tmp / "out"))
            left.push_back(e.path().filename().string());
        EXPECT_EQ(left, c.packs ? std::vector<std::string>{"a.7z"} : std::vector<std::string>{})
            << what;
        if (c.packs && rc == 0) {
            EXPECT_EQ(Shell("cd " + Quote(tmp / "out") + " && 7z x -bd a.7z", log), 0) << log;
            EXPECT_EQ(ReadFile(tmp / ("out/" + std::string(c.file))),
                      ReadFile(tmp / ("in/" + std::string(c.file))))
                << what;
        }
    }
}

TEST(SevenZipParse, SwitchesBeforeTheArchiveNamesAfterIt) {
    sevenzip::Command cmd;
    std::string message;
    ASSERT_EQ(sevenzip::ParseCommand(
                  "x -aou -ms=off -hide -r- \"-w/w/\" -y \"-x!*.bak\" \"-o/o/\" \"/d/b.7z\" "
                  "\"-a.txt\" b.txt ",
                  cmd, message),
              0);
    EXPECT_EQ(cmd.verb, "x");
    EXPECT_EQ(cmd.overwrite, "u");
    EXPECT_TRUE(cmd.yes);
    EXPECT_FALSE(cmd.recurse);
    EXPECT_EQ(cmd.workDir, "/w");
    EXPECT_EQ(cmd.excludes, std::vector<std::string>{"*.bak"});
    EXPECT_EQ(cmd.outDir, "/o");
    EXPECT_EQ(cmd.archive, "/d/b.7z");
    EXPECT_EQ(cmd.files, (std::vector<std::string>{"-a.txt", "b.txt"}));
    // A switch the library does not act on (-p, a password) is refused.
    sevenzip::Command refused;
    EXPECT_EQ(sevenzip::ParseCommand("x -ms=off -p \"/d/b.7z\" ", refused, message),
              ARC_ERROR_COMMAND_NAME);
    EXPECT_NE(message.find("-p"), std::string::npos) << message;
}

} // namespace
} // namespace qd
