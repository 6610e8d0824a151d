// libunrar32.so through its exports with the RAR 4 and RAR 5 archives of tests/data/rar:
// the entries listed and extracted are those bsdtar lists and extracts, with and without
// folders, existing files follow -u and -y, and damaged archives are refused without a
// crash.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "../sevenzip32/libsupport.h"
#include "rarcmd.h"

namespace qd {
namespace {

using namespace libtest;
namespace fs = std::filesystem;

struct Api : LibraryApi {
    Api() : LibraryApi("libunrar32.so", "Unrar") {}
    // ExtractMem is added to the entries of LibraryApi and resolved by its export name.
    int (*ExtractMem)(HWND, const char*, BYTE*, DWORD, DWORD*, WORD*, DWORD*) =
        Entry<int (*)(HWND, const char*, BYTE*, DWORD, DWORD*, WORD*, DWORD*)>("ExtractMem");
};

// Each TEST_P below runs once for each of these archives.
const char* const kArchives[] = {
    "test_read_format_rar.rar",
    "test_read_format_rar5_compressed.rar",
    "test_read_format_rar5_stored.rar",
    "test_read_format_rar_compress_normal.rar",
};

// For example, Data("a.rar") gives QD_TESTDATA_DIR + "/rar/a.rar".
std::string Data(const std::string& name) {
    return std::string(QD_TESTDATA_DIR) + "/rar/" + name;
}

// Relative path -> bytes of every regular file below root.
std::map<std::string, std::string> Tree(const std::string& root) {
    std::map<std::string, std::string> files;
    // Symlinks are skipped, so link entries do not enter the comparison from either side.
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file() && !e.is_symlink())
            files[fs::relative(e.path(), root).string()] = ReadFile(e.path().string());
    return files;
}

class Unrar32 : public ::testing::TestWithParam<const char*> {
protected:
    Api api;
    TempDir tmp;
};

TEST_P(Unrar32, ListsAndExtractsWhatBsdtarDoes) {
    const std::string archive = Data(GetParam());
    std::string tool;
    ASSERT_EQ(Shell("bsdtar -tf " + Quote(archive), tool), 0) << tool;
    std::vector<std::string> expected;
    for (size_t p = 0; p < tool.size();) {
        const size_t nl = tool.find('\n', p);
        std::string name = tool.substr(p, nl - p);
        // Trailing '/' is stripped from bsdtar's folder names so they compare with ours. The size
        // > 1 test keeps a lone "/".
        while (name.size() > 1 && name.back() == '/')
            name.pop_back();
        if (!name.empty())
            expected.push_back(name);
        // A last line without a newline ends the loop instead of repeating.
        p = nl == std::string::npos ? tool.size() : nl + 1;
    }
    // Both lists are sorted, so only the set of names must match, not their order.
    std::sort(expected.begin(), expected.end());
    auto names = ListNames(api.Open, api.First, api.Next, api.Close, archive);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, expected);
    EXPECT_TRUE(api.Check(archive.c_str(), ARC_CHECK_FULLCRC));
    EXPECT_EQ(api.Run("-t -u  \"" + archive + "\""), 0);

    ASSERT_EQ(Shell("mkdir -p " + Quote(tmp / "ref") + " && bsdtar -xf " + Quote(archive) + " -C " +
                        Quote(tmp / "ref"),
                    tool),
              0)
        << tool;
    std::string out;
    // Extraction with folders into ours/ must give the same relative paths and bytes as bsdtar's
    // ref tree.
    ASSERT_EQ(api.Run("-x -u  \"" + archive + "\" \"" + (tmp / "ours") + "/\"", &out), 0) << out;
    const auto ref = Tree(tmp / "ref");
    ASSERT_FALSE(ref.empty());
    EXPECT_EQ(Tree(tmp / "ours"), ref);
    // -e puts every file in the folder itself; a link, whose target depends on the
    // folders, is refused then.
    const int flat = api.Run("-e -y  \"" + archive + "\" \"" + (tmp / "flat") + "/\"", &out);
    // A run that refuses a link returns UNSAFE_NAME; 0 and UNSAFE_NAME are the only accepted
    // results.
    EXPECT_TRUE(flat == 0 || flat == ARC_ERROR_UNSAFE_NAME) << out;
    // Only sizes are compared, and files are looked up by base name alone.
    for (const auto& [rel, bytes] : ref)
        EXPECT_EQ(ReadFile(tmp / ("flat/" + fs::path(rel).filename().string())).size(),
                  bytes.size())
            << rel;
    // Flat extraction must create no folders.
    for (const auto& e : fs::directory_iterator(tmp / "flat"))
        EXPECT_FALSE(e.is_directory()) << e.path();
}

TEST_P(Unrar32, DamagedCopiesAreRefusedWithoutACrash) {
    const std::string good = ReadFile(Data(GetParam()));
    // Cut inside an entry or inside the first header. (Without only its last few bytes,
    // the end marker, every entry is still whole and may be read.)
    for (size_t cut : {good.size() / 2, good.size() - 7, size_t{20}}) {
        WriteFile(tmp / "bad.rar", good.substr(0, cut));
        std::string out;
        const int tested = api.Run("-t  \"" + (tmp / "bad.rar") + "\"");
        const bool checked = api.Check((tmp / "bad.rar").c_str(), ARC_CHECK_FULLCRC);
        api.Run("-x -y  \"" + (tmp / "bad.rar") + "\" \"" + (tmp / "bad") + "/\"", &out);
        ListNames(api.Open, api.First, api.Next, api.Close, tmp / "bad.rar");
        // The t command and CheckArchive must agree on every cut.
        EXPECT_EQ(tested == 0, checked) << cut;
        // Only the cut that drops the last 7 bytes may still pass.
        if (cut != good.size() - 7) {
            EXPECT_NE(tested, 0) << cut;
        }
    }
    std::string flipped = good;
    // Every 41st byte from offset 30 is flipped with 0x33. The full CRC check must fail, and the
    // extraction that follows must simply not crash.
    for (size_t i = 30; i < flipped.size(); i += 41)
        flipped[i] = static_cast<char>(flipped[i] ^ 0x33);
    WriteFile(tmp / "flip.rar", flipped);
    EXPECT_FALSE(api.Check((tmp / "flip.rar").c_str(), ARC_CHECK_FULLCRC));
    api.Run("-x -y  \"" + (tmp / "flip.rar") + "\" \"" + (tmp / "flip") + "/\"");
}

INSTANTIATE_TEST_SUITE_P(Archives, Unrar32, ::testing::ValuesIn(kArchives));

TEST(Unrar32Switches, ExistingFilesAndMemoryAndRefusals) {
    Api api;
    TempDir tmp;
    const std::string archive = Data("test_read_format_rar5_stored.rar");
    const std::string to = " \"" + (tmp / "o") + "/\"";
    WriteFile(tmp / "o/helloworld.txt", "mine");
    // With -u, the existing "mine" is kept.
    ASSERT_EQ(api.Run("-x -u  \"" + archive + "\"" + to), 0);
    EXPECT_EQ(ReadFile(tmp / "o/helloworld.txt"), "mine");
    // Adding -y overwrites it with the archived 29 bytes.
    ASSERT_EQ(api.Run("-x -u -y  \"" + archive + "\"" + to), 0);
    const std::string content = ReadFile(tmp / "o/helloworld.txt");
    EXPECT_EQ(content.size(), 29u);
    WriteFile(tmp / "o/helloworld.txt", "mine");
    // A plain -x also replaces the file with the archived content.
    ASSERT_EQ(api.Run("-x  \"" + archive + "\"" + to), 0);
    EXPECT_EQ(ReadFile(tmp / "o/helloworld.txt"), content);

    BYTE buf[64] = {};
    DWORD written = 0;
    ASSERT_EQ(api.ExtractMem(nullptr, (" -u  \"" + archive + "\" \"helloworld.txt\" ").c_str(), buf,
                             sizeof buf, nullptr, nullptr, &written),
              0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), written), content);
    // An 8-byte buffer cannot hold the 29 bytes, so ExtractMem returns BUFFER_TOO_SMALL.
    EXPECT_EQ(api.ExtractMem(nullptr, ("\"" + archive + "\" \"helloworld.txt\"").c_str(), buf, 8,
                             nullptr, nullptr, &written),
              ARC_ERROR_BUFFER_TOO_SMALL);

    // -a is not a known command, and no archive is created.
    EXPECT_EQ(api.Run("-a  \"" + (tmp / "new.rar") + "\" \"" + archive + "\""),
              ARC_ERROR_COMMAND_NAME);
    EXPECT_FALSE(fs::exists(tmp / "new.rar"));
    EXPECT_EQ(api.Run("-x  \"" + (tmp / "missing.rar") + "\""), ARC_ERROR_ARC_FILE_OPEN);
    WriteFile(tmp / "plain.rar", "just text");
    // A readable file without a RAR signature gives NOT_ARC_FILE, while a missing file gives
    // ARC_FILE_OPEN.
    EXPECT_EQ(api.Run("-x  \"" + (tmp / "plain.rar") + "\"" + to), ARC_ERROR_NOT_ARC_FILE);
}

} // namespace
} // namespace qd
