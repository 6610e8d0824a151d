/*
 * Checks the scheduling rules on their own: which calendar days a card is due, how start times are
 * compared as exact text, and how SecondWalker turns successive clock readings into the local
 * seconds to examine. The walker tests set a time zone through a guard and give it local seconds
 * made from UTC instants. They cover a repeated tick, a busy gap, both Berlin daylight-saving
 * changes and a jump of a day in either direction.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "scheduler/schedule.h"
#include "support/timezone.h"

using namespace qd;

TEST(IsDueDay, DayRules) {
    // Builds a default card and lets the passed lambda set only the fields a case needs.
    auto card = [](auto set) {
        TJOB_CARD c;
        set(c);
        return c;
    };
    const TJOB_CARD monday = card([](TJOB_CARD& c) { c.Mon = true; });
    const TJOB_CARD day31 = card([](TJOB_CARD& c) {
        c.DayCheck = true;
        c.DayNo = 31;
    });
    const TJOB_CARD day0 = card([](TJOB_CARD& c) { c.DayCheck = true; });
    const TJOB_CARD day32 = card([](TJOB_CARD& c) {
        c.DayCheck = true;
        c.DayNo = 32;
    });
    const TJOB_CARD last = card([](TJOB_CARD& c) { c.LastDay = true; });
    const TJOB_CARD firstOrMon = card([](TJOB_CARD& c) { c.FirstDay = c.Mon = true; });
    const TJOB_CARD nothing;
    struct Case {
        // Each case holds a reference to one of the cards above, which outlive the array.
        const TJOB_CARD& card;
        int y, m, d;
        bool due;
    } cases[] = {
        {monday, 2026, 12, 14, true},     {monday, 2026, 12, 15, false},
        {day31, 2026, 1, 31, true},       {day31, 2026, 4, 30, false},
        {day0, 2026, 1, 1, false},        {day32, 2026, 1, 31, false},
        {last, 2024, 2, 29, true},        {last, 2000, 2, 29, true},
        {last, 2023, 2, 28, true},        {last, 2100, 2, 28, true},
        {last, 2024, 2, 28, false},       {last, 2026, 4, 30, true},
        {last, 2026, 12, 31, true},       {last, 2026, 12, 30, false},
        {firstOrMon, 2026, 12, 1, true},  {firstOrMon, 2026, 12, 7, true},
        {firstOrMon, 2026, 12, 8, false}, {nothing, 2026, 12, 14, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsDueDayOn(c.card, c.y, c.m, c.d), c.due) << c.y << "-" << c.m << "-" << c.d;
}

TEST(IsDueTime, ComparesTextExactly) {
    TJOB_CARD c;
    c.StartTime = "09:30:00";
    // Start times are compared as strings, so only the exact zero-padded text matches.
    EXPECT_TRUE(IsDueTimeAt(c, "09:30:00"));
    EXPECT_FALSE(IsDueTimeAt(c, "09:30:01"));
    c.StartTime = "9:30:00";
    EXPECT_FALSE(IsDueTimeAt(c, "09:30:00"));
    c.StartTime = "";
    // An empty StartTime never matches, not even midnight.
    EXPECT_FALSE(IsDueTimeAt(c, "00:00:00"));
}

namespace {
using TimeZone = test::ZoneGuard;

using test::Utc;

// Turns a step's seconds into their hh:mm:ss texts so a whole step can be compared with one
// expectation.
std::vector<std::string> Texts(const SecondWalker::Step& step) {
    std::vector<std::string> out;
    for (const auto& s : step.seconds)
        out.push_back(s.TimeText());
    return out;
}
} // namespace

TEST(SecondWalker, DoubleTickAndBusyGap) {
    TimeZone tz("UTC");
    SecondWalker w;
    auto t0 = Utc(2026, 12, 16, 9, 0, 0);
    EXPECT_EQ(Texts(w.Advance(LocalSecondOf(t0))), std::vector<std::string>{"09:00:00"});
    // A second tick within the same second examines nothing.
    EXPECT_TRUE(w.Advance(LocalSecondOf(t0 + std::chrono::milliseconds(600))).seconds.empty());
    // A busy gap of 40 seconds: every skipped second, in order.
    auto step = w.Advance(LocalSecondOf(t0 + std::chrono::seconds(40)));
    ASSERT_EQ(step.seconds.size(), 40u);
    EXPECT_EQ(step.seconds.front().TimeText(), "09:00:01");
    EXPECT_EQ(step.seconds.back().TimeText(), "09:00:40");
    // A gap of 40 seconds is replayed second by second and is not counted as a jump.
    EXPECT_EQ(step.jump, 0);
}

TEST(SecondWalker, SpringForwardExaminesTheSkippedHour) {
    TimeZone tz("Europe/Berlin");
    SecondWalker w;
    // 2026-03-29 01:59:59 CET is 00:59:59 UTC; one second later it is 03:00:00 CEST.
    w.Advance(LocalSecondOf(Utc(2026, 3, 29, 0, 59, 59)));
    auto step = w.Advance(LocalSecondOf(Utc(2026, 3, 29, 1, 0, 0)));
    // The missing local hour is still walked: every second from 02:00:00 to 03:00:00 inclusive is
    // 3601 seconds, and index 1800 falls at 02:30:00.
    ASSERT_EQ(step.seconds.size(), 3601u);
    EXPECT_EQ(step.seconds.front().TimeText(), "02:00:00");
    EXPECT_EQ(step.seconds[1800].TimeText(), "02:30:00");
    EXPECT_EQ(step.seconds.back().TimeText(), "03:00:00");
    EXPECT_EQ(step.seconds.back().day, 29);
}

TEST(SecondWalker, AutumnBackExaminesNothingTwice) {
    TimeZone tz("Europe/Berlin");
    SecondWalker w;
    // 2026-10-25 02:59:59 CEST = 00:59:59 UTC; next second is 02:00:00 CET.
    w.Advance(LocalSecondOf(Utc(2026, 10, 25, 0, 59, 59)));
    int examined = 0;
    // During the repeated hour, 02:00 to 02:59 CET, each reading maps to a local second that was
    // already examined before the change, so nothing is returned.
    for (int s = 0; s < 3600; ++s) {
        auto step = w.Advance(LocalSecondOf(Utc(2026, 10, 25, 1, 0, 0) + std::chrono::seconds(s)));
        examined += static_cast<int>(step.seconds.size());
    }
    EXPECT_EQ(examined, 0);
    auto step = w.Advance(LocalSecondOf(Utc(2026, 10, 25, 2, 0, 0)));
    // At 02:00 UTC, which is 03:00:00 CET, the walker moves on by exactly one new second.
    EXPECT_EQ(Texts(step), std::vector<std::string>{"03:00:00"});
}

TEST(SecondWalker, LargeJumpIsReportedAndNotReplayed) {
    TimeZone tz("UTC");
    SecondWalker w;
    auto t0 = Utc(2026, 12, 16, 9, 0, 0);
    w.Advance(LocalSecondOf(t0));
    auto ahead = w.Advance(LocalSecondOf(t0 + std::chrono::hours(24)));
    // A 24-hour jump is reported in seconds, and only the landing second, now on the 17th, is
    // examined instead of replaying the day.
    EXPECT_EQ(ahead.jump, 86400);
    ASSERT_EQ(ahead.seconds.size(), 1u);
    EXPECT_EQ(ahead.seconds[0].day, 17);
    auto back = w.Advance(LocalSecondOf(t0));
    // A backward jump is reported as a negative figure and still examines one second.
    EXPECT_EQ(back.jump, -86400);
    EXPECT_EQ(back.seconds.size(), 1u);
}
