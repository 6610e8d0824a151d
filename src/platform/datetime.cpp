/*
 * Date and time routines on TDateTime, a double whose whole part counts days and whose fraction is
 * the time of day, plus conversions between FILETIME, Unix seconds and DOS date-time. Calendar
 * arithmetic goes through DaysFromCivil and CivilFromDays, which count days from 1 Jan 1970 in the
 * proleptic Gregorian calendar. UnixDateDelta shifts between that count and TDateTime days.
 * SplitMs rounds every value to whole milliseconds before it is decoded. The current time comes
 * from clock::Now and is turned into local fields with localtime_r.
 */
#include "datetime.h"

#include <cctype>
#include <cmath>
#include <ctime>

#include "exceptions.h"

namespace qd {

const char* const ShortMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const LongMonthNames[12] = {"January",   "February", "March",    "April",
                                        "May",       "June",     "July",     "August",
                                        "September", "October",  "November", "December"};
namespace {
const char* const ShortDayNames[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const LongDayNames[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                     "Thursday", "Friday", "Saturday"};

// Days from 1 Jan 0001 (proleptic Gregorian) to the given date, 1 Jan 0001 = 0.
int64_t DaysFromCivil(int y, int m, int d) {
    // Months are counted from March, so the leap day falls last in the year and January and
    // February belong to the previous year. Example for 1970-01-01: y becomes 1969, era 4, yoe
    // 369, doy 306, doe 135080, and 4*146097 + 135080 - 719468 = 0.
    y -= m <= 2;
    // Floor division, so years below 0 fall into the era below rather than being rounded toward
    // zero.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    // The day within the March-based year: (153*m'+2)/5 gives the first day of month m', with
    // March as 0. January (m' = 10) gives 306.
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468; // days since 1970-01-01
}

void CivilFromDays(int64_t z, int& y, int& m, int& d) {
    // The inverse of DaysFromCivil. Adding 719468 moves day 0 to 1 Mar of year 0, so each
    // 146097-day era of 400 years begins on a March day.
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    // doe/1460, doe/36524 and doe/146096 remove the extra day of each 4-, 100- and 400-year span,
    // giving a year of era from 0 to 399.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // Months 11 and 12 of the March-based year (civil January and February) belong to the next
    // civil year, hence the added one.
    y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

// The date of a count of seconds since 1970-01-01 and the seconds into that day (0 to
// 86399, also before 1970).
void CivilFromSeconds(int64_t secs, int& y, int& m, int& d, int64_t& secOfDay) {
    int64_t days = secs / 86400;
    // Division truncates toward zero, so a negative remainder borrows a day: -1 second gives day
    // -1 and 86399, that is 31 Dec 1969 23:59:59.
    secOfDay = secs % 86400;
    if (secOfDay < 0) {
        secOfDay += 86400;
        --days;
    }
    CivilFromDays(days, y, m, d);
}

// Whole days and milliseconds of a TDateTime, rounded to the millisecond as the
// classic routines do (negative values count the time part away from zero).
void SplitMs(TDateTime dt, int64_t& days, int64_t& msOfDay) {
    // Rounding the total to whole milliseconds first means that a fraction stored slightly below
    // an exact millisecond, as doubles often are, decodes to that millisecond and not the one
    // before.
    const double total = std::round(dt * MSecsPerDay);
    int64_t ms = static_cast<int64_t>(total);
    days = ms / 86400000;
    msOfDay = ms % 86400000;
    // For negative values the days truncate toward zero and the time part is taken as its size:
    // -1.25 gives days -1 and 6 hours.
    if (msOfDay < 0)
        msOfDay = -msOfDay;
}

// Left-pads with zeros to width and never truncates: Pad(2024, 2) stays "2024".
std::string Pad(int v, int width) {
    std::string s = std::to_string(v);
    while (static_cast<int>(s.size()) < width)
        s.insert(s.begin(), '0');
    return s;
}
} // namespace

bool IsLeapYear(int year) {
    // The Gregorian rule: 1900 is not a leap year, 2000 is.
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month) {
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // An out-of-range month answers 0 days.
    if (month < 1 || month > 12)
        return 0;
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

bool TryEncodeDate(int year, int month, int day, TDateTime& out) {
    // Years 1 to 9999 only. The day count from DaysFromCivil is shifted by UnixDateDelta into
    // TDateTime days.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
        day > DaysInMonth(year, month))
        return false;
    out = static_cast<double>(DaysFromCivil(year, month, day) + UnixDateDelta);
    return true;
}

TDateTime EncodeDate(int year, int month, int day) {
    TDateTime r;
    if (!TryEncodeDate(year, month, day, r))
        throw EConvertError(QD_TR("DateTime", "Invalid argument to date encode"));
    return r;
}

bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& out) {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
        msec < 0 || msec > 999)
        return false;
    // The time of day as a fraction of MSecsPerDay. Seconds stop at 59, so a leap second cannot be
    // encoded.
    out = (hour * 3600000.0 + minute * 60000.0 + second * 1000.0 + msec) / MSecsPerDay;
    return true;
}

TDateTime EncodeTime(int hour, int minute, int second, int msec) {
    TDateTime r;
    if (!TryEncodeTime(hour, minute, second, msec, r))
        throw EConvertError(QD_TR("DateTime", "Invalid argument to time encode"));
    return r;
}

void DecodeDate(TDateTime dt, int& year, int& month, int& day) {
    int64_t days, ms;
    SplitMs(dt, days, ms);
    // days counts from the TDateTime origin, so UnixDateDelta is taken off before the civil
    // conversion.
    CivilFromDays(days - UnixDateDelta, year, month, day);
}

void DecodeTime(TDateTime dt, int& hour, int& minute, int& second, int& msec) {
    int64_t days, ms;
    SplitMs(dt, days, ms);
    // SplitMs leaves ms in 0..86399999, so the hour is 0 to 23.
    hour = static_cast<int>(ms / 3600000);
    minute = static_cast<int>(ms / 60000 % 60);
    second = static_cast<int>(ms / 1000 % 60);
    msec = static_cast<int>(ms % 1000);
}

int DayOfWeek(TDateTime dt) {
    int64_t days, ms;
    SplitMs(dt, days, ms);
    // 30 Dec 1899 (day 0) was a Saturday.
    int64_t w = (days + 6) % 7;
    if (w < 0)
        w += 7;
    return static_cast<int>(w) + 1;
}

TDateTime ToDateTime(const LocalDateTime& p) {
    // Throws EConvertError through EncodeDate or EncodeTime when any field is out of range.
    return EncodeDate(p.year, p.month, p.day) + EncodeTime(p.hour, p.minute, p.second, p.msec);
}

LocalDateTime FromDateTime(TDateTime dt) {
    LocalDateTime p;
    DecodeDate(dt, p.year, p.month, p.day);
    DecodeTime(dt, p.hour, p.minute, p.second, p.msec);
    return p;
}

LocalDateTime ToLocal(clock::TimePoint t) {
    using namespace std::chrono;
    const auto ms = duration_cast<milliseconds>(t.time_since_epoch()).count();
    // The milliseconds are split into whole seconds and a 0..999 part. Before 1970 the remainder
    // is negative, so a second is borrowed: -1 ms becomes second -1 and 999 ms.
    time_t secs = static_cast<time_t>(ms / 1000);
    int msec = static_cast<int>(ms % 1000);
    if (msec < 0) {
        msec += 1000;
        --secs;
    }
    tm local{};
    // The local fields follow the process's TZ rules.
    localtime_r(&secs, &local);
    LocalDateTime p;
    p.year = local.tm_year + 1900;
    p.month = local.tm_mon + 1;
    p.day = local.tm_mday;
    p.hour = local.tm_hour;
    p.minute = local.tm_min;
    // A leap second (tm_sec 60) is held at 59 so that EncodeTime accepts the fields.
    p.second = local.tm_sec > 59 ? 59 : local.tm_sec;
    p.msec = msec;
    return p;
}

TDateTime LocalDateTimeOf(clock::TimePoint t) {
    return ToDateTime(ToLocal(t));
}

TDateTime Now() {
    return LocalDateTimeOf(clock::Now());
}

TDateTime Date() {
    LocalDateTime p = ToLocal(clock::Now());
    // Only the date fields are encoded, so the result is midnight of the current day.
    return EncodeDate(p.year, p.month, p.day);
}

TDateTime Time() {
    LocalDateTime p = ToLocal(clock::Now());
    return EncodeTime(p.hour, p.minute, p.second, p.msec);
}

// Letters are read case-insensitively, in runs. y gives the year; m gives the month, or minutes
// right after an h run; d gives the day or weekday name; h, n, s and z give hour, minute, second
// and millisecond; t and c give whole times and dates. Quoted text is copied as it stands, and '/'
// and ':' become DateSeparator and TimeSeparator. Any other character is copied.
std::string FormatDateTime(const std::string& format, TDateTime dt) {
    LocalDateTime p = FromDateTime(dt);
    const int dow = DayOfWeek(dt) - 1;
    std::string out;
    bool lastWasHour = false;
    size_t i = 0;
    const size_t n = format.size();
    // The length of the run of the same letter starting at i, in either case, so "yyYY" counts as
    // 4.
    auto count = [&](char c) {
        size_t k = i;
        while (k < n && std::tolower(static_cast<unsigned char>(format[k])) == c)
            ++k;
        return k - i;
    };
    while (i < n) {
        const char raw = format[i];
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(raw)));
        // A quote without its closing partner copies the rest of the format verbatim.
        if (raw == '\'' || raw == '"') {
            size_t end = format.find(raw, i + 1);
            if (end == std::string::npos)
                end = n;
            out += format.substr(i + 1, end - i - 1);
            i = end < n ? end + 1 : n;
            continue;
        }
        if (c == 'y') {
            size_t k = count('y');
            // One or two y's give a two-digit year and three or more give four digits: 2024 gives
            // "24" or "2024".
            out += k <= 2 ? Pad(p.year % 100, 2) : Pad(p.year, 4);
            i += k;
            lastWasHour = false;
        } else if (c == 'm') {
            size_t k = count('m');
            // lastWasHour is cleared only by y, m, d and n runs. Separators, quotes, s and z leave
            // it set, so the m in "hh:mm" shows minutes.
            if (lastWasHour && k <= 2) {
                out += k == 1 ? std::to_string(p.minute) : Pad(p.minute, 2);
            } else if (k == 1) {
                out += std::to_string(p.month);
            } else if (k == 2) {
                out += Pad(p.month, 2);
            } else if (k == 3) {
                out += ShortMonthNames[p.month - 1];
            } else {
                out += LongMonthNames[p.month - 1];
            }
            i += k;
            lastWasHour = false;
        } else if (c == 'd') {
            size_t k = count('d');
            if (k == 1)
                out += std::to_string(p.day);
            else if (k == 2)
                out += Pad(p.day, 2);
            else if (k == 3)
                out += ShortDayNames[dow];
            else if (k == 4)
                out += LongDayNames[dow];
            else
                out += FormatDateTime("yyyy/mm/dd", dt);
            i += k;
            lastWasHour = false;
        } else if (c == 'h') {
            size_t k = count('h');
            int h = p.hour;
            // A 12-hour clock when an am/pm marker follows in the format.
            std::string rest = format.substr(i);
            for (auto& ch : rest)
                ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            if (rest.find("am/pm") != std::string::npos || rest.find("ampm") != std::string::npos) {
                h %= 12;
                if (h == 0)
                    h = 12;
            }
            out += k == 1 ? std::to_string(h) : Pad(h, 2);
            i += k;
            lastWasHour = true;
        } else if (c == 'n') {
            size_t k = count('n');
            out += k == 1 ? std::to_string(p.minute) : Pad(p.minute, 2);
            i += k;
            lastWasHour = false;
        } else if (c == 's') {
            size_t k = count('s');
            out += k == 1 ? std::to_string(p.second) : Pad(p.second, 2);
            i += k;
        } else if (c == 'z') {
            size_t k = count('z');
            // One or two z's give the milliseconds unpadded, and three or more pad them to three
            // digits: 5 ms becomes "5" or "005".
            out += k >= 3 ? Pad(p.msec, 3) : std::to_string(p.msec);
            i += k;
        } else if (c == 'a' && format.compare(i, 5, "am/pm") == 0) {
            out += p.hour < 12 ? "am" : "pm";
            i += 5;
        } else if (c == 'a' && format.compare(i, 5, "AM/PM") == 0) {
            out += p.hour < 12 ? "AM" : "PM";
            i += 5;
        } else if (c == 'a' &&
                   (format.compare(i, 4, "ampm") == 0 || format.compare(i, 4, "AMPM") == 0)) {
            out += p.hour < 12 ? "AM" : "PM";
            i += 4;
        } else if (c == 't') {
            size_t k = count('t');
            // A single t gives hours and minutes; two or more add the seconds.
            out += FormatDateTime(k == 1 ? "hh:nn" : "hh:nn:ss", dt);
            i += k;
        } else if (c == 'c') {
            out += FormatDateTime("yyyy/mm/dd hh:nn:ss", dt);
            ++i;
        } else if (raw == '/') {
            out += DateSeparator;
            ++i;
        } else if (raw == ':') {
            out += TimeSeparator;
            ++i;
        } else {
            out += raw;
            ++i;
        }
    }
    return out;
}

std::string TimeToStr(TDateTime dt) {
    return FormatDateTime("hh:nn:ss", dt);
}
std::string DateToStr(TDateTime dt) {
    return FormatDateTime("yyyy/mm/dd", dt);
}
std::string DateTimeToStr(TDateTime dt) {
    return FormatDateTime("yyyy/mm/dd hh:nn:ss", dt);
}

bool TryStrToTime(const std::string& text, TDateTime& out) {
    // Reads up to three runs of one to four digits, separated by TimeSeparator, with spaces
    // allowed around each. Hours and minutes are required, seconds default to 0, and TryEncodeTime
    // checks the ranges. Example: "9:05" gives 09:05:00, while "9" alone or "9:05:00:00" fails
    // because text is left over or a field is missing.
    int fields[3] = {0, 0, 0};
    int count = 0;
    size_t i = 0;
    auto skipBlanks = [&] {
        while (i < text.size() && text[i] == ' ')
            ++i;
    };
    skipBlanks();
    while (count < 3) {
        skipBlanks();
        if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i])))
            return false;
        int v = 0;
        int digits = 0;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
            // At most four digits per field, so v cannot overflow before TryEncodeTime rejects it.
            if (++digits > 4)
                return false;
            v = v * 10 + (text[i] - '0');
            ++i;
        }
        fields[count++] = v;
        skipBlanks();
        if (i < text.size() && text[i] == TimeSeparator && count < 3) {
            ++i;
            continue;
        }
        break;
    }
    skipBlanks();
    if (i != text.size() || count < 2)
        return false;
    return TryEncodeTime(fields[0], fields[1], fields[2], 0, out);
}

TDateTime StrToTime(const std::string& text) {
    TDateTime r;
    if (!TryStrToTime(text, r))
        throw EConvertError(QD_TR("DateTime", "'%1' is not a valid time").Arg(text));
    return r;
}

namespace {
constexpr int64_t FileTimeUnixDelta = 116444736000000000LL; // 1601 -> 1970 in 100 ns
}

FILETIME UnixTimeToFileTime(int64_t seconds, int64_t nanos) {
    // Nanoseconds are cut to 100 ns ticks. The value's low and high halves become the two DWORDs
    // of the FILETIME.
    const uint64_t v =
        static_cast<uint64_t>(seconds * 10000000LL + nanos / 100 + FileTimeUnixDelta);
    return FILETIME{static_cast<DWORD>(v & 0xFFFFFFFFu), static_cast<DWORD>(v >> 32)};
}

int64_t FileTimeToUnixTime(const FILETIME& ft) {
    const int64_t v =
        static_cast<int64_t>((static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
    // Whole seconds rounded down, so that a moment before 1970 keeps its own second.
    const int64_t d = v - FileTimeUnixDelta;
    // Example: d = -1 tick gives -1 second, not 0.
    return d >= 0 ? d / 10000000LL : -((-d + 9999999LL) / 10000000LL);
}

bool DosDateTimeToFileTime(WORD dosDate, WORD dosTime, FILETIME& out) {
    // A DOS date packs the year less 1980 in bits 9-15, the month in bits 5-8 and the day in bits
    // 0-4. A DOS time packs the hour in bits 11-15, the minute in bits 5-10 and half the seconds
    // in bits 0-4, so only even seconds exist.
    const int year = 1980 + (dosDate >> 9);
    const int month = (dosDate >> 5) & 0x0F;
    const int day = dosDate & 0x1F;
    const int hour = dosTime >> 11;
    const int minute = (dosTime >> 5) & 0x3F;
    const int second = (dosTime & 0x1F) * 2;
    // A zero month or day fails here instead of yielding a time.
    if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour > 23 ||
        minute > 59 || second > 59)
        return false;
    const int64_t days = DaysFromCivil(year, month, day);
    // The DOS fields are converted as they stand; no time zone shift is applied here.
    out = UnixTimeToFileTime(days * 86400 + hour * 3600 + minute * 60 + second);
    return true;
}

bool FileTimeToDosDateTime(const FILETIME& ft, WORD& dosDate, WORD& dosTime) {
    int64_t rem;
    int y, m, d;
    CivilFromSeconds(FileTimeToUnixTime(ft), y, m, d, rem);
    // Seven bits of year cover 1980 to 2107.
    if (y < 1980 || y > 2107)
        return false;
    dosDate = static_cast<WORD>(((y - 1980) << 9) | (m << 5) | d);
    // Odd seconds go down to the even second below: 12:34:57 stores 28 in the seconds field, which
    // reads back as 56.
    dosTime = static_cast<WORD>(((rem / 3600) << 11) | ((rem / 60 % 60) << 5) | (rem % 60 / 2));
    return true;
}

bool FileTimeToLocalFileTime(const FILETIME& utc, FILETIME& local) {
    time_t secs = static_cast<time_t>(FileTimeToUnixTime(utc));
    tm t{};
    if (!localtime_r(&secs, &t))
        return false;
    // tm_gmtoff is the zone's offset at that moment, daylight saving included. Fractions of a
    // second are dropped by FileTimeToUnixTime.
    local = UnixTimeToFileTime(static_cast<int64_t>(secs) + t.tm_gmtoff);
    return true;
}

bool LocalFileTimeToFileTime(const FILETIME& local, FILETIME& utc) {
    int64_t rem;
    int y, m, d;
    CivilFromSeconds(FileTimeToUnixTime(local), y, m, d, rem);
    tm t{};
    t.tm_year = y - 1900;
    t.tm_mon = m - 1;
    t.tm_mday = d;
    t.tm_hour = static_cast<int>(rem / 3600);
    t.tm_min = static_cast<int>(rem / 60 % 60);
    t.tm_sec = static_cast<int>(rem % 60);
    // With tm_isdst at -1, mktime decides daylight saving from the zone rules.
    t.tm_isdst = -1;
    const time_t secs = mktime(&t);
    if (secs == static_cast<time_t>(-1))
        return false;
    utc = UnixTimeToFileTime(static_cast<int64_t>(secs));
    return true;
}

} // namespace qd
