// libunarj32j.so through its exports, on archives that Debian's `arj` makes during the
// test with every method: extraction byte-identical to the packed files, the listing as
// `arj v` and `7z l -slt` give it, the verbs and switches of its command lines, damaged
// and refused archives with their error codes, and names that must not leave the output
// folder or be split at the wrong byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <map>
#include <sstream>
#include <sys/stat.h>

#include "../sevenzip32/libsupport.h"
#include "arjbuild.h"
#include "support/sampledata.h"
#include "unarj32j.h"

namespace qd {
namespace {

using namespace libtest;
using namespace arjtest;
namespace fs = std::filesystem;

// The library file and the prefix "Unarj" go to LibraryApi. WriteTime is looked up by the full
// export name GetWriteTimeEx.
struct Api : LibraryApi {
    Api() : LibraryApi("libunarj32j.so", "Unarj") {}
    BOOL (*WriteTime)(HANDLE, FILETIME*) = Entry<BOOL (*)(HANDLE, FILETIME*)>("GetWriteTimeEx");
};

// Relative path -> bytes of every regular file below root; folders as "path/" -> "".
std::map<std::string, std::string> Tree(const std::string& root) {
    // Folders are keyed with a trailing '/', so the comparison also catches missing or extra
    // folders, including empty ones.
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        const std::string rel = fs::relative(e.path(), root).string();
        if (e.is_directory())
            files[rel + "/"] = "";
        else
            files[rel] = ReadFile(e.path().string());
    }
    return files;
}

// The files of the round trip, by their path below "in".
std::map<std::string, std::string> SampleFiles() {
    // window.txt holds the same 120000 bytes twice, 60000 other bytes apart. big.bin is 3 << 20 =
    // 3145728 bytes of text followed by 2 << 20 = 2097152 random bytes. Two more names test blanks
    // and multi-byte UTF-8.
    const std::string text = test::VariedText(120000, 2);
    return {
        {"empty", ""},
        {"one", "x"},
        {"text.txt", text},
        {"random.bin", test::RandomBytes(90000, 3)},
        // Longer than the history, with repeats further back than it reaches.
        {"sub/deep/window.txt", text + test::VariedText(60000, 5) + text},
        {"with blanks/a b.txt", "blank names\n"},
        {"caf\xC3\xA9/\xE6\xBC\xA2\xE5\xAD\x97.txt", "utf-8 names\n"},
        {"big.bin", test::VariedText(3 << 20, 7) + test::RandomBytes(2 << 20, 8)},
    };
}

class ArjLibrary : public ::testing::Test {
protected:
    // Writes SampleFiles below tmp/in and packs them with `arj a -m<method>`.
    std::string Pack(int method) {
        for (const auto& [name, bytes] : SampleFiles())
            WriteFile(tmp / ("in/" + name), bytes);
        const std::string archive = tmp / ("m" + std::to_string(method) + ".arj");
        std::string out;
        EXPECT_EQ(0, Shell("cd " + Quote(tmp.Path()) + " && arj a -y -r -m" +
                               std::to_string(method) + " " + Quote(archive) + " in",
                           out))
            << out;
        return archive;
    }
    // The records of the search entries by name.
    std::map<std::string, ARC_INDIVIDUALINFO> Records(const std::string& archive) {
        // Walks every entry with the pattern "*" until First or Next returns nonzero. A name seen
        // twice keeps its last record. If opening fails, the EXPECT marks the failure and an empty
        // map comes back.
        std::map<std::string, ARC_INDIVIDUALINFO> records;
        HANDLE arc = api.Open(nullptr, archive.c_str(), 0);
        EXPECT_NE(nullptr, arc) << archive;
        if (arc == nullptr)
            return records;
        ARC_INDIVIDUALINFO info{};
        for (int rc = api.First(arc, "*", &info); rc == 0; rc = api.Next(arc, &info))
            records[info.szFileName] = info;
        api.Close(arc);
        return records;
    }

    Api api;
    TempDir tmp;
};

class ArjMethods : public ArjLibrary, public ::testing::WithParamInterface<int> {};

TEST_P(ArjMethods, ExtractsByteIdenticalAndListsAsArjAnd7zDo) {
    const std::string archive = Pack(GetParam());
    std::string log;
    // After extraction, the full CRC check and the t verb, the test compares times and modes, then
    // the 7z listing, then arj v.
    ASSERT_EQ(0, api.Run("x -+ " + Q(archive) + " " + Q(tmp / "out/"), &log)) << log;
    std::map<std::string, std::string> expected;
    for (const auto& [name, bytes] : SampleFiles()) {
        expected["in/" + name] = bytes;
        // Adds each parent folder: for "in/sub/deep/window.txt" the loop adds "in/sub/deep/",
        // "in/sub/" and "in/", and it stops when the parent path becomes empty.
        for (fs::path p = fs::path("in/" + name).parent_path(); !p.empty(); p = p.parent_path())
            expected[p.string() + "/"] = "";
    }
    EXPECT_EQ(expected, Tree(tmp / "out"));
    EXPECT_TRUE(api.Check(archive.c_str(), ARC_CHECK_FULLCRC));
    ASSERT_EQ(0, api.Run("t " + Q(archive), &log)) << log;

    // The times and modes of the packed files come back.
    struct stat packed {
    }, extracted{};
    // Only text.txt is compared: the mtime to the second, and the permission bits masked with
    // 0777.
    ASSERT_EQ(0, stat((tmp / "in/text.txt").c_str(), &packed));
    ASSERT_EQ(0, stat((tmp / "out/in/text.txt").c_str(), &extracted));
    EXPECT_EQ(packed.st_mtime, extracted.st_mtime);
    EXPECT_EQ(packed.st_mode & 0777, extracted.st_mode & 0777);

    // `7z l -slt`: sizes, packed sizes, CRCs and methods of every file.
    std::string slt;
    ASSERT_EQ(0, Shell("7z l -slt " + Quote(archive), slt)) << slt;
    std::map<std::string, std::string> fromSevenZip, ours;
    // Starts at the first dashed line to skip the block 7z prints about the archive itself. Each
    // key belongs to the most recent Path line.
    std::istringstream in(slt.substr(slt.find("----------")));
    std::string line, entry;
    while (std::getline(in, line)) {
        const size_t eq = line.find(" = ");
        if (eq == std::string::npos)
            continue;
        const std::string key = line.substr(0, eq), value = line.substr(eq + 3);
        if (key == "Path")
            entry = value;
        else if (key == "Size" || key == "Packed Size" || key == "CRC" || key == "Method")
            fromSevenZip[entry] += key + "=" + value + ";";
    }
    const auto records = Records(archive);
    for (const auto& [name, r] : records) {
        char crc[9];
        // Nine bytes hold eight hex digits and the terminator. Uppercase matches how 7z prints
        // CRCs.
        std::snprintf(crc, sizeof crc, "%08X", r.dwCRC);
        ASSERT_EQ(0, std::strncmp(r.szMode, "-arj", 4)) << r.szMode;
        // The method is the character after "-arj", so "-arj1" gives "1".
        ours[name] = "Size=" + std::to_string(r.dwOriginalSize) +
                     ";Packed Size=" + std::to_string(r.dwCompressedSize) + ";CRC=" + crc +
                     ";Method=" + std::string(1, r.szMode[4]) + ";";
    }
    EXPECT_EQ(fromSevenZip, ours);

    // `arj v`: every file's size and modification time (local time, to the second; 7z
    // reads the seconds-since-1970 times a Unix host stores as DOS times).
    std::string v;
    ASSERT_EQ(0, Shell("arj v " + Quote(archive), v)) << v;
    std::istringstream vin(v);
    size_t listed = 0;
    while (std::getline(vin, line)) {
        const size_t paren = line.find(") ");
        // File lines look like "001) name": ") " at index 3 and a digit first. The name starts at
        // index 5, and the next line holds the fields, of which the first seven are read in order.
        if (paren != 3 || !std::isdigit(static_cast<unsigned char>(line[0])))
            continue;
        const std::string name = line.substr(5);
        std::string fields;
        std::getline(vin, fields);
        std::istringstream f(fields);
        std::string rev, host, original, compressed, ratio, date, time;
        f >> rev >> host >> original >> compressed >> ratio >> date >> time;
        ASSERT_EQ(1u, records.count(name)) << name;
        const ARC_INDIVIDUALINFO& r = records.at(name);
        EXPECT_EQ(original, std::to_string(r.dwOriginalSize)) << name;
        EXPECT_EQ(compressed, std::to_string(r.dwCompressedSize)) << name;
        // The archive is reopened and First is called with the exact name, so WriteTime reports
        // that entry's FILETIME.
        HANDLE arc = api.Open(nullptr, archive.c_str(), 0);
        ARC_INDIVIDUALINFO info{};
        FILETIME ft{};
        ASSERT_EQ(0, api.First(arc, name.c_str(), &info));
        ASSERT_TRUE(api.WriteTime(arc, &ft));
        api.Close(arc);
        const uint64_t ticks = (uint64_t{ft.dwHighDateTime} << 32) | ft.dwLowDateTime;
        // FILETIME counts 100 ns since 1601. Dividing by 10^7 gives seconds, and subtracting
        // 11644473600 moves the origin to 1970; for example, 116444736000000000 ticks gives 0.
        const time_t t = static_cast<time_t>(ticks / 10000000 - 11644473600ull);
        char text[32];
        // Local time and a two-digit year, so the text matches the date and time columns that arj
        // v prints.
        std::strftime(text, sizeof text, "%y-%m-%d %H:%M:%S", std::localtime(&t));
        EXPECT_EQ(date + " " + time, text) << name;
        ++listed;
    }
    // Every sample file must have been found by the parser above, so none of the 8 was skipped.
    EXPECT_EQ(SampleFiles().size(), listed);
}

INSTANTIATE_TEST_SUITE_P(Methods, ArjMethods, ::testing::Values(0, 1, 2, 3, 4));

TEST_F(ArjLibrary, VerbsAndSwitchesOfTheCommandLine) {
    WriteFile(tmp / "in/a.txt", "a\n");
    WriteFile(tmp / "in/sub/b.log", "b\n");
    WriteFile(tmp / "in/sub/c.txt", "c\n");
    ASSERT_EQ(0, Shell("cd " + Quote(tmp.Path()) + " && arj a -y -r t.arj in >/dev/null"));
    const std::string a = Q(tmp / "t.arj");
    struct Case {
        std::string line;
        int rc;
        std::vector<std::string> files; // below out/ afterwards
    };
    // e and x -x0 put every file directly in out/, and *.txt also matches inside sub. The verbs a
    // and d are refused as unsupported, while q and the switch -r1 are unknown. With no archive, a
    // missing file or a file that is not an archive, each gives its own code.
    const Case cases[] = {
        {"e " + a + " " + Q(tmp / "out/"), 0, {"a.txt", "b.log", "c.txt"}},
        {"x -x0 " + a + " " + Q(tmp / "out/"), 0, {"a.txt", "b.log", "c.txt"}},
        {"x " + a + " " + Q(tmp / "out/") + " *.txt", 0, {"in/a.txt", "in/sub/c.txt"}},
        {"x " + a + " " + Q(tmp / "out/") + " nothing.here", ARJ_ERROR_FILE_NOT_FOUND, {}},
        {"a " + a + " " + Q(tmp / "out/"), ARJ_ERROR_NOT_SUPPORT, {}},
        {"d " + a + " in/a.txt", ARJ_ERROR_NOT_SUPPORT, {}},
        {"q " + a, ARJ_ERROR_COMMAND_NAME, {}},
        {"x -r1 " + a + " " + Q(tmp / "out/"), ARJ_ERROR_COMMAND_NAME, {}},
        {"x", ARJ_ERROR_NOT_FILENAME, {}},
        {"x " + Q(tmp / "missing.arj"), ARJ_ERROR_ARC_FILE_OPEN, {}},
        {"x " + Q(tmp / "in/a.txt") + " " + Q(tmp / "out/"), ARJ_ERROR_NOT_ARC_FILE, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // out/ is removed before each case, so files from an earlier case do not count.
        fs::remove_all(tmp / "out");
        std::string log;
        EXPECT_EQ(c.rc, api.Run(c.line, &log)) << log;
        std::vector<std::string> files;
        // A failing command may create no out/ at all. Tree is a std::map, so the expected lists
        // must be sorted.
        if (fs::exists(tmp / "out"))
            for (const auto& [name, bytes] : Tree(tmp / "out"))
                if (name.back() != '/')
                    files.push_back(name);
        EXPECT_EQ(c.files, files);
    }
    // The listing verb names every entry with its size.
    std::string log;
    ASSERT_EQ(0, api.Run("l " + a, &log));
    // "b\n" is 2 bytes, so the listing shows the name followed by 2.
    EXPECT_NE(std::string::npos, log.find("in/sub/b.log 2")) << log;
}

TEST_F(ArjLibrary, ExistingFilesAreReplacedOnlyWhenOlderUnlessAsked) {
    WriteFile(tmp / "f.txt", "archived\n");
    // The archived copy is dated 2020. The file written at 839 is newer and must survive a plain
    // x, -c1 overwrites it anyway, and once the file is dated 2019 a plain x replaces it.
    ASSERT_EQ(0, Shell("cd " + Quote(tmp.Path()) +
                       " && touch -d '2020-01-01' f.txt && "
                       "arj a -y t.arj f.txt >/dev/null"));
    const std::string out = tmp / "out/f.txt";
    const std::string line = "x " + Q(tmp / "t.arj") + " " + Q(tmp / "out/");
    WriteFile(out, "newer\n");
    ASSERT_EQ(0, api.Run(line));
    EXPECT_EQ("newer\n", ReadFile(out));
    ASSERT_EQ(0, api.Run("x -c1 " + Q(tmp / "t.arj") + " " + Q(tmp / "out/")));
    EXPECT_EQ("archived\n", ReadFile(out));
    WriteFile(out, "older\n");
    ASSERT_EQ(0, Shell("touch -d '2019-01-01' " + Quote(out)));
    ASSERT_EQ(0, api.Run(line));
    EXPECT_EQ("archived\n", ReadFile(out));
}

TEST_F(ArjLibrary, DamagedArchivesGiveTheirCodesAndLeaveNoFile) {
    WriteFile(tmp / "t.txt", test::VariedText(200000, 1));
    ASSERT_EQ(0, Shell("cd " + Quote(tmp.Path()) + " && arj a -y -m1 t.arj t.txt >/dev/null"));
    const std::string intact = ReadFile(tmp / "t.arj");
    // Searching from 4 skips the main header's id at 0.
    const size_t fileHeader = intact.find("\x60\xEA", 4);
    ASSERT_NE(std::string::npos, fileHeader);
    struct Case {
        const char* what;
        std::string bytes;
        int rc;
    };
    std::string header = intact, data = intact;
    header[fileHeader + 40] ^= 0x20; // inside the file header's name
    // The middle of the archive falls inside the packed data of the 200000-byte text.
    data[intact.size() / 2] ^= 0x20;
    const Case cases[] = {
        {"header", header, ARJ_ERROR_HEADER_BROKEN},
        {"data", data, ARJ_ERROR_FILE_CRC},
        {"truncated", intact.substr(0, intact.size() / 2), ARJ_ERROR_CANNOT_READ},
        {"not an archive", test::RandomBytes(5000, 4), ARJ_ERROR_NOT_ARC_FILE},
    };
    // For each case, x and t give the same code, no partial t.txt is left in out/, and the full
    // CRC check fails.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = tmp / "d.arj";
        WriteFile(path, c.bytes);
        fs::remove_all(tmp / "out");
        std::string log;
        EXPECT_EQ(c.rc, api.Run("x " + Q(path) + " " + Q(tmp / "out/"), &log)) << log;
        EXPECT_FALSE(fs::exists(tmp / "out/t.txt"));
        EXPECT_FALSE(api.Check(path.c_str(), ARC_CHECK_FULLCRC));
        EXPECT_EQ(c.rc, api.Run("t " + Q(path), &log)) << log;
    }
    // A damaged header makes the archive unreadable for listing too; damaged data does not.
    WriteFile(tmp / "d.arj", header);
    // A broken file header stops Open.
    EXPECT_EQ(nullptr, api.Open(nullptr, (tmp / "d.arj").c_str(), 0));
    WriteFile(tmp / "d.arj", data);
    // With check mode 0, damaged data is not noticed, and the single entry still lists.
    EXPECT_TRUE(api.Check((tmp / "d.arj").c_str(), 0));
    EXPECT_EQ(1u, Records(tmp / "d.arj").size());
}

TEST_F(ArjLibrary, EncryptedEntriesAndVolumesAreRefused) {
    WriteFile(tmp / "s.txt", "secret\n");
    WriteFile(tmp / "big.bin", test::RandomBytes(150000, 9));
    ASSERT_EQ(0, Shell("cd " + Quote(tmp.Path()) +
                       " && arj a -y -gword g.arj s.txt >/dev/null && "
                       "arj a -y -m0 -v60k v.arj big.bin >/dev/null"));
    std::string log;
    // The encrypted entry is listed but not extracted, and the log must name the reason. The
    // volume archive is refused the same way.
    EXPECT_EQ(ARJ_ERROR_NOT_SUPPORT,
              api.Run("x " + Q(tmp / "g.arj") + " " + Q(tmp / "out/"), &log));
    EXPECT_NE(std::string::npos, log.find("Encrypted")) << log;
    EXPECT_FALSE(fs::exists(tmp / "out/s.txt"));
    EXPECT_EQ(1u, Records(tmp / "g.arj").size());
    EXPECT_EQ(ARJ_ERROR_NOT_SUPPORT,
              api.Run("x " + Q(tmp / "v.arj") + " " + Q(tmp / "out/"), &log));
    EXPECT_NE(std::string::npos, log.find("volume")) << log;
}

// Names as DOS and Windows archivers write them, and names no archiver should write.
TEST_F(ArjLibrary, NamesAreReadAsCharactersAndStayInsideTheFolder) {
    // 表示\一覧表.txt in CP932: 表 is 0x95 0x5C, its second byte that of '\'.
    const std::string cp932 = "\x95\x5C\x8E\xA6\\\x88\xEA\x97\x97\x95\x5C.txt";
    const std::string archive = MakeArchiveOfAll({
        {StoredEntry(cp932, "sjis\n", arj::kHostMsDos), "sjis\n"},
        {StoredEntry("../escape.txt", "out\n"), "out\n"},
        {StoredEntry("/abs.txt", "abs\n"), "abs\n"},
        {StoredEntry("ok\\..\\..\\up.txt", "up\n", arj::kHostMsDos), "up\n"},
        {StoredEntry("plain.txt", "plain\n"), "plain\n"},
        // Neither UTF-8 nor CP932: the byte that begins no character shows as '?'.
        {StoredEntry("caf\xE9.txt", "latin\n"), "latin\n"},
    });
    const std::string path = tmp / "names.arj";
    WriteFile(path, archive);
    std::string log;
    // Extraction goes on past the refused names and still writes the acceptable ones, then returns
    // ARJ_ERROR_UNSAFE_NAME.
    EXPECT_EQ(ARJ_ERROR_UNSAFE_NAME, api.Run("x " + Q(path) + " " + Q(tmp / "w/out/"), &log));
    // The CP932 name becomes a folder and a file, split only at its real backslash, not at the
    // 0x5C that is the second byte of a two-byte character.
    const std::map<std::string, std::string> expected = {
        {"\xE8\xA1\xA8\xE7\xA4\xBA/", ""},
        {"\xE8\xA1\xA8\xE7\xA4\xBA/\xE4\xB8\x80\xE8\xA6\xA7\xE8\xA1\xA8.txt", "sjis\n"},
        {"plain.txt", "plain\n"},
        {"caf?.txt", "latin\n"},
    };
    EXPECT_EQ(expected, Tree(tmp / "w/out")) << log;
    EXPECT_EQ(std::vector<std::string>{"out"}, [&] {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(tmp / "w"))
            names.push_back(e.path().filename().string());
        return names;
    }());
    // The listing converts the CP932 name the same way extraction does.
    const auto records = Records(path);
    EXPECT_EQ(1u,
              records.count("\xE8\xA1\xA8\xE7\xA4\xBA/\xE4\xB8\x80\xE8\xA6\xA7\xE8\xA1\xA8.txt"));
}

// The progress procedure sees every file and can stop the extraction.
TEST_F(ArjLibrary, ProgressReportsAndCancel) {
    for (const std::string name : {"a", "b", "c"})
        WriteFile(tmp / ("in/" + name), test::VariedText(300000, 1));
    ASSERT_EQ(0, Shell("cd " + Quote(tmp.Path()) + " && arj a -y -r t.arj in >/dev/null"));
    // These are statics because a lambda with no captures is what converts to the procedure
    // pointer SetOwner takes.
    static std::vector<std::string> begun;
    static bool stop;
    begun.clear();
    stop = false;
    ASSERT_TRUE(api.SetOwner(nullptr, [](HWND, UINT, UINT state, void* record) -> BOOL {
        if (state == ARC_STATE_BEGIN)
            begun.push_back(static_cast<ARC_EXTRACTINGINFOEX*>(record)->szDestFileName);
        // Only the in-process state is refused, so each file still reports its start before the
        // stop takes effect.
        return stop && state == ARC_STATE_INPROCESS ? FALSE : TRUE;
    }));
    const std::string line = "x " + Q(tmp / "t.arj") + " " + Q(tmp / "out/");
    ASSERT_EQ(0, api.Run(line));
    EXPECT_EQ(3u, begun.size());
    stop = true;
    begun.clear();
    fs::remove_all(tmp / "out");
    EXPECT_EQ(ARJ_ERROR_USER_CANCEL, api.Run(line));
    // The stop comes during the first file, so only one file begins and no partial file is left.
    EXPECT_EQ(1u, begun.size());
    EXPECT_FALSE(fs::exists(tmp / "out/in/a"));
    // The procedure is removed so that later runs do not call it.
    api.KillOwner(nullptr);
}

} // namespace
} // namespace qd
