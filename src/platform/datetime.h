// Date and time values as days since 30 Dec 1899 with the time of day as the fraction,
// and the routines that read, split, build and format them. The current time comes
// from qd::clock, in the local time zone (TZ).
#pragma once
#include <cstdint>
#include <string>

#include "clock.h"
#include "wintypes.h"

namespace qd {

using TDateTime = double;

constexpr double MSecsPerDay = 86400000.0;
// Day number of 1 Jan 1970 (the Unix epoch) in TDateTime terms.
constexpr int UnixDateDelta = 25569;

// Local-time parts of a moment.
struct LocalDateTime {
    int year = 1899, month = 12, day = 30;
    int hour = 0, minute = 0, second = 0, msec = 0;
};

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);

// Throw EConvertError for an impossible date or time.
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int minute, int second, int msec);
bool TryEncodeDate(int year, int month, int day, TDateTime& out);
bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& out);
void DecodeDate(TDateTime dt, int& year, int& month, int& day);
void DecodeTime(TDateTime dt, int& hour, int& minute, int& second, int& msec);
// 1 = Sunday ... 7 = Saturday.
int DayOfWeek(TDateTime dt);

TDateTime ToDateTime(const LocalDateTime& parts);
LocalDateTime FromDateTime(TDateTime dt);

// Local time of a clock moment, and the moment of a local time (TZ rules).
LocalDateTime ToLocal(clock::TimePoint t);
TDateTime LocalDateTimeOf(clock::TimePoint t);

TDateTime Now();  // local date and time
TDateTime Date(); // local date, time part 0
TDateTime Time(); // local time of day, date part 0

// Fixed formats on Linux: long time "hh:mm:ss" (24 h), short date "yyyy/mm/dd".
constexpr char DateSeparator = '/';
constexpr char TimeSeparator = ':';
extern const char* const ShortMonthNames[12];
extern const char* const LongMonthNames[12];

// The classic format letters: y yy yyyy, m mm mmm mmmm, d dd ddd dddd, h hh, n nn,
// s ss, z zzz, am/pm, ampm, "/" date separator, ":" time separator, 'quoted' and
// "quoted" text, c (short date and long time), t, tt, ddddd. An m right after h or
// hh means minutes.
std::string FormatDateTime(const std::string& format, TDateTime dt);
std::string TimeToStr(TDateTime dt);     // "hh:mm:ss"
std::string DateToStr(TDateTime dt);     // "yyyy/mm/dd"
std::string DateTimeToStr(TDateTime dt); // date, a blank, time
// "h:m[:s]" with optional blanks around the fields; throws EConvertError.
TDateTime StrToTime(const std::string& text);
bool TryStrToTime(const std::string& text, TDateTime& out);

// FILETIME: 100-nanosecond intervals since 1 Jan 1601 (UTC).
bool DosDateTimeToFileTime(WORD dosDate, WORD dosTime, FILETIME& out);
bool FileTimeToDosDateTime(const FILETIME& ft, WORD& dosDate, WORD& dosTime);
FILETIME UnixTimeToFileTime(int64_t seconds, int64_t nanos = 0);
int64_t FileTimeToUnixTime(const FILETIME& ft);
// Local wall time <-> UTC FILETIME, by the TZ rules.
bool FileTimeToLocalFileTime(const FILETIME& utc, FILETIME& local);
bool LocalFileTimeToFileTime(const FILETIME& local, FILETIME& utc);

} // namespace qd
