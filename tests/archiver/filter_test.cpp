// The file filter and the directory search beneath it, on a temporary folder.
#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "archiver/drivers/filters.h"
#include "platform/clock.h"
#include "platform/datetime.h"
#include "platform/exceptions.h"
#include "platform/filefind.h"
#include "support/scratch.h"

namespace qd {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

// Each test gets a fresh folder. The current directory is saved because the filter may change it
// and some tests check that it comes back. TearDown also resets the fixed clock and the century
// window, which some tests change, to their defaults.
class Filter : public ::testing::Test {
protected:
    void SetUp() override {
        root = test::FreshTestDir("qd-filter-");
        savedCwd = fs::current_path();
    }
    void TearDown() override {
        // The directory is restored before remove_all, so the process never sits in a folder that
        // has been deleted.
        fs::current_path(savedCwd);
        fs::remove_all(root);
        clock::Reset();
        TwoDigitYearCenturyWindow = 50;
    }
    std::string Make(const std::string& rel, const std::string& content = "x") {
        const fs::path p = root / rel;
        fs::create_directories(p.parent_path());
        std::ofstream(p) << content;
        return p.string();
    }
    // Sets the last-write time to a local wall time.
    void Touch(const std::string& rel, int y, int mo, int d, int h, int mi, int s) {
        const TDateTime local = EncodeDate(y, mo, d) + EncodeTime(h, mi, s, 0);
        // Adding 0.5 rounds to the nearest second, so floating error in a day fraction such as
        // 23:59:59 does not drop a second through truncation.
        const int64_t localSecs = static_cast<int64_t>((local - UnixDateDelta) * 86400.0 + 0.5);
        FILETIME lft = UnixTimeToFileTime(localSecs), utc;
        ASSERT_TRUE(LocalFileTimeToFileTime(lft, utc));
        // Access and modification times are set to the same UTC instant, with zero nanoseconds.
        struct timespec times[2] = {{FileTimeToUnixTime(utc), 0}, {FileTimeToUnixTime(utc), 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, (root / rel).c_str(), times, 0), 0);
    }
    // When reports is given, each callback must carry FoundFileState and a non-empty name; in
    // every case the filter must finish without aborting.
    Names Run(TArchiverOptions& o, const std::string& base, const TFileArgs& files,
              int* reports = nullptr) {
        bool aborted = false;
        TFilterCallback cb;
        if (reports)
            cb = [reports](int state, LPEXTRACTINGINFOEX info, bool&) {
                EXPECT_EQ(state, FoundFileState);
                EXPECT_NE(info->szSourceFileName[0], '\0');
                ++*reports;
            };
        Names r = FilterFiles(o, base, files, aborted, cb);
        EXPECT_FALSE(aborted);
        return r;
    }
    std::string R(const std::string& rel) const { return (root / rel).string(); }

    fs::path root;
    fs::path savedCwd;
};

TEST(FilterHelpers, JoinPath) {
    // A slash is added only when the folder lacks one, and an empty folder gives the bare name.
    EXPECT_EQ(JoinPath("", "a.txt"), "a.txt");
    EXPECT_EQ(JoinPath("/", "a.txt"), "/a.txt");
    EXPECT_EQ(JoinPath("/d", "a.txt"), "/d/a.txt");
    EXPECT_EQ(JoinPath("/d/", "a.txt"), "/d/a.txt");
    EXPECT_EQ(ExtractNamePart("/d/x/*.txt"), "*.txt");
    EXPECT_EQ(ExtractNamePart("a.txt"), "a.txt");
    EXPECT_TRUE(HasWildcards("a?.txt"));
    EXPECT_TRUE(HasWildcards("*"));
    EXPECT_FALSE(HasWildcards("a.txt"));
}

TEST(FilterHelpers, WildcardsMatchWithoutCase) {
    EXPECT_TRUE(MatchesMask("Report.TXT", "*.txt"));
    // As on Windows, "*.*" also matches a name with no dot.
    EXPECT_TRUE(MatchesMask("noext", "*.*"));
    EXPECT_TRUE(MatchesMask("a.b.c", "*.*"));
    EXPECT_TRUE(MatchesMask("abc", "a?c"));
    // ? counts characters, not bytes: the name before ".txt" is two characters, even though it
    // takes 6 bytes in UTF-8.
    EXPECT_TRUE(MatchesMask("日本.txt", "??.txt"));
    EXPECT_FALSE(MatchesMask("abc", "a?"));
    EXPECT_FALSE(MatchesMask("a.txt", "*.bak"));
    EXPECT_TRUE(MatchesMask("x.tar.gz", "*.gz"));
}

TEST(FilterHelpers, ParseFilterDate) {
    // With the clock fixed in 2026 and a window of 0, a two-digit year such as 01 becomes 2001.
    clock::SetFixed(std::chrono::system_clock::from_time_t(1780000000)); // in 2026
    TwoDigitYearCenturyWindow = 0;
    const TDateTime jan1 = EncodeDate(2001, 1, 1), jan31 = EncodeDate(2001, 1, 31);
    struct {
        const char* text;
        const char* defaultTime;
        TDateTime expected;
    } cases[] = {
        {"20010101", "000000", jan1},
        {"l20010101", "000000", jan1},
        {"010131", "235959", jan31 + EncodeTime(23, 59, 59, 0)},
        {"l010131", "235959", jan31 + EncodeTime(23, 59, 59, 0)},
        {"010131123456", "235959", jan31 + EncodeTime(12, 34, 56, 0)},
        {"20010131123456", "000000", jan31 + EncodeTime(12, 34, 56, 0)},
        {"2001", "000000", 0},
        {"", "000000", 0},
        {"l", "000000", 0},
        {"L20010101", "000000", 0}, // only a lower-case l is dropped
    };
    // Accepted lengths are 8 digits (date), 6 (yymmdd), 12 (yymmddhhmmss) and 14; when no time is
    // given, defaultTime fills it in. Any other length gives 0, meaning no bound.
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(ParseFilterDate(c.text, c.defaultTime), c.expected) << c.text;
    EXPECT_DOUBLE_EQ(ParseFilterDate(NotGivenText, "000000"), 0);
    // Month 13 or a letter throws EConvertError. In "010101256000" the hour is 25, which also
    // throws. A '-' throws ERangeError.
    EXPECT_THROW(ParseFilterDate("20011301", "000000"), EConvertError);
    EXPECT_THROW(ParseFilterDate("2001x101", "000000"), EConvertError);
    EXPECT_THROW(ParseFilterDate("010101256000", "000000"), EConvertError);
    EXPECT_THROW(ParseFilterDate("2001-101", "000000"), ERangeError);
}

TEST(FilterHelpers, ExpandYear) {
    clock::SetFixed(std::chrono::system_clock::from_time_t(1780000000)); // in 2026
    TwoDigitYearCenturyWindow = 0;
    EXPECT_EQ(ExpandYear(1), 2001);
    EXPECT_EQ(ExpandYear(99), 2099);
    TwoDigitYearCenturyWindow = 50; // 1976..2075
    EXPECT_EQ(ExpandYear(1), 2001);
    // 2026 - 50 = 1976, so 75 maps to 2075, which lies inside the window, while 76 would give
    // 2076, which lies past 2075, and so it becomes 1976.
    EXPECT_EQ(ExpandYear(75), 2075);
    EXPECT_EQ(ExpandYear(76), 1976);
    EXPECT_EQ(ExpandYear(99), 1999);
}

TEST_F(Filter, FileTimesBecomeLocalDateTimes) {
    Make("t.txt");
    Touch("t.txt", 2001, 1, 1, 0, 0, 0);
    TSearchRec rec;
    ASSERT_EQ(FindFirst(R("t.txt"), faAnyFile, rec), 0);
    // Because the file was stamped at local midnight, it reads back as exactly that local date.
    EXPECT_DOUBLE_EQ(FileTimeToLocalDateTime(rec.LastWriteTime), EncodeDate(2001, 1, 1));
    FindClose(rec);
    // A zero FILETIME converts to 0.
    EXPECT_EQ(FileTimeToLocalDateTime(FILETIME{0, 0}), 0);
}

TEST_F(Filter, AttributesOfEntries) {
    Make("plain.txt");
    Make(".hidden");
    fs::create_directories(root / "dir");
    ASSERT_EQ(::mkfifo(R("fifo").c_str(), 0600), 0);
    Make("ro.txt");
    fs::permissions(root / "ro.txt", fs::perms::owner_read);
    const bool root_user = ::geteuid() == 0;
    // The mapping from POSIX: a regular file is archive, a name starting with a dot adds hidden, a
    // directory (with or without a trailing slash) is directory only, a FIFO is system, and a
    // missing write permission adds read-only.
    EXPECT_EQ(GetFileAttributes(R("plain.txt")), faArchive);
    EXPECT_EQ(GetFileAttributes(R(".hidden")), faArchive | faHidden);
    EXPECT_EQ(GetFileAttributes(R("dir")), faDirectory);
    EXPECT_EQ(GetFileAttributes(R("dir/")), faDirectory);
    EXPECT_EQ(GetFileAttributes(R("fifo")), faSysFile);
    if (!root_user) { // root may write anything
        EXPECT_EQ(GetFileAttributes(R("ro.txt")), faArchive | faReadOnly);
    }
    EXPECT_EQ(GetFileAttributes(R("missing")), INVALID_FILE_ATTRIBUTES);

    // The default mask (read-only + archive) skips hidden, system and folder entries.
    Names found;
    TSearchRec rec;
    // FindClose is called only after a successful FindFirst, and the loop runs until FindNext
    // returns nonzero.
    if (FindFirst(R("*"), 0x21, rec) == 0) {
        do
            found.push_back(rec.Name);
        while (FindNext(rec) == 0);
        FindClose(rec);
    }
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (Names{"plain.txt", "ro.txt"}));
    // A missing folder and a pattern with no match give different errors.
    EXPECT_EQ(FindFirst(R("nodir/*"), faAnyFile, rec), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(FindFirst(R("*.none"), faAnyFile, rec), ERROR_FILE_NOT_FOUND);
}

TEST_F(Filter, OneAbsoluteFileIsListedAsItIsAndOptionsAreReset) {
    const std::string f = Make("Data/Report.txt");
    TArchiverOptions o;
    o.Setjo("20000101");
    o.Setjob("20991231");
    o.Setr(0);
    // An existing absolute file comes back unchanged, and FilterFiles rewrites r, p, jo and job in
    // the options it is given.
    EXPECT_EQ(Run(o, "", TFileArgs{f}), (Names{f}));
    EXPECT_EQ(o.r(), -1);
    EXPECT_EQ(o.p(), 1);
    EXPECT_TRUE(IsNotGiven(o.jo()));
    EXPECT_TRUE(IsNotGiven(o.job()));
}

TEST_F(Filter, DuplicatesAreListedAndReportedOnce) {
    const std::string f = Make("a.txt");
    Make("b.txt");
    TArchiverOptions o;
    int reports = 0;
    // f is named twice and the pattern matches it a third time, yet it is listed and reported
    // once, in first-seen order, followed by b.txt: 2 reports.
    EXPECT_EQ(Run(o, "", TFileArgs{f, f, R("*.txt")}, &reports), (Names{f, R("b.txt")}));
    EXPECT_EQ(reports, 2);
}

TEST_F(Filter, NamesDifferingOnlyInCaseAreDistinctFiles) {
    Make("a.txt", "1");
    Make("A.txt", "2");
    TArchiverOptions o;
    // On a case-sensitive file system both files are kept.
    EXPECT_EQ(Run(o, "", TFileArgs{R("*.txt")}), (Names{R("A.txt"), R("a.txt")}));
}

// A name without wildcards, or one that exists, is that file byte for byte; only a
// pattern that names no file matches the Windows way, without regard to case.
TEST_F(Filter, LiteralNamesTakeExactlyThatFile) {
    // Some of these names contain * or ? themselves, or differ only in case.
    for (const char* name : {"Report.txt", "REPORT.txt", "a*b.txt", "aXb.txt", "AXB.txt", "q?.txt",
                             "qq.txt", "[x].txt", "x.txt", "sub/Report.txt"})
        Make(name);
    const struct {
        const char* given;
        int r;
        Names listed;
    } cases[] = {
        {"Report.txt", -1, {R("Report.txt")}},
        {"report.txt", -1, {}},
        {"a*b.txt", -1, {R("a*b.txt")}},
        {"q?.txt", -1, {R("q?.txt")}},
        {"[x].txt", -1, {R("[x].txt")}},
        {"a?b.txt", -1, {R("a*b.txt"), R("AXB.txt"), R("aXb.txt")}},
        {"rep*.TXT", -1, {R("REPORT.txt"), R("Report.txt")}},
        // A literal name is looked for under its own spelling in subfolders too.
        {"Report.txt", 1, {R("Report.txt"), R("sub/Report.txt")}},
    };
    for (const auto& c : cases) {
        TArchiverOptions o;
        o.Setr(c.r);
        o.Setp(-1);
        EXPECT_EQ(Run(o, "", TFileArgs{R(c.given)}), c.listed) << c.given << " r=" << c.r;
    }
}

TEST_F(Filter, HiddenAndSystemFilesOnlyOnRequest) {
    Make(".secret");
    ASSERT_EQ(::mkfifo(R("pipe").c_str(), 0600), 0);
    TArchiverOptions o;
    // Without a, the hidden file and the FIFO are dropped even when named explicitly; a=1 keeps
    // them.
    EXPECT_EQ(Run(o, "", TFileArgs{R(".secret"), R("pipe")}), Names{});
    TArchiverOptions withA;
    withA.Seta(1);
    EXPECT_EQ(Run(withA, "", TFileArgs{R(".secret"), R("pipe")}), (Names{R(".secret"), R("pipe")}));
}

TEST_F(Filter, ExclusionsDropMatchesWhateverTheCase) {
    Make("keep.txt");
    Make("a.bak");
    Make("B.BAK");
    TArchiverOptions o;
    o.Setjx({"*.bak"});
    // *.bak also drops B.BAK. Under a base folder the listed names are relative to it.
    EXPECT_EQ(Run(o, root.string(), TFileArgs{"*.*"}), (Names{"keep.txt"}));
}

TEST_F(Filter, DateBoundsAreInclusive) {
    clock::SetFixed(std::chrono::system_clock::from_time_t(1780000000)); // in 2026
    TwoDigitYearCenturyWindow = 0;
    struct {
        const char* name;
        int y, mo, d, h, mi, s;
    } files[] = {
        {"before.txt", 2000, 12, 31, 23, 59, 59},
        {"first.txt", 2001, 1, 1, 0, 0, 0},
        {"last.txt", 2001, 1, 31, 23, 59, 59},
        {"after.txt", 2001, 2, 1, 0, 0, 0},
    };
    for (const auto& f : files) {
        Make(f.name);
        Touch(f.name, f.y, f.mo, f.d, f.h, f.mi, f.s);
    }
    // The 8-digit lower bound and the 6-digit upper bound both land in 2001 through the window of
    // 0, and the l-prefixed forms give the same result.
    for (const auto& [jo, job] : {std::pair{"20010101", "010131"}, {"l20010101", "l010131"}}) {
        TArchiverOptions o;
        o.Setjo(jo);
        o.Setjob(job);
        EXPECT_EQ(Run(o, root.string(), {}), (Names{"first.txt", "last.txt"})) << jo;
    }
    TArchiverOptions noBound;
    // "2001" has a length that parses as 0, so there is no bound and all 4 files pass.
    noBound.Setjo("2001");
    EXPECT_EQ(Run(noBound, root.string(), {}).size(), 4u);

    TArchiverOptions bad;
    bad.Setjo("20011341");
    // The parse error propagates out of the filter, and the current directory is restored anyway.
    EXPECT_THROW(Run(bad, root.string(), {}), EConvertError);
    EXPECT_EQ(fs::current_path(), savedCwd);
}

TEST_F(Filter, Recursion) {
    Make("d/a.txt");
    Make("d/b.doc");
    Make("d/s/a.txt");
    Make("d/s/t/c.txt");
    const std::string d = R("d");
    struct {
        int r, p;
        std::string spec;
        Names expected;
    } cases[] = {
        {-1, -1, d + "/*.txt", {d + "/a.txt"}},
        {1, 1, d + "/*.txt", {d + "/a.txt", d + "/s/a.txt", d + "/s/t/c.txt"}},
        {1, 1, d + "/a.txt", {d + "/a.txt"}},
        {1, 0, d + "/a.txt", {d + "/a.txt", d + "/s/a.txt"}},
        {1, -1, d + "/a.txt", {d + "/a.txt", d + "/s/a.txt"}},
        {2, 1, d, {d + "/a.txt", d + "/b.doc", d + "/s/a.txt", d + "/s/t/c.txt"}},
        {1, 1, d, {}},
    };
    for (const auto& c : cases) {
        TArchiverOptions o;
        o.Setr(static_cast<int8_t>(c.r));
        o.Setp(static_cast<int8_t>(c.p));
        EXPECT_EQ(Run(o, "", TFileArgs{c.spec}), c.expected) << c.r << " " << c.p << " " << c.spec;
    }
}

TEST_F(Filter, LinkedFoldersAreNotWalked) {
    Make("d/a.txt");
    // The loop link points back to d; it is not followed, so d/loop/a.txt never appears and the
    // walk ends.
    fs::create_directory_symlink(root / "d", root / "d" / "loop");
    TArchiverOptions o;
    o.Setr(1);
    EXPECT_EQ(Run(o, "", TFileArgs{R("d/*.txt")}), (Names{R("d/a.txt")}));
}

TEST_F(Filter, NamesRelativeToTheBaseFolder) {
    Make("src/sub/b.txt");
    Make("src/sub/deeper/c.txt");
    TArchiverOptions o;
    // jf -2 makes names relative to the base folder; a base of "src/" gives "sub/b.txt".
    o.Setjf(-2);
    o.Setr(1);
    EXPECT_EQ(Run(o, R("src/"), TFileArgs{R("src/sub/*.txt")}),
              (Names{"sub/b.txt", "sub/deeper/c.txt"}));
    TArchiverOptions noSlash;
    noSlash.Setjf(-2);
    noSlash.Setr(1);
    // Without a trailing '/' the names count from the base folder's parent; the walk
    // still reaches the deeper folders.
    EXPECT_EQ(Run(noSlash, R("src"), TFileArgs{R("src/sub/*.txt")}),
              (Names{"src/sub/b.txt", "src/sub/deeper/c.txt"}));
}

TEST_F(Filter, NoArgumentsTakesTheBaseFolder) {
    Make("b/one.txt");
    Make("b/two.dat");
    Make("b/sub/three.txt");
    TArchiverOptions o;
    // With no file arguments every file of the base folder is listed relative to it, and r 1 adds
    // the subfolders.
    EXPECT_EQ(Run(o, R("b"), {}), (Names{"one.txt", "two.dat"}));
    TArchiverOptions r;
    r.Setr(1);
    EXPECT_EQ(Run(r, R("b"), {}), (Names{"one.txt", "sub/three.txt", "two.dat"}));
    EXPECT_EQ(fs::current_path(), savedCwd);
    // An empty text is kept as a pattern and matches nothing.
    TArchiverOptions e;
    EXPECT_EQ(Run(e, R("b"), TFileArgs{std::string()}), Names{});
}

TEST_F(Filter, MissingPatternsContributeNothing) {
    TArchiverOptions o;
    // A missing folder and a missing literal name both add nothing, without any error.
    EXPECT_EQ(Run(o, "", TFileArgs{R("none/*.txt"), R("nothing.txt")}), Names{});
}

TEST_F(Filter, UnenterableBaseFolderRaisesAndChangesNothing) {
    TArchiverOptions o;
    bool aborted = false;
    // The base folder is entered before anything else, so the failure leaves the options and the
    // current directory as they were.
    EXPECT_THROW(FilterFiles(o, R("no/such/dir"), {}, aborted, nullptr), EInOutError);
    EXPECT_EQ(fs::current_path(), savedCwd);
    EXPECT_EQ(o.r(), -1);
    EXPECT_EQ(o.p(), -1); // options untouched
}

TEST_F(Filter, CallbackCanCancel) {
    for (int i = 0; i < 5; ++i)
        Make("c/f" + std::to_string(i) + ".txt");
    TArchiverOptions o;
    bool aborted = false;
    int calls = 0;
    std::string reported;
    // The first report sets abort, so the filter stops after one name, marks aborted and still
    // returns that name.
    const Names r = FilterFiles(o, "", TFileArgs{R("c/*.txt"), R("c/f4.txt")}, aborted,
                                [&](int state, LPEXTRACTINGINFOEX info, bool& abort) {
                                    EXPECT_EQ(state, 0x0805);
                                    reported = info->szSourceFileName;
                                    ++calls;
                                    abort = true;
                                });
    EXPECT_TRUE(aborted);
    EXPECT_EQ(calls, 1);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(reported, r[0]);
    EXPECT_EQ(o.p(), 1); // reset as usual
}

TEST_F(Filter, LongNamesAreCutToTheProgressField) {
    const std::string part(200, 'n');
    // The path runs past 600 characters, counting the root plus three 200-character parts.
    const std::string f = Make(part + "/" + part + "/" + std::string(200, 'f'));
    TArchiverOptions o;
    bool aborted = false;
    size_t len = 0;
    FilterFiles(o, "", TFileArgs{f}, aborted, [&](int, LPEXTRACTINGINFOEX info, bool&) {
        len = strnlen(info->szSourceFileName, 513);
    });
    // The 513-byte progress field holds 512 characters plus the terminator; strnlen caps the count
    // at 513, so any overrun would show.
    EXPECT_EQ(len, 512u);
}

} // namespace
} // namespace qd
