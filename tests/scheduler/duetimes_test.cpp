// Next due seconds, never-due reasons and the run of missed cards at start, with the
// clock stood still and moved between two runs of the model.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <fstream>

#include "fakeviews.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "scheduler/duetimes.h"
#include "support/files.h"
#include "support/timezone.h"

using namespace qd;

namespace {

using test::Utc;

std::vector<std::string> Texts(const std::vector<LocalSecond>& seconds) {
    std::vector<std::string> out;
    for (const LocalSecond& s : seconds)
        out.push_back(SecondText(s));
    return out;
}

} // namespace

TEST(NextDueSeconds, FollowTheDayAndTimeRules) {
    test::ZoneGuard tz("UTC");
    // Wednesday 16 December 2026, 09:29:58.
    const int64_t now = LocalSecondOf(Utc(2026, 12, 16, 9, 29, 58)).wall;
    struct Case {
        const char* line;
        std::vector<std::string> next;
    } cases[] = {
        {"1,1,0,0,0,0,0,0,0,0,0,0,0,09:30:00,p,,Monday",
         {"2026 Dec/21 09:30:00", "2026 Dec/28 09:30:00", "2027 Jan/04 09:30:00"}},
        // Due later today, then the first and last days of the months.
        {"1,0,0,1,0,0,0,0,0,1,1,0,0,09:29:59,p,,Wed first last",
         {"2026 Dec/16 09:29:59", "2026 Dec/23 09:29:59", "2026 Dec/30 09:29:59"}},
        {"1,0,0,0,0,0,0,0,0,0,1,0,0,00:00:00,p,,Last",
         {"2026 Dec/31 00:00:00", "2027 Jan/31 00:00:00", "2027 Feb/28 00:00:00"}},
        {"1,0,0,0,0,0,0,0,1,0,0,0,31,23:59:59,p,,Day 31",
         {"2026 Dec/31 23:59:59", "2027 Jan/31 23:59:59", "2027 Mar/31 23:59:59"}},
        {"1,0,0,0,0,0,0,0,1,0,0,0,29,12:00:00,p,,Day 29",
         {"2026 Dec/29 12:00:00", "2027 Jan/29 12:00:00", "2027 Mar/29 12:00:00"}},
        // The second itself is not "next": 09:29:58 today is already examined.
        {"1,0,0,1,0,0,0,0,0,0,0,0,0,09:29:58,p,,Now", {"2026 Dec/23 09:29:58"}},
        {"1,0,0,0,0,0,0,0,0,0,0,0,0,09:30:00,p,,No day", {}},
        {"1,1,1,1,1,1,1,1,0,0,0,0,0,9:30:00,p,,Short time text", {}},
    };
    for (const Case& c : cases) {
        const TJOB_CARD card = CardFromLine(c.line);
        const size_t want = c.next.size() == 1 ? 1 : 3;
        EXPECT_EQ(Texts(NextDueSeconds(card, now, static_cast<int>(want))), c.next) << c.line;
    }
}

TEST(NeverDueReason, NamesWhyACardIsNeverLaunched) {
    struct Case {
        const char* line;
        const char* reason; // "" when it can be due
    } cases[] = {
        {"1,1,0,0,0,0,0,0,0,0,0,0,0,09:30:00,p,,", ""},
        {"0,1,0,0,0,0,0,0,0,0,0,0,0,09:30:00,p,,", "the card is not active"},
        {"1,1,0,0,0,0,0,0,0,0,0,0,0,,p,,", "the start time \"\" is not a time of day hh:mm:ss"},
        {"1,1,0,0,0,0,0,0,0,0,0,0,0,24:00:00,p,,",
         "the start time \"24:00:00\" is not a time of day hh:mm:ss"},
        {"1,0,0,0,0,0,0,0,0,0,0,0,0,09:30:00,p,,",
         "no weekday, day number, first day or last day is chosen"},
        {"1,0,0,0,0,0,0,0,1,0,0,0,32,09:30:00,p,,", "day number 32 is no day of any month"},
        {"1,0,0,0,0,0,0,0,1,0,0,0,0,09:30:00,p,,", "day number 0 is no day of any month"},
        {"1,0,0,0,0,0,0,0,1,0,0,0,31,09:30:00,p,,", ""},
        {"1,0,0,0,0,0,0,0,1,0,1,0,0,09:30:00,p,,", ""},
    };
    for (const Case& c : cases) {
        const UiText why = NeverDueReason(CardFromLine(c.line));
        EXPECT_EQ(why.Text(), c.reason) << c.line;
        EXPECT_EQ(why.Empty(), *c.reason == '\0') << c.line;
        if (!why.Empty()) {
            EXPECT_STREQ(why.Context(), "DueTimes") << c.line;
        }
    }
}

namespace {

// Two runs of Quorin's model sharing the job list folder, with the clock set for each.
class MissedCards : public ::testing::Test {
protected:
    void SetUp() override {
        SetMessageResponder([](TMsgDlgType, const std::string&, unsigned) { return int(mrOk); });
    }
    void TearDown() override {
        clock::Reset();
        SetMessageResponder(nullptr);
    }

    struct Run {
        std::vector<std::string> started, log;
    };

    // Starts the model at `at` with the given cards (one per line, all lines ticked),
    // runs the missed cards and one timer tick, and writes the state at exit.
    Run RunAt(clock::TimePoint at, const std::vector<std::string>& cards, bool runMissed) {
        clock::SetFixed(at);
        test::MemoryJobList jobs;
        test::MemoryLogList log;
        QuorinModel model(jobs, log);
        model.SetJobListPath(dir_ / "quorin.Dat");
        model.Logging = false;
        model.RunMissed = runMissed;
        Run run;
        model.Starter = [&run](const std::string& line) -> UINT {
            run.started.push_back(line);
            return 33;
        };
        for (size_t i = 0; i < cards.size(); ++i) {
            model.JobCards[i] = CardFromLine(cards[i]);
            model.AddLine(model.JobCards[i].Note, true);
        }
        model.RunMissedCards();
        model.Tick();
        model.SaveState();
        for (const std::string& line : log.lines)
            run.log.push_back(line.substr(line.find("] ") + 2));
        return run;
    }

    test::TempDir dir_;
};

} // namespace

TEST_F(MissedCards, RunOnceInLineOrderWithTheMissedTime) {
    const std::string nightly = "1,1,1,1,1,1,1,1,0,0,0,0,0,02:00:00,nightly,,Nightly";
    const std::string firstDay = "1,0,0,0,0,0,0,0,0,1,0,0,0,01:30:00,monthly,,Monthly";
    const std::string noon = "1,1,1,1,1,1,1,1,0,0,0,0,0,12:00:00,noon,,Noon";
    const std::string inactive = "0,1,1,1,1,1,1,1,0,0,0,0,0,02:00:00,off,,Off";
    struct Case {
        const char* zone;
        clock::TimePoint first, second;
        bool runMissed;
        std::vector<std::string> log;
    } cases[] = {
        // Missed once.
        {"UTC",
         Utc(2026, 12, 16, 1, 0, 0),
         Utc(2026, 12, 16, 3, 0, 0),
         true,
         {"Executed Nightly (missed 2026 Dec/16 02:00:00)"}},
        // Missed five and four times (and the first day once): each runs once, in line
        // order, with the latest missed time.
        {"UTC",
         Utc(2026, 11, 30, 23, 0, 0),
         Utc(2026, 12, 5, 3, 0, 0),
         true,
         {"Executed Nightly (missed 2026 Dec/05 02:00:00)",
          "Executed Monthly (missed 2026 Dec/01 01:30:00)",
          "Executed Noon (missed 2026 Dec/04 12:00:00)"}},
        // Due only before the second recorded by the first run.
        {"UTC", Utc(2026, 12, 16, 2, 30, 0), Utc(2026, 12, 16, 3, 0, 0), true, {}},
        // The setting off runs nothing.
        {"UTC", Utc(2026, 12, 16, 1, 0, 0), Utc(2026, 12, 16, 3, 0, 0), false, {}},
        // Spring forward in Berlin: 02:00 local never passes on the wall, but the
        // schedule examines the skipped hour, so a run over it missed the card once.
        {"Europe/Berlin",
         Utc(2026, 3, 29, 0, 50, 0),
         Utc(2026, 3, 29, 1, 10, 0),
         true,
         {"Executed Nightly (missed 2026 Mar/29 02:00:00)"}},
        // Autumn back in Berlin: the first run recorded 02:10 of the first pass of the
        // hour, the second starts at 02:20 of the second pass; 02:00 lies before the
        // recorded second and is not run again.
        {"Europe/Berlin", Utc(2026, 10, 25, 0, 10, 0), Utc(2026, 10, 25, 1, 20, 0), true, {}},
    };
    for (const Case& c : cases) {
        test::ZoneGuard tz(c.zone);
        std::filesystem::remove(dir_ / "quorin.State");
        const std::vector<std::string> cards = {nightly, firstDay, noon, inactive};
        // A first start without a state file runs nothing missed.
        const Run first = RunAt(c.first, cards, true);
        EXPECT_TRUE(first.started.empty());
        const Run second = RunAt(c.second, cards, c.runMissed);
        EXPECT_EQ(second.log, c.log) << c.zone << " case " << (&c - cases);
        EXPECT_EQ(second.started.size(), c.log.size());
    }
}

// The state names the last second the first run examined. A card due one second after it
// was missed; a card due at that very second was examined (and launched) then, and the
// next start must not run it again.
TEST_F(MissedCards, TheRecordedSecondItselfWasExamined) {
    test::ZoneGuard tz("UTC");
    const std::string nightly = "1,1,1,1,1,1,1,1,0,0,0,0,0,02:00:00,nightly,,Nightly";
    struct Case {
        clock::TimePoint first;
        std::vector<std::string> firstLog, secondLog;
    } cases[] = {
        {Utc(2026, 12, 16, 1, 59, 59), {}, {"Executed Nightly (missed 2026 Dec/16 02:00:00)"}},
        {Utc(2026, 12, 16, 2, 0, 0), {"Executed Nightly"}, {}},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(dir_ / "quorin.State");
        const Run first = RunAt(c.first, {nightly}, true);
        EXPECT_EQ(first.log, c.firstLog) << "case " << (&c - cases);
        const Run second = RunAt(Utc(2026, 12, 16, 3, 0, 0), {nightly}, true);
        EXPECT_EQ(second.log, c.secondLog) << "case " << (&c - cases);
        EXPECT_EQ(second.started.size(), c.secondLog.size());
    }
}

TEST_F(MissedCards, StateRecordsTheLastExaminedSecond) {
    test::ZoneGuard tz("UTC");
    RunAt(Utc(2026, 12, 16, 9, 29, 58), {}, true);
    EXPECT_EQ(test::ReadFile(dir_ / "quorin.State"), "2026/12/16 09:29:58\r\n");
    // Without the setting nothing is recorded.
    std::filesystem::remove(dir_ / "quorin.State");
    RunAt(Utc(2026, 12, 16, 9, 29, 58), {}, false);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "quorin.State"));
}
