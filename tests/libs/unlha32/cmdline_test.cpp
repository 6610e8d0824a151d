// What the LHA library reads from its command line: quoted names stay names whatever they
// look like, an existing name is packed exactly, and every switch is acted on or refused.
// The archives are listed with lhasa.
#include "support.h"

#include "libs/cmdline/listing.h"

#include <set>
#include <sys/stat.h>
#include <utime.h>

namespace qd::lhatest {
namespace {

using libtest::LhasaNames;

void SetTime(const std::string& path, time_t t) {
    const struct utimbuf times { t, t };
    utime(path.c_str(), &times);
}

time_t Local(int year, int month, int day) {
    struct tm tm {};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = 12;
    tm.tm_isdst = -1;
    return mktime(&tm);
}

class UnlhaCmdline : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(Api::Get().Unlha, nullptr) << dlerror();
        Shell("mkdir -p " + Quote(dir / "in"));
        // Every name below has a neighbour that a wildcard or a case-blind match of it
        // would also take; "list" is what "@list" would read as a response file.
        for (const char* name :
             {"Report.txt", "REPORT.txt", "a*b.txt", "aXb.txt", "q?.txt", "qq.txt", "[x].txt",
              "x.txt", "-x0", "-jxq", "@list", "back\\", "next.txt"})
            WriteFile(dir / (std::string("in/") + name), name);
        WriteFile(dir / "in/list", "\"x.txt\"\r\n");
    }
    TempDir dir;
};

struct NameCase {
    std::vector<std::string> given; // quoted on the line, as the driver writes names
    std::set<std::string> packed;
};

TEST_F(UnlhaCmdline, QuotedNamesArePackedExactlyAsGiven) {
    const NameCase cases[] = {
        {{"Report.txt"}, {"Report.txt"}},
        {{"a*b.txt"}, {"a*b.txt"}},
        {{"q?.txt"}, {"q?.txt"}},
        {{"[x].txt"}, {"[x].txt"}},
        {{"-x0"}, {"-x0"}},
        {{"-jxq"}, {"-jxq"}},
        {{"@list"}, {"@list"}},
        // A name ending in a backslash closes its quotes: the next word stays a name.
        {{"back\\", "next.txt"}, {"back\\", "next.txt"}},
        // A pattern that names no file still matches, with case.
        {{"a?b.txt"}, {"a*b.txt", "aXb.txt"}},
        {{"Re*.txt"}, {"Report.txt"}},
        // A response file that is not also a file's name is read.
        {{"@" + dir / "in/list"}, {"x.txt"}},
    };
    int n = 0;
    for (const NameCase& c : cases) {
        const std::string archive = dir / ("a" + std::to_string(n++) + ".lzh");
        std::string line = "u -+ -x1 \"" + archive + "\" \"" + (dir / "in/") + "\"";
        for (const std::string& g : c.given)
            line += " \"" + g + "\"";
        Result r = RunLine(line + " ");
        ASSERT_EQ(r.rc, 0) << line << "\n" << r.output;
        EXPECT_EQ(LhasaNames(archive), c.packed) << line;
    }
}

TEST_F(UnlhaCmdline, QuotedWordsBeforeTheArchiveAreOnlyTheDriversTextSwitches) {
    // "-x0" quoted before the archive is the archive's name, not a switch.
    Result r = RunLine("u -+ \"" + (dir / "-x0.lzh") + "\" \"" + (dir / "in/") + "\" \"x.txt\"");
    ASSERT_EQ(r.rc, 0) << r.output;
    EXPECT_EQ(LhasaNames(dir / "-x0.lzh"), (std::set<std::string>{"x.txt"}));
    // The driver's own quoted switches still work there.
    r = RunLine("u -+ \"-jx*.txt\" \"" + (dir / "b.lzh") + "\" \"" + (dir / "in/") +
                "\" \"x.txt\" \"-x0\"");
    ASSERT_EQ(r.rc, 0) << r.output;
    EXPECT_EQ(LhasaNames(dir / "b.lzh"), (std::set<std::string>{"-x0"}));
}

TEST_F(UnlhaCmdline, DateSwitchesChooseFilesByTheirLastWrite) {
    Shell("mkdir -p " + Quote(dir / "dated"));
    WriteFile(dir / "dated/old.txt", "old");
    WriteFile(dir / "dated/new.txt", "new");
    SetTime(dir / "dated/old.txt", Local(2001, 1, 1));
    SetTime(dir / "dated/new.txt", Local(2020, 6, 1));
    const struct {
        const char* switches;
        std::set<std::string> packed;
    } cases[] = {
        {"\"-jo20100101\"", {"new.txt"}},
        {"\"-job20100101\"", {"old.txt"}},
        {"\"-jo100101\" \"-job20200601\"", {"new.txt"}},
        {"\"-jo20010101\" \"-job20010101\"", {"old.txt"}},
        {"\"-jol20010102000000\"", {"new.txt"}},
        {"\"-jo\"", {"new.txt", "old.txt"}},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string archive = dir / ("d" + std::to_string(n++) + ".lzh");
        Result r = RunLine(std::string("u -+ ") + c.switches + " \"" + archive + "\" \"" +
                           (dir / "dated/") + "\" \"*.txt\"");
        ASSERT_EQ(r.rc, 0) << c.switches << "\n" << r.output;
        EXPECT_EQ(LhasaNames(archive), c.packed) << c.switches;
    }
}

// -jso1 (the worker's overwrite switch) lets a freshen replace an entry whatever the
// file's time, as -c1 does; without either only newer files replace their entries.
TEST_F(UnlhaCmdline, FreshenWithTheOverwriteSwitchIgnoresTimes) {
    const std::string archive = dir / "f.lzh";
    WriteFile(dir / "in/t.txt", "first");
    SetTime(dir / "in/t.txt", Local(2020, 1, 1));
    Result r = RunLine("u -+ \"" + archive + "\" \"" + (dir / "in/") + "\" \"t.txt\"");
    ASSERT_EQ(r.rc, 0) << r.output;
    WriteFile(dir / "in/t.txt", "second, older");
    SetTime(dir / "in/t.txt", Local(2010, 1, 1));
    const struct {
        const char* switches;
        const char* stored;
    } cases[] = {{"", "first"}, {"-jso1", "second, older"}};
    for (const auto& c : cases) {
        r = RunLine(std::string("f -+ ") + c.switches + " \"" + archive + "\" \"" + (dir / "in/") +
                    "\" \"t.txt\"");
        ASSERT_EQ(r.rc, 0) << c.switches << "\n" << r.output;
        EXPECT_EQ(Capture("bsdtar xOf " + Quote(archive) + " t.txt"), c.stored) << c.switches;
    }
}

TEST_F(UnlhaCmdline, SwitchesThatAreNotActedOnAreRefused) {
    Shell("mkdir -p " + Quote(dir / "work"));
    WriteFile(dir / "not a folder", "");
    for (const std::string& sw :
         std::vector<std::string>{"-m1",
                                  "-h2",
                                  "-i1",
                                  "-l1",
                                  "-o1",
                                  "-s1",
                                  "-t1",
                                  "-u1",
                                  "-y1",
                                  "-z1",
                                  "-jc1",
                                  "-jf1",
                                  "-ji1",
                                  "-jm5",
                                  "-jyc1",
                                  "-ga1",
                                  "-gw1",
                                  "-x1q",
                                  "\"-jzcomment\"",
                                  "\"-grpass\"",
                                  "\"-jo20101301\"",
                                  "\"-job2010\"",
                                  "\"-w" + (dir / "not a folder") + "/\""}) {
        const std::string archive = dir / "refused.lzh";
        Result r =
            RunLine("u -+ " + sw + " \"" + archive + "\" \"" + (dir / "in/") + "\" \"x.txt\"");
        EXPECT_EQ(r.rc, sw.rfind("\"-w", 0) == 0 ? UNLHA_ERROR_TMP_OPEN : UNLHA_ERROR_COMMAND_NAME)
            << sw << "\n"
            << r.output;
        EXPECT_FALSE(Exists(archive)) << sw;
    }
    // A switch is also refused with a verb it does nothing for.
    ASSERT_EQ(RunLine("u -+ \"" + (dir / "v.lzh") + "\" \"" + (dir / "in/") + "\" \"x.txt\"").rc,
              0);
    for (const char* line : {"x -r1", "x -p1", "x -a1", "x \"-jx*.txt\"", "x \"-jo20100101\"",
                             "l -x1", "t -c1", "d -x0", "d -jso1"}) {
        const std::string full =
            std::string(line) + " \"" + (dir / "v.lzh") + "\" \"" + (dir / "out/") + "\"";
        Result r = RunLine(full + (line[0] == 'd' ? " \"x.txt\"" : ""));
        EXPECT_EQ(r.rc, UNLHA_ERROR_COMMAND_NAME) << full << "\n" << r.output;
    }
    EXPECT_FALSE(Exists(dir / "out"));
    EXPECT_EQ(LhasaNames(dir / "v.lzh"), (std::set<std::string>{"x.txt"}));
    // A work folder on the archive's file system is used.
    Result r = RunLine("u -+ \"-w" + (dir / "work") + "/\" \"" + (dir / "w.lzh") + "\" \"" +
                       (dir / "in/") + "\" \"x.txt\"");
    ASSERT_EQ(r.rc, 0) << r.output;
    EXPECT_EQ(LhasaNames(dir / "w.lzh"), (std::set<std::string>{"x.txt"}));
}

} // namespace
} // namespace qd::lhatest
