/*
 * Provides the widget-free helpers of the date and time edits: splitting a value into whole days
 * and time of day, lenient number reading, compact date and time parsers that carry overflowing
 * months and days, the short-date parser with two-digit year windowing, translation of picker
 * format codes to Qt spelling, and the picker's limits. Parsed fields pass through LeadingNumber
 * or LowBitsNumber, then CheckWord, then MakeDate or EncodeDate. The limits compare dates by whole
 * days and times by rounded milliseconds of the time of day.
 */
#include "controls/fmtedittext.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "platform/exceptions.h"
#include "platform/intconv.h"

namespace qd {

namespace {

// Every parsed date or time field must fit in 0..65535.
constexpr long long MaxWord = 65535;

[[noreturn]] void RangeError() {
    throw ERangeError(QD_TR("FmtEdit", "Range check error"));
}

void CheckWord(long long v) {
    if (v < 0 || v > MaxWord)
        RangeError();
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The low four bits of the characters from..from+count-1, read as decimal digits.
long long LowBitsNumber(const std::string& s, size_t from, size_t count) {
    long long v = 0;
    for (size_t i = from; i < from + count; ++i)
        v = v * 10 + (static_cast<unsigned char>(s[i]) & 15);
    return v;
}

// Years 0 to 89 go to the 2000s and 90 to 99 to the 1900s, so 89 gives 2089 and 95 gives 1995;
// larger numbers are kept as they are.
long long TwoDigitYear(long long y) {
    if (y < 90)
        return y + 2000;
    if (y <= 99)
        return y + 1900;
    return y;
}

long long TimeOfDayMs(TDateTime v) {
    // Unlike the widget's helper, this value is not capped, so it can reach 86400000 just below
    // midnight.
    return std::llround(std::fabs(TimePart(v)) * MSecsPerDay);
}

} // namespace

double DatePart(TDateTime v) {
    // trunc rounds toward zero, so DatePart(-2.25) is -2 and TimePart(-2.25) is -0.25. A negative
    // value therefore has a negative time part, which is why the callers take its absolute value.
    return std::trunc(v);
}

double TimePart(TDateTime v) {
    return v - std::trunc(v);
}

int LeadingNumber(const std::string& s) {
    const size_t n = s.size();
    size_t i = 0;
    while (i < n && s[i] == ' ')
        ++i;
    bool negative = false;
    if (i < n && (s[i] == '-' || s[i] == '+')) {
        negative = s[i] == '-';
        ++i;
    }
    bool hex = false;
    // A leading "$", "x" or "X" marks hexadecimal, and so does "0x" or "0X" when at least one more
    // character follows the "0".
    if (i < n && (s[i] == '$' || s[i] == 'x' || s[i] == 'X')) {
        hex = true;
        ++i;
    } else if (i + 1 < n && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }
    bool anyDigit = false;
    int32_t result = 0;
    if (hex) {
        uint32_t v = 0;
        // Digits are added only while v is at most 0x0FFFFFFF, so the next step still fits in 32
        // bits. "$FFFFFFFF" gives 0xFFFFFFFF, which becomes -1 after the cast to int32, and a
        // ninth digit stops the scan.
        while (i < n && HexDigit(s[i]) >= 0 && v <= 0x0FFFFFFFu) {
            v = v * 16 + static_cast<uint32_t>(HexDigit(s[i]));
            anyDigit = true;
            ++i;
        }
        result = static_cast<int32_t>(v);
    } else {
        int64_t v = 0;
        while (i < n && IsDigit(s[i])) {
            const int d = s[i] - '0';
            // For example, "3000000000" reads 300000000 and stops before the last digit.
            if (v * 10 + d > std::numeric_limits<int32_t>::max())
                break; // overflow: keep what was read before this digit
            v = v * 10 + d;
            anyDigit = true;
            ++i;
        }
        result = static_cast<int32_t>(v);
    }
    // Anything left over, including trailing blanks, makes the text not whole, so "-12a" gives 12
    // while "-12" gives -12.
    const bool whole = anyDigit && i == n;
    if (negative && whole)
        result = -result;
    return result;
}

TDateTime MakeDate(unsigned y, unsigned m, unsigned d) {
    CheckWord(y);
    CheckWord(m);
    CheckWord(d);
    // All three fields at 0 give the empty date 0; any other combination goes through the carries.
    if (y == 0 && m == 0 && d == 0)
        return 0;
    long long Y = y, M = m, D = d;
    // Because m is unsigned, M < 1 only when M is 0, which becomes December of the previous year;
    // month 13 becomes January of the next year.
    while (M < 1) {
        M += 12;
        if (--Y < 0)
            RangeError();
    }
    while (M > 12) {
        M -= 12;
        if (++Y > MaxWord)
            RangeError();
    }
    // Day 0 means the last day of the previous month: (2024, 3, 0) gives 2024-02-29, and in
    // January (2024, 1, 0) gives 2023-12-31.
    if (D == 0) {
        if (M >= 2) {
            --M;
            D = DaysInMonth(static_cast<int>(Y), static_cast<int>(M));
        } else {
            if (Y - 1 < 0)
                RangeError();
            return EncodeDate(static_cast<int>(Y - 1), 12, 31);
        }
    }
    // Surplus days carry into later months: (2023, 2, 30) subtracts 28 and gives 2023-03-02.
    while (D > DaysInMonth(static_cast<int>(Y), static_cast<int>(M))) {
        D -= DaysInMonth(static_cast<int>(Y), static_cast<int>(M));
        ++M;
        while (M > 12) {
            M -= 12;
            if (++Y > MaxWord)
                RangeError();
        }
    }
    return EncodeDate(static_cast<int>(Y), static_cast<int>(M), static_cast<int>(D));
}

namespace {

// Reads s as up to three fields divided by separator: the leading number of each field
// that is there goes into a, b and c (a missing third field keeps c). False, and nothing
// read, when s holds no separator.
bool SeparatedFields(const std::string& s, char separator, long long& a, long long& b,
                     long long& c) {
    const size_t first = s.find(separator);
    if (first == std::string::npos)
        return false;
    // LeadingNumber of the whole text stops at the separator, and because the text is then not
    // whole, a minus sign on the first field is dropped: "-5/3" gives 5.
    a = LeadingNumber(s);
    const std::string rest = s.substr(first + 1);
    b = LeadingNumber(rest);
    const size_t second = rest.find(separator);
    if (second != std::string::npos)
        c = LeadingNumber(rest.substr(second + 1));
    return true;
}

} // namespace

TDateTime ParseDateString(const std::string& s) {
    // Each missing field keeps its default: "2024/3" has no day and gets day 1.
    long long year = 0, month = 1, day = 1;
    if (SeparatedFields(s, DateSeparator, year, month, day)) {
        // Texts of up to 8 characters get the two-digit year rule: "24/3/5" gives 2024-03-05,
        // while "2024/3/5" keeps 2024 because it is above 99.
        if (s.size() <= 8)
            year = TwoDigitYear(year);
    } else if (s.size() == 8) {
        year = LowBitsNumber(s, 0, 4);
        month = LowBitsNumber(s, 4, 2);
        day = LowBitsNumber(s, 6, 2);
    } else if (s.size() == 6) {
        year = TwoDigitYear(LowBitsNumber(s, 0, 2));
        month = LowBitsNumber(s, 2, 2);
        day = LowBitsNumber(s, 4, 2);
    }
    // A whole negative field, such as the "-1" in "2024/3/-1", is rejected here with ERangeError
    // before the unsigned cast.
    CheckWord(year);
    CheckWord(month);
    CheckWord(day);
    return MakeDate(static_cast<unsigned>(year), static_cast<unsigned>(month),
                    static_cast<unsigned>(day));
}

int ParseTimeSeconds(const std::string& s) {
    long long hours = 0, minutes = 0, seconds = 0;
    // "12:30" and "1230" both give 12 * 3600 + 30 * 60 = 45000 seconds.
    if (!SeparatedFields(s, TimeSeparator, hours, minutes, seconds)) {
        if (s.size() == 6) {
            hours = LowBitsNumber(s, 0, 2);
            minutes = LowBitsNumber(s, 2, 2);
            seconds = LowBitsNumber(s, 4, 2);
        } else if (s.size() == 4) {
            hours = LowBitsNumber(s, 0, 2);
            minutes = LowBitsNumber(s, 2, 2);
        }
    }
    CheckWord(hours);
    CheckWord(minutes);
    CheckWord(seconds);
    const long long total = hours * 3600 + minutes * 60 + seconds;
    if (total > std::numeric_limits<int32_t>::max())
        throw EIntOverflow(QD_TR("FmtEdit", "Integer overflow"));
    return static_cast<int>(total);
}

TDateTime SecondsToTime(int n) {
    // A day or more is capped at the last millisecond, so the result never moves into the next
    // day; 3600 gives 0.041666.
    if (n >= 86400)
        return MaxTimeOfDay;
    return n / 86400.0;
}

TDateTime ParseTimeString(const std::string& s) {
    return SecondsToTime(ParseTimeSeconds(s));
}

int TimeToSeconds(TDateTime t) {
    // Milliseconds are truncated: 0.5 is 43200000 ms, which gives 43200.
    return static_cast<int>(TimeOfDayMs(t) / 1000);
}

namespace fmtedit {

// With 50, two-digit years fall within 50 years before and 49 after the current year.
int TwoDigitYearCenturyWindow = 50;

namespace {

void SkipBlanks(const std::string& s, size_t& pos) {
    while (pos < s.size() && s[pos] == ' ')
        ++pos;
}

bool ScanNumber(const std::string& s, size_t& pos, int& n, int& length) {
    SkipBlanks(s, pos);
    const size_t start = pos;
    n = 0;
    // Scanning stops once n reaches 1000, so "12345" reads 1234 and leaves the "5", which later
    // makes the text invalid. The length is used to recognise two-digit years.
    while (pos < s.size() && IsDigit(s[pos]) && n < 1000) {
        n = n * 10 + (s[pos] - '0');
        ++pos;
    }
    length = static_cast<int>(pos - start);
    return length > 0;
}

bool ScanChar(const std::string& s, size_t& pos, char c) {
    SkipBlanks(s, pos);
    if (pos < s.size() && s[pos] == c) {
        ++pos;
        return true;
    }
    return false;
}

} // namespace

TDateTime StrToDate(const std::string& text) {
    const auto invalid = [&]() {
        return EConvertError(QD_TR("FmtEdit", "'%1' is not a valid date").Arg(text));
    };
    size_t pos = 0;
    int n1, l1, n2, l2, n3, l3;
    if (!(ScanNumber(text, pos, n1, l1) && ScanChar(text, pos, DateSeparator) &&
          ScanNumber(text, pos, n2, l2)))
        throw invalid();
    int currentYear, currentMonth, currentDay;
    DecodeDate(qd::Date(), currentYear, currentMonth, currentDay);
    int year, month, day;
    // Three numbers are read as year/month/day; two numbers are read as month/day of the current
    // year.
    if (ScanChar(text, pos, DateSeparator)) {
        if (!ScanNumber(text, pos, n3, l3))
            throw invalid();
        year = n1;
        month = n2;
        day = n3;
        if (l1 <= 2) {
            // The hundreds of currentYear - window are added, plus 100 if the year is still below
            // that base. With a base of 1980, "85" gives 1985 and "5" gives 1905, which becomes
            // 2005. A window of 0 skips the correction and uses the current century.
            const int centuryBase = currentYear - TwoDigitYearCenturyWindow;
            year += centuryBase / 100 * 100;
            if (TwoDigitYearCenturyWindow > 0 && year < centuryBase)
                year += 100;
        }
    } else {
        year = currentYear;
        month = n1;
        day = n2;
    }
    // One trailing separator is allowed, as in "3/5/", but anything else left over is invalid.
    ScanChar(text, pos, DateSeparator);
    SkipBlanks(text, pos);
    TDateTime result;
    if (pos < text.size() || !TryEncodeDate(year, month, day, result))
        throw invalid();
    return result;
}

std::string PickerFormatToQt(const std::string& format) {
    std::string out;
    const size_t n = format.size();
    size_t i = 0;
    while (i < n) {
        const char c = format[i];
        // A quote that is never closed is copied to the end, and a closing quote is added.
        if (c == '\'') {
            // Quoted text, with '' standing for a quote, is the same in both spellings.
            size_t j = i + 1;
            while (j < n) {
                if (format[j] == '\'') {
                    if (j + 1 < n && format[j + 1] == '\'') {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            if (j < n) {
                out.append(format, i, j - i + 1);
                i = j + 1;
            } else {
                out.append(format, i, n - i);
                out += '\'';
                i = n;
            }
            continue;
        }
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!letter) {
            out += c;
            ++i;
            continue;
        }
        // A run of the same letter is translated as one unit.
        size_t run = 1;
        while (i + run < n && format[i + run] == c)
            ++run;
        switch (c) {
        case 'd':
        case 'M':
            // For example, "ddddd" becomes "dddd"; runs of four or fewer are kept.
            out.append(run > 4 ? 4 : run, c);
            break;
        case 'y':
            // "y" and "yy" become "yy", and any longer run becomes "yyyy".
            out += run <= 2 ? "yy" : "yyyy";
            break;
        case 'h':
        case 'H':
        case 'm':
        case 's':
            out.append(run > 2 ? 2 : run, c);
            break;
        case 't':
            out += "AP";
            break;
        default:
            // Any other letter run is quoted so that Qt shows it as text: "g" becomes "'g'".
            out += '\'' + format.substr(i, run) + '\'';
        }
        i += run;
    }
    return out;
}

} // namespace fmtedit

// --- limits ---

TDateTimeLimits::TDateTimeLimits(TDateTime today)
    : maxTime_(DatePart(today) + MaxTimeOfDay), minTime_(DatePart(today)) {}

// Writing a day of 0 removes the date limit (stored as exactly 0), except that a
// maximum below a set minimum, 0 included, takes the minimum's day.
void TDateTimeLimits::SetMaxDate(TDateTime x, TDateTime currentTime) {
    // For example, with a minimum day of 100, writing a maximum of 90 stores day 100 plus the
    // current time.
    if (DatePart(minDate_) != 0 && DatePart(minDate_) > DatePart(x))
        x = minDate_;
    if (DatePart(x) == 0) {
        maxDate_ = 0;
        return;
    }
    // Writing the same day again keeps the stored time of day.
    if (DatePart(x) == DatePart(maxDate_))
        return;
    maxDate_ = DatePart(x) + TimePart(currentTime);
}

void TDateTimeLimits::SetMinDate(TDateTime x, TDateTime currentTime) {
    // Unlike the maximum, 0 clears the minimum before it is compared with the maximum.
    if (DatePart(x) == 0) {
        minDate_ = 0;
        return;
    }
    if (DatePart(maxDate_) != 0 && DatePart(maxDate_) < DatePart(x))
        x = maxDate_;
    if (DatePart(x) == DatePart(minDate_))
        return;
    minDate_ = DatePart(x) + TimePart(currentTime);
}

void TDateTimeLimits::SetMaxTime(TDateTime x, TDateTime currentDate) {
    // Times are compared only by rounded milliseconds of the time of day. The stored day comes
    // from currentDate and is not used in any comparison.
    if (TimeOfDayMs(x) < TimeOfDayMs(minTime_))
        x = minTime_;
    if (TimeOfDayMs(x) == TimeOfDayMs(maxTime_))
        return;
    maxTime_ = DatePart(currentDate) + TimePart(x);
}

void TDateTimeLimits::SetMinTime(TDateTime x, TDateTime currentDate) {
    if (TimeOfDayMs(x) > TimeOfDayMs(maxTime_))
        x = maxTime_;
    if (TimeOfDayMs(x) == TimeOfDayMs(minTime_))
        return;
    minTime_ = DatePart(currentDate) + TimePart(x);
}

std::optional<TDateTime> TDateTimeLimits::ClampDate(TDateTime value) const {
    const double day = DatePart(value);
    // Only the day is returned; the caller keeps the time of day. A value equal to a limit is not
    // moved.
    if (DatePart(minDate_) != 0 && day < DatePart(minDate_))
        return DatePart(minDate_);
    if (DatePart(maxDate_) != 0 && day > DatePart(maxDate_))
        return DatePart(maxDate_);
    return std::nullopt;
}

std::optional<TDateTime> TDateTimeLimits::ClampTime(TDateTime value) const {
    // A value equal to a limit is not moved, and the result is only the time of day, without the
    // stored day.
    const long long t = TimeOfDayMs(value);
    if (t < TimeOfDayMs(minTime_))
        return TimePart(minTime_);
    if (t > TimeOfDayMs(maxTime_))
        return TimePart(maxTime_);
    return std::nullopt;
}

} // namespace qd
