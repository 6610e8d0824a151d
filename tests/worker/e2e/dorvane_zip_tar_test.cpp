// dorvane exec exit compressing to .zip, .tgz, .tar, .bz2 and .tar.gz: the archives pass
// unzip -t, tar -t and bsdtar, and extract to the source's bytes.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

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

// One archive family per case: the destination's extension, then two printf formats run through
// the shell, one that checks the archive and one that extracts it into a folder.
struct Case {
    const char* ext;
    const char* check;   // %s: the archive
    const char* extract; // %s: the archive, then the folder
};

// gtest prints a parameter in failure messages by calling PrintTo, so a failing case shows only
// its extension, such as ".tgz".
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.ext;
}

class DorvaneCompress : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        // Each test gets a fresh app_ and data_ folder, and dorvane is installed into app_ with
        // only the zip, unzip and tar libraries beside it.
        arctest::InstallDorvane(QD_BIN_DIR, app_, {"libzip32j.so", "libunzip32.so", "libtar32.so"});
    }
    TempDir app_, data_;
};

TEST_P(DorvaneCompress, ExecExitMakesAnArchiveOtherToolsAccept) {
    const Case& c = GetParam();
    const std::string source = data_ / "source file.bin";
    const std::string bytes = arctest::Sample(200);
    WriteFile(source, bytes);
    const std::string archive = data_ / (std::string("backup") + c.ext);
    // A file already sits at the destination, so the checks below pass only if the run left a real
    // archive in its place.
    WriteFile(archive, "an old destination that is replaced");
    WriteFile(app_ / "dorvane.ini", "[System]\r\nJobKind=1\r\nSourceFile=" + source +
                                        "\r\nDistFile=" + archive +
                                        "\r\nSourDelete=0\r\nOverWrite=0\r\n");
    ASSERT_EQ(RunProgram({app_ / "dorvane", "exec", "exit"}), 0);
    ASSERT_TRUE(fs::exists(archive));
    EXPECT_EQ(ReadFile(source), bytes); // the source stays
    char cmd[2048];
    std::string log;
    // Each check has one %s. The ".tar.gz" check uses the positional %1$s twice, so the one quoted
    // archive goes into both gzip -t and tar tzf.
    std::snprintf(cmd, sizeof cmd, c.check, Quote(archive).c_str());
    EXPECT_EQ(Shell(cmd, log), 0) << cmd << "\n" << log;
    // This listing overwrites log, which now holds bsdtar's entry names for the search below.
    EXPECT_EQ(Shell("bsdtar tf " + Quote(archive), log), 0) << log;
    // The entry keeps the source's folders (without the leading '/').
    const std::string stored = source.substr(1);
    // The stored name is the absolute source path with its first '/' dropped, so "/tmp/x/source
    // file.bin" is listed as "tmp/x/source file.bin".
    EXPECT_NE(log.find(stored), std::string::npos) << log;
    const std::string out = data_ / "out";
    fs::create_directories(out);
    std::snprintf(cmd, sizeof cmd, c.extract, Quote(archive).c_str(), Quote(out).c_str());
    ASSERT_EQ(Shell(cmd, log), 0) << log;
    // Extraction recreates the source's folders under out, so the bytes lie at out plus the stored
    // name.
    EXPECT_EQ(ReadFile(out + "/" + stored), bytes);
}

INSTANTIATE_TEST_SUITE_P(Kinds, DorvaneCompress,
                         ::testing::Values(Case{".zip", "unzip -tq %s", "unzip -q %s -d %s"},
                                           Case{".tgz", "tar tzf %s", "tar xzf %s -C %s"},
                                           Case{".tar", "tar tf %s", "tar xf %s -C %s"},
                                           Case{".bz2", "tar tjf %s", "tar xjf %s -C %s"},
                                           Case{".tar.gz", "gzip -t %1$s && tar tzf %1$s",
                                                "bsdtar xf %s -C %s"}),
                         [](const auto& info) {
                             // gtest case names allow only letters, digits and '_'. Skipping the
                             // first '.' and replacing the rest turns ".tar.gz" into "tar_gz" and
                             // ".zip" into "zip".
                             std::string n = info.param.ext + 1;
                             std::replace(n.begin(), n.end(), '.', '_');
                             return n;
                         });

} // namespace
} // namespace qd
