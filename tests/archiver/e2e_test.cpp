// End to end: the archive component packs files through the real LHA library, and tools
// nobody here wrote (lhasa, bsdtar) test, list and extract the archive.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include "archiver/archivefile.h"
#include "archiver_test_support.h"
#include "support/scratch.h"

namespace qd {
namespace {

namespace fs = std::filesystem;

using arctest::Quote;
using arctest::Shell;

// lhasa lists every byte outside ASCII as '?'.
std::string AsListed(const std::string& name) {
    std::string out = name;
    for (char& c : out)
        if (static_cast<unsigned char>(c) >= 0x80)
            c = '?';
    return out;
}

// True when the listing has a line for the entry with its size and name.
bool Listed(const std::string& listing, const std::string& name, size_t size) {
    // A line matches when it ends with a space and the name as lhasa lists it, and holds the size
    // between spaces somewhere in the line.
    std::istringstream in(listing);
    std::string line;
    const std::string end = " " + AsListed(name);
    const std::string sizeText = " " + std::to_string(size) + " ";
    while (std::getline(in, line))
        if (line.size() >= end.size() &&
            line.compare(line.size() - end.size(), end.size(), end) == 0 &&
            line.find(sizeText) != std::string::npos)
            return true;
    return false;
}

// Reads in binary mode, so CRLF text is compared byte for byte.
std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class RealLha : public ::testing::Test {
protected:
    // GTEST_SKIP returns from SetUp, and the test body is then skipped. The fixed seed makes the
    // random contents the same on every run. The set covers an empty file, a one-byte file,
    // well-compressing CRLF text, random data, a name with blanks, a Japanese name and 50 MiB of
    // random data.
    void SetUp() override {
#ifndef QD_HAVE_UNLHA32
        GTEST_SKIP() << "the LHA library is not part of this build";
#endif
        root = test::FreshTestDir("qd-e2e-");
        fs::create_directories(root / "src");
        std::mt19937 rng(12345);
        auto random = [&](size_t n) {
            std::string s(n, '\0');
            for (char& c : s)
                c = static_cast<char>(rng() & 0xFF);
            return s;
        };
        std::string text;
        for (int i = 0; i < 2000; ++i)
            text += "line " + std::to_string(i) + " of a text that compresses well\r\n";
        files = {
            {"empty.bin", ""},
            {"one.bin", "A"},
            {"text.txt", text},
            {"random.bin", random(100000)},
            {"with blanks in name.txt", "blank name\n"},
            {"日本語のファイル名.txt", "日本語の内容\n"},
            {"big.bin", random(50u * 1024 * 1024)},
        };
        for (const auto& [name, content] : files)
            std::ofstream(root / "src" / name, std::ios::binary) << content;
    }
    void TearDown() override {
        // root stays empty when SetUp was skipped, so there is nothing to remove.
        if (!root.empty())
            fs::remove_all(root);
    }

    // Extracts with a tool into a fresh folder and compares every file's bytes.
    void
    ExpectExtractsIdentically(const std::string& tool, const fs::path& arc,
                              const std::vector<std::pair<std::string, std::string>>& entries) {
        // lhasa extracts into the current folder, hence the cd; bsdtar takes its target folder
        // through -C.
        const fs::path out = root / ("out-" + tool);
        fs::create_directories(out);
        std::string log;
        const std::string cmd = tool == "lhasa" ? "cd " + Quote(out) + " && lhasa xq " + Quote(arc)
                                                : "bsdtar -xf " + Quote(arc) + " -C " + Quote(out);
        ASSERT_EQ(Shell(cmd, log), 0) << log;
        for (const auto& [name, content] : entries) {
            const fs::path p = out / name;
            ASSERT_TRUE(fs::exists(p)) << tool << ": " << p;
            EXPECT_TRUE(ReadAll(p) == content) << tool << ": " << name << " differs";
        }
    }

    fs::path root;
    std::vector<std::pair<std::string, std::string>> files;
};

// Packs "*" relative to the src base folder. OutputText and CommandLine are printed only if
// packing fails. The lhasa t run tests the archive, the listing must show every file with its size
// and a total of 7 files, and both tools must extract identical bytes.
TEST_F(RealLha, PacksFromABaseFolderForTheTools) {
    const fs::path arc = root / "packed.lzh";
    TArchiveFile f(nullptr);
    f.SetFileName(arc.string());
    ASSERT_EQ(f.ArchiverType(), atLha);
    f.Options().Setx(1);
    f.Options().Setjso(1);
    f.SetOutputSize(8192);
    ASSERT_EQ(f.PackFiles(nullptr, nullptr, (root / "src").string(), TFileArgs{"*"}), 0)
        << f.OutputText() << "\n"
        << f.CommandLine();
    ASSERT_TRUE(fs::exists(arc));

    std::string log;
    EXPECT_EQ(Shell("lhasa t " + Quote(arc), log), 0) << log;
    ASSERT_EQ(Shell("lhasa l " + Quote(arc), log), 0) << log;
    for (const auto& [name, content] : files)
        EXPECT_TRUE(Listed(log, name, content.size())) << name << " not listed:\n" << log;
    EXPECT_NE(log.find(" Total         7 files"), std::string::npos) << log;
    ExpectExtractsIdentically("lhasa", arc, files);
    ExpectExtractsIdentically("bsdtar", arc, files);
}

// Packs one absolute path with no base folder, and the exact LHA command line is checked. The
// progress callback must be called at least once. The stored name is the path without its leading
// '/'. 19 is the UTF-8 size of the content: six three-byte characters plus the newline.
TEST_F(RealLha, WorkersCompressOfOneAbsolutePath) {
    const fs::path arc = root / "report.lzh";
    const fs::path src = root / "src" / "日本語のファイル名.txt";
    TArchiveFile f(nullptr);
    f.SetFileName(arc.string());
    f.Options().Setx(1);
    f.Options().Setjso(1);
    f.SetOutputSize(8192);
    std::vector<int> states;
    f.SetOnProgress(
        [&](TArchiveFile*, int state, LPEXTRACTINGINFOEX, bool&) { states.push_back(state); });
    ASSERT_EQ(f.PackFiles(nullptr, nullptr, "", TFileArgs{std::vector<std::string>{src.string()}}),
              0)
        << f.OutputText();
    EXPECT_EQ(f.CommandLine(),
              "u -+ -n1 -p1 -x1 -jso1  \"" + arc.string() + "\" \"" + src.string() + "\" ");
    EXPECT_FALSE(states.empty());
    std::string log;
    EXPECT_EQ(Shell("lhasa t " + Quote(arc), log), 0) << log;
    ASSERT_EQ(Shell("lhasa l " + Quote(arc), log), 0) << log;
    // The path is kept as given, without its leading '/'.
    EXPECT_TRUE(Listed(log, src.string().substr(1), 19)) << log;
    const std::vector<std::pair<std::string, std::string>> entry{
        {src.string().substr(1), "日本語の内容\n"}};
    ExpectExtractsIdentically("lhasa", arc, entry);
    ExpectExtractsIdentically("bsdtar", arc, entry);
}

} // namespace
} // namespace qd
