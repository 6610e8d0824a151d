// Archives made elsewhere, listed and extracted by our libraries through their exports:
// each entry comes out under its UTF-8 name in its folders. ZIP and CAB entries named in
// CP932 without a UTF-8 mark (every character whose second byte is that of '\' among
// them), CAB entries named in CP932 with the mark, ZIP and CAB entries marked UTF-8, a ZIP
// entry with an Info-ZIP Unicode path, LHA entries with the UTF-16 name extensions (Latin,
// Greek and Japanese letters) and with CP932 names only, and 7z, TAR (ustar and pax) and
// RAR5 archives of the same names.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>

#include "../sevenzip32/libsupport.h"
#include "support/files.h"
#include "support/foreignnames.h"

namespace qd::libtest {
namespace {

namespace fs = std::filesystem;
using test::RawEntry;

// A file of an archive: its UTF-8 name with '/' between folders, and its bytes.
struct File {
    std::string name;
    std::string data;
};
using Files = std::vector<File>;

// A folder and a file named by each character whose second CP932 byte is 0x5C, and
// 表示/一覧表.txt (表 is 0x95 0x5C).
Files Cp932Names() {
    Files files = {{"表示/一覧表.txt", "一覧\n"}};
    for (const test::Cp932Char& c : test::Cp932With5C())
        files.push_back({std::string(c.utf8) + "/" + c.utf8 + "x.txt", c.utf8 + std::string("\n")});
    return files;
}

// Letters CP932 lacks (Latin with diaereses, Greek with accents) beside Japanese ones.
Files Letters() {
    return {{"ÜÖÄüöä/äöüÄÖÜ.txt", "latin\n"},
            {"Ελληνικά/αβγ έ.txt", "greek\n"},
            {"表示/一覧表.txt", "japanese\n"},
            {"能ソ十申予構噂貼暴欺.txt", "top\n"}};
}

std::string WithBackslashes(std::string name) {
    std::replace(name.begin(), name.end(), '/', '\\');
    return name;
}

// How one family's archive is made and extracted.
struct Row {
    const char* what;
    const char* library;
    const char* prefix;
    Files (*files)();
    // Writes the archive `archive` of `files`; `work` is a scratch folder.
    std::function<void(const std::string& archive, const Files& files, const std::string& work)>
        make;
    // The library's command line extracting `archive` into the folder `out`.
    std::function<std::string(const std::string& archive, const std::string& out)> extract;
};

// The files of `files` written below `root`.
void WriteTree(const std::string& root, const Files& files) {
    for (const File& f : files)
        WriteFile(root + "/" + f.name, f.data);
}

// The names of `files` as shell words.
std::string Words(const Files& files) {
    std::string words;
    for (const File& f : files)
        words += " " + Quote(f.name);
    return words;
}

void MakeWithTool(const std::string& command, const std::string& archive, const Files& files,
                  const std::string& work) {
    WriteTree(work, files);
    std::string out;
    ASSERT_EQ(
        Shell("cd " + Quote(work) + " && " + command + " " + Quote(archive) + Words(files), out), 0)
        << out;
}

std::string DirLine(const char* verb, const std::string& archive, const std::string& out) {
    return std::string(verb) + " " + Q(archive) + " " + Q(out + "/");
}

const Row kRows[] = {
    {"zip_cp932", "libunzip32.so", "UnZip", Cp932Names,
     [](const std::string& archive, const Files& files, const std::string&) {
         std::vector<RawEntry> raw;
         for (const File& f : files)
             raw.push_back({test::Encode(f.name, "CP932"), f.data, false, ""});
         test::WriteZip(archive, raw);
     },
     [](const std::string& a, const std::string& o) { return DirLine("-x -o", a, o); }},
    {"zip_utf8_flag", "libunzip32.so", "UnZip", Letters,
     [](const std::string& archive, const Files& files, const std::string&) {
         std::vector<RawEntry> raw;
         for (const File& f : files)
             raw.push_back({f.name, f.data, true, ""});
         test::WriteZip(archive, raw);
     },
     [](const std::string& a, const std::string& o) { return DirLine("-x -o", a, o); }},
    // The name in CP932 with '_' for what CP932 lacks, the whole name in the field.
    {"zip_unicode_path", "libunzip32.so", "UnZip", Letters,
     [](const std::string& archive, const Files& files, const std::string&) {
         std::vector<RawEntry> raw;
         for (const File& f : files)
             raw.push_back({test::Encode(f.name, "CP932", '_'), f.data, false, f.name});
         test::WriteZip(archive, raw);
     },
     [](const std::string& a, const std::string& o) { return DirLine("-x -o", a, o); }},
    {"cab_cp932", "libcab32.so", "Cab", Cp932Names,
     [](const std::string& archive, const Files& files, const std::string&) {
         std::vector<RawEntry> raw;
         for (const File& f : files)
             raw.push_back({test::Encode(WithBackslashes(f.name), "CP932"), f.data, false, ""});
         test::WriteCab(archive, raw);
     },
     [](const std::string& a, const std::string& o) { return DirLine("-x", a, o); }},
    // CP932 names marked as UTF-8, as gcab marks every name beyond ASCII: not being UTF-8,
    // they are read as unmarked ones are.
    {"cab_cp932_marked_utf8", "libcab32.so", "Cab", Cp932Names,
     [](const std::string& archive, const Files& files, const std::string&) {
         std::vector<RawEntry> raw;
         for (const File& f : files)
             raw.push_back({test::Encode(WithBackslashes(f.name), "CP932"), f.data, true, ""});
         test::WriteCab(archive, raw);
     },
     [](const std::string& a, const std::string& o) { return DirLine("-x", a, o); }},
    {"cab_utf8_flag", "libcab32.so", "Cab", Letters,
     [](const std::string& archive, const Files& files, const std::string&) {
         std::vector<RawEntry> raw;
         for (const File& f : files)
             raw.push_back({WithBackslashes(f.name), f.data, true, ""});
         test::WriteCab(archive, raw);
     },
     [](const std::string& a, const std::string& o) { return DirLine("-x", a, o); }},
    {"lzh_utf16", "libunlha32.so", "Unlha", Letters,
     [](const std::string& archive, const Files& files, const std::string&) {
         std::string lzh;
         for (const File& f : files) {
             const size_t slash = f.name.rfind('/');
             lzh += slash == std::string::npos
                        ? test::LhaEntry("", f.name, f.data)
                        : test::LhaEntry(f.name.substr(0, slash), f.name.substr(slash + 1), f.data);
         }
         WriteFile(archive, lzh + std::string(1, '\0'));
     },
     [](const std::string& a, const std::string& o) { return DirLine("x", a, o); }},
    {"lzh_cp932", "libunlha32.so", "Unlha", Cp932Names,
     [](const std::string& archive, const Files& files, const std::string&) {
         std::string lzh;
         for (const File& f : files) {
             const size_t slash = f.name.rfind('/');
             lzh +=
                 test::LhaEntry(f.name.substr(0, slash), f.name.substr(slash + 1), f.data, false);
         }
         WriteFile(archive, lzh + std::string(1, '\0'));
     },
     [](const std::string& a, const std::string& o) { return DirLine("x", a, o); }},
    {"7z", "lib7-zip32.so", "SevenZip", Letters,
     [](const std::string& archive, const Files& files, const std::string& work) {
         MakeWithTool("7z a -bd --", archive, files, work);
     },
     [](const std::string& a, const std::string& o) { return "x \"-o" + o + "/\" " + Q(a); }},
    {"tar_ustar", "libtar32.so", "Tar", Letters,
     [](const std::string& archive, const Files& files, const std::string& work) {
         MakeWithTool("bsdtar --format ustar -cf", archive, files, work);
     },
     [](const std::string& a, const std::string& o) {
         return "x -f " + Q(a) + " -o " + Q(o + "/");
     }},
    {"tar_pax", "libtar32.so", "Tar", Letters,
     [](const std::string& archive, const Files& files, const std::string& work) {
         MakeWithTool("bsdtar --format pax -cf", archive, files, work);
     },
     [](const std::string& a, const std::string& o) {
         return "x -f " + Q(a) + " -o " + Q(o + "/");
     }},
    {"rar5", "libunrar32.so", "Unrar", Letters,
     [](const std::string& archive, const Files& files, const std::string&) {
         std::vector<RawEntry> raw;
         for (const File& f : files)
             raw.push_back({f.name, f.data, true, ""});
         WriteFile(archive, test::Rar5Archive(raw));
     },
     [](const std::string& a, const std::string& o) { return DirLine("-x", a, o); }},
};

// A row shows as its name in the test's messages.
void PrintTo(const Row& row, std::ostream* os) {
    *os << row.what;
}

// Each library loaded once for the whole run (one that registers types with GLib cannot be
// loaded a second time).
LibraryApi& Api(const Row& row) {
    static std::map<std::string, std::unique_ptr<LibraryApi>> loaded;
    auto& api = loaded[row.library];
    if (!api)
        api = std::make_unique<LibraryApi>(row.library, row.prefix);
    return *api;
}

class NamesMadeElsewhere : public ::testing::TestWithParam<Row> {};

TEST_P(NamesMadeElsewhere, AreListedAndExtractedUnderTheirUtf8Names) {
    const Row& row = GetParam();
    TempDir tmp;
    const Files files = row.files();
    const std::string archive = tmp / (std::string("made.") + row.what);
    ASSERT_NO_FATAL_FAILURE(row.make(archive, files, tmp / "work"));

    std::vector<std::string> names;
    std::map<std::string, std::string> tree;
    for (const File& f : files) {
        names.push_back(f.name);
        tree[f.name] = f.data;
    }
    std::sort(names.begin(), names.end());
    LibraryApi& api = Api(row);
    EXPECT_EQ(api.Names(archive), names);

    std::string log;
    ASSERT_EQ(api.Run(row.extract(archive, tmp / "out"), &log), 0) << log;
    EXPECT_EQ(test::FilesBelow(tmp / "out"), tree) << log;
}

INSTANTIATE_TEST_SUITE_P(Families, NamesMadeElsewhere, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) {
                             return std::string(info.param.what);
                         });

} // namespace
} // namespace qd::libtest
