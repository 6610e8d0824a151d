// A file replaced in one step: the temporary, what is left when a step fails, and the
// temporary's name.
#include "platform/atomicfile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "support/files.h"

namespace qd {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

bool Write(int fd, const std::string& bytes) {
    return ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

TEST(AtomicFile, CommitReplacesTheTargetAndLeavesOnlyIt) {
    TempDir dir;
    const std::string target = dir.Path() + "/state.ini";
    WriteFile(target, "old");
    AtomicFile temp;
    ASSERT_TRUE(temp.Create(dir.Path(), ".state.ini.tmp", 0640));
    const std::string name = temp.Name().substr(dir.Path().size() + 1);
    EXPECT_EQ(name.rfind(".state.ini.tmp", 0), 0u);
    EXPECT_EQ(name.size(), std::string(".state.ini.tmp").size() + 6);
    EXPECT_EQ(ReadFile(target), "old");
    ASSERT_TRUE(Write(temp.Fd(), "new"));
    EXPECT_EQ(temp.Commit(target), AtomicFile::Step::None);
    EXPECT_EQ(ReadFile(target), "new");
    EXPECT_EQ(test::NamesIn(dir.Path()), std::vector<std::string>{"state.ini"});
}

TEST(AtomicFile, AFileNeverCommittedLeavesTheOldOneAndNoTemporary) {
    TempDir dir;
    const std::string target = dir.Path() + "/state.ini";
    WriteFile(target, "old");
    {
        AtomicFile temp;
        ASSERT_TRUE(temp.Create(dir.Path(), ".x.", 0600));
        ASSERT_TRUE(Write(temp.Fd(), "half"));
    }
    EXPECT_EQ(ReadFile(target), "old");
    EXPECT_EQ(test::NamesIn(dir.Path()), std::vector<std::string>{"state.ini"});
}

// A folder in the target's place cannot be replaced by a file: the rename fails, errno
// says why, and the temporary goes at once.
TEST(AtomicFile, AFailedRenameRemovesTheTemporaryAndSaysWhy) {
    TempDir dir;
    const std::string target = dir.Path() + "/taken";
    std::filesystem::create_directory(target);
    WriteFile(target + "/inside", "x");
    AtomicFile temp;
    ASSERT_TRUE(temp.Create(dir.Path(), ".taken.", 0600));
    ASSERT_TRUE(Write(temp.Fd(), "new"));
    errno = 0;
    EXPECT_EQ(temp.Commit(target), AtomicFile::Step::Rename);
    EXPECT_EQ(errno, EISDIR);
    EXPECT_EQ(test::NamesIn(dir.Path()), std::vector<std::string>{"taken"});
}

// A finished file written by someone else replaces the target; its descriptor stays the
// caller's.
TEST(AtomicFile, ReplaceMovesAFinishedFileIntoPlace) {
    TempDir dir;
    std::filesystem::create_directory(dir.Path() + "/pack");
    const std::string made = dir.Path() + "/pack/new.lzh";
    const std::string target = dir.Path() + "/out.lzh";
    WriteFile(made, "archive");
    WriteFile(target, "old");
    const int fd = ::open(made.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(AtomicFile::Replace(fd, made, target), AtomicFile::Step::None);
    struct stat st {};
    EXPECT_EQ(::fstat(fd, &st), 0);
    ::close(fd);
    EXPECT_EQ(ReadFile(target), "archive");
    EXPECT_FALSE(std::filesystem::exists(made));
}

// The mode asked for, less the umask.
TEST(AtomicFile, TheTemporaryHasTheModeLessTheUmask) {
    TempDir dir;
    const mode_t old = ::umask(022);
    AtomicFile temp;
    const bool made = temp.Create(dir.Path(), ".m.", 0666);
    ::umask(old);
    ASSERT_TRUE(made);
    struct stat st {};
    ASSERT_EQ(::fstat(temp.Fd(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

} // namespace
} // namespace qd
