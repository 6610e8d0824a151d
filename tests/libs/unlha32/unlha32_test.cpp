// The LHA library through its exported entries, checked against lhasa, bsdtar and jlha.
#include "support.h"

#include "platform/winmsg.h"

#include <cstring>
#include <set>

namespace qd::lhatest {
namespace {

class UnlhaTest : public ::testing::Test {
protected:
    // Each test gets its own TempDir in dir. A fatal failure here skips the test body, so no test
    // runs against a library that failed to load. When the handle is null, dlerror() supplies the
    // loader's reason.
    void SetUp() override {
        ASSERT_NE(Api::Get().handle, nullptr) << dlerror();
        ASSERT_NE(Api::Get().Unlha, nullptr);
    }
    TempDir dir;
};

TEST_F(UnlhaTest, ExportsEveryEntryOfTheInterface) {
    Api& a = Api::Get();
    // Each entry is cast to void* so that pointers of different signatures fit in one initializer
    // list. Every exported entry the tests use must have been resolved.
    for (void* f :
         {(void*)a.Unlha, (void*)a.GetVersion, (void*)a.GetRunning, (void*)a.CheckArchive,
          (void*)a.GetArchiveType, (void*)a.OpenArchive, (void*)a.CloseArchive, (void*)a.FindFirst,
          (void*)a.FindNext, (void*)a.ExtractMem, (void*)a.SetOwnerWindowEx,
          (void*)a.KillOwnerWindowEx, (void*)a.GetWriteTimeEx, (void*)a.GetCreateTimeEx,
          (void*)a.GetAccessTimeEx, (void*)a.GetOriginalSizeEx, (void*)a.GetCompressedSizeEx}) {
        EXPECT_NE(f, nullptr);
    }
    // Internal code stays hidden.
    EXPECT_EQ(dlsym(a.handle, "_ZN2qd3lha5Crc16EtPKhm"), nullptr);
    // These pin the binary layout of the shared records: 558 and 1074 bytes, with wDate at offset
    // 22 and szSourceFileName at offset 8. Any change to packing or field order fails here before
    // a caller misreads the records.
    EXPECT_EQ(sizeof(UNLHA_INDIVIDUALINFO), 558u);
    EXPECT_EQ(sizeof(UNLHA_EXTRACTINGINFOEX), 1074u);
    EXPECT_EQ(offsetof(UNLHA_INDIVIDUALINFO, wDate), 22u);
    EXPECT_EQ(offsetof(UNLHA_EXTRACTINGINFOEX, szSourceFileName), 8u);
}

// The worker's own line: files of every kind, checked by lhasa and bsdtar.
TEST_F(UnlhaTest, PacksFilesThatOtherToolsReadBack) {
    // The set covers an empty file, a single byte, compressible text, 70000 incompressible bytes,
    // a name with blanks and a non-ASCII name. Each kind exercises a different path in the packer
    // or the name handling.
    const std::vector<std::pair<std::string, std::string>> files = {
        {"empty.bin", ""},
        {"one.bin", "x"},
        {"text.txt", Text(3000)},
        {"random.bin", RandomBytes(70000, 1)},
        {"name with blanks.txt", Text(10)},
        {"日本語の名前.txt", Text(20)},
    };
    // Every path is quoted so that blanks survive parsing. The line also carries a doubled blank
    // before the archive and, further down, a trailing blank, so the parser must accept runs of
    // spaces for rc to be 0.
    std::string line = "u -+ -p1 -x1 -jso1  \"" + (dir / "a.lzh") + "\"";
    for (const auto& [name, data] : files) {
        WriteFile(dir / name, data);
        line += " \"" + (dir / name) + "\"";
    }
    line += " ";
    Result r = RunLine(line);
    ASSERT_EQ(r.rc, 0) << r.output;

    // All six entries must be stored, the empty file included.
    EXPECT_EQ(LhasaCount(dir / "a.lzh"), static_cast<int>(files.size()));
    EXPECT_EQ(Shell("lhasa t " + Quote(dir / "a.lzh")), 0);
    std::string bsd = Capture("bsdtar tf " + Quote(dir / "a.lzh"));
    // Extraction runs inside a fresh out folder, so the stored relative folders are recreated
    // under out and not over the sources.
    ASSERT_EQ(Shell("mkdir " + Quote(dir / "out") + " && cd " + Quote(dir / "out") +
                    " && lhasa xq " + Quote(dir / "a.lzh")),
              0);
    // -p1 keeps the folders of the names as given, without the leading '/'.
    std::string stored = dir.path().substr(1);
    // If dir is /tmp/x, the entries are tmp/x/<name>. Each must extract under out/tmp/x to the
    // original bytes, and bsdtar's listing must show that same path.
    for (const auto& [name, data] : files) {
        EXPECT_EQ(ReadFile(dir / ("out/" + stored + "/" + name)), data) << name;
        EXPECT_NE(bsd.find(stored + "/" + name), std::string::npos) << name;
    }
    // bsdtar xOf writes the single entry to stdout, and cmp compares it byte for byte with the
    // source file.
    EXPECT_EQ(Shell("bsdtar xOf " + Quote(dir / "a.lzh") + " " + Quote(stored + "/text.txt") +
                    " | cmp - " + Quote(dir / "text.txt")),
              0);
    // The test expects random data and the single byte to be stored uncompressed, and text to use
    // -lh5-. The empty file's method is not checked.
    for (const Listed& e : ListEntries(dir / "a.lzh")) {
        if (e.name.find("random") != std::string::npos || e.name.find("one") != std::string::npos) {
            EXPECT_EQ(e.method, "-lh0-") << e.name;
        }
        if (e.name.find("text") != std::string::npos) {
            EXPECT_EQ(e.method, "-lh5-");
        }
    }
}

// With -r1, the folder "src/" acts as a base, and "sub" and "top.txt" are resolved relative to it.
TEST_F(UnlhaTest, RelativeNamesFromABaseFolderAndRecursion) {
    Shell("mkdir -p " + Quote(dir / "src/sub/deeper") + " " + Quote(dir / "src/emptydir"));
    WriteFile(dir / "src/top.txt", Text(5));
    WriteFile(dir / "src/sub/a.txt", Text(50));
    WriteFile(dir / "src/sub/deeper/b.bin", RandomBytes(100, 2));
    WriteFile(dir / "src/sub/.hidden", "h");
    Result r =
        RunLine("u -r1 \"" + (dir / "a.lzh") + "\" \"" + (dir / "src/") + "\" \"sub\" \"top.txt\"");
    ASSERT_EQ(r.rc, 0) << r.output;
    std::set<std::string> names;
    for (const Listed& e : ListEntries(dir / "a.lzh")) {
        names.insert(e.name);
    }
    // Folder entries carry a trailing '/'. emptydir is absent because it was not named, and
    // .hidden is absent because hidden files are skipped without -a1.
    EXPECT_EQ(names, (std::set<std::string>{"sub/", "sub/a.txt", "sub/deeper/", "sub/deeper/b.bin",
                                            "top.txt"}));
    // Our own extraction into a base folder restores the tree.
    r = RunLine("x \"" + (dir / "a.lzh") + "\" \"" + (dir / "out/") + "\"");
    ASSERT_EQ(r.rc, 0) << r.output;
    EXPECT_EQ(ReadFile(dir / "out/sub/deeper/b.bin"), RandomBytes(100, 2));
    EXPECT_EQ(ReadFile(dir / "out/top.txt"), Text(5));
    // e drops the folders.
    r = RunLine("e \"" + (dir / "a.lzh") + "\" \"" + (dir / "flat/") + "\" \"*.bin\"");
    ASSERT_EQ(r.rc, 0) << r.output;
    EXPECT_EQ(ReadFile(dir / "flat/b.bin"), RandomBytes(100, 2));
    // Only the file is written; no sub folder is created under flat.
    EXPECT_FALSE(Exists(dir / "flat/sub"));
    // -a1 takes hidden files when walking folders.
    r = RunLine("u -r1 -a1 \"" + (dir / "b.lzh") + "\" \"" + (dir / "src/") + "\" \"sub\"");
    ASSERT_EQ(r.rc, 0) << r.output;
    // The pattern argument of ListEntries narrows the listing to the one hidden file.
    EXPECT_EQ(ListEntries(dir / "b.lzh", "*hidden").size(), 1u);
}

TEST_F(UnlhaTest, LinksInsideAFolderAreStoredAsLinks) {
    Shell("mkdir -p " + Quote(dir / "src/d"));
    WriteFile(dir / "src/d/target.txt", "pointed at");
    ASSERT_EQ(Shell("ln -s target.txt " + Quote(dir / "src/d/link")), 0);
    Result r = RunLine("u -r1 \"" + (dir / "a.lzh") + "\" \"" + (dir / "src/") + "\" \"d\"");
    ASSERT_EQ(r.rc, 0) << r.output;
    // The three entries are the folder d, target.txt and the link.
    EXPECT_EQ(LhasaCount(dir / "a.lzh"), 3);
    r = RunLine("x \"" + (dir / "a.lzh") + "\" \"" + (dir / "out/") + "\"");
    ASSERT_EQ(r.rc, 0) << r.output;
    // readlink prints the stored relative target followed by a newline, which shows the link was
    // recreated as a link and not as a copy.
    EXPECT_EQ(Capture("readlink " + Quote(dir / "out/d/link")), "target.txt\n");
    // Reading through the link works only if the target was also extracted next to it.
    EXPECT_EQ(ReadFile(dir / "out/d/link"), "pointed at");
}

TEST_F(UnlhaTest, ResponseFileWorkFolderAndExclusions) {
    WriteFile(dir / "a b.txt", "first");
    WriteFile(dir / "c.txt", "second");
    WriteFile(dir / "d.bak", "third");
    Shell("mkdir " + Quote(dir / "work"));
    // The response file uses CRLF line ends and quoted names, so both the CR and the quotes must
    // be stripped.
    WriteFile(dir / "list.rsp", "\"" + (dir / "a b.txt") + "\"\r\n\"" + (dir / "c.txt") +
                                    "\"\r\n\"" + (dir / "d.bak") + "\"\r\n");
    Result r = RunLine("u -x0 \"-w" + (dir / "work/") + "\" \"-jx*.bak\" \"" + (dir / "a.lzh") +
                       "\" \"@" + (dir / "list.rsp") + "\"");
    ASSERT_EQ(r.rc, 0) << r.output;
    std::vector<Listed> e = ListEntries(dir / "a.lzh");
    // d.bak is listed in the response file but is dropped by the -jx*.bak exclusion. Without
    // folder switches, the names are stored without their folders.
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0].name, "a b.txt");
    EXPECT_EQ(e[1].name, "c.txt");
    EXPECT_EQ(Capture("ls -A " + Quote(dir / "work")), ""); // no temporary file left behind
    // A missing response file is an error.
    r = RunLine("u \"" + (dir / "b.lzh") + "\" \"@" + (dir / "missing.rsp") + "\"");
    // A response file that cannot be read must fail before any archive is created.
    EXPECT_EQ(r.rc, UNLHA_ERROR_RESPONSE_READ);
    EXPECT_FALSE(Exists(dir / "b.lzh"));
}

// jlha makes archives of every header level and method; all are listed and extracted
// to the same bytes.
TEST_F(UnlhaTest, ReadsJlhaArchivesOfEveryLevelAndMethod) {
    WriteFile(dir / "text.txt", Text(4000));
    WriteFile(dir / "random.bin", RandomBytes(30000, 3));
    WriteFile(dir / "one", "1");
    struct Case {
        const char* level;
        const char* option;
        const char* method;
    };
    // The cases are three header levels times four jlha options, twelve in all. z is expected to
    // store (-lh0-), and oN to yield -lhN-.
    const Case cases[] = {
        {"0", "z", "-lh0-"},  {"1", "z", "-lh0-"},  {"2", "z", "-lh0-"},  {"0", "o5", "-lh5-"},
        {"1", "o5", "-lh5-"}, {"2", "o5", "-lh5-"}, {"0", "o6", "-lh6-"}, {"1", "o6", "-lh6-"},
        {"2", "o6", "-lh6-"}, {"0", "o7", "-lh7-"}, {"1", "o7", "-lh7-"}, {"2", "o7", "-lh7-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("level ") + c.level + " " + c.method);
        // For example, level 2 with o5 gives j2o5.lzh and the jlha command "c2o5q". The q suffix
        // is appended to every command.
        std::string arc = dir / (std::string("j") + c.level + c.option + ".lzh");
        ASSERT_EQ(Shell("cd " + Quote(dir.path()) + " && jlha c" + c.level + c.option + "q " +
                        Quote(arc) + " text.txt random.bin one"),
                  0);
        std::vector<Listed> e = ListEntries(arc);
        ASSERT_EQ(e.size(), 3u);
        EXPECT_EQ(e[0].name, "text.txt");
        EXPECT_EQ(e[0].method, c.method);
        EXPECT_EQ(e[0].info.dwOriginalSize, Text(4000).size());
        // Each case extracts into its own out folder, so one case's files cannot make another case
        // pass.
        std::string out = dir / (std::string("out") + c.level + c.option + "/");
        Result r = RunLine("x \"" + arc + "\" \"" + out + "\"");
        ASSERT_EQ(r.rc, 0) << r.output;
        EXPECT_EQ(ReadFile(out + "text.txt"), Text(4000));
        EXPECT_EQ(ReadFile(out + "random.bin"), RandomBytes(30000, 3));
        EXPECT_EQ(ReadFile(out + "one"), "1");
        // The t command and a full CRC check through CheckArchive must both accept every level and
        // method.
        EXPECT_EQ(RunLine("t \"" + arc + "\"").rc, 0);
        EXPECT_TRUE(Api::Get().CheckArchive(arc.c_str(), UNLHA_CHECK_FULLCRC));
    }
}

TEST_F(UnlhaTest, FolderEntriesOfJlhaAreRestored) {
    Shell("mkdir -p " + Quote(dir / "d/sub"));
    WriteFile(dir / "d/sub/f.txt", "inside");
    // A level 2 archive of folder d holds folder entries, which extraction must turn into d/sub
    // again.
    ASSERT_EQ(Shell("cd " + Quote(dir.path()) + " && jlha c2q j.lzh d"), 0);
    Result r = RunLine("x \"" + (dir / "j.lzh") + "\" \"" + (dir / "out/") + "\"");
    ASSERT_EQ(r.rc, 0) << r.output;
    EXPECT_EQ(ReadFile(dir / "out/d/sub/f.txt"), "inside");
}

TEST_F(UnlhaTest, UpdateReplacesOneEntryAndKeepsTheOthers) {
    WriteFile(dir / "a.txt", "old a");
    WriteFile(dir / "b.txt", Text(100));
    WriteFile(dir / "c.txt", "old c");
    std::string arc = dir / "u.lzh";
    ASSERT_EQ(RunLine("u \"" + arc + "\" \"" + (dir / "a.txt") + "\" \"" + (dir / "b.txt") +
                      "\" \"" + (dir / "c.txt") + "\"")
                  .rc,
              0);
    // b.txt now differs and d.txt is new. The second u must replace b and append d.
    WriteFile(dir / "b.txt", "new b, quite different");
    WriteFile(dir / "d.txt", "brand new");
    Result r = RunLine("u \"" + arc + "\" \"" + (dir / "b.txt") + "\" \"" + (dir / "d.txt") + "\"");
    ASSERT_EQ(r.rc, 0) << r.output;
    std::vector<Listed> e = ListEntries(arc);
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ(e[0].name, "a.txt");
    EXPECT_EQ(e[1].name, "b.txt"); // replaced in place
    EXPECT_EQ(e[2].name, "c.txt");
    EXPECT_EQ(e[3].name, "d.txt");
    EXPECT_EQ(LhasaCount(arc), 4);
    // This is an independent check with lhasa of what the update wrote.
    Shell("cd " + Quote(dir.path()) + " && mkdir out && cd out && lhasa xq " + Quote(arc));
    EXPECT_EQ(ReadFile(dir / "out/a.txt"), "old a");
    EXPECT_EQ(ReadFile(dir / "out/b.txt"), "new b, quite different");
    EXPECT_EQ(ReadFile(dir / "out/d.txt"), "brand new");

    // Freshen replaces only entries that exist and are older than their file.
    WriteFile(dir / "c.txt", "new c");
    Shell("touch -d '+1 hour' " + Quote(dir / "c.txt")); // clearly newer than the entry
    WriteFile(dir / "e.txt", "not in the archive");
    // a.txt is dated 2001, older than its entry, so f must keep "old a". e.txt has no entry, so f
    // must not add it; the count stays 4.
    Shell("touch -d '2001-01-01' " + Quote(dir / "a.txt"));
    r = RunLine("f \"" + arc + "\" \"" + (dir / "a.txt") + "\" \"" + (dir / "c.txt") + "\" \"" +
                (dir / "e.txt") + "\"");
    ASSERT_EQ(r.rc, 0) << r.output;
    // ExtractMem reads c.txt straight into memory. The line begins with a blank and names no
    // command.
    std::vector<char> buf(100);
    DWORD written = 0;
    ASSERT_EQ(Api::Get().ExtractMem(nullptr, (" \"" + arc + "\" \"c.txt\"").c_str(),
                                    reinterpret_cast<BYTE*>(buf.data()), 100, nullptr, nullptr,
                                    &written),
              0);
    EXPECT_EQ(std::string(buf.data(), written), "new c");
    EXPECT_EQ(ListEntries(arc).size(), 4u);
}

TEST_F(UnlhaTest, DeleteRewritesAndEmptiesAway) {
    for (const char* n : {"a.txt", "b.txt", "c.bin"}) {
        WriteFile(dir / n, Text(30) + n);
    }
    std::string arc = dir / "d.lzh";
    // The "*" wildcard is expanded by the library to the three files written above.
    ASSERT_EQ(RunLine("u -x0 \"" + arc + "\" \"" + (dir / "*") + "\"").rc, 0);
    ASSERT_EQ(ListEntries(arc).size(), 3u);
    Result r = RunLine("d \"" + arc + "\" \"b.txt\"");
    ASSERT_EQ(r.rc, 0) << r.output;
    std::vector<Listed> e = ListEntries(arc);
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0].name, "a.txt");
    EXPECT_EQ(e[1].name, "c.bin");
    EXPECT_EQ(LhasaCount(arc), 2);
    EXPECT_EQ(Shell("lhasa t " + Quote(arc)), 0);
    // A name that matches nothing changes nothing.
    std::string before = ReadFile(arc);
    // A name that matches nothing returns FILE_NOT_FOUND, and the archive bytes must stay
    // identical.
    EXPECT_EQ(RunLine("d \"" + arc + "\" \"zzz\"").rc, UNLHA_ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(ReadFile(arc), before);
    // Deleting the rest leaves no archive.
    ASSERT_EQ(RunLine("d \"" + arc + "\" \"*.*\"").rc, 0);
    EXPECT_FALSE(Exists(arc));
}

// Streams a large file through pack and extract (memory is measured in bench/).
TEST_F(UnlhaTest, LargeFileStreams) {
    {
        std::ofstream out(dir / "big.bin", std::ios::binary);
        std::string text = Text(2000);
        // The random part alone is 400 × 12000 = 4,800,000 bytes. Because the total must exceed
        // 50,000,000, the text part carries most of the size. A different seed per round keeps the
        // random chunks distinct.
        for (int i = 0; i < 400; ++i) {
            out << text;                                         // compressible part
            out << RandomBytes(12000, static_cast<unsigned>(i)); // incompressible part
        }
    }
    struct stat st {};
    ASSERT_EQ(stat((dir / "big.bin").c_str(), &st), 0);
    ASSERT_GT(st.st_size, 50 * 1000 * 1000);
    std::string arc = dir / "big.lzh";
    Result r = RunLine("u -x0 \"" + arc + "\" \"" + (dir / "big.bin") + "\"");
    ASSERT_EQ(r.rc, 0) << r.output;
    std::vector<Listed> e = ListEntries(arc);
    ASSERT_EQ(e.size(), 1u);
    // The whole mixed file is expected to be a single -lh5- entry.
    EXPECT_EQ(e[0].method, "-lh5-");
    // lhasa pq prints the entry to stdout, and cmp checks it against the source.
    EXPECT_EQ(Shell("lhasa pq " + Quote(arc) + " | cmp - " + Quote(dir / "big.bin")), 0);
    // The source is moved away so that x writes big.bin anew and cmp compares the extracted copy
    // with the original.
    ASSERT_EQ(Shell("mv " + Quote(dir / "big.bin") + " " + Quote(dir / "orig.bin")), 0);
    r = RunLine("x \"" + arc + "\" \"" + dir.path() + "/\"");
    ASSERT_EQ(r.rc, 0) << r.output;
    EXPECT_EQ(Shell("cmp " + Quote(dir / "big.bin") + " " + Quote(dir / "orig.bin")), 0);
}

TEST_F(UnlhaTest, SearchFillsTheEntryRecord) {
    WriteFile(dir / "a.txt", Text(200));
    WriteFile(dir / "b.bin", RandomBytes(500, 4));
    Shell("touch -d '2020-06-15 10:20:30' " + Quote(dir / "a.txt"));
    std::string arc = dir / "s.lzh";
    ASSERT_EQ(
        RunLine("u -x0 \"" + arc + "\" \"" + (dir / "a.txt") + "\" \"" + (dir / "b.bin") + "\"").rc,
        0);
    Api& api = Api::Get();
    HARC h = api.OpenArchive(nullptr, arc.c_str(), 0x800002);
    ASSERT_NE(h, nullptr);
    UNLHA_INDIVIDUALINFO info;
    // FindNext before FindFirst.
    EXPECT_EQ(api.FindNext(h, &info), UNLHA_ERROR_NOT_SEARCH_MODE);
    // FindFirst starts a search in archive order, so a.txt, packed first, comes back first.
    ASSERT_EQ(api.FindFirst(h, "*.*", &info), 0);
    EXPECT_STREQ(info.szFileName, "a.txt");
    EXPECT_STREQ(info.szMode, "-lh5-");
    EXPECT_EQ(info.dwOriginalSize, Text(200).size());
    EXPECT_LT(info.dwCompressedSize, info.dwOriginalSize);
    // wRatio is in per mille: compressed × 1000 / original, using integer division.
    EXPECT_EQ(info.wRatio, info.dwCompressedSize * 1000 / info.dwOriginalSize);
    EXPECT_EQ(info.uOSType, static_cast<UINT>(UNLHA_OSTYPE_UNIX));
    // This is the DOS date layout: year − 1980 in bits 9 and up, month in bits 5–8, day in bits
    // 0–4. (40 << 9) | (6 << 5) | 15 = 20687.
    EXPECT_EQ(info.wDate, ((2020 - 1980) << 9) | (6 << 5) | 15);
    // This is the DOS time layout, where seconds are stored halved: (10 << 11) | (20 << 5) | 30 /
    // 2 = 21135.
    EXPECT_EQ(info.wTime, (10 << 11) | (20 << 5) | 15);
    int64_t size = 0;
    EXPECT_TRUE(api.GetOriginalSizeEx(h, &size));
    EXPECT_EQ(size, static_cast<int64_t>(Text(200).size()));
    EXPECT_TRUE(api.GetCompressedSizeEx(h, &size));
    EXPECT_EQ(size, static_cast<int64_t>(info.dwCompressedSize));
    FILETIME ft{};
    ASSERT_TRUE(api.GetWriteTimeEx(h, &ft));
    struct stat st {};
    stat((dir / "a.txt").c_str(), &st);
    uint64_t v = (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    // FILETIME counts 100 ns ticks since 1601. 11644473600 is the number of seconds from 1601 to
    // the Unix epoch, and the factor 10^7 converts seconds to ticks.
    EXPECT_EQ(v, (static_cast<uint64_t>(st.st_mtime) + 11644473600ull) * 10000000ull);
    EXPECT_FALSE(api.GetCreateTimeEx(h, &ft)); // LHA keeps only the write time here
    ASSERT_EQ(api.FindNext(h, &info), 0);
    EXPECT_STREQ(info.szFileName, "b.bin");
    EXPECT_STREQ(info.szMode, "-lh0-");
    // -1 signals that no entry is left.
    EXPECT_EQ(api.FindNext(h, &info), -1);
    // A pattern narrows the search.
    ASSERT_EQ(api.FindFirst(h, "*.bin", &info), 0);
    EXPECT_STREQ(info.szFileName, "b.bin");
    EXPECT_EQ(api.FindNext(h, &info), -1);
    EXPECT_EQ(api.CloseArchive(h), 0);
    // After CloseArchive the handle is no longer accepted.
    EXPECT_EQ(api.FindFirst(h, "*", &info), UNLHA_ERROR_HARC_ISNOT_OPENED);
    // A file that is not an archive gives no handle.
    EXPECT_EQ(api.OpenArchive(nullptr, (dir / "a.txt").c_str(), 0), nullptr);
}

TEST_F(UnlhaTest, CheckArchiveAndTypeTellArchivesFromOtherFiles) {
    WriteFile(dir / "a.txt", Text(10));
    std::string arc = dir / "c.lzh";
    ASSERT_EQ(RunLine("u \"" + arc + "\" \"" + (dir / "a.txt") + "\"").rc, 0);
    Api& api = Api::Get();
    EXPECT_TRUE(api.CheckArchive(arc.c_str(), 16));
    EXPECT_FALSE(api.CheckArchive((dir / "a.txt").c_str(), 16));
    EXPECT_FALSE(api.CheckArchive((dir / "missing").c_str(), 16));
    // There are three outcomes: LZH for an archive, NONE for a readable non-archive, and ERROR
    // when the file cannot be opened.
    EXPECT_EQ(api.GetArchiveType(arc.c_str()), UNLHA_ARCHIVETYPE_LZH);
    EXPECT_EQ(api.GetArchiveType((dir / "a.txt").c_str()), UNLHA_ARCHIVETYPE_NONE);
    EXPECT_EQ(api.GetArchiveType((dir / "missing").c_str()), UNLHA_ARCHIVETYPE_ERROR);
    Shell("cd " + Quote(dir.path()) + " && bsdtar cf t.tar a.txt");
    // A tar archive must not pass as LZH.
    EXPECT_FALSE(api.CheckArchive((dir / "t.tar").c_str(), 16));
}

TEST_F(UnlhaTest, SelfExtractingArchiveIsFoundBehindItsStub) {
    WriteFile(dir / "a.txt", Text(100));
    std::string arc = dir / "plain.lzh";
    ASSERT_EQ(RunLine("u -x0 \"" + arc + "\" \"" + (dir / "a.txt") + "\"").rc, 0);
    // The stub is "MZ" followed by 3000 random bytes, so the archive starts 3002 bytes into the
    // file.
    std::string stub = "MZ" + RandomBytes(3000, 5);
    WriteFile(dir / "sfx.exe", stub + ReadFile(arc));
    std::vector<Listed> e = ListEntries(dir / "sfx.exe");
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].name, "a.txt");
    Result r = RunLine("x \"" + (dir / "sfx.exe") + "\" \"" + (dir / "out/") + "\"");
    ASSERT_EQ(r.rc, 0) << r.output;
    EXPECT_EQ(ReadFile(dir / "out/a.txt"), Text(100));
    // Changing it would lose the program: refused, file unchanged.
    std::string before = ReadFile(dir / "sfx.exe");
    // The u command must fail with SFX_READ_ONLY, and the file's bytes must stay identical.
    EXPECT_EQ(RunLine("u \"" + (dir / "sfx.exe") + "\" \"" + (dir / "a.txt") + "\"").rc,
              UNLHA_ERROR_SFX_READ_ONLY);
    EXPECT_EQ(ReadFile(dir / "sfx.exe"), before);
    // Data without a program in front is not searched.
    WriteFile(dir / "junk.bin", RandomBytes(3000, 5) + ReadFile(arc));
    EXPECT_FALSE(Api::Get().CheckArchive((dir / "junk.bin").c_str(), 0));
}

TEST_F(UnlhaTest, SelfExtractorCreationIsRefusedClearly) {
    WriteFile(dir / "a.txt", "x");
    std::string arc = dir / "c.lzh";
    ASSERT_EQ(RunLine("u \"" + arc + "\" \"" + (dir / "a.txt") + "\"").rc, 0);
    Result r = RunLine("s \"" + arc + "\" \"" + dir.path() + "/\"");
    // The s command is refused with NOT_SUPPORT, and the output must name the reason.
    EXPECT_EQ(r.rc, UNLHA_ERROR_NOT_SUPPORT);
    EXPECT_NE(r.output.find("Self-extracting"), std::string::npos);
    // An unknown command letter and a u with no archive name each get their own error code.
    EXPECT_EQ(RunLine("q \"" + arc + "\"").rc, UNLHA_ERROR_COMMAND_NAME);
    EXPECT_EQ(RunLine("u").rc, UNLHA_ERROR_NOT_FILENAME);
}

TEST_F(UnlhaTest, MissingFilesAreReported) {
    WriteFile(dir / "a.txt", "x");
    Result r = RunLine("u \"" + (dir / "m.lzh") + "\" \"" + (dir / "nothing.txt") + "\"");
    EXPECT_EQ(r.rc, UNLHA_ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(Exists(dir / "m.lzh"));
    // One missing among others: the archive holds the rest and the result says so.
    r = RunLine("u \"" + (dir / "m.lzh") + "\" \"" + (dir / "nothing.txt") + "\" \"" +
                (dir / "a.txt") + "\"");
    // The result still reports the missing file even though the archive was written with a.txt.
    EXPECT_EQ(r.rc, UNLHA_ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(ListEntries(dir / "m.lzh").size(), 1u);
    // Packing into a file that is not an archive leaves it alone.
    WriteFile(dir / "not.lzh", Text(3));
    // A target that exists but is not an archive is refused, and its bytes are kept.
    EXPECT_EQ(RunLine("u \"" + (dir / "not.lzh") + "\" \"" + (dir / "a.txt") + "\"").rc,
              UNLHA_ERROR_NOT_ARC_FILE);
    EXPECT_EQ(ReadFile(dir / "not.lzh"), Text(3));
}

TEST_F(UnlhaTest, ExtractionKeepsNewerFilesUnlessTold) {
    WriteFile(dir / "a.txt", "archived");
    // The archived copy is dated 2010. out/a.txt is written afterwards and is therefore newer.
    Shell("touch -d '2010-01-01' " + Quote(dir / "a.txt"));
    std::string arc = dir / "o.lzh";
    ASSERT_EQ(RunLine("u -x0 \"" + arc + "\" \"" + (dir / "a.txt") + "\"").rc, 0);
    Shell("mkdir " + Quote(dir / "out"));
    WriteFile(dir / "out/a.txt", "newer local");
    // A plain x keeps the newer local file.
    ASSERT_EQ(RunLine("x \"" + arc + "\" \"" + (dir / "out/") + "\"").rc, 0);
    EXPECT_EQ(ReadFile(dir / "out/a.txt"), "newer local");
    // With -jso1 the archived copy replaces the local file.
    ASSERT_EQ(RunLine("x -jso1 \"" + arc + "\" \"" + (dir / "out/") + "\"").rc, 0);
    EXPECT_EQ(ReadFile(dir / "out/a.txt"), "archived");
}

TEST_F(UnlhaTest, ExtractMemoryBounds) {
    WriteFile(dir / "a.txt", Text(50));
    std::string arc = dir / "m.lzh";
    ASSERT_EQ(RunLine("u -x0 \"" + arc + "\" \"" + (dir / "a.txt") + "\"").rc, 0);
    Api& api = Api::Get();
    std::string line = " -+ \"" + arc + "\" \"a.txt\"";
    // The buffer is 16 bytes larger than the data and filled with 0xEE, so any write past the data
    // shows up.
    std::vector<BYTE> buf(Text(50).size() + 16, 0xEE);
    DWORD written = 0, time = 0;
    WORD attr = 0;
    ASSERT_EQ(api.ExtractMem(nullptr, line.c_str(), buf.data(), static_cast<DWORD>(buf.size()),
                             &time, &attr, &written),
              0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf.data()), written), Text(50));
    // ExtractMem writes no terminator after the data.
    EXPECT_EQ(buf[written], 0xEE);
    // The time output is filled in.
    EXPECT_NE(time, 0u);
    // The buffer holds 14 bytes but is declared as 10, so byte 10 acts as a guard.
    std::vector<BYTE> small(10 + 4, 0xEE);
    EXPECT_EQ(api.ExtractMem(nullptr, line.c_str(), small.data(), 10, nullptr, nullptr, &written),
              UNLHA_ERROR_BUFFER_TOO_SMALL);
    // On BUFFER_TOO_SMALL, written reports the 10 bytes that fit. Those bytes hold the start of
    // the entry, and nothing is written beyond them.
    EXPECT_EQ(written, 10u);
    EXPECT_EQ(small[10], 0xEE);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(small.data()), 10), Text(50).substr(0, 10));
    // A name that matches no entry gives FILE_NOT_FOUND.
    EXPECT_EQ(api.ExtractMem(nullptr, (" \"" + arc + "\" \"zz\"").c_str(), buf.data(), 10, nullptr,
                             nullptr, &written),
              UNLHA_ERROR_FILE_NOT_FOUND);
}

TEST_F(UnlhaTest, OutputBufferIsBoundedAndTerminated) {
    WriteFile(dir / "a.txt", "x");
    std::string arc = dir / "b.lzh";
    ASSERT_EQ(RunLine("u \"" + arc + "\" \"" + (dir / "a.txt") + "\"").rc, 0);
    std::string line = "l \"" + arc + "\"";
    Api& api = Api::Get();
    // A null output buffer is never written, whatever size is given.
    EXPECT_EQ(api.Unlha(nullptr, line.c_str(), nullptr, 0), 0);
    EXPECT_EQ(api.Unlha(nullptr, line.c_str(), nullptr, 100), 0);
    char guard[8];
    std::memset(guard, 'G', sizeof(guard));
    // A size of 0 writes nothing, not even a terminator.
    EXPECT_EQ(api.Unlha(nullptr, line.c_str(), guard, 0), 0);
    EXPECT_EQ(guard[0], 'G');
    // A size of 1 leaves room only for the terminator.
    EXPECT_EQ(api.Unlha(nullptr, line.c_str(), guard, 1), 0);
    EXPECT_EQ(guard[0], '\0');
    EXPECT_EQ(guard[1], 'G');
    // A size of 5 gives 4 characters plus the terminator, and byte 5 stays untouched.
    EXPECT_EQ(api.Unlha(nullptr, line.c_str(), guard, 5), 0);
    EXPECT_EQ(std::strlen(guard), 4u);
    EXPECT_EQ(guard[5], 'G');
    // A cut never splits a UTF-8 character.
    WriteFile(dir / "日本.txt", "y");
    ASSERT_EQ(RunLine("u -x0 \"" + arc + "\" \"" + (dir / "日本.txt") + "\"").rc, 0);
    std::string full = RunLine("l \"" + arc + "\"").output;
    size_t at = full.find("日本");
    ASSERT_NE(at, std::string::npos);
    // 日 takes 3 bytes in UTF-8. A buffer of at + 2 + 1 bytes has room for at + 2 bytes of text,
    // which would cut 日 after two bytes. The output must instead stop at at.
    std::vector<char> cut(at + 2 + 1, 'G');
    api.Unlha(nullptr, line.c_str(), cut.data(), static_cast<DWORD>(cut.size()));
    EXPECT_EQ(std::string(cut.data()), full.substr(0, at));
}

// Progress through an owner window: the message sequence, and cancel by a non-zero
// answer, which stops the command with 32800 and leaves the old archive whole.
struct ProgressLog {
    // msg is the registered message id that ProgressProc reacts to; all other messages are
    // ignored.
    UINT msg = 0;
    std::vector<WPARAM> states;
    std::vector<std::string> files;
    // -1 never cancels. Otherwise the proc answers 1 once more than cancelAfter messages are
    // logged; with 2, the third message cancels.
    int cancelAfter = -1;
};

LRESULT ProgressProc(void* user, HWND, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* log = static_cast<ProgressLog*>(user);
    if (msg != log->msg) {
        return 0;
    }
    log->states.push_back(wParam);
    // lParam points at the library's UNLHA_EXTRACTINGINFOEX record. Only BEGIN messages add the
    // source name to files.
    auto* rec = reinterpret_cast<UNLHA_EXTRACTINGINFOEX*>(lParam);
    if (wParam == UNLHA_STATE_BEGIN) {
        log->files.push_back(rec->szSourceFileName);
    }
    return log->cancelAfter >= 0 && static_cast<int>(log->states.size()) > log->cancelAfter ? 1 : 0;
}

TEST_F(UnlhaTest, OwnerWindowGetsProgressAndCanCancel) {
    WriteFile(dir / "a.txt", Text(100));
    WriteFile(dir / "b.txt", Text(200));
    std::string arc = dir / "p.lzh";
    ProgressLog log;
    // The proc logs only messages with this id, so the library must post under the same registered
    // name.
    log.msg = RegisterWindowMessageA("wm_arcextract");
    // &log is passed as the user pointer that ProgressProc receives as its first argument.
    HWND wnd = QdCreateWindow("UnlhaTestOwner", ProgressProc, &log);
    Api& api = Api::Get();
    ASSERT_TRUE(api.SetOwnerWindowEx(wnd, nullptr));
    Result r = RunLine("u -n1 -x0 \"" + arc + "\" \"" + (dir / "a.txt") + "\" \"" +
                       (dir / "b.txt") + "\"");
    ASSERT_EQ(r.rc, 0) << r.output;
    // At least four messages are expected: OPEN, a BEGIN for each of the two files, and END.
    ASSERT_GE(log.states.size(), 4u);
    EXPECT_EQ(log.states.front(), static_cast<WPARAM>(UNLHA_STATE_OPEN));
    EXPECT_EQ(log.states.back(), static_cast<WPARAM>(UNLHA_STATE_END));
    // BEGIN names the full source paths, in packing order.
    EXPECT_EQ(log.files, (std::vector<std::string>{dir / "a.txt", dir / "b.txt"}));

    std::string before = ReadFile(arc);
    WriteFile(dir / "c.txt", Text(300));
    // With cancelAfter set to 2, the third message cancels the command.
    log = ProgressLog{log.msg, {}, {}, 2};
    r = RunLine("u -x0 \"" + arc + "\" \"" + (dir / "c.txt") + "\"");
    EXPECT_EQ(r.rc, 32800);
    // A cancelled update must leave the old archive unchanged and leave no file whose name
    // contains unlha32 in dir.
    EXPECT_EQ(ReadFile(arc), before);
    EXPECT_EQ(Capture("ls -A " + Quote(dir.path()) + " | grep unlha32"), "");

    // Extraction is cancelled too; nothing half-written stays.
    log = ProgressLog{log.msg, {}, {}, 2};
    r = RunLine("x \"" + arc + "\" \"" + (dir / "out/") + "\"");
    EXPECT_EQ(r.rc, 32800);
    EXPECT_FALSE(Exists(dir / "out/b.txt"));
    EXPECT_EQ(Capture("ls -A " + Quote(dir / "out")), "");

    // A handle that was never set as owner is refused.
    EXPECT_FALSE(api.KillOwnerWindowEx(reinterpret_cast<HWND>(0x1234)));
    EXPECT_TRUE(api.KillOwnerWindowEx(wnd));
    // cancelAfter 0 would cancel on the first message. A 0 rc together with empty states shows
    // that no message reached the proc.
    log = ProgressLog{log.msg, {}, {}, 0};
    EXPECT_EQ(RunLine("t \"" + arc + "\"").rc, 0); // no owner any more
    EXPECT_TRUE(log.states.empty());
    QdDestroyWindow(wnd);
}

// StopAtSecond receives no user pointer, so its state lives in these globals.
int g_procCalls = 0;
BOOL g_runningSeen = FALSE;
int g_nestedResult = 0;
// The first call sees g_procCalls become 1 and returns TRUE (continue). The second makes it 2 and
// returns FALSE, which cancels.
BOOL StopAtSecond(HWND, UINT, UINT, void*) {
    if (g_procCalls == 0) {
        // While a command runs the library says so, and refuses a second one.
        g_runningSeen = Api::Get().GetRunning();
        char out[64];
        // This nested call is made while the outer command is still running.
        g_nestedResult = Api::Get().Unlha(nullptr, "l \"x.lzh\"", out, sizeof(out));
    }
    return ++g_procCalls < 2;
}

TEST_F(UnlhaTest, ProgressProcedureCanCancel) {
    WriteFile(dir / "a.txt", Text(100));
    std::string arc = dir / "p.lzh";
    Api& api = Api::Get();
    // The handle is made up. The test relies on the procedure passed alongside it, not on a real
    // window.
    HWND wnd = reinterpret_cast<HWND>(0x42);
    ASSERT_TRUE(api.SetOwnerWindowEx(wnd, StopAtSecond));
    g_procCalls = 0;
    // The second callback cancels, so the result is 32800 and no archive is created.
    EXPECT_EQ(RunLine("u \"" + arc + "\" \"" + (dir / "a.txt") + "\"").rc, 32800);
    EXPECT_FALSE(Exists(arc));
    EXPECT_TRUE(g_runningSeen);
    EXPECT_EQ(g_nestedResult, UNLHA_ERROR_ALREADY_RUNNING);
    // The running state is cleared once the cancelled command returns.
    EXPECT_FALSE(api.GetRunning());
    EXPECT_TRUE(api.KillOwnerWindowEx(wnd));
    // After KillOwnerWindowEx the procedure is gone, so the same command now completes.
    EXPECT_EQ(RunLine("u \"" + arc + "\" \"" + (dir / "a.txt") + "\"").rc, 0);
}

} // namespace
} // namespace qd::lhatest
