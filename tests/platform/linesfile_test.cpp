/*
 * Tests the line helpers and the atomic file writer. SplitLines breaks text at CR, LF or CRLF,
 * SaveLinesToFile puts CRLF after each line, and LoadLinesFromFile reads the lines back.
 * WriteFileAtomically replaces a file while keeping its mode and following a symbolic link, and on
 * each failure these tests cause it leaves the old contents and no extra file in the folder. Every
 * test works in its own TempDir. Tests that change the umask, the file size limit, the SIGXFSZ
 * handling or the current folder put it back before their checks, so later tests see the usual
 * state.
 */
#include "platform/linesfile.h"

#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/exceptions.h"
#include "support/files.h"

namespace qd {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// One parameter row. The name lambda turns name into the test's suffix, so it may hold only
// letters, digits and underscores.
struct SplitCase {
    const char* name;
    std::string text;
    std::vector<std::string> lines;
};

class SplitLinesTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitLinesTest, SplitsAtEveryKindOfLineEnd) {
    EXPECT_EQ(SplitLines(GetParam().text), GetParam().lines);
}

// A lone CR, a lone LF and CRLF each end a line, and LF followed by CR counts as two ends, so
// "a\n\rb" gives an empty line in the middle. A final end adds no empty last line: "a\nb\n" gives
// two lines. Empty lines before it stay: "\r\n\r\nx\r\n\r\n" gives four lines.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitLinesTest,
    ::testing::Values(SplitCase{"Empty", "", {}}, SplitCase{"OneLineNoEnd", "abc", {"abc"}},
                      SplitCase{"CrLf", "a\r\nb\r\n", {"a", "b"}},
                      SplitCase{"Lf", "a\nb\n", {"a", "b"}}, SplitCase{"Cr", "a\rb\r", {"a", "b"}},
                      SplitCase{"LastLineWithoutEnd", "a\r\nb", {"a", "b"}},
                      SplitCase{"Mixed", "a\rb\nc\r\nd", {"a", "b", "c", "d"}},
                      SplitCase{"LfCrIsTwoEnds", "a\n\rb", {"a", "", "b"}},
                      SplitCase{"EmptyLinesKept", "\r\n\r\nx\r\n\r\n", {"", "", "x", ""}},
                      SplitCase{"LoneLineEnd", "\n", {""}},
                      SplitCase{"BlanksKept", "  a  \r\n", {"  a  "}}),
    [](const auto& info) { return std::string(info.param.name); });

// CRLF follows every line, the last one included, so three lines give three CRLFs and an empty
// list gives an empty file. The round trip shows that loading does not turn the final CRLF into an
// extra empty line. The comma in "three,3" passes through untouched.
TEST(LinesFileTest, SaveWritesCrLfAfterEveryLineAndLoadReadsItBack) {
    TempDir dir;
    const std::string path = dir / "list.Dat";
    SaveLinesToFile(path, {"one", "", "three,3"});
    EXPECT_EQ(ReadFile(path), "one\r\n\r\nthree,3\r\n");
    EXPECT_EQ(LoadLinesFromFile(path), (std::vector<std::string>{"one", "", "three,3"}));
    SaveLinesToFile(path, {});
    EXPECT_EQ(ReadFile(path), "");
    EXPECT_TRUE(LoadLinesFromFile(path).empty());
}

// A folder path fails the same way as a missing file: both throw EFOpenError instead of returning
// an empty list.
TEST(LinesFileTest, LoadOfMissingFileOrFolderThrowsOpenError) {
    TempDir dir;
    EXPECT_THROW(LoadLinesFromFile(dir / "missing.txt"), EFOpenError);
    EXPECT_THROW(LoadLinesFromFile(dir.Path()), EFOpenError);
}

// Mode 0640 is set after the file is written, so it differs from what a new file would get under a
// usual umask. The name list afterwards shows that the replacement left nothing beside
// settings.ini.
TEST(LinesFileTest, ReplacementKeepsTheModeOfTheOldFileAndLeavesNoTempFile) {
    TempDir dir;
    const std::string path = dir / "settings.ini";
    WriteFile(path, "old\r\n");
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    WriteFileAtomically(path, "new");
    EXPECT_EQ(ReadFile(path), "new");
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(test::NamesIn(dir.Path()), std::vector<std::string>{"settings.ini"});
}

// A new file gets 0666 with the umask bits cleared: 0666 & ~022 = 0644. The old umask goes back
// before the stat, so a failing check cannot leave it changed.
TEST(LinesFileTest, NewFileGetsTheUsualModeUnderTheUmask) {
    TempDir dir;
    const mode_t old = umask(022);
    WriteFileAtomically(dir / "fresh", "x");
    umask(old);
    struct stat st;
    ASSERT_EQ(stat((dir / "fresh").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

// lstat shows the link is still a link. Reading through the target shows the new text went into
// real.txt and did not replace the link with a plain file.
TEST(LinesFileTest, SymbolicLinkStaysAndItsTargetIsReplaced) {
    TempDir dir;
    WriteFile(dir / "real.txt", "old");
    ASSERT_EQ(symlink("real.txt", (dir / "link.txt").c_str()), 0);
    WriteFileAtomically(dir / "link.txt", "new");
    struct stat st;
    ASSERT_EQ(lstat((dir / "link.txt").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(ReadFile(dir / "real.txt"), "new");
}

// Each failure must leave the old file whole and no temporary file behind.
TEST(LinesFileTest, ReadOnlyFileIsNotReplaced) {
    TempDir dir;
    const std::string path = dir / "job.Dat";
    WriteFile(path, "keep\r\n");
    // A 0444 file in a writable folder: a temporary file could be made beside it, yet the
    // replacement must still be refused with EFCreateError.
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    EXPECT_THROW(SaveLinesToFile(path, {"lost"}), EFCreateError);
    EXPECT_EQ(ReadFile(path), "keep\r\n");
    EXPECT_EQ(test::NamesIn(dir.Path()), std::vector<std::string>{"job.Dat"});
}

// In a 0555 folder nothing can be created, so replacing an existing file and writing a new name
// both fail. The mode goes back to 0700 before the checks.
TEST(LinesFileTest, ReadOnlyFolderIsAFailure) {
    TempDir dir;
    const std::string sub = dir / "ro";
    ASSERT_EQ(mkdir(sub.c_str(), 0700), 0);
    WriteFile(sub + "/job.Dat", "keep");
    ASSERT_EQ(chmod(sub.c_str(), 0555), 0);
    EXPECT_THROW(WriteFileAtomically(sub + "/job.Dat", "lost"), EFCreateError);
    EXPECT_THROW(WriteFileAtomically(sub + "/other.Dat", "lost"), EFCreateError);
    chmod(sub.c_str(), 0700);
    EXPECT_EQ(ReadFile(sub + "/job.Dat"), "keep");
    EXPECT_EQ(test::NamesIn(sub), std::vector<std::string>{"job.Dat"});
}

TEST(LinesFileTest, FailedWriteRemovesTheTempFileAndKeepsTheOldFile) {
    TempDir dir;
    const std::string path = dir / "big.Dat";
    WriteFile(path, "old");
    // A file size limit makes the write itself fail half-way.
    const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit drops to 16 bytes, so the 4096-byte write fails part way with EFBIG.
    // SIGXFSZ, ignored just above, would otherwise end the process.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 16;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // A flag replaces EXPECT_THROW so the test can check the error code inside the catch and still
    // restore the limit and the signal before the remaining checks.
    bool threw = false;
    try {
        WriteFileAtomically(path, std::string(4096, 'x'));
    } catch (const EFCreateError& e) {
        threw = true;
        EXPECT_EQ(e.Code(), EFBIG);
    }
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldSignal);
    EXPECT_TRUE(threw);
    EXPECT_EQ(ReadFile(path), "old");
    EXPECT_EQ(test::NamesIn(dir.Path()), std::vector<std::string>{"big.Dat"});
}

// The message must contain the path as the caller gave it, with code ENOENT. A folder as the
// target also throws, and afterwards only the folder made here is listed.
TEST(LinesFileTest, MissingFolderAndDirectoryTargetAreFailures) {
    TempDir dir;
    try {
        WriteFileAtomically(dir / "no/such/file", "x");
        FAIL() << "no exception";
    } catch (const EFCreateError& e) {
        EXPECT_EQ(e.Code(), ENOENT);
        EXPECT_NE(e.Message().find("no/such/file"), std::string::npos);
    }
    ASSERT_EQ(mkdir((dir / "folder").c_str(), 0700), 0);
    EXPECT_THROW(WriteFileAtomically(dir / "folder", "x"), EFCreateError);
    EXPECT_EQ(test::NamesIn(dir.Path()), std::vector<std::string>{"folder"});
}

// A name without a folder part lands in the current folder. getcwd saves the old folder and it is
// restored before the comparison, so a failing EXPECT leaves the process where it was.
TEST(LinesFileTest, RelativeNameIsWrittenInTheCurrentFolder) {
    TempDir dir;
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(chdir(dir.Path().c_str()), 0);
    SaveLinesToFile("plain.txt", {"a"});
    const std::string bytes = ReadFile(dir / "plain.txt");
    ASSERT_EQ(chdir(old), 0);
    EXPECT_EQ(bytes, "a\r\n");
}

} // namespace
} // namespace qd
