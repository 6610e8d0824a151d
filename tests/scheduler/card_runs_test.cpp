// How each run of a card ends: the texts, the runs file, the bounded output file, and the
// model watching real programs through their pidfds (polled here as the event loop would).
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>

#include "fakeviews.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/linesfile.h"
#include "scheduler/cardruns.h"
#include "support/files.h"
#include "support/scratch.h"

using namespace qd;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using test::ReadFile;

// Wednesday 16 December 2026, 09:30:00 UTC, as a local wall second.
constexpr int64_t kWall = 1797413400;

// Builds a run that starts at kWall. A Running run keeps end 0 because it has not ended. Any other
// run ends duration seconds later, so an Exited run with the default 12 ends at kWall + 12, which
// the texts show as 09:30:12.
CardRun MakeRun(RunEnd how, int code, int64_t duration = 12) {
    CardRun r;
    r.start = kWall;
    r.end = how == RunEnd::Running ? 0 : kWall + duration;
    r.duration = duration;
    r.how = how;
    r.code = code;
    return r;
}

// DurationText splits seconds into units. 200 is 3·60 + 20, so it reads "3 min 20 s". 7500 is
// 2·3600 + 5·60, so it reads "2 h 5 min".
TEST(CardRunTexts, EachEndReadsAsItShould) {
    EXPECT_EQ(DurationText(0), "0 s");
    EXPECT_EQ(DurationText(59), "59 s");
    EXPECT_EQ(DurationText(200), "3 min 20 s");
    EXPECT_EQ(DurationText(7500), "2 h 5 min");
    // log is null for the Running case, since FinishedLogText is checked only for runs that have
    // ended.
    struct Case {
        CardRun run;
        const char* log;
        const char* shortToday;
        const char* longText;
    } cases[] = {
        {MakeRun(RunEnd::Exited, 0), "Finished Nightly backup: exit 0 after 12 s",
         "\u2714 ok 09:30:12, 12 s", "2026/12/16 09:30:00  ok after 12 s"},
        {MakeRun(RunEnd::Exited, 3, 4), "Finished Nightly backup: exit 3 after 4 s",
         "\u2718 exit 3 09:30:04", "2026/12/16 09:30:00  exit 3 after 4 s"},
        {MakeRun(RunEnd::Signaled, 9, 3), "Finished Nightly backup: killed by SIGKILL after 3 s",
         "\u2718 SIGKILL 09:30:03", "2026/12/16 09:30:00  killed by SIGKILL after 3 s"},
        {MakeRun(RunEnd::Running, 0), nullptr, "\u25B6 running since 09:30:00",
         "2026/12/16 09:30:00  running"},
        {MakeRun(RunEnd::Unknown, 0), "Finished Nightly backup: status unknown after 12 s",
         "? ended while Quorin was not running",
         "2026/12/16 09:30:00  ended while Quorin was not running"},
    };
    // Each case checks the finished log line when there is one, then the short and long shown
    // texts and their catalog context.
    for (const Case& c : cases) {
        if (c.log) {
            EXPECT_EQ(FinishedLogText("Nightly backup", c.run), c.log);
        }
        // The shown texts are patterns of the catalogs, filled in.
        const UiText shown = RunShortText(c.run, kWall + 100);
        const UiText longText = RunLongText(c.run);
        EXPECT_EQ(shown.Text(), c.shortToday);
        EXPECT_EQ(longText.Text(), c.longText);
        EXPECT_STREQ(shown.Context(), "CardRuns");
        EXPECT_STREQ(longText.Context(), "CardRuns");
        // The card's note is never passed to these texts, so the catalog source pattern must not
        // hold the card name.
        EXPECT_EQ(shown.Source().find("Nightly"), std::string::npos) << shown.Source();
    }
    // A run of another day names its day.
    EXPECT_EQ(RunShortText(MakeRun(RunEnd::Exited, 0), kWall + 86400).Text(),
              "\u2714 ok Dec/16 09:30:12, 12 s");
    // The durations and statuses of the log and output files are those the windows show,
    // in their source language.
    for (int64_t s : {0, 59, 200, 7500})
        EXPECT_EQ(DurationUi(s).Text(), DurationText(s));
    // A Signaled run's code is the signal number, and 9 is named SIGKILL.
    EXPECT_EQ(RunStatusUi(MakeRun(RunEnd::Signaled, 9, 3)).Text(), "killed by SIGKILL");
    EXPECT_EQ(RunStatusText(MakeRun(RunEnd::Exited, 3, 4)), "exit 3");
}

// Card numbers in the lines are one-based: a line for card 7 lands in index 6.
TEST(CardRunsFile, RoundTripsAndARunGoingThenIsUnknownAfter) {
    std::deque<CardRun> runs[MaxJobCards];
    runs[0] = {MakeRun(RunEnd::Exited, 0), MakeRun(RunEnd::Signaled, 15)};
    runs[99] = {MakeRun(RunEnd::Running, 0)};
    // RunsToLines writes one line per run, so two runs of card 0 and one of card 99 give three
    // lines.
    std::vector<std::string> lines = RunsToLines(runs, MaxJobCards);
    ASSERT_EQ(lines.size(), 3u);
    // Lines that do not parse, or name no card, are skipped.
    lines.insert(lines.begin(), "garbage");
    // This line names card 101, which the loader skips.
    lines.push_back("101 1 1 1 1 0");
    // The fifth field, 9, is an end the loader rejects. back[0] still ends with only its two runs,
    // so the line was skipped.
    lines.push_back("1 1 1 1 9 0");
    std::deque<CardRun> back[MaxJobCards];
    RunsFromLines(lines, back, MaxJobCards);
    ASSERT_EQ(back[0].size(), 2u);
    EXPECT_EQ(back[0][1].how, RunEnd::Signaled);
    EXPECT_EQ(back[0][1].code, 15);
    EXPECT_EQ(back[0][0].duration, 12);
    ASSERT_EQ(back[99].size(), 1u);
    EXPECT_EQ(back[99][0].how, RunEnd::Unknown);
    // Only the last five of a card are kept.
    std::vector<std::string> many;
    // Eight runs of card 7, started at kWall to kWall + 7.
    for (int i = 0; i < 8; ++i)
        many.push_back("7 " + std::to_string(kWall + i) + " 0 0 1 0");
    std::deque<CardRun> seven[MaxJobCards];
    RunsFromLines(many, seven, MaxJobCards);
    ASSERT_EQ(seven[6].size(), MaxRunsPerCard);
    // The three oldest runs are dropped, so the front run is the one started at kWall + 3.
    EXPECT_EQ(seven[6].front().start, kWall + 3);
}

// Each test gets its own fresh directory, which is removed afterwards.
class OutputFile : public ::testing::Test {
protected:
    void SetUp() override { dir_ = test::FreshTestDir("quorin-output-"); }
    void TearDown() override { fs::remove_all(dir_); }
    std::string Path() const { return (dir_ / "card-001.log").string(); }
    fs::path dir_;
};

// Three runs of 300 letters each ('a', 'b', 'c') plus headers and footers pass 1000 bytes. Under a
// 1 MiB bound the file stays byte for byte the same.
TEST_F(OutputFile, OldRunsAreDroppedWholeAndALongRunKeepsItsHeadAndEnd) {
    const std::string header = RunHeader("Job", kWall);
    std::string text;
    for (int run = 0; run < 3; ++run) {
        text += RunHeader("Job", kWall + run) + std::string(300, 'a' + run) + "\n" +
                RunFooter(MakeRun(RunEnd::Exited, run));
    }
    WriteFileAtomically(Path(), text);
    BoundOutputFile(Path(), 1 << 20, header);
    EXPECT_EQ(ReadFile(Path()), text) << "within the bound nothing changes";
    // Under 1000 bytes the oldest run is dropped whole. The kept file starts at run 1's header
    // (09:30:01) with its 'b' lines, and run 0's 'a' text is gone.
    BoundOutputFile(Path(), 1000, header);
    const std::string kept = ReadFile(Path());
    EXPECT_LE(kept.size(), 1000u);
    EXPECT_EQ(kept.rfind("==== Run of Job started 2026/12/16 09:30:01 ====\nbbb", 0), 0u) << kept;
    EXPECT_NE(kept.find("ccc"), std::string::npos);
    EXPECT_EQ(kept.find("aaa"), std::string::npos);

    // One run of a megabyte: its header, what was dropped, and its end.
    std::string big = header;
    for (int i = 0; i < 100000; ++i)
        big += "line " + std::to_string(i) + "\n";
    big += RunFooter(MakeRun(RunEnd::Exited, 0));
    WriteFileAtomically(Path(), big);
    BoundOutputFile(Path(), MaxOutputBytes, header);
    const std::string bounded = ReadFile(Path());
    EXPECT_LE(bounded.size(), static_cast<size_t>(MaxOutputBytes));
    // rfind(x, 0) == 0 checks for a prefix: the header comes first, then the bracketed note of how
    // many bytes were dropped.
    EXPECT_EQ(bounded.rfind(header + "[", 0), 0u);
    EXPECT_NE(bounded.find("earlier bytes dropped]\nline "), std::string::npos);
    EXPECT_NE(bounded.find("line 99999\n==== Ended "), std::string::npos);
    // OutputTail gives the last two lines of program output, stopping before the footer and
    // without a trailing newline.
    EXPECT_EQ(OutputTail(Path(), 2), "line 99998\nline 99999");
}

// The model with a real program per card. WatchFd collects the pidfds; Wait polls them
// as the event loop would and hands each that became readable to RunEnded.
class ModelRuns : public ::testing::Test {
protected:
    // TZ=UTC makes kWall read as 09:30:00. The fixed clock makes Due() match each card's start
    // time. WatchFd and Notifier only record what the model hands out.
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        tzset();
        dir_ = test::FreshTestDir("quorin-runs-");
        model_.SetJobListPath((dir_ / "quorin.Dat").string());
        model_.WatchFd = [this](int fd) { fds_.insert(fd); };
        model_.Notifier = [this](const UiText& summary, const UiText& body) {
            notices_.push_back(summary.Text() + "|" + body.Text());
        };
        // Every message dialog is answered with OK at once, so no test stops waiting for a user.
        SetMessageResponder([](TMsgDlgType, const std::string&, unsigned) { return int(mrOk); });
        clock::SetFixed(std::chrono::system_clock::from_time_t(kWall));
    }
    void TearDown() override {
        // Ended children are handed to RunEnded before the directory their output goes to is
        // removed.
        Wait(); // no child is left behind
        clock::Reset();
        SetMessageResponder(nullptr);
        fs::remove_all(dir_);
    }

    // The card is active on every weekday at 09:30:00, so examining Due() launches it. The
    // argument is used only when it is not empty.
    void AddCard(int index, const std::string& program, const std::string& argument,
                 const std::string& note) {
        TJOB_CARD& c = model_.JobCards[index];
        c.Active = c.Mon = c.Tue = c.Wed = c.Thu = c.Fri = c.Sat = c.Sun = true;
        c.StartTime = "09:30:00";
        c.Program = program;
        c.Argument = argument;
        c.ArgCheck = !argument.empty();
        c.Note = note;
        // Empty, unticked lines fill the job list up to index, so SetLine can tick the card's own
        // line.
        while (model_.LineCount() <= index)
            model_.AddLine("", false);
        model_.SetLine(index, note, true);
    }
    LocalSecond Due() const { return LocalSecondOf(std::chrono::system_clock::from_time_t(kWall)); }

    // Hands ended programs to the model until none is watched or `limit` has passed.
    void Wait(std::chrono::milliseconds limit = 20s) {
        // Stops at the deadline even if a program never ends. The sleeper test relies on this with
        // Wait(2s).
        const auto until = std::chrono::steady_clock::now() + limit;
        while (!fds_.empty() && std::chrono::steady_clock::now() < until) {
            std::vector<pollfd> p;
            for (int fd : fds_)
                p.push_back({fd, POLLIN, 0});
            // A poll timeout of 100 ms returns 0 when nothing is ready. That case, and an error,
            // just loop until the deadline.
            if (poll(p.data(), p.size(), 100) <= 0)
                continue;
            // An fd stays watched until RunEnded returns true for it.
            for (const pollfd& q : p)
                if (q.revents != 0 && model_.RunEnded(q.fd))
                    fds_.erase(q.fd);
        }
    }
    // Keeps the text after the "] " that ends each log line's prefix, for lines whose text starts
    // with prefix.
    std::vector<std::string> LogLines(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const std::string& l : log_.lines) {
            const size_t at = l.find("] ");
            if (at != std::string::npos && l.compare(at + 2, prefix.size(), prefix) == 0)
                out.push_back(l.substr(at + 2));
        }
        return out;
    }

    fs::path dir_;
    test::MemoryJobList jobs_;
    test::MemoryLogList log_;
    // Members are built in declaration order, so jobs_ and log_ exist before the model takes them.
    QuorinModel model_{jobs_, log_};
    std::set<int> fds_;
    std::vector<std::string> notices_;
};

// The clock stands still, so every duration is 0 s. Only the non-zero exit and the SIGKILL raise
// notices. With KeepOutput on, the exit-3 notice carries the program's output lines.
TEST_F(ModelRuns, EachEndIsRecordedLoggedAndNoticedWhenItFails) {
    struct Case {
        const char* program;
        const char* argument;
        const char* note;
        RunEnd how;
        int code;
        const char* log;
    } cases[] = {
        {"/bin/true", "", "fine", RunEnd::Exited, 0, "Finished fine: exit 0 after 0 s"},
        {"/bin/sh", "-c \"echo first; echo second >&2; exit 3\"", "three", RunEnd::Exited, 3,
         "Finished three: exit 3 after 0 s"},
        {"/bin/sh", "-c \"kill -KILL $$\"", "killed", RunEnd::Signaled, 9,
         "Finished killed: killed by SIGKILL after 0 s"},
    };
    for (bool logResults : {true, false}) {
        SCOPED_TRACE(logResults ? "log results" : "no result lines");
        log_.lines.clear();
        notices_.clear();
        model_.LogResults = logResults;
        model_.KeepOutput = true;
        for (int i = 0; i < 3; ++i)
            AddCard(i, cases[i].program, cases[i].argument, cases[i].note);
        // One examined second launches all three cards, since they share 09:30:00.
        model_.ExamineSecond(Due());
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(model_.IsRunning(i) || fds_.size() < 3);
        Wait();
        EXPECT_TRUE(fds_.empty());
        std::vector<std::string> want;
        for (int i = 0; i < 3; ++i) {
            const CardRun& last = model_.Runs(i).back();
            EXPECT_EQ(last.how, cases[i].how) << cases[i].note;
            EXPECT_EQ(last.code, cases[i].code) << cases[i].note;
            EXPECT_FALSE(model_.IsRunning(i));
            if (logResults)
                want.push_back(cases[i].log);
        }
        std::vector<std::string> got = LogLines("Finished ");
        std::sort(got.begin(), got.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want);
        // Notices for the two that failed, the kept output's last lines with the status.
        ASSERT_EQ(notices_.size(), 2u);
        // poll decides the order in which RunEnded sees the ends, so the notices are sorted before
        // comparing.
        std::sort(notices_.begin(), notices_.end());
        EXPECT_EQ(notices_[0], "Quorin: killed failed|The card \"killed\" ended: killed by SIGKILL "
                               "after 0 s.");
        EXPECT_EQ(
            notices_[1],
            "Quorin: three failed|The card \"three\" ended: exit 3 after 0 s.\nfirst\nsecond");
        // Card 1's file holds stdout and stderr in the order written, between the run header and
        // the "Ended" footer.
        const std::string output = ReadFile(model_.OutputPath(1));
        EXPECT_NE(output.find("==== Run of three started 2026/12/16 09:30:00 ====\nfirst\nsecond\n"
                              "==== Ended "),
                  std::string::npos)
            << output;
        struct stat st {};
        ASSERT_EQ(stat(model_.OutputPath(1).c_str(), &st), 0);
        // Only the owner may read or write the kept output.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    // Without the tick, the programs print to /dev/null and no file is made.
    fs::remove_all(dir_ / "output");
    // With KeepOutput off, this third launch of each card writes no output folder.
    model_.KeepOutput = false;
    model_.ExamineSecond(Due());
    Wait();
    EXPECT_FALSE(fs::exists(dir_ / "output"));
    // Card 0 now has three runs: one from each setting and this one.
    EXPECT_EQ(model_.Runs(0).size(), 3u);
}

// With skip on, the second due second logs "Skipped" and launches nothing. With skip off, it
// starts a second sleep that runs alongside the first.
TEST_F(ModelRuns, ACardStillRunningIsSkippedOnlyWhenAsked) {
    AddCard(0, "/bin/sleep", "2", "slow");
    for (bool skip : {true, false}) {
        SCOPED_TRACE(skip ? "skip on" : "skip off");
        log_.lines.clear();
        model_.SkipRunning = skip;
        model_.ExamineSecond(Due());
        // Due again (as on the next day) while the first run still goes.
        model_.ExamineSecond(Due());
        EXPECT_EQ(LogLines("Executed slow").size(), skip ? 1u : 2u);
        const std::vector<std::string> skipped = LogLines("Skipped ");
        if (skip) {
            ASSERT_EQ(skipped.size(), 1u);
            EXPECT_EQ(skipped[0], "Skipped slow: still running since 09:30:00");
        } else {
            EXPECT_TRUE(skipped.empty());
        }
        Wait();
        EXPECT_FALSE(model_.IsRunning(0));
    }
}

// The last card sleeps 3 s and is still running at both saves. On reload it becomes Unknown,
// because no process of it is watched.
TEST_F(ModelRuns, AHundredCardsEndingInOneSecondAreAllRecordedAndKeptAcrossARestart) {
    for (int i = 0; i < MaxJobCards; ++i)
        AddCard(i, "/bin/true", "", "card " + std::to_string(i + 1));
    // Replaces the last /bin/true card with a sleeper.
    AddCard(MaxJobCards - 1, "/bin/sleep", "3", "still going");
    model_.ExamineSecond(Due());
    model_.SaveRuns();
    int64_t since = 0;
    ASSERT_TRUE(model_.IsRunning(MaxJobCards - 1, &since));
    EXPECT_EQ(since, kWall);
    // Two seconds are enough for the /bin/true cards to end but not the sleeper. TearDown's Wait
    // collects the sleeper.
    Wait(2s);
    EXPECT_EQ(fds_.size(), 1u); // the sleeper
    for (int i = 0; i + 1 < MaxJobCards; ++i) {
        ASSERT_EQ(model_.Runs(i).size(), 1u) << i;
        EXPECT_EQ(model_.Runs(i).back().how, RunEnd::Exited) << i;
    }
    model_.SaveRuns();
    const std::vector<std::string> lines = LoadLinesFromFile(model_.RunsPath());
    // One line per card: the ended runs of all the others plus the sleeper's running one.
    EXPECT_EQ(lines.size(), static_cast<size_t>(MaxJobCards));

    // The next session: what ended is shown again, the sleeper as ended while Quorin
    // was not running.
    test::MemoryJobList jobs;
    test::MemoryLogList log;
    QuorinModel next(jobs, log);
    next.SetJobListPath(model_.JobListPath());
    // A new model reads the same runs file through the shared job list path.
    next.LoadRuns();
    EXPECT_EQ(next.Runs(0).back().how, RunEnd::Exited);
    EXPECT_EQ(next.Runs(MaxJobCards - 1).back().how, RunEnd::Unknown);
    EXPECT_FALSE(next.IsRunning(MaxJobCards - 1));
}

} // namespace
