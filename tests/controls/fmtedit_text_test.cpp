// The date and time text parsers, the conversions and the limits of the date and
// time edits.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "controls/fmtedittext.h"
#include "platform/clock.h"
#include "platform/datetime.h"
#include "platform/exceptions.h"

namespace qd {
namespace {

// One LeadingNumber input and the integer it must yield.
struct NumberCase {
    std::string text;
    int expected;
};

class FmtEditLeadingNumber : public ::testing::TestWithParam<NumberCase> {};

TEST_P(FmtEditLeadingNumber, Reads) {
    EXPECT_EQ(LeadingNumber(GetParam().text), GetParam().expected) << GetParam().text;
}

// Blank, sign-only and letter-only texts give 0. Leading spaces and a plus are skipped. "$" and
// "0x" read hexadecimal, so "$1F" is 31 and "-$10" is -16. "X1g" stops at the g and gives 1. A
// minus followed by other text is dropped, so "-5x" gives 5. The eleven-digit run yields only
// 999999999.
INSTANTIATE_TEST_SUITE_P(FmtEdit, FmtEditLeadingNumber,
                         ::testing::Values(NumberCase{"", 0}, NumberCase{"2003/07/15", 2003},
                                           NumberCase{"  42", 42}, NumberCase{"+7", 7},
                                           NumberCase{"-5", -5}, NumberCase{"-5x", 5},
                                           NumberCase{"-", 0}, NumberCase{"abc", 0},
                                           NumberCase{"$1F", 31}, NumberCase{"0x10", 16},
                                           NumberCase{"X1g", 1}, NumberCase{"-$10", -16},
                                           NumberCase{"99999999999", 999999999}));

// One ParseDateString input and the calendar date it must equal once out-of-range fields have
// carried.
struct DateCase {
    std::string text;
    int year, month, day;
};

class FmtEditParseDate : public ::testing::TestWithParam<DateCase> {};

TEST_P(FmtEditParseDate, ParsesWithCarries) {
    const DateCase& c = GetParam();
    // Carrying works over whole months and years. For 2003/12/62, December's 31 days leave 31,
    // which is 31 January 2004. For 2003/1/400, 400 days exceed 2003's 365 by 35, which is 4
    // February 2004.
    EXPECT_EQ(ParseDateString(c.text), EncodeDate(c.year, c.month, c.day)) << c.text;
}

// Two-digit years become 1999 or 2003. A missing day is 1. Eight and six characters without
// separators read as yyyymmdd and yymmdd. Month 13 of 2003 is January 2004, and 30 February 2003
// is 2 March. Day 0 is the last day of the previous month: 28 February in 2003, 29 in 2004. Month
// 0 is December of the year before.
INSTANTIATE_TEST_SUITE_P(
    FmtEdit, FmtEditParseDate,
    ::testing::Values(DateCase{"2003/07/15", 2003, 7, 15}, DateCase{"03/7/15", 2003, 7, 15},
                      DateCase{"99/12/31", 1999, 12, 31}, DateCase{"2003/7", 2003, 7, 1},
                      DateCase{"20030715", 2003, 7, 15}, DateCase{"030715", 2003, 7, 15},
                      DateCase{"950101", 1995, 1, 1}, DateCase{"2003/13/01", 2004, 1, 1},
                      DateCase{"2003/02/30", 2003, 3, 2}, DateCase{"2003/03/00", 2003, 2, 28},
                      DateCase{"2004/03/00", 2004, 2, 29}, DateCase{"2003/00/10", 2002, 12, 10},
                      DateCase{"2003/01/00", 2002, 12, 31},
                      // a long text keeps its two-digit year as it is
                      DateCase{"0099/1/1", 1999, 1, 1}, DateCase{"00099/1/1", 99, 1, 1},
                      // days carry over several months and into the next year
                      DateCase{"2003/12/62", 2004, 1, 31}, DateCase{"2003/1/400", 2004, 2, 4}));

// A text with no separator that is neither 6 nor 8 characters long fails, as do a year too large
// and fields below zero.
TEST(FmtEditText, DateErrors) {
    // No separator and neither 6 nor 8 characters: year 0, an impossible date.
    EXPECT_THROW(ParseDateString(""), EConvertError);
    // "2003" is likewise neither 6 nor 8 characters long, so it fails the same way.
    EXPECT_THROW(ParseDateString("2003"), EConvertError);
    // Year 10000 gives EConvertError, while a field as large as 70000 gives ERangeError instead.
    EXPECT_THROW(ParseDateString("10000/1/1"), EConvertError);
    EXPECT_THROW(ParseDateString("70000/1/1"), ERangeError);
    // The minus stands alone in the last field, so the month reads -1 and raises ERangeError;
    // compare LeadingNumber("-5x"), where a minus followed by more text is dropped.
    EXPECT_THROW(ParseDateString("2003/-1"), ERangeError);
    EXPECT_EQ(ParseDateString("2003/-2/5"), EncodeDate(2003, 2, 5)); // the sign counts only alone
    EXPECT_THROW(ParseDateString("2003/1/-1"), ERangeError);
    // Carrying below year 0.
    EXPECT_THROW(MakeDate(0, 0, 5), ERangeError);
    EXPECT_THROW(MakeDate(0, 1, 0), ERangeError);
    // Only the all-zero triple maps to 0.0 instead of raising, although month 0 and day 0 would
    // each carry below year 0.
    EXPECT_EQ(MakeDate(0, 0, 0), 0.0);
    EXPECT_THROW(MakeDate(1, 1, 0), EConvertError); // 31 Dec of year 0
    // Month 13 of year 65535 carries into year 65536, which raises ERangeError.
    EXPECT_THROW(MakeDate(65535, 13, 1), ERangeError);
}

// One time text and the whole seconds ParseTimeSeconds must return.
struct TimeCase {
    std::string text;
    int seconds;
};

class FmtEditParseTime : public ::testing::TestWithParam<TimeCase> {};

TEST_P(FmtEditParseTime, ParsesSeconds) {
    EXPECT_EQ(ParseTimeSeconds(GetParam().text), GetParam().seconds) << GetParam().text;
}

// "12:34:56" is 12·3600 + 34·60 + 56 = 45296. Four and six digits without colons read as hhmm and
// hhmmss. Fields are not capped, so "25:00" is 90000 and "0:90" is 5400. A fourth field is
// ignored, so "1:2:3:4" gives 3723. 65535 in each field gives 65535·3661 = 239923635. Text without
// digits gives 0.
INSTANTIATE_TEST_SUITE_P(FmtEdit, FmtEditParseTime,
                         ::testing::Values(TimeCase{"12:34:56", 45296}, TimeCase{"1234", 45240},
                                           TimeCase{"123456", 45296}, TimeCase{"abc", 0},
                                           TimeCase{"", 0}, TimeCase{"25:00", 90000},
                                           TimeCase{"9:5", 32700}, TimeCase{"1:2:3:4", 3723},
                                           TimeCase{"0:90", 5400},
                                           TimeCase{"65535:65535:65535", 239923635}));

TEST(FmtEditText, TimeErrorsAndConversions) {
    // A field of 65536 or a negative field raises ERangeError.
    EXPECT_THROW(ParseTimeSeconds("65536:00"), ERangeError);
    EXPECT_THROW(ParseTimeSeconds("1:-1"), ERangeError);
    // A full day is capped at MaxTimeOfDay, which formats as the day's last millisecond;
    // SecondsToTime(86400) is capped the same way.
    EXPECT_EQ(ParseTimeString("24:00"), MaxTimeOfDay);
    EXPECT_EQ(FormatDateTime("hh:nn:ss.zzz", ParseTimeString("24:00")), "23:59:59.999");
    EXPECT_EQ(FormatDateTime("hh:nn:ss", SecondsToTime(86399)), "23:59:59");
    EXPECT_EQ(FormatDateTime("hh:nn:ss.zzz", SecondsToTime(86400)), "23:59:59.999");
    EXPECT_EQ(SecondsToTime(0), 0.0);
    // TimeToSeconds keeps only whole seconds of the time of day: the 789 ms and the date part
    // 40000 are both dropped.
    EXPECT_EQ(TimeToSeconds(EncodeTime(12, 34, 56, 789)), 45296);
    EXPECT_EQ(TimeToSeconds(40000 + EncodeTime(1, 0, 0, 0)), 3600);
    EXPECT_EQ(TimeToSeconds(MaxTimeOfDay), 86399);
    for (int n : {0, 1, 59, 3600, 45296, 86399})
        EXPECT_EQ(TimeToSeconds(SecondsToTime(n)), n);
}

TEST(FmtEditText, StrToDate) {
    // The fixed clock makes 2023 the current year for texts that omit the year and for two-digit
    // years.
    clock::SetFixed(std::chrono::system_clock::from_time_t(1700000000)); // November 2023
    EXPECT_EQ(fmtedit::StrToDate("2003/07/15"), EncodeDate(2003, 7, 15));
    // Spaces around the fields and separators are skipped.
    EXPECT_EQ(fmtedit::StrToDate(" 2003 / 7 / 5 "), EncodeDate(2003, 7, 5));
    // A text without a year takes the current year, 2023.
    EXPECT_EQ(fmtedit::StrToDate("7/15"), EncodeDate(2023, 7, 15));
    EXPECT_EQ(fmtedit::StrToDate("03/7/15"), EncodeDate(2003, 7, 15));
    EXPECT_EQ(fmtedit::StrToDate("80/7/15"), EncodeDate(1980, 7, 15));
    // With the clock in 2023, 72 still maps forward to 2072 while 73 maps back to 1973.
    EXPECT_EQ(fmtedit::StrToDate("72/7/15"), EncodeDate(2072, 7, 15));
    EXPECT_EQ(fmtedit::StrToDate("73/7/15"), EncodeDate(1973, 7, 15));
    // Unlike ParseDateString, StrToDate carries nothing: month 13 and 30 February both fail. So do
    // trailing text, letters, an empty text and a text without a separator.
    for (const char* bad : {"", "2003", "2003/13/01", "2003/02/30", "2003/7/15x", "a/b/c"})
        EXPECT_THROW(fmtedit::StrToDate(bad), EConvertError) << bad;
    // Restores the real clock for the tests that follow.
    clock::Reset();
}

TEST(FmtEditText, PickerFormat) {
    using fmtedit::PickerFormatToQt;
    EXPECT_EQ(PickerFormatToQt("yyyy/MM/dd"), "yyyy/MM/dd");
    EXPECT_EQ(PickerFormatToQt("HH:mm:ss"), "HH:mm:ss");
    EXPECT_EQ(PickerFormatToQt("yy/M/d ddd"), "yy/M/d ddd");
    // "tt" becomes Qt's AP marker.
    EXPECT_EQ(PickerFormatToQt("hh:mm tt"), "hh:mm AP");
    // A single y widens to yy, and yyy widens to yyyy.
    EXPECT_EQ(PickerFormatToQt("y yyy"), "yy yyyy");
    // Quoted text, including a doubled quote, passes unchanged.
    EXPECT_EQ(PickerFormatToQt("'Day' d 'o''clock'"), "'Day' d 'o''clock'");
    // The lone w is wrapped in quotes, so Qt shows it as text.
    EXPECT_EQ(PickerFormatToQt("d w"), "d 'w'");
    // An unclosed quote is closed at the end.
    EXPECT_EQ(PickerFormatToQt("'open"), "'open'");
}

// Limits for a control whose value is noon on 10 May 2024. Each writer takes, as its second
// argument, the control's time (for date limits) or date (for time limits).
class FmtEditLimits : public ::testing::Test {
protected:
    const TDateTime today = EncodeDate(2024, 5, 10);
    const TDateTime noon = EncodeTime(12, 0, 0, 0);
    TDateTimeLimits limits{today + noon};
};

TEST_F(FmtEditLimits, StartValues) {
    // Date limits start at 0, meaning none. The time limits span all of today, and their stored
    // forms carry today's date.
    EXPECT_EQ(limits.MaxDate(), 0);
    EXPECT_EQ(limits.MinDate(), 0);
    EXPECT_EQ(limits.MinTime(), 0);
    EXPECT_NEAR(limits.MaxTime(), MaxTimeOfDay, 1e-9);
    EXPECT_EQ(limits.StoredMaxTime(), today + MaxTimeOfDay);
    EXPECT_EQ(limits.StoredMinTime(), today);
}

TEST_F(FmtEditLimits, DateWriters) {
    const TDateTime may1 = EncodeDate(2024, 5, 1), may20 = EncodeDate(2024, 5, 20);
    // The 0.75 day fraction is replaced by the control's noon, so the stored minimum is may20 +
    // 0.5.
    limits.SetMinDate(may20 + 0.75, noon);
    EXPECT_EQ(limits.MinDate(), may20);
    EXPECT_EQ(limits.StoredMinDate(), may20 + 0.5); // the day with the control's time
    // A maximum below the minimum takes the minimum's day.
    limits.SetMaxDate(may1, noon);
    EXPECT_EQ(limits.MaxDate(), may20);
    // The same day again changes nothing, even with another time.
    limits.SetMaxDate(may20 + 0.25, 0.25);
    EXPECT_EQ(limits.StoredMaxDate(), may20 + 0.5);
    // A minimum above the maximum takes the maximum's day.
    limits.SetMinDate(may20 + 30, noon);
    EXPECT_EQ(limits.MinDate(), may20);
    // A maximum of 0 lies below the set minimum too: it takes the minimum's day.
    limits.SetMaxDate(0, noon);
    EXPECT_EQ(limits.MaxDate(), may20);
    // A minimum of 0 removes that limit, and without a minimum so does a maximum of 0.
    limits.SetMinDate(0.5, noon);
    EXPECT_EQ(limits.StoredMinDate(), 0);
    limits.SetMaxDate(0, noon);
    EXPECT_EQ(limits.StoredMaxDate(), 0);
    // With both limits removed, ClampDate leaves any date alone and returns no value.
    EXPECT_FALSE(limits.ClampDate(EncodeDate(1950, 1, 1)).has_value());
    EXPECT_FALSE(limits.ClampDate(EncodeDate(2100, 1, 1)).has_value());
}

TEST_F(FmtEditLimits, TimeWriters) {
    const TDateTime nine = EncodeTime(9, 0, 0, 0), five = EncodeTime(17, 0, 0, 0);
    // The date part 100 is dropped, so the stored minimum is 09:00 on today.
    limits.SetMinTime(100 + nine, today);
    limits.SetMaxTime(five, today);
    EXPECT_NEAR(limits.MinTime(), nine, 1e-9);
    EXPECT_NEAR(limits.MaxTime(), five, 1e-9);
    EXPECT_EQ(limits.StoredMinTime(), today + nine);
    // Crossing writes take the other limit.
    limits.SetMaxTime(EncodeTime(8, 0, 0, 0), today);
    // An 08:00 maximum would lie below the 09:00 minimum, so it becomes 09:00.
    EXPECT_NEAR(limits.MaxTime(), nine, 1e-9);
    limits.SetMaxTime(five, today);
    limits.SetMinTime(EncodeTime(18, 0, 0, 0), today);
    EXPECT_NEAR(limits.MinTime(), five, 1e-9);
}

// ClampTime and ClampDate return a corrected value only for an input outside the limits; an input
// on a limit or inside yields no value.
TEST_F(FmtEditLimits, Clamping) {
    limits.SetMinTime(EncodeTime(9, 0, 0, 0), today);
    limits.SetMaxTime(EncodeTime(17, 0, 0, 0), today);
    EXPECT_NEAR(limits.ClampTime(today + EncodeTime(8, 59, 0, 0)).value(), EncodeTime(9, 0, 0, 0),
                1e-9);
    EXPECT_NEAR(limits.ClampTime(today + EncodeTime(17, 1, 0, 0)).value(), EncodeTime(17, 0, 0, 0),
                1e-9);
    // Only the time of day is compared, so 17:00 in 1999 equals the maximum and passes.
    EXPECT_FALSE(limits.ClampTime(EncodeDate(1999, 1, 1) + EncodeTime(17, 0, 0, 0)).has_value());
    EXPECT_FALSE(limits.ClampTime(today + EncodeTime(9, 0, 0, 0)).has_value());

    limits.SetMinDate(EncodeDate(2024, 5, 1), 0);
    limits.SetMaxDate(EncodeDate(2024, 5, 31), 0);
    // The result is the bare minimum day; the input's 0.9 of a day is not kept.
    EXPECT_EQ(limits.ClampDate(EncodeDate(2024, 4, 30) + 0.9).value(), EncodeDate(2024, 5, 1));
    EXPECT_EQ(limits.ClampDate(EncodeDate(2024, 6, 1)).value(), EncodeDate(2024, 5, 31));
    // Whole days are compared, so late on the last allowed day still passes.
    EXPECT_FALSE(limits.ClampDate(EncodeDate(2024, 5, 31) + 0.99).has_value());
}

} // namespace
} // namespace qd
