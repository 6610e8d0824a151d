/*
 * Checks the date and time routines on serial values, where the whole part counts days from 30 Dec
 * 1899 and the fraction is the time of day. The tests cover encoding and decoding dates both ways,
 * leap years and refused dates, weekday numbers, splitting a time into parts, format patterns,
 * time text in both directions, and Now, Date and Time driven by the settable clock. The last
 * tests convert between DOS date and time, FILETIME, Unix seconds and local time. Local-time tests
 * set a fixed zone with ZoneGuard, and the clock test resets the clock before it ends.
 */
#include "platform/datetime.h"

#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/exceptions.h"
#include "support/timezone.h"

namespace qd {
namespace {

// Local-time tests run in a fixed zone that needs no time zone database.
using test::ZoneGuard;

// Day 0 is 30 Dec 1899, so 1 Jan 1900 is 2, earlier days are negative, and the table also pins the
// extremes of year 1 and year 9999.
TEST(DateTimeTest, EncodeDecodeRoundTrips) {
    struct {
        int y, m, d;
        double value;
    } known[] = {
        {1899, 12, 30, 0},   {1899, 12, 29, -1},      {1900, 1, 1, 2},     {1900, 3, 1, 61},
        {1970, 1, 1, 25569}, {2000, 2, 29, 36585},    {2000, 3, 1, 36586}, {2024, 2, 29, 45351},
        {1, 1, 1, -693593},  {9999, 12, 31, 2958465},
    };
    for (const auto& c : known) {
        EXPECT_EQ(EncodeDate(c.y, c.m, c.d), c.value) << c.y << "-" << c.m << "-" << c.d;
        int y, m, d;
        DecodeDate(c.value, y, m, d);
        EXPECT_EQ(y, c.y);
        EXPECT_EQ(m, c.m);
        EXPECT_EQ(d, c.d);
    }
    // Every day of four years around a century rule round-trips.
    for (double v = EncodeDate(1899, 1, 1); v < EncodeDate(1901, 12, 31); v += 1) {
        int y, m, d;
        // Before 30 Dec 1899 the time of day is added away from zero.
        DecodeDate(v < 0 ? v - 0.75 : v + 0.75, y, m, d);
        // For v = -1 the call gets -1.75 and must still give 29 Dec 1899, so decoding takes the
        // whole-day part toward zero; the range includes 1900, which has no 29 Feb.
        EXPECT_EQ(EncodeDate(y, m, d), v);
    }
}

TEST(DateTimeTest, LeapYearsAndImpossibleDates) {
    // 2000 is a leap year by the 400-year rule, while 1900 is not, by the century rule.
    EXPECT_TRUE(IsLeapYear(2000));
    EXPECT_TRUE(IsLeapYear(2024));
    EXPECT_FALSE(IsLeapYear(1900));
    EXPECT_FALSE(IsLeapYear(2023));
    EXPECT_EQ(DaysInMonth(2024, 2), 29);
    EXPECT_EQ(DaysInMonth(2100, 2), 28);
    EXPECT_EQ(DaysInMonth(2023, 4), 30);
    // The Try form reports a refused date by returning false; the plain forms throw EConvertError
    // instead.
    TDateTime out;
    EXPECT_FALSE(TryEncodeDate(2023, 2, 29, out));
    EXPECT_FALSE(TryEncodeDate(1900, 2, 29, out));
    EXPECT_FALSE(TryEncodeDate(2024, 13, 1, out));
    EXPECT_FALSE(TryEncodeDate(2024, 1, 0, out));
    // Year 0 is refused, so valid years start at 1.
    EXPECT_FALSE(TryEncodeDate(0, 1, 1, out));
    EXPECT_THROW(EncodeDate(2023, 2, 29), EConvertError);
    EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
    EXPECT_THROW(EncodeTime(0, 60, 0, 0), EConvertError);
}

// Day 1 is Sunday and 7 is Saturday, so 30 Dec 1899, a Saturday, gives 7 and 1 Jan 1970, a
// Thursday, gives 5.
TEST(DateTimeTest, DayOfWeekOneIsSunday) {
    struct {
        int y, m, d, dow;
    } cases[] = {
        {1899, 12, 30, 7}, {1899, 12, 29, 6}, {1970, 1, 1, 5}, {2000, 1, 1, 7},
        {2003, 9, 14, 1},  {2024, 2, 29, 5},  {2024, 3, 4, 2}, {1, 1, 1, 2},
    };
    for (const auto& c : cases) {
        const TDateTime date = EncodeDate(c.y, c.m, c.d);
        // The 0.99 is added away from zero, as in the round-trip loop, so only the whole-day part
        // decides the weekday.
        EXPECT_EQ(DayOfWeek(date < 0 ? date - 0.99 : date + 0.99), c.dow)
            << c.y << "-" << c.m << "-" << c.d;
    }
}

TEST(DateTimeTest, TimeOfDayParts) {
    // EncodeTime returns a fraction of a day, which is added to the day number.
    const TDateTime dt = EncodeDate(2003, 9, 14) + EncodeTime(9, 30, 5, 250);
    int h, m, s, ms;
    DecodeTime(dt, h, m, s, ms);
    EXPECT_EQ(h, 9);
    EXPECT_EQ(m, 30);
    EXPECT_EQ(s, 5);
    EXPECT_EQ(ms, 250);
    // Before 30 Dec 1899 the fraction still counts forward from midnight.
    DecodeTime(-1.25, h, m, s, ms);
    // The 0.25 left of -1.25 is a quarter of 24 hours, which is 6.
    EXPECT_EQ(h, 6);
    int y, mo, d;
    DecodeDate(-1.25, y, mo, d);
    EXPECT_EQ(d, 29);
    // 23:59:59.9996 rounds to the next day's midnight in date and time alike.
    const TDateTime late = EncodeDate(2024, 2, 28) + 0.9999999999;
    DecodeDate(late, y, mo, d);
    DecodeTime(late, h, m, s, ms);
    // Date and time round the same way, so the result is 29 Feb at 00:00 rather than 28 Feb at
    // 00:00.
    EXPECT_EQ(d, 29);
    EXPECT_EQ(h, 0);
}

// m and mm give the minute when they follow an hour and the month otherwise; text in single or
// double quotes is copied as it is, and zzz is milliseconds padded to three digits.
TEST(DateTimeTest, FormatDateTimeTable) {
    const TDateTime dt = EncodeDate(2003, 9, 4) + EncodeTime(7, 5, 3, 9);
    struct {
        const char* format;
        const char* text;
    } cases[] = {
        {"yyyy mmm/dd hh:mm:ss", "2003 Sep/04 07:05:03"},
        {"yyyy/mm/dd", "2003/09/04"},
        {"yy m d", "03 9 4"},
        {"mmmm dddd ddd", "September Thursday Thu"},
        {"h:n:s.zzz", "7:5:3.009"},
        {"hh:nn", "07:05"},
        {"h:m", "7:5"},
        {"mm", "09"},
        {"hh 'mm' mm", "07 mm 05"},
        {"\"yyyy\"yyyy", "yyyy2003"},
        {"tt", "07:05:03"},
        {"c", "2003/09/04 07:05:03"},
        {"hh am/pm", "07 am"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatDateTime(c.format, dt), c.text) << c.format;
    const TDateTime evening = EncodeDate(2003, 12, 31) + EncodeTime(23, 59, 59, 0);
    EXPECT_EQ(FormatDateTime("yyyy mmm/dd hh:mm:ss", evening), "2003 Dec/31 23:59:59");
    // An am/pm pattern switches to the 12-hour clock, so hour 23 shows as 11, and the case of the
    // pattern is kept in the output.
    EXPECT_EQ(FormatDateTime("h AM/PM", evening), "11 PM");
    // Midnight shows as 12 in the 12-hour form.
    EXPECT_EQ(FormatDateTime("h ampm", EncodeTime(0, 0, 0, 0)), "12 AM");
}

TEST(DateTimeTest, TimeTextRoundTrip) {
    EXPECT_EQ(TimeToStr(EncodeTime(9, 30, 0, 0)), "09:30:00");
    EXPECT_EQ(TimeToStr(EncodeDate(2024, 1, 2) + EncodeTime(23, 59, 59, 0)), "23:59:59");
    // The steps of 5, 7 and 13 sample hours, minutes and seconds; whole seconds make the round
    // trip exact.
    for (int h = 0; h < 24; h += 5)
        for (int m = 0; m < 60; m += 7)
            for (int s = 0; s < 60; s += 13) {
                const TDateTime t = EncodeTime(h, m, s, 0);
                EXPECT_EQ(StrToTime(TimeToStr(t)), t);
            }
    struct {
        const char* text;
        int h, m, s;
    } ok[] = {{"9:30", 9, 30, 0},
              {" 09 : 30 : 15 ", 9, 30, 15},
              {"0:0:0", 0, 0, 0},
              {"23:59:59", 23, 59, 59}};
    // Spaces around the parts are allowed and the seconds may be left out.
    for (const auto& c : ok)
        EXPECT_EQ(StrToTime(c.text), EncodeTime(c.h, c.m, c.s, 0)) << c.text;
    // Refused are empty text, a missing or empty part, parts out of range, a fourth part, trailing
    // characters, letters and a sign.
    const char* bad[] = {"",        "9",      "24:00:00", "12:60",  "12:30:60",
                         "1:2:3:4", "12:30:", "a:b",      "12:30x", "-1:00"};
    for (const char* text : bad) {
        TDateTime out;
        EXPECT_FALSE(TryStrToTime(text, out)) << text;
    }
    EXPECT_THROW(StrToTime("25:00"), EConvertError);
}

TEST(DateTimeTest, NowFollowsTheSettableClockInLocalTime) {
    // The zone string is in POSIX form and puts local time 9 hours ahead of UTC for the length of
    // the test.
    ZoneGuard zone("JST-9");
    using namespace std::chrono;
    // With the clock fixed, 00:30 UTC plus 9 hours gives 09:30 local time on the same day.
    clock::SetFixed(system_clock::time_point(seconds(1063499400))); // 2003-09-14 00:30 UTC
    EXPECT_EQ(FormatDateTime("yyyy mmm/dd hh:mm:ss", Now()), "2003 Sep/14 09:30:00");
    EXPECT_EQ(Date(), EncodeDate(2003, 9, 14));
    EXPECT_EQ(TimeToStr(Time()), "09:30:00");
    // 86400000 ms is one whole day, so the local date moves from 14 to 15 Sep.
    clock::Advance(milliseconds(86400000));
    EXPECT_EQ(DateToStr(Now()), "2003/09/15");
    // Reset puts the clock back so that later tests are not affected.
    clock::Reset();
}

TEST(DateTimeTest, DosDateTimeConversions) {
    // 14 Sep 2003 09:30:10 as DOS date and time.
    const WORD dosDate = static_cast<WORD>(((2003 - 1980) << 9) | (9 << 5) | 14);
    // DOS time keeps seconds halved in five bits, so 10 s is stored as 5.
    const WORD dosTime = static_cast<WORD>((9 << 11) | (30 << 5) | (10 / 2));
    FILETIME ft{};
    ASSERT_TRUE(DosDateTimeToFileTime(dosDate, dosTime, ft));
    // 1063531810 is 1063499400 (00:30 UTC) plus 9 h 10 s, so the DOS fields are read as UTC with
    // no zone applied.
    EXPECT_EQ(FileTimeToUnixTime(ft), 1063531810);
    WORD d2 = 0, t2 = 0;
    ASSERT_TRUE(FileTimeToDosDateTime(ft, d2, t2));
    EXPECT_EQ(d2, dosDate);
    EXPECT_EQ(t2, dosTime);
    // 1 Jan 1980 00:00:00 is the first DOS moment; an odd second is kept in 2 s steps.
    ASSERT_TRUE(DosDateTimeToFileTime(static_cast<WORD>((1 << 5) | 1), 0, ft));
    // Year offset 0, month 1 and day 1 give 1 Jan 1980.
    EXPECT_EQ(FileTimeToUnixTime(ft), 315532800);
    ASSERT_TRUE(FileTimeToDosDateTime(UnixTimeToFileTime(315532800 + 61), d2, t2));
    // 61 s is 00:01:01; halving the second gives 0, so only minute 1 is left in the time.
    EXPECT_EQ(t2, (1 << 5) | 0);
    // One second before 1980 cannot be held in DOS fields, so the call returns false.
    EXPECT_FALSE(FileTimeToDosDateTime(UnixTimeToFileTime(315532799), d2, t2));
    // Month 0, day 0, 30 Feb and second 62 are not dates.
    EXPECT_FALSE(DosDateTimeToFileTime(static_cast<WORD>((0 << 5) | 1), 0, ft));
    EXPECT_FALSE(DosDateTimeToFileTime(static_cast<WORD>((1 << 5) | 0), 0, ft));
    EXPECT_FALSE(
        DosDateTimeToFileTime(static_cast<WORD>(((2003 - 1980) << 9) | (2 << 5) | 30), 0, ft));
    // A seconds field of 31 would be 62 seconds.
    EXPECT_FALSE(DosDateTimeToFileTime(dosDate, static_cast<WORD>(31), ft));
}

TEST(DateTimeTest, FileTimeUnixAndLocalConversions) {
    EXPECT_EQ(FileTimeToUnixTime(UnixTimeToFileTime(0)), 0);
    const FILETIME epoch = UnixTimeToFileTime(0);
    const uint64_t v = (static_cast<uint64_t>(epoch.dwHighDateTime) << 32) | epoch.dwLowDateTime;
    // A FILETIME counts 100-nanosecond ticks from 1601, so Unix time 0 is this many ticks.
    EXPECT_EQ(v, 116444736000000000ULL);
    // The 999999999 ns part is dropped and does not round up to the next second.
    EXPECT_EQ(FileTimeToUnixTime(UnixTimeToFileTime(1700000000, 999999999)), 1700000000);
    // Half a second before 1970 still belongs to the last second of 1969.
    EXPECT_EQ(FileTimeToUnixTime(UnixTimeToFileTime(-1, 500000000)), -1);

    // POSIX rule: CET is UTC+1, and CEST runs from the last Sunday of March to the last Sunday of
    // October at 03:00.
    ZoneGuard zone("CET-1CEST,M3.5.0,M10.5.0/3");
    FILETIME local{}, back{};
    const int64_t winter = 1704067200; // 2024-01-01 00:00 UTC
    ASSERT_TRUE(FileTimeToLocalFileTime(UnixTimeToFileTime(winter), local));
    // In January the zone is UTC+1, so local time is 3600 s ahead.
    EXPECT_EQ(FileTimeToUnixTime(local), winter + 3600);
    ASSERT_TRUE(LocalFileTimeToFileTime(local, back));
    EXPECT_EQ(FileTimeToUnixTime(back), winter);
    const int64_t summer = 1719792000; // 2024-07-01 00:00 UTC
    ASSERT_TRUE(FileTimeToLocalFileTime(UnixTimeToFileTime(summer), local));
    // In July summer time applies, UTC+2, so local time is 7200 s ahead.
    EXPECT_EQ(FileTimeToUnixTime(local), summer + 7200);
    ASSERT_TRUE(LocalFileTimeToFileTime(local, back));
    EXPECT_EQ(FileTimeToUnixTime(back), summer);
}

} // namespace
} // namespace qd
