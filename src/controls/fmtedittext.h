// The widget-free part of the date and time edits: the lenient parsers of compact date
// and time texts, the conversions between times and seconds, and the four limits with
// their writer and clamping rules.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "platform/datetime.h"

namespace qd {

// 23:59:59.999 as a time of day.
constexpr TDateTime MaxTimeOfDay = 0.999999988425926;

// The integer at the start of s, read as far as it goes: blanks, an optional sign, an
// optional hexadecimal prefix ("$", "x", "X", "0x", "0X"), then digits. The sign counts
// only when the whole text is a number; an empty text gives 0.
int LeadingNumber(const std::string& s);

// y/m/d text, 8 digits yyyymmdd or 6 digits yymmdd, with carries (see MakeDate).
// ERangeError for a part outside 0..65535, EConvertError for an impossible date.
TDateTime ParseDateString(const std::string& s);
// h:m[:s] text, 6 digits hhmmss or 4 digits hhmm, as seconds (no upper check).
int ParseTimeSeconds(const std::string& s);
// ParseTimeSeconds as a time of day; 24 hours and more become 23:59:59.999.
TDateTime ParseTimeString(const std::string& s);
TDateTime SecondsToTime(int n);
int TimeToSeconds(TDateTime t);
// A date from year, month and day with months and days carried into the next or
// previous month and year; all three 0 give the empty date 0.
TDateTime MakeDate(unsigned y, unsigned m, unsigned d);

// The whole-day part and the time-of-day part of a date-time value.
double DatePart(TDateTime v);
double TimePart(TDateTime v);

namespace fmtedit {
// Two-digit years of StrToDate fall within this many years before the current year and
// the years after it (0 = the current century).
extern int TwoDigitYearCenturyWindow;

// The text-to-date conversion of the short date format (year/month/day, or month/day
// of the current year); EConvertError when the text is not a date.
TDateTime StrToDate(const std::string& text);

// A date-time picker display format (d M y h H m s t and 'quoted' text) in the
// spelling of Qt's date-time edits.
std::string PickerFormatToQt(const std::string& format);
} // namespace fmtedit

// The lower and upper limits of the date and of the time of day. A date limit of 0
// means no limit; the time limits are always in force.
class TDateTimeLimits {
public:
    // The time limits start as midnight and 23:59:59.999 of the given day.
    explicit TDateTimeLimits(TDateTime today);

    TDateTime MaxDate() const { return DatePart(maxDate_); }
    TDateTime MinDate() const { return DatePart(minDate_); }
    TDateTime MaxTime() const { return TimePart(maxTime_); }
    TDateTime MinTime() const { return TimePart(minTime_); }
    // The stored values, day and time of day as written.
    TDateTime StoredMaxDate() const { return maxDate_; }
    TDateTime StoredMinDate() const { return minDate_; }
    TDateTime StoredMaxTime() const { return maxTime_; }
    TDateTime StoredMinTime() const { return minTime_; }

    // currentTime / currentDate: the control's Time and Date at the moment of the write.
    void SetMaxDate(TDateTime x, TDateTime currentTime);
    void SetMinDate(TDateTime x, TDateTime currentTime);
    void SetMaxTime(TDateTime x, TDateTime currentDate);
    void SetMinTime(TDateTime x, TDateTime currentDate);

    // The day a date outside the date limits is moved to, if it is outside.
    std::optional<TDateTime> ClampDate(TDateTime value) const;
    // The time of day a value outside the time limits is moved to, if it is outside.
    std::optional<TDateTime> ClampTime(TDateTime value) const;

private:
    TDateTime maxDate_ = 0;
    TDateTime minDate_ = 0;
    TDateTime maxTime_;
    TDateTime minTime_;
};

} // namespace qd
