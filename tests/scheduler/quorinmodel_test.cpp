/*
 * Drives the scheduling model against in-memory job and log lists, a fixed clock and a recording
 * launcher, so each test can run ticks, launches, log writes and job-file loads without a window
 * or real programs. The fixture sends every launch through Starter and every message box through a
 * responder that records its text, and it pins TZ to UTC so log stamps read as plain UTC times.
 * Tests move the fixed clock forward between Tick calls to act as the timer. Job-file and log-file
 * tests work in a fresh folder that TearDown deletes.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "fakeviews.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/exceptions.h"
#include "platform/linesfile.h"
#include "support/files.h"
#include "support/scratch.h"

using namespace qd;
namespace fs = std::filesystem;

namespace {

using test::ReadFile;

class ModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // TZ is set and tzset called before the clock is fixed, so stamps built from it come out
        // in UTC and match the expected strings, for example 09:30:00 two seconds after the fixed
        // start.
        setenv("TZ", "UTC", 1);
        tzset();
        dir_ = test::FreshTestDir("quorin-model-");
        // The job list lives in the test folder, and the tests expect the model's TaskLog files to
        // appear in the same folder.
        model_.SetJobListPath((dir_ / "quorin.Dat").string());
        // No process is started: the line is recorded, and any line containing "missing" returns
        // 2, which the tests see logged as Failure, while every other line returns 33 and is
        // logged as Executed.
        model_.Starter = [this](const std::string& line) -> UINT {
            started_.push_back(line);
            return line.find("missing") == std::string::npos ? 33 : 2;
        };
        // Answering OK at once keeps any report from blocking the test, and messages_ lets a test
        // count and read the reports.
        SetMessageResponder([this](TMsgDlgType, const std::string& t, unsigned) {
            messages_.push_back(t);
            return int(mrOk);
        });
        // Wednesday 16 December 2026, 09:29:58 UTC.
        clock::SetFixed(std::chrono::system_clock::from_time_t(1797413398));
    }
    void TearDown() override {
        // The fixed clock and the responder are process-wide, so they are reset here before the
        // next test's SetUp replaces them.
        clock::Reset();
        SetMessageResponder(nullptr);
        fs::remove_all(dir_);
    }

    // Adds a card and its ticked line.
    void AddCard(int index, const std::string& line, bool ticked = true) {
        // The card is filled first, and empty unticked lines are then added up to the index,
        // because SetLine and SetTicked ignore any index at or beyond LineCount.
        model_.JobCards[index] = CardFromLine(line);
        while (model_.LineCount() <= index)
            model_.AddLine("", false);
        // The line's text is the card's Note, the last field of the card line.
        model_.SetLine(index, model_.JobCards[index].Note, ticked);
    }
    std::string LogFile() const { return (dir_ / "TaskLog.Log").string(); }

    fs::path dir_;
    test::MemoryJobList jobs_;
    test::MemoryLogList log_;
    // Declared after jobs_ and log_ because members are built in declaration order and the model
    // takes both lists when it is constructed.
    QuorinModel model_{jobs_, log_};
    std::vector<std::string> started_;
    std::vector<std::string> messages_;
};

// Eight ticks 500 ms apart cover 09:29:58.0 to 09:30:01.5, so 09:30:00 is read on two ticks and
// must still launch once. Alpha and Beta are active, set for Wednesday and ticked. Gamma is
// inactive, Delta sets no day, Eps is unticked, and Zeta sets only the first-day flag on 16
// December.
TEST_F(ModelTest, TimerLaunchesDueCardsOnceInLineOrder) {
    AddCard(0, "1,0,0,1,0,0,0,0,0,0,0,1,0,09:30:00,/bin/prog,first,Alpha");
    AddCard(1, "1,0,0,1,0,0,0,0,0,0,0,0,0,09:30:00,missing-prog,,Beta");
    AddCard(2, "0,0,0,1,0,0,0,0,0,0,0,0,0,09:30:00,/bin/inactive,,Gamma");
    AddCard(3, "1,0,0,0,0,0,0,0,0,0,0,0,0,09:30:00,/bin/noday,,Delta");
    AddCard(4, "1,0,0,1,0,0,0,0,0,0,0,0,0,09:30:00,/bin/unticked,,Eps", false);
    AddCard(5, "1,0,0,0,0,0,0,0,0,1,0,0,0,09:30:01,  /bin/later,,Zeta");
    for (int tick = 0; tick < 8; ++tick) {
        model_.Tick();
        clock::Advance(std::chrono::milliseconds(500));
    }
    // With the argument flag set, the program and argument are joined by a space; Beta sets no
    // flag and its argument is empty, so it is started as the bare program.
    EXPECT_EQ(started_, (std::vector<std::string>{"/bin/prog first", "missing-prog"}));
    ASSERT_EQ(log_.lines.size(), 2u);
    EXPECT_EQ(log_.lines[0], "[2026 Dec/16 09:30:00] Executed Alpha");
    EXPECT_EQ(log_.lines[1], "[2026 Dec/16 09:30:00] Failure Beta");
    // The file gets the same lines as the list, each ended by CR LF.
    EXPECT_EQ(ReadFile(LogFile()),
              "[2026 Dec/16 09:30:00] Executed Alpha\r\n[2026 Dec/16 09:30:00] Failure Beta\r\n");
}

TEST_F(ModelTest, TicksAreKeptByTheModelAndShownInTheList) {
    AddCard(0, "1,0,0,1,0,0,0,0,0,0,0,0,0,09:29:58,/bin/a,,A");
    AddCard(1, "1,0,0,1,0,0,0,0,0,0,0,0,0,09:29:58,/bin/b,,B");
    model_.SetTicked(0, false);
    EXPECT_FALSE(model_.Ticked(0));
    EXPECT_FALSE(jobs_.Checked(0));
    EXPECT_TRUE(model_.Ticked(1));
    EXPECT_TRUE(jobs_.Checked(1));
    // What the list shows is not asked: only the model's ticks decide.
    jobs_.lines[0].checked = true;
    model_.Tick();
    EXPECT_EQ(started_, std::vector<std::string>{"/bin/b"});

    // No such line: nothing changes, in the model or in the list.
    for (int index : {-1, 2, 100}) {
        model_.SetTicked(index, true);
        model_.SetLine(index, "x", true);
        EXPECT_FALSE(model_.Ticked(index)) << index;
    }
    EXPECT_EQ(model_.LineCount(), 2);
    EXPECT_EQ(jobs_.Count(), 2);

    // A load ticks the active cards' lines; Delete ALL unticks them all.
    model_.CardsFromList({"1,0,0,0,0,0,0,0,0,0,0,0,0,,,,On", "0,0,0,0,0,0,0,0,0,0,0,0,0,,,,Off"});
    EXPECT_EQ(model_.LineCount(), 2);
    EXPECT_TRUE(model_.Ticked(0));
    EXPECT_FALSE(model_.Ticked(1));
    model_.ClearAll();
    // ClearAll rebuilds the full list of 100 lines, not only the two lines the load left.
    EXPECT_EQ(model_.LineCount(), 100);
    for (int i = 0; i < 100; ++i)
        EXPECT_FALSE(model_.Ticked(i)) << i;
}

TEST_F(ModelTest, SkippedSecondsAreExaminedAtTheNextTick) {
    AddCard(0, "1,0,0,1,0,0,0,0,0,0,0,0,0,09:30:00,/bin/prog,,Late");
    model_.Tick(); // 09:29:58
    clock::Advance(std::chrono::seconds(40));
    model_.Tick(); // 09:30:38: 09:30:00 lies in the gap
    EXPECT_EQ(started_.size(), 1u);
    // A further tick at the same moment finds no new second to examine, so the card is not
    // launched again.
    model_.Tick();
    EXPECT_EQ(started_.size(), 1u);
}

TEST_F(ModelTest, JobEnableOffPausesAndLoggingOffKeepsTheFileAlone) {
    AddCard(0, "1,0,0,1,0,0,0,0,0,0,0,0,0,09:29:58,/bin/prog,,P");
    // With JOBEnable off, a card due at the clock's exact second 09:29:58 still does not start.
    model_.JOBEnable = false;
    model_.Tick();
    EXPECT_TRUE(started_.empty());
    model_.JOBEnable = true;
    // With Logging off, the line still goes to the on-screen log list but the log file is never
    // created.
    model_.Logging = false;
    jobs_.selected = 0;
    model_.LaunchSelected(); // TEST Launch still works and is listed
    EXPECT_EQ(started_.size(), 1u);
    ASSERT_EQ(log_.lines.size(), 1u);
    // A test launch puts angle brackets around its outcome, which sets it apart from a timer
    // launch.
    EXPECT_EQ(log_.lines[0], "[2026 Dec/16 09:29:58] <Executed> P");
    EXPECT_FALSE(fs::exists(LogFile()));
}

TEST_F(ModelTest, TestLaunchNeedsSelectionAndActive) {
    AddCard(0, "0,0,0,0,0,0,0,0,0,0,0,0,0,,/bin/x,,Off");
    // With no line selected, nothing is started or logged.
    model_.LaunchSelected();
    EXPECT_TRUE(log_.lines.empty());
    jobs_.selected = 0;
    // A selected but inactive card is not started, and the refusal is still logged as a test
    // failure.
    model_.LaunchSelected();
    EXPECT_TRUE(started_.empty());
    ASSERT_EQ(log_.lines.size(), 1u);
    EXPECT_EQ(log_.lines[0], "[2026 Dec/16 09:29:58] <Failure> Off");
}

TEST_F(ModelTest, CommandLineRules) {
    TJOB_CARD c;
    c.Program = " \t /bin/echo";
    c.ArgCheck = true;
    // Leading blanks and tabs of Program are dropped; with the argument flag set a space is always
    // appended, even before an empty argument.
    EXPECT_EQ(CommandLineOf(c), "/bin/echo ");
    c.Argument = "a b ";
    // The argument is appended as it stands, trailing blank included.
    EXPECT_EQ(CommandLineOf(c), "/bin/echo a b ");
    c.ArgCheck = false;
    EXPECT_EQ(CommandLineOf(c), "/bin/echo");
}

TEST_F(ModelTest, LogListKeepsAtMost101Lines) {
    for (int i = 1; i <= 101; ++i)
        model_.AddLog("line " + std::to_string(i));
    EXPECT_EQ(log_.lines.size(), 101u);
    model_.AddLog("line 102");
    EXPECT_EQ(log_.lines.size(), 101u);
    EXPECT_EQ(log_.lines.front(), "[2026 Dec/16 09:29:58] line 2");
    EXPECT_EQ(model_.LogCount, 102);
}

TEST_F(ModelTest, LogRotatesAtOneMillionBytes) {
    const std::string base = (dir_ / "TaskLog").string();
    std::ofstream(base + ".OLD") << "previous old";
    std::ofstream(base + ".Log") << std::string(999999, 'x');
    model_.AddLog("appended");
    // 999999 bytes is below one million, so no rotation happens; "[2026 Dec/16 09:29:58] appended"
    // is 31 bytes plus CR LF, which gives 33 more.
    EXPECT_EQ(fs::file_size(base + ".Log"), 999999u + 33u);
    EXPECT_EQ(ReadFile(base + ".OLD"), "previous old");
    model_.AddLog("after rotation");
    // The file now holds 1000032 bytes, so before writing, this AddLog renames it over .OLD, which
    // replaces "previous old", and starts a fresh .Log.
    EXPECT_EQ(fs::file_size(base + ".OLD"), 999999u + 33u);
    EXPECT_EQ(ReadFile(base + ".Log"), "[2026 Dec/16 09:29:58] after rotation\r\n");
}

TEST_F(ModelTest, UnwritableLogSkipsNoCardAndIsReportedOnceUntilItWorksAgain) {
    // Two cards due in the same second, the log's name taken by a folder.
    AddCard(0, "1,0,0,1,0,0,0,0,0,0,0,0,0,09:29:58,/bin/a,,A");
    AddCard(1, "1,0,0,1,0,0,0,0,0,0,0,0,0,09:29:58,/bin/b,,B");
    AddCard(2, "1,0,0,1,0,0,0,0,0,0,0,0,0,09:29:59,/bin/c,,C");
    // A folder at the log's path makes every attempt to open the file for append fail.
    fs::create_directory(LogFile());
    std::vector<size_t> messagesDuringPass;
    // Each launch records how many reports had been shown at that moment, so the test can tell
    // when the report arrived.
    model_.Starter = [&](const std::string& line) -> UINT {
        started_.push_back(line);
        messagesDuringPass.push_back(messages_.size());
        return 33;
    };
    model_.Tick();
    clock::Advance(std::chrono::seconds(1));
    // The second tick, at 09:29:59, launches C, and by then the first pass has shown its single
    // report.
    model_.Tick();
    EXPECT_EQ(started_, (std::vector<std::string>{"/bin/a", "/bin/b", "/bin/c"}));
    // The report came after the pass, not between its launches, and only once.
    EXPECT_EQ(messagesDuringPass, (std::vector<size_t>{0, 0, 1}));
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_NE(messages_[0].find(LogFile()), std::string::npos) << messages_[0];
    EXPECT_EQ(log_.lines.size(), 3u); // listed all the same
    // Outside a pass the report comes at once, but only after the log worked between.
    model_.AddLog("still broken");
    EXPECT_EQ(messages_.size(), 1u);
    fs::remove(LogFile());
    model_.AddLog("works");
    // Once the folder is gone the write succeeds, and that success lets the next failure be
    // reported again.
    EXPECT_EQ(ReadFile(LogFile()), "[2026 Dec/16 09:29:59] works\r\n");
    fs::remove(LogFile());
    fs::create_directory(LogFile());
    model_.AddLog("broken again");
    // The log broke again after working, so a second report is shown.
    EXPECT_EQ(messages_.size(), 2u);
}

TEST_F(ModelTest, RotationKeepsTheOldLogOfAnotherCopy) {
    // Another copy sharing the folder rotated a moment ago: its ".OLD" holds the old
    // lines and no ".Log" is there yet.
    const std::string base = (dir_ / "TaskLog").string();
    std::ofstream(base + ".OLD") << "rotated by the other copy\r\n";
    // With no .Log to rename, RotateLog throws EInOutError and leaves the other copy's .OLD
    // untouched.
    EXPECT_THROW(RotateLog(base), EInOutError);
    EXPECT_EQ(ReadFile(base + ".OLD"), "rotated by the other copy\r\n");
    // A plain AddLog then starts a new .Log and does not touch .OLD.
    model_.AddLog("first");
    EXPECT_EQ(ReadFile(base + ".OLD"), "rotated by the other copy\r\n");
    EXPECT_EQ(ReadFile(base + ".Log"), "[2026 Dec/16 09:29:58] first\r\n");
}

// True once /proc/locks shows a process waiting for a whole-file lock on `path`.
bool SomeoneWaitsForLockOn(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        return false;
    // Each /proc/locks entry names its file as major:minor:inode, so the inode between a colon and
    // a blank picks out this file's entries.
    const std::string inode = ":" + std::to_string(st.st_ino) + " ";
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);)
        if (line.find("-> FLOCK") != std::string::npos && line.find(inode) != std::string::npos)
            return true;
    return false;
}

TEST_F(ModelTest, AWriterWaitsForAnotherCopysRotationAndKeepsItsOldLog) {
    const std::string base = (dir_ / "TaskLog").string();
    // A log of exactly MaxLogSize bytes makes the next AddLog rotate.
    std::ofstream(base + ".Log") << std::string(MaxLogSize, 'x');
    // Another copy sharing the folder holds the full log while it rotates it.
    const int other = ::open((base + ".Log").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(other, 0);
    // The exclusive flock is held here, so the writer's AddLog blocks on the same file until the
    // descriptor is closed.
    ASSERT_EQ(::flock(other, LOCK_EX), 0);
    std::thread writer([&] { model_.AddLog("mine"); });
    bool waiting = false;
    // The loop polls up to 1000 times at 10 ms, about ten seconds, until the writer is seen
    // blocked on the lock.
    for (int i = 0; i < 1000 && !(waiting = SomeoneWaitsForLockOn(base + ".Log")); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The rename happens while the lock is still held, as the other copy's rotation would do, and
    // closing the descriptor then releases the writer.
    EXPECT_EQ(std::rename((base + ".Log").c_str(), (base + ".OLD").c_str()), 0);
    ::close(other);
    writer.join();
    EXPECT_TRUE(waiting);
    // After the wait the writer must leave the renamed full log in .OLD and write only its own
    // line to a new .Log, without showing any report.
    EXPECT_EQ(fs::file_size(base + ".OLD"), static_cast<uintmax_t>(MaxLogSize));
    EXPECT_EQ(ReadFile(base + ".Log"), "[2026 Dec/16 09:29:58] mine\r\n");
    EXPECT_TRUE(messages_.empty());
}

TEST_F(ModelTest, SaveWritesHundredLinesAndLoadReadsThem) {
    // ClearAll creates 100 empty cards stamped with the current time as StartTime and logs "New
    // File Create".
    model_.ClearAll();
    EXPECT_EQ(jobs_.Count(), 100);
    EXPECT_EQ(log_.lines.back(), "[2026 Dec/16 09:29:58] New File Create");
    EXPECT_EQ(model_.JobCards[5].StartTime, "09:29:58");
    model_.JobCards[0] = CardFromLine("1,0,0,1,0,0,0,0,0,0,0,1,0,09:30:00,/bin/p,a,Backup");
    model_.SetLine(0, "Backup", true);
    model_.SetTicked(0, false); // a tick clicked in the box is not saved
    ASSERT_TRUE(model_.SaveJobList());
    const std::string text = ReadFile(model_.JobListPath());
    // Each of the 100 cards is saved as one line ended by a newline, and the first line is card 0
    // in the same field order it was read from.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 100);
    EXPECT_EQ(text.substr(0, text.find("\r\n")),
              "1,0,0,1,0,0,0,0,0,0,0,1,0,09:30:00,/bin/p,a,Backup");

    // Item Delete empties the card but keeps the line; a reload shows it empty.
    jobs_.selected = 0;
    // DeleteSelected empties card 0, but the list keeps showing "Backup" until the file is loaded
    // again.
    model_.DeleteSelected();
    EXPECT_EQ(jobs_.Text(0), "Backup");
    ASSERT_TRUE(model_.SaveJobList());
    ASSERT_TRUE(model_.LoadJobList());
    EXPECT_EQ(jobs_.Text(0), "");
    EXPECT_FALSE(jobs_.Checked(0));
}

TEST_F(ModelTest, LoadKeepsCardsBeyondAShortFileAndOddLineEnds) {
    model_.JobCards[7].Note = "kept";
    {
        std::ofstream out(model_.JobListPath(), std::ios::binary);
        // The file holds "A" ended by CR LF, "B" ended by a lone CR, an empty line ended by CR LF,
        // and "1,0" with no line end at all, which makes four lines.
        out << "1,1,0,0,0,0,0,0,0,0,0,0,0,09:00:00,/bin/a,,A\r"
            << "\n"
            << "0,0,0,0,0,0,0,0,0,0,0,0,zz,,,,B\r"
            << "\r\n"
            << "1,0";
    }
    // The "zz" in B's day-number field is reported once with the bad text, yet B still loads. The
    // empty third line gives a default card, the short last line still sets the active flag, and
    // card 7, which lies beyond the file's four lines, keeps its Note.
    ASSERT_TRUE(model_.LoadJobList());
    ASSERT_EQ(jobs_.Count(), 4);
    EXPECT_TRUE(jobs_.Checked(0));
    EXPECT_EQ(jobs_.Text(1), "B");
    EXPECT_EQ(jobs_.Text(2), "");
    EXPECT_TRUE(jobs_.Checked(3));
    EXPECT_EQ(model_.JobCards[2], TJOB_CARD{});
    EXPECT_EQ(model_.JobCards[7].Note, "kept");
    EXPECT_EQ(messages_, std::vector<std::string>{"ERROR:Irregular Parameter\r\nzz"});
}

TEST_F(ModelTest, BinaryGarbageLoadsAndItsTextFieldsSaveBackByteForByte) {
    // The length is given explicitly because the text holds a NUL, which would end a C string.
    const std::string card("1,0,0,0,0,0,0,0,0,0,0,0,0,\0\xff,\x1b[2J\x7f,\xc3\x28\x01,note\xfe",
                           43);
    const std::string garbage("\xff\xfe\0\x01\x80,\x81", 7);
    {
        std::ofstream out(model_.JobListPath(), std::ios::binary);
        // A lone CR ends the card line, so the bytes after it form a second line.
        out << card << "\r" << garbage;
    }
    ASSERT_TRUE(model_.LoadJobList());
    ASSERT_EQ(jobs_.Count(), 2);
    EXPECT_TRUE(model_.JobCards[0].Active);
    EXPECT_EQ(model_.JobCards[0].StartTime, std::string("\0\xff", 2));
    // The second line yields a default card.
    EXPECT_EQ(model_.JobCards[1], TJOB_CARD{});
    ASSERT_TRUE(model_.SaveJobList());
    const std::string saved = ReadFile(model_.JobListPath());
    // The text fields of the first card are saved back as the same bytes, followed by CR LF.
    EXPECT_EQ(saved.substr(0, card.size() + 2), card + "\r\n");
}

TEST_F(ModelTest, MoreThanHundredLinesLoadsHundredAndSaysSo) {
    std::vector<std::string> lines(130, "0,0,0,0,0,0,0,0,0,0,0,0,0,,,,n");
    // SaveLinesToFile writes 130 lines, each ended by CR LF.
    SaveLinesToFile(model_.JobListPath(), lines);
    ASSERT_TRUE(model_.LoadJobList());
    // Only the first 100 lines are loaded, and one report mentions the limit of 100.
    EXPECT_EQ(jobs_.Count(), 100);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_NE(messages_[0].find("100"), std::string::npos);
}

TEST_F(ModelTest, MissingFileChangesNothingAndEmptyFileToo) {
    model_.JobCards[0].Note = "x";
    // With no file, LoadJobList still succeeds and changes no card.
    ASSERT_TRUE(model_.LoadJobList());
    std::ofstream(model_.JobListPath()).close();
    // An empty file also loads without error; the cards stay as they were while the list is left
    // with no lines.
    ASSERT_TRUE(model_.LoadJobList());
    EXPECT_EQ(model_.JobCards[0].Note, "x");
    EXPECT_EQ(jobs_.Count(), 0);
}

TEST_F(ModelTest, FailedSaveIsReportedAndKeepsTheOldFile) {
    std::vector<std::string> old{"old line"};
    SaveLinesToFile(model_.JobListPath(), old);
    chmod(model_.JobListPath().c_str(), 0444);
    // Both the file and its folder are made read-only, so neither a rewrite in place nor a new
    // file beside it can be written.
    chmod(dir_.c_str(), 0555);
    EXPECT_FALSE(model_.SaveJobList());
    // Write access is restored before the checks, so a failed expectation cannot keep TearDown
    // from removing the folder.
    chmod(dir_.c_str(), 0755);
    EXPECT_EQ(messages_.size(), 1u);
    EXPECT_EQ(ReadFile(model_.JobListPath()), "old line\r\n");
}

} // namespace
