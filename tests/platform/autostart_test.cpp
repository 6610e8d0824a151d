/*
 * Checks the autostart entry functions against a temporary config folder. The fixture points
 * XDG_CONFIG_HOME into a fresh TempDir and puts the old value back afterwards, so
 * AutostartFilePath, AutostartEnabled and SetAutostart all act under that folder. The tests write
 * and remove the desktop entry, check how program paths are quoted in its Exec line, and check
 * that a folder that cannot be changed makes SetAutostart throw and keeps the old entry. Two tests
 * also run the desktop-file-validate tool on the written file.
 */
#include "platform/autostart.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/exceptions.h"
#include "platform/paths.h"
#include "support/files.h"

namespace qd {
namespace {

using test::TempDir;

class AutostartTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Both whether the variable was set and its value are kept, because an unset variable must
        // be unset again in TearDown rather than set to an empty string.
        const char* old = std::getenv("XDG_CONFIG_HOME");
        hadOld_ = old != nullptr;
        if (old)
            old_ = old;
        // The last argument 1 overwrites any value already present.
        setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
    }
    void TearDown() override {
        if (hadOld_)
            setenv("XDG_CONFIG_HOME", old_.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
    }
    TempDir dir_;
    bool hadOld_ = false;
    std::string old_;
};

TEST_F(AutostartTest, WritesAndRemovesTheEntry) {
    const std::string path = dir_ / "config/autostart/quorin.desktop";
    EXPECT_EQ(AutostartFilePath(), path);
    EXPECT_FALSE(AutostartEnabled());
    SetAutostart(true, "/usr/bin/quorin");
    EXPECT_TRUE(AutostartEnabled());
    const std::string text = test::ReadFile(path);
    EXPECT_NE(text.find("\nExec=/usr/bin/quorin --hidden\n"), std::string::npos) << text;
    // rfind with start position 0 can only match at the very start, so this checks that the text
    // begins with the group header.
    EXPECT_EQ(text.rfind("[Desktop Entry]\n", 0), 0u) << text;
    // The real validator accepts it.
    EXPECT_EQ(std::system(("desktop-file-validate '" + path + "'").c_str()), 0);
    SetAutostart(false, "/usr/bin/quorin");
    EXPECT_FALSE(AutostartEnabled());
    // Removing an entry that is not there is no error.
    EXPECT_NO_THROW(SetAutostart(false, "/usr/bin/quorin"));
}

// In the expected texts a path is quoted only when it needs it, a % is doubled, a $ or " inside
// the quotes gets two backslashes in the file, and a single backslash becomes four.
TEST_F(AutostartTest, ProgramPathsAreQuotedForTheExecKey) {
    struct {
        std::string program, exec;
    } cases[] = {
        {"/opt/q-1.0/bin/quorin", "/opt/q-1.0/bin/quorin"},
        {"/home/a b/quorin", "\"/home/a b/quorin\""},
        {"/tmp/100%/quorin", "\"/tmp/100%%/quorin\""},
        {"/tmp/$x\"y/quorin", "\"/tmp/\\\\$x\\\\\"y/quorin\""},
        {"/tmp/back\\slash/quorin", "\"/tmp/back\\\\\\\\slash/quorin\""},
    };
    for (const auto& c : cases) {
        const std::string text = AutostartEntry(c.program);
        EXPECT_NE(text.find("\nExec=" + c.exec + " --hidden\n"), std::string::npos)
            << c.program << "\n"
            << text;
    }
    // A path with both a space and a % must still give a file the validator accepts.
    SetAutostart(true, "/home/a b/100%/quorin");
    EXPECT_EQ(std::system(("desktop-file-validate '" + AutostartFilePath() + "'").c_str()), 0);
}

// A folder that cannot be written (immutable, so that root is refused too) is reported
// and leaves what was there.
TEST_F(AutostartTest, UnwritableFolderIsReported) {
    const std::string folder = dir_ / "config/autostart";
    ASSERT_TRUE(ForceDirectories(folder));
    SetAutostart(true, "/usr/bin/quorin");
    const std::string before = test::ReadFile(AutostartFilePath());
    // chattr +i needs privileges and a file system that supports the flag; without them the test
    // is skipped instead of failing.
    if (std::system(("chattr +i '" + folder + "' 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "chattr +i is not possible on " << folder;
    EXPECT_THROW(SetAutostart(false, "/usr/bin/quorin"), EFCreateError);
    EXPECT_THROW(SetAutostart(true, "/opt/other/quorin"), EFCreateError);
    // The immutable flag is cleared again so the temporary folder and its file can be removed
    // afterwards.
    std::system(("chattr -i '" + folder + "'").c_str());
    EXPECT_EQ(test::ReadFile(AutostartFilePath()), before);
}

} // namespace
} // namespace qd
