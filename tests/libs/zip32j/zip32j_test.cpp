// libzip32j.so and libunzip32.so through their exported entries: archives they make are
// read by unzip and bsdtar, archives zip makes are read by them, entries are replaced and
// deleted without touching the others, and hostile or damaged archives are refused
// without harm.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "archiver/archiver_test_support.h"
#include "libs.h"
#include "support/foreignnames.h"

namespace qd::arctest {
namespace {

namespace fs = std::filesystem;

// A function-local static, so the library is loaded once on first use and shared by every test. It
// is loaded without the reading entries, so only Command is set.
const Lib& ZipLib() {
    static Lib lib("libzip32j.so", "Zip", false);
    return lib;
}

const Lib& UnzipLib() {
    static Lib lib("libunzip32.so", "UnZip", true);
    return lib;
}

// CRC and compressed size of every entry, as the listing reports them.
std::vector<std::pair<DWORD, DWORD>> Fingerprint(const std::string& archive) {
    // Pairs come in listing order. Tests that compare by index therefore rely on an entry keeping
    // its position across a replacement.
    std::vector<std::pair<DWORD, DWORD>> out;
    const Lib& u = UnzipLib();
    HANDLE h = u.Open(nullptr, archive.c_str(), 0);
    ARC_INDIVIDUALINFO info;
    for (int rc = u.FindFirst(h, "*", &info); rc == 0; rc = u.FindNext(h, &info))
        out.emplace_back(info.dwCRC, info.dwCompressedSize);
    u.Close(h);
    return out;
}

TEST(Zip32j, CreatesAnArchiveUnzipAndBsdtarAccept) {
    TempDir dir;
    const std::string bytes = Sample(100);
    WriteFile(dir / "in/a.bin", bytes);
    WriteFile(dir / "in/sub/b.txt", "bee");
    WriteFile(dir / "in/-odd[1].txt", "odd");
    const std::string arc = dir / "a.zip";
    // The trailing "/" makes in/ the base folder, and the names after it are relative to it. The
    // last name uses bracket classes so that the leading dash and the "[" are matched literally,
    // and the listing expects "-odd[1].txt".
    auto r = ZipLib().Run(" -D -r  " + Q(arc) + " " + Q(dir / "in/") + " " + Q("a.bin") + " " +
                          Q("sub") + " " + Q("[-]odd[[]1].txt") + " ");
    ASSERT_EQ(r.rc, 0) << r.output;
    std::string log;
    EXPECT_EQ(Shell("unzip -tq " + Quote(arc), log), 0) << log;
    EXPECT_EQ(Shell("bsdtar tf " + Quote(arc), log), 0) << log;
    EXPECT_EQ(UnzipLib().Names(arc),
              (std::vector<std::string>{"a.bin", "sub/b.txt", "-odd[1].txt"}));
    EXPECT_EQ(Shell("unzip -p " + Quote(arc) + " a.bin > " + Quote(dir / "out.bin")), 0);
    EXPECT_EQ(ReadFile(dir / "out.bin"), bytes);
    // -D left the folder entry out; without it the folder is stored too.
    r = ZipLib().Run("  " + Q(arc) + " " + Q(dir / "in/") + " " + Q("sub"));
    ASSERT_EQ(r.rc, 0) << r.output;
    // Without -D the folder is listed as its own entry named exactly "sub". The wildcard "sub"
    // matches only that entry, not "sub/b.txt".
    EXPECT_EQ(UnzipLib().Names(arc, "sub"), std::vector<std::string>{"sub"});
}

TEST(Zip32j, NamesKeepTheirFoldersUnlessJunked) {
    TempDir dir;
    WriteFile(dir / "in/deep/x.txt", "x");
    const std::string arc = dir / "n.zip";
    // With no base folder the whole path is stored without its leading slash, as the substr(1) in
    // the expectation shows. The second call uses -j, so only "x.txt" is stored, even though the
    // path passes through "in/../in".
    ASSERT_EQ(ZipLib().Run(" -D  " + Q(arc) + " " + Q(dir / "in/deep/x.txt")).rc, 0);
    ASSERT_EQ(ZipLib().Run(" -D -j  " + Q(arc) + " " + Q(dir / "in/../in/deep/x.txt")).rc, 0);
    EXPECT_EQ(UnzipLib().Names(arc),
              (std::vector<std::string>{(dir / "in/deep/x.txt").substr(1), "x.txt"}));
}

TEST(Zip32j, ReplacingAndDeletingLeaveOtherEntriesAlone) {
    TempDir dir;
    for (const char* n : {"a.txt", "b.txt", "c.txt"})
        WriteFile(dir / n, Sample(20) + n);
    const std::string arc = dir / "r.zip";
    ASSERT_EQ(ZipLib()
                  .Run(" -D -9  " + Q(arc) + " " + Q(dir.Path() + "/") + " " + Q("a.txt") + " " +
                       Q("b.txt") + " " + Q("c.txt"))
                  .rc,
              0);
    const auto before = Fingerprint(arc);
    WriteFile(dir / "b.txt", "changed");
    // Every entry is first packed with -9 and b.txt is then replaced with -1. Equal CRC and
    // compressed size at indexes 0 and 2 show that a.txt and c.txt were carried over as they were,
    // not packed again at the new level.
    ASSERT_EQ(ZipLib().Run(" -D -1  " + Q(arc) + " " + Q(dir.Path() + "/") + " " + Q("b.txt")).rc,
              0);
    auto after = Fingerprint(arc);
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[0], before[0]);
    EXPECT_NE(after[1], before[1]);
    EXPECT_EQ(after[2], before[2]);
    // Deletion matches the wildcard "b.*" against the stored names, not against files on disk.
    auto r = ZipLib().Run("-d -D  " + Q(arc) + " " + Q("b.*"));
    ASSERT_EQ(r.rc, 0) << r.output;
    EXPECT_EQ(UnzipLib().Names(arc), (std::vector<std::string>{"a.txt", "c.txt"}));
    EXPECT_EQ(Fingerprint(arc), (std::vector<std::pair<DWORD, DWORD>>{before[0], before[2]}));
    // A name that matches nothing is reported; the archive stays.
    EXPECT_EQ(ZipLib().Run("-d -D  " + Q(arc) + " " + Q("zzz")).rc, ARC_ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(UnzipLib().Names(arc).size(), 2u);
}

TEST(Zip32j, FreshenReplacesOnlyOlderEntries) {
    TempDir dir;
    WriteFile(dir / "a.txt", "old a");
    WriteFile(dir / "b.txt", "old b");
    const std::string arc = dir / "f.zip";
    const std::string base = Q(dir.Path() + "/");
    ASSERT_EQ(ZipLib().Run(" -D  " + Q(arc) + " " + base + " " + Q("a.txt")).rc, 0);
    WriteFile(dir / "a.txt", "new a");
    const auto later = fs::file_time_type::clock::now() + std::chrono::hours(1);
    // Sets a.txt an hour ahead so that it is plainly newer than its stored copy, whatever the
    // timestamp resolution is. b.txt has no entry, so -f must leave it out.
    fs::last_write_time(dir / "a.txt", later);
    auto r = ZipLib().Run("-f -D  " + Q(arc) + " " + base + " " + Q("a.txt") + " " + Q("b.txt"));
    ASSERT_EQ(r.rc, 0) << r.output;
    EXPECT_EQ(UnzipLib().Names(arc), std::vector<std::string>{"a.txt"}); // b.txt not added
    EXPECT_EQ(Shell("unzip -p " + Quote(arc) + " a.txt > " + Quote(dir / "o")), 0);
    EXPECT_EQ(ReadFile(dir / "o"), "new a");
}

TEST(Zip32j, ResponseFileAndErrors) {
    TempDir dir;
    WriteFile(dir / "a[1].txt", "a");
    // The list line is quoted, ends in CRLF and escapes the bracket as "[[]", so it names exactly
    // "a[1].txt". With -j only the file name is stored.
    WriteFile(dir / "list", "\"" + dir.Path() + "/a[[]1].txt\"\r\n");
    const std::string arc = dir / "e.zip";
    auto r = ZipLib().Run(" -D -j  " + Q(arc) + " " + Q("@" + (dir / "list")));
    ASSERT_EQ(r.rc, 0) << r.output;
    EXPECT_EQ(UnzipLib().Names(arc), std::vector<std::string>{"a[1].txt"});
    // Nothing to pack: no archive is made.
    r = ZipLib().Run(" -D  " + Q(dir / "none.zip") + " " + Q(dir / "missing.txt"));
    EXPECT_EQ(r.rc, ARC_ERROR_FILE_NOT_FOUND);
    EXPECT_NE(r.output.find("missing.txt"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "none.zip"));
    // A file that is not a zip archive is never overwritten.
    WriteFile(dir / "text.zip", "not a zip archive at all");
    EXPECT_EQ(ZipLib().Run(" -D  " + Q(dir / "text.zip") + " " + Q(dir / "a[[]1].txt")).rc,
              ARC_ERROR_NOT_ARC_FILE);
    EXPECT_EQ(ReadFile(dir / "text.zip"), "not a zip archive at all");
    // A response file that cannot be read and a command line with no archive name each give their
    // own error code.
    EXPECT_EQ(ZipLib().Run(" -D  " + Q(arc) + " " + Q("@" + (dir / "nolist"))).rc,
              ARC_ERROR_RESPONSE_READ);
    EXPECT_EQ(ZipLib().Run(" -D ").rc, ARC_ERROR_NOT_FILENAME);
}

TEST(Zip32j, OutputIsBoundedByTheCallersBuffer) {
    TempDir dir;
    // Each buffer has 8 '#' guard bytes past the size that is passed in. The output must end
    // inside size bytes (strlen < size) and leave the guard untouched. With size 1 only the
    // terminator fits, so the text is empty.
    for (DWORD size : {1u, 2u, 7u, 64u}) {
        std::string buf(size + 8, '#');
        const std::string line = " -D  " + Q(dir / "b.zip") + " " + Q(dir / "missing-file-name");
        ZipLib().Command(nullptr, line.c_str(), buf.data(), size);
        EXPECT_LT(std::strlen(buf.c_str()), size);
        EXPECT_EQ(buf.substr(size), std::string(8, '#'));
    }
    // A null buffer with size 0 still returns the error code.
    EXPECT_EQ(ZipLib().Command(nullptr, (" -D  " + Q(dir / "c.zip") + " " + Q(dir / "x")).c_str(),
                               nullptr, 0),
              ARC_ERROR_FILE_NOT_FOUND);
}

TEST(Zip32j, ProgressGoesToUnzipsOwnerWindowAndCancelKeepsTheOldArchive) {
    TempDir dir;
    WriteFile(dir / "big.bin", Sample(3000));
    WriteFile(dir / "small.txt", "small");
    const std::string arc = dir / "p.zip";
    ASSERT_EQ(ZipLib().Run(" -D -j  " + Q(arc) + " " + Q(dir / "small.txt")).rc, 0);
    const std::string before = ReadFile(arc);
    ProgressLog log;
    // The owner window is set through the unzip library, but the progress comes from the zip
    // library's run. The messages must start with ARC_STATE_OPEN and end with ARC_STATE_END.
    ASSERT_TRUE(UnzipLib().SetOwner(log.wnd, nullptr));
    auto r = ZipLib().Run(" -D -j  " + Q(arc) + " " + Q(dir / "big.bin"));
    ASSERT_EQ(r.rc, 0) << r.output;
    ASSERT_GE(log.states.size(), 3u);
    EXPECT_EQ(log.states.front(), static_cast<WPARAM>(ARC_STATE_OPEN));
    EXPECT_EQ(log.states.back(), static_cast<WPARAM>(ARC_STATE_END));

    ASSERT_EQ(ZipLib().Run(" -D -j  " + Q(arc) + " " + Q(dir / "small.txt")).rc, 0);
    const std::string kept = ReadFile(arc);
    log.states.clear();
    log.inProcess = 0;
    // The counters are reset so that the second in-process report of the next run is answered with
    // stop. Sample(3001) makes big.bin differ from the copy already stored.
    log.stopAt = 2;
    WriteFile(dir / "big.bin", Sample(3001));
    r = ZipLib().Run(" -D -j  " + Q(arc) + " " + Q(dir / "big.bin"));
    EXPECT_EQ(r.rc, ARC_ERROR_USER_CANCEL);
    // After the cancel the archive keeps the bytes it had before the run. The folder holds exactly
    // three entries, big.bin, small.txt and p.zip, so no temporary file is left behind.
    EXPECT_EQ(ReadFile(arc), kept);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 3);
    EXPECT_TRUE(UnzipLib().KillOwner(log.wnd));
    // The first KillOwner removes the window set above; the second finds no owner to remove and
    // returns FALSE.
    EXPECT_FALSE(UnzipLib().KillOwner(log.wnd));
    (void)before;
}

TEST(Zip32j, AdjustsTheOffsetsOfAJoinedProgram) {
    TempDir dir;
    WriteFile(dir / "d.txt", Sample(10));
    ASSERT_EQ(Shell("cd " + Quote(dir.Path()) + " && zip -q a.zip d.txt"), 0);
    // Puts 4097 bytes in front of a zip made by zip, so every stored offset is off by that amount
    // until -A adjusts them. The test then requires unzip -t to pass without printing any warning.
    WriteFile(dir / "a.exe", std::string(4097, 'P') + ReadFile(dir / "a.zip"));
    auto r = ZipLib().Run("-A " + (dir / "a.exe"));
    ASSERT_EQ(r.rc, 0) << r.output;
    std::string log;
    EXPECT_EQ(Shell("unzip -t " + Quote(dir / "a.exe"), log), 0) << log;
    EXPECT_EQ(log.find("warning"), std::string::npos) << log;
    // Running -A again on the adjusted file still returns 0, and a file with no archive in it
    // gives ARC_ERROR_NOT_ARC_FILE.
    EXPECT_EQ(ZipLib().Run("-A " + (dir / "a.exe")).rc, 0); // nothing left to adjust
    WriteFile(dir / "t.exe", "no archive here");
    EXPECT_EQ(ZipLib().Run("-A " + (dir / "t.exe")).rc, ARC_ERROR_NOT_ARC_FILE);
}

// ---- UNZIP32 --------------------------------------------------------------------------

TEST(Unzip32, ReadsWhatZipMakes) {
    TempDir dir;
    const std::string bytes = Sample(50);
    WriteFile(dir / "in/sub/data.bin", bytes);
    WriteFile(dir / "in/top.txt", "top");
    // zip runs inside in/, so the stored names are "sub/data.bin" and "top.txt".
    ASSERT_EQ(Shell("cd " + Quote(dir / "in") + " && zip -qr ../z.zip sub top.txt"), 0);
    const std::string arc = dir / "z.zip";
    EXPECT_TRUE(UnzipLib().Check(arc.c_str(), 0));
    EXPECT_TRUE(UnzipLib().Check(arc.c_str(), ARC_CHECK_FULLCRC));
    HANDLE h = UnzipLib().Open(nullptr, arc.c_str(), 0);
    ASSERT_NE(h, nullptr);
    ARC_INDIVIDUALINFO info;
    // "*.bin" matches "sub/data.bin", so the wildcard runs across "/", and it matches nothing
    // else, so FindNext returns -1 at once.
    ASSERT_EQ(UnzipLib().FindFirst(h, "*.bin", &info), 0);
    EXPECT_STREQ(info.szFileName, "sub/data.bin");
    EXPECT_EQ(info.dwOriginalSize, bytes.size());
    EXPECT_LT(info.dwCompressedSize, bytes.size());
    EXPECT_STREQ(info.szMode, "deflate");
    EXPECT_EQ(UnzipLib().FindNext(h, &info), -1);
    EXPECT_EQ(UnzipLib().Close(h), 0);
    // Closing the same handle a second time gives ARC_ERROR_HARC_ISNOT_OPENED.
    EXPECT_EQ(UnzipLib().Close(h), ARC_ERROR_HARC_ISNOT_OPENED);

    auto r = UnzipLib().Run("-x  " + Q(arc) + " " + Q(dir / "x/"));
    ASSERT_EQ(r.rc, 0) << r.output;
    EXPECT_EQ(ReadFile(dir / "x/sub/data.bin"), bytes);
    // Without -o an existing file is kept; with it, replaced.
    WriteFile(dir / "x/top.txt", "mine");
    ASSERT_EQ(UnzipLib().Run("-x  " + Q(arc) + " " + Q(dir / "x/") + " " + Q("top.txt")).rc, 0);
    EXPECT_EQ(ReadFile(dir / "x/top.txt"), "mine");
    ASSERT_EQ(UnzipLib().Run("-x -o  " + Q(arc) + " " + Q(dir / "x/") + " " + Q("top.txt")).rc, 0);
    EXPECT_EQ(ReadFile(dir / "x/top.txt"), "top");
    // -j drops the folders.
    ASSERT_EQ(UnzipLib().Run("-x -j  " + Q(arc) + " " + Q(dir / "j/") + " " + Q("*.bin")).rc, 0);
    EXPECT_EQ(ReadFile(dir / "j/data.bin"), bytes);
    EXPECT_EQ(UnzipLib().Run("-x  " + Q(arc) + " " + Q(dir / "k/") + " " + Q("nothing")).rc,
              ARC_ERROR_FILE_NOT_FOUND);

    std::vector<BYTE> buf(bytes.size());
    DWORD written = 0;
    // A buffer exactly the size of the entry succeeds. A capacity of 100, below the entry's size
    // as this test requires, gives ARC_ERROR_BUFFER_TOO_SMALL.
    EXPECT_EQ(UnzipLib().ExtractMem(nullptr, (" " + Q(arc) + " " + Q("sub/data.bin")).c_str(),
                                    buf.data(), static_cast<DWORD>(buf.size()), nullptr, nullptr,
                                    &written),
              0);
    EXPECT_EQ(std::string(buf.begin(), buf.end()), bytes);
    EXPECT_EQ(UnzipLib().ExtractMem(nullptr, (" " + Q(arc) + " " + Q("sub/data.bin")).c_str(),
                                    buf.data(), 100, nullptr, nullptr, &written),
              ARC_ERROR_BUFFER_TOO_SMALL);
}

// An archive made on Japanese Windows (CP932 names, no UTF-8 flag): its entries are
// replaced and deleted by the names the listing shows.
TEST(Zip32j, EntriesNamedInCp932AreReplacedAndDeletedByTheirListedNames) {
    TempDir dir;
    const std::string arc = dir / "sjis.zip";
    test::WriteZip(arc, {{test::Encode("表示/一覧表.txt", "CP932"), "one", false, ""},
                         {test::Encode("表示/能力.txt", "CP932"), "two", false, ""}});
    // The CP932 names are listed as UTF-8.
    EXPECT_EQ(UnzipLib().Names(arc),
              (std::vector<std::string>{"表示/一覧表.txt", "表示/能力.txt"}));
    WriteFile(dir / "in/表示/一覧表.txt", "new one");
    auto r = ZipLib().Run("  " + Q(arc) + " " + Q(dir / "in/") + " " + Q("表示/一覧表.txt"));
    ASSERT_EQ(r.rc, 0) << r.output;
    // After the replacement the replaced entry is listed last. It is then deleted, and extracted
    // by unzip, using the listed UTF-8 name.
    EXPECT_EQ(UnzipLib().Names(arc),
              (std::vector<std::string>{"表示/能力.txt", "表示/一覧表.txt"}));
    r = ZipLib().Run("-d  " + Q(arc) + " " + Q("表示/能力.txt"));
    ASSERT_EQ(r.rc, 0) << r.output;
    EXPECT_EQ(UnzipLib().Names(arc), std::vector<std::string>{"表示/一覧表.txt"});
    std::string out;
    ASSERT_EQ(Shell("unzip -p " + Quote(arc) + " " + Quote("表示/一覧表.txt"), out), 0) << out;
    EXPECT_EQ(out, "new one");
}

// Archives nobody should trust, written with Python's zipfile module.
void MakeHostileZip(const std::string& path) {
    // Writes names with "../", a leading "/" and "ok/../../", along with an entry whose Unix mode
    // bits mark it as a symbolic link to /tmp. Next comes an entry meant to be written through
    // that link, then one ordinary file.
    const std::string script = "import zipfile,sys\n"
                               "z=zipfile.ZipFile(sys.argv[1],'w')\n"
                               "z.writestr('../escape.txt','x')\n"
                               "z.writestr('/abs.txt','x')\n"
                               "z.writestr('ok/../../up.txt','x')\n"
                               "i=zipfile.ZipInfo('link')\n"
                               "i.create_system=3\n"
                               "i.external_attr=(0o120777<<16)\n"
                               "z.writestr(i,'/tmp')\n"
                               "z.writestr('link/through.txt','x')\n"
                               "z.writestr('fine.txt','fine')\n"
                               "z.close()\n";
    std::string out;
    ASSERT_EQ(RunPython(script, path + ".py", path, out), 0) << out;
}

TEST(Unzip32, RefusesNamesAndLinksLeavingTheFolder) {
    TempDir dir;
    const std::string arc = dir / "evil.zip";
    MakeHostileZip(arc);
    // The target is two levels down, out/deep/, so an escape of one or two levels would land
    // inside the temporary folder, where the checks below can see it.
    auto r = UnzipLib().Run("-x -o  " + Q(arc) + " " + Q(dir / "out/deep/"));
    // Extraction reports ARC_ERROR_UNSAFE_NAME but still writes the ordinary entry. No escaping
    // name is written, the link is not made, and nothing is written through it.
    EXPECT_EQ(r.rc, ARC_ERROR_UNSAFE_NAME) << r.output;
    EXPECT_EQ(ReadFile(dir / "out/deep/fine.txt"), "fine");
    EXPECT_FALSE(fs::exists(dir / "out/escape.txt"));
    EXPECT_FALSE(fs::exists(dir / "escape.txt"));
    EXPECT_FALSE(fs::exists(dir / "out/up.txt"));
    EXPECT_FALSE(fs::exists(dir / "out/deep/abs.txt") && !fs::exists("/abs.txt"));
    EXPECT_FALSE(fs::is_symlink(dir / "out/deep/link"));
    EXPECT_FALSE(fs::exists("/tmp/through.txt"));
}

TEST(Unzip32, DamagedArchivesFailWithoutHarm) {
    TempDir dir;
    WriteFile(dir / "d.bin", Sample(60));
    ASSERT_EQ(Shell("cd " + Quote(dir.Path()) + " && zip -q good.zip d.bin"), 0);
    const std::string good = ReadFile(dir / "good.zip");
    // Four damaged copies of a valid archive: the first half, the first 30 bytes, an empty file,
    // and a copy altered by Flipped.
    const std::vector<std::string> bad = {good.substr(0, good.size() / 2), good.substr(0, 30), "",
                                          Flipped(good, 60, 97, good.size() / 2)};
    for (size_t k = 0; k < bad.size(); ++k) {
        const std::string arc = dir / ("bad" + std::to_string(k) + ".zip");
        WriteFile(arc, bad[k]);
        const auto r = UnzipLib().Run("-x -o  " + Q(arc) + " " + Q(dir / "o/"));
        // Each damaged copy must fail extraction, the full-CRC check and -t. The index k is
        // printed with any failure.
        EXPECT_NE(r.rc, 0) << k;
        EXPECT_FALSE(UnzipLib().Check(arc.c_str(), ARC_CHECK_FULLCRC)) << k;
        EXPECT_NE(UnzipLib().Run("-t  " + Q(arc)).rc, 0) << k;
    }
    // A file that does not exist fails the check, and Open returns a null handle.
    EXPECT_FALSE(UnzipLib().Check((dir / "missing.zip").c_str(), 0));
    EXPECT_EQ(UnzipLib().Open(nullptr, (dir / "missing.zip").c_str(), 0), nullptr);
}

} // namespace
} // namespace qd::arctest
