// Content detection with the real libraries beside this test: archives made by other
// tools (and the LHA library) are told apart when their names say nothing (.exe, .dat),
// a self-extracting archive behind a program stub included; 7z archives and plain files
// are claimed by no family.
#include <gtest/gtest.h>

#include "../archiver_test_support.h"
#include "archiver/archivefile.h"

namespace qd {
namespace {

namespace fs = std::filesystem;
using arctest::Quote;
using arctest::ReadFile;
using arctest::Shell;
using arctest::TempDir;
using arctest::WriteFile;

class Detect : public ::testing::Test {
protected:
    void SetUp() override {
        WriteFile(tmp / "in/a.txt", arctest::Sample(4));
        WriteFile(tmp / "in/b.txt", "second file\r\n");
    }
    // Runs a tool in the input folder; its output is shown only when it fails.
    void Make(const std::string& command) {
        std::string log;
        ASSERT_EQ(Shell("cd " + Quote(tmp / "in") + " && " + command, log), 0) << command << log;
    }
    // The file under a name whose extension selects nothing.
    std::string As(const std::string& made, const std::string& name) {
        fs::copy_file(made, tmp / name, fs::copy_options::overwrite_existing);
        return tmp / name;
    }

    TempDir tmp;
};

TEST_F(Detect, EveryFamilyWithALibraryIsToldApartByContent) {
    Make("zip -q " + Quote(tmp / "m.zip") + " a.txt b.txt");
    Make("tar cf " + Quote(tmp / "m.tar") + " a.txt b.txt");
    Make("tar czf " + Quote(tmp / "m.tgz") + " a.txt b.txt");
    Make("tar cjf " + Quote(tmp / "m.tbz") + " a.txt b.txt");
    Make("gcab -c -z " + Quote(tmp / "m.cab") + " a.txt b.txt");
    Make("7z a " + Quote(tmp / "m.7z") + " a.txt b.txt");
    Make("arj a " + Quote(tmp / "m.arj") + " a.txt b.txt");
    {
        TArchiveFile lzh(nullptr);
        lzh.SetFileName(tmp / "m.lzh");
        lzh.SetOutputSize(1024);
        ASSERT_EQ(lzh.PackFiles(nullptr, nullptr, "",
                                TFileArgs{TFileArg{std::vector<std::string>{tmp / "in/a.txt"}}}),
                  0);
    }
    const std::string rar =
        std::string(QD_TESTDATA_DIR) + "/rar/test_read_format_rar_compress_normal.rar";
    WriteFile(tmp / "plain", "nothing but text, no archive of any kind\r\n");

    const std::vector<std::pair<std::string, TArchiverType>> cases{
        {tmp / "m.lzh", atLha}, {tmp / "m.zip", atZip},
        {tmp / "m.tar", atTar}, {tmp / "m.tgz", atTgz},
        {tmp / "m.tbz", atBZ2}, {tmp / "m.cab", atCab},
        {rar, atRar},           {tmp / "m.7z", atNone},
        {tmp / "m.arj", atArj}, {tmp / "plain", atNone},
    };
    for (const auto& [made, type] : cases) {
        const std::string base = fs::path(made).filename().string();
        EXPECT_EQ(DetectArchiverType(As(made, base + ".exe"), true), type) << base;
        EXPECT_EQ(DetectArchiverType(As(made, base + ".dat"), false), type) << base;
        // A component named .exe finds the family when the type is assigned.
        TArchiveFile arc(nullptr);
        arc.SetFileName(tmp / (base + ".exe"));
        EXPECT_EQ(arc.ArchiverType(), type == atNone ? atAutoDetect : type) << base;
    }
}

TEST_F(Detect, SelfExtractingArchivesBehindAProgramStub) {
    // A program stub: the DOS header signature and some code-like bytes, 70016 bytes long
    // (self-extractor modules end on a 16-byte boundary, where readers look for the
    // archive).
    std::string stub = "MZ";
    for (int i = 0; i < 70014; ++i)
        stub.push_back(static_cast<char>((i * 31 + 7) & 0xFF));
    Make("zip -q " + Quote(tmp / "m.zip") + " a.txt b.txt");
    WriteFile(tmp / "zipsfx.exe", stub + ReadFile(tmp / "m.zip"));
    Make("zip -qA " + Quote(tmp / "zipsfx.exe"));
    EXPECT_EQ(DetectArchiverType(tmp / "zipsfx.exe", true), atZip);

    Make("gcab -c -z " + Quote(tmp / "m.cab") + " a.txt b.txt");
    WriteFile(tmp / "cabsfx.exe", stub + ReadFile(tmp / "m.cab"));
    EXPECT_EQ(DetectArchiverType(tmp / "cabsfx.exe", true), atCab);

    const std::string rar = std::string(QD_TESTDATA_DIR) + "/rar/test_read_format_rar.rar";
    WriteFile(tmp / "rarsfx.exe", stub + ReadFile(rar));
    EXPECT_EQ(DetectArchiverType(tmp / "rarsfx.exe", true), atRar);

    // The stub alone is no archive.
    WriteFile(tmp / "stub.exe", stub);
    EXPECT_EQ(DetectArchiverType(tmp / "stub.exe", true), atNone);
}

} // namespace
} // namespace qd
