#include "platform/linesfile.h"

#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/exceptions.h"
#include "tempdir.h"

namespace qd {
namespace {

using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

struct SplitCase {
    const char* name;
    std::string text;
    std::vector<std::string> lines;
};

class SplitLinesTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitLinesTest, SplitsAtEveryKindOfLineEnd) {
    EXPECT_EQ(SplitLines(GetParam().text), GetParam().lines);
}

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

TEST(LinesFileTest, SaveWritesCrLfAfterEveryLineAndLoadReadsItBack) {
    TempDir dir;
    const std::string path = dir.File("list.Dat");
    SaveLinesToFile(path, {"one", "", "three,3"});
    EXPECT_EQ(ReadBytes(path), "one\r\n\r\nthree,3\r\n");
    EXPECT_EQ(LoadLinesFromFile(path), (std::vector<std::string>{"one", "", "three,3"}));
    SaveLinesToFile(path, {});
    EXPECT_EQ(ReadBytes(path), "");
    EXPECT_TRUE(LoadLinesFromFile(path).empty());
}

TEST(LinesFileTest, LoadOfMissingFileOrFolderThrowsOpenError) {
    TempDir dir;
    EXPECT_THROW(LoadLinesFromFile(dir.File("missing.txt")), EFOpenError);
    EXPECT_THROW(LoadLinesFromFile(dir.Path()), EFOpenError);
}

std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(LinesFileTest, ReplacementKeepsTheModeOfTheOldFileAndLeavesNoTempFile) {
    TempDir dir;
    const std::string path = dir.File("settings.ini");
    WriteBytes(path, "old\r\n");
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    WriteFileAtomically(path, "new");
    EXPECT_EQ(ReadBytes(path), "new");
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"settings.ini"});
}

TEST(LinesFileTest, NewFileGetsTheUsualModeUnderTheUmask) {
    TempDir dir;
    const mode_t old = umask(022);
    WriteFileAtomically(dir.File("fresh"), "x");
    umask(old);
    struct stat st;
    ASSERT_EQ(stat(dir.File("fresh").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

TEST(LinesFileTest, SymbolicLinkStaysAndItsTargetIsReplaced) {
    TempDir dir;
    WriteBytes(dir.File("real.txt"), "old");
    ASSERT_EQ(symlink("real.txt", dir.File("link.txt").c_str()), 0);
    WriteFileAtomically(dir.File("link.txt"), "new");
    struct stat st;
    ASSERT_EQ(lstat(dir.File("link.txt").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(ReadBytes(dir.File("real.txt")), "new");
}

// Each failure must leave the old file whole and no temporary file behind.
TEST(LinesFileTest, ReadOnlyFileIsNotReplaced) {
    TempDir dir;
    const std::string path = dir.File("job.Dat");
    WriteBytes(path, "keep\r\n");
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    EXPECT_THROW(SaveLinesToFile(path, {"lost"}), EFCreateError);
    EXPECT_EQ(ReadBytes(path), "keep\r\n");
    EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"job.Dat"});
}

TEST(LinesFileTest, ReadOnlyFolderIsAFailure) {
    TempDir dir;
    const std::string sub = dir.File("ro");
    ASSERT_EQ(mkdir(sub.c_str(), 0700), 0);
    WriteBytes(sub + "/job.Dat", "keep");
    ASSERT_EQ(chmod(sub.c_str(), 0555), 0);
    EXPECT_THROW(WriteFileAtomically(sub + "/job.Dat", "lost"), EFCreateError);
    EXPECT_THROW(WriteFileAtomically(sub + "/other.Dat", "lost"), EFCreateError);
    chmod(sub.c_str(), 0700);
    EXPECT_EQ(ReadBytes(sub + "/job.Dat"), "keep");
    EXPECT_EQ(Entries(sub), std::vector<std::string>{"job.Dat"});
}

TEST(LinesFileTest, FailedWriteRemovesTheTempFileAndKeepsTheOldFile) {
    TempDir dir;
    const std::string path = dir.File("big.Dat");
    WriteBytes(path, "old");
    // A file size limit makes the write itself fail half-way.
    const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 16;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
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
    EXPECT_EQ(ReadBytes(path), "old");
    EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"big.Dat"});
}

TEST(LinesFileTest, MissingFolderAndDirectoryTargetAreFailures) {
    TempDir dir;
    try {
        WriteFileAtomically(dir.File("no/such/file"), "x");
        FAIL() << "no exception";
    } catch (const EFCreateError& e) {
        EXPECT_EQ(e.Code(), ENOENT);
        EXPECT_NE(e.Message().find("no/such/file"), std::string::npos);
    }
    ASSERT_EQ(mkdir(dir.File("folder").c_str(), 0700), 0);
    EXPECT_THROW(WriteFileAtomically(dir.File("folder"), "x"), EFCreateError);
    EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"folder"});
}

TEST(LinesFileTest, RelativeNameIsWrittenInTheCurrentFolder) {
    TempDir dir;
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(chdir(dir.Path().c_str()), 0);
    SaveLinesToFile("plain.txt", {"a"});
    const std::string bytes = ReadBytes(dir.File("plain.txt"));
    ASSERT_EQ(chdir(old), 0);
    EXPECT_EQ(bytes, "a\r\n");
}

} // namespace
} // namespace qd
