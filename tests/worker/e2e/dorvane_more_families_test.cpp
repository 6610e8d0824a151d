// dorvane exec exit compressing to .7z and .cab: 7z and cabextract accept the archives and
// they extract to the source's bytes. Compressing to .gza, .yz1 and .arj, families with
// no library here, fails and keeps the source.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include "archiver/archiver_test_support.h"

namespace qd {
namespace {

namespace fs = std::filesystem;
using arctest::Quote;
using arctest::ReadFile;
using arctest::RunProgram;
using arctest::Shell;
using arctest::TempDir;
using arctest::WriteFile;

class DorvaneMore : public ::testing::Test {
protected:
    void SetUp() override {
        arctest::InstallDorvane(QD_BIN_DIR, app_,
                                {"lib7-zip32.so", "libcab32.so", "libunrar32.so"});
    }
    // Stores a compress job of source into destination and runs exec exit.
    int Compress(const std::string& source, const std::string& destination) {
        WriteFile(app_ / "dorvane.ini", "[System]\r\nJobKind=1\r\nSourceFile=" + source +
                                            "\r\nDistFile=" + destination +
                                            "\r\nSourDelete=1\r\nOverWrite=0\r\n");
        return RunProgram({app_ / "dorvane", "exec", "exit"});
    }
    TempDir app_, data_;
};

struct Case {
    const char* ext;
    const char* check;   // %s: the archive
    const char* extract; // %s: the archive, then the folder
};

TEST_F(DorvaneMore, ExecExitMakesArchivesOtherToolsAccept) {
    const Case cases[] = {
        {".7z", "7z t %s", "7z x -o%2$s %1$s"},
        {".cab", "cabextract -t %s", "cabextract -q -d %2$s %1$s"},
    };
    for (const Case& c : cases) {
        const std::string source = data_ / (std::string("source ") + (c.ext + 1) + ".bin");
        const std::string bytes = arctest::Sample(200);
        WriteFile(source, bytes);
        const std::string archive = data_ / (std::string("backup") + c.ext);
        ASSERT_EQ(Compress(source, archive), 0) << c.ext;
        ASSERT_TRUE(fs::exists(archive)) << c.ext;
        // "Source Delete" is ticked: the source goes once the archive is made.
        EXPECT_FALSE(fs::exists(source)) << c.ext;
        char cmd[2048];
        std::string log;
        std::snprintf(cmd, sizeof cmd, c.check, Quote(archive).c_str());
        EXPECT_EQ(Shell(cmd, log), 0) << cmd << "\n" << log;
        const std::string out = data_ / (std::string("out") + c.ext);
        fs::create_directories(out);
        std::snprintf(cmd, sizeof cmd, c.extract, Quote(archive).c_str(), Quote(out).c_str());
        ASSERT_EQ(Shell(cmd, log), 0) << log;
        // The entry keeps the source's folders (without the leading '/').
        EXPECT_EQ(ReadFile(out + "/" + source.substr(1)), bytes) << c.ext;
    }
}

TEST_F(DorvaneMore, FamiliesWithoutALibraryFailAndKeepTheSource) {
    for (const char* ext : {".gza", ".yz1", ".arj"}) {
        const std::string source = data_ / "keep me.txt";
        WriteFile(source, "precious");
        const std::string archive = data_ / (std::string("backup") + ext);
        EXPECT_NE(Compress(source, archive), 0) << ext;
        EXPECT_EQ(ReadFile(source), "precious") << ext;
        EXPECT_FALSE(fs::exists(archive)) << ext;
    }
}

} // namespace
} // namespace qd
