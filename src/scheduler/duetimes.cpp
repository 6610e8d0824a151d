/*
 * Finds when a card is due by walking local calendar days. For each day it forms the one candidate
 * second at the card's StartTime and keeps it only if the schedule's own IsDueTimeAt and
 * IsDueDayOn accept it. NextDueSeconds walks forward from a moment's day, LastDueBetween walks
 * backward through a gap, and NeverDueReason uses a four-year forward search to tell why no day
 * matches.
 */
#include "scheduler/duetimes.h"

#include <algorithm>
#include <cstdio>

#include "platform/datetime.h"

namespace qd {

namespace {

// Floors toward negative infinity, so a second before 1970 falls on the day before: -1 gives (-1 -
// 86399) / 86400 = -1, where plain division would give 0.
int64_t DayOf(int64_t wall) {
    return wall >= 0 ? wall / 86400 : (wall - 86399) / 86400;
}

// The time of day named by StartTime when it has the shape of a time text; whether it
// really is one is decided by comparing the texts (IsDueTimeAt).
std::optional<int64_t> StartSecondOfDay(const std::string& text) {
    // Only the exact hh:mm:ss shape gets past this; "2:30:00" has seven characters and gives
    // nothing.
    if (text.size() != 8 || text[2] != ':' || text[5] != ':')
        return std::nullopt;
    int parts[3];
    for (int p = 0; p < 3; ++p) {
        const char a = text[p * 3], b = text[p * 3 + 1];
        if (a < '0' || a > '9' || b < '0' || b > '9')
            return std::nullopt;
        parts[p] = (a - '0') * 10 + (b - '0');
    }
    if (parts[0] > 23 || parts[1] > 59 || parts[2] > 59)
        return std::nullopt;
    // For "02:30:00" this is 2*3600 + 30*60 + 0 = 9000.
    return parts[0] * 3600 + parts[1] * 60 + parts[2];
}

} // namespace

std::optional<LocalSecond> DueSecondOnDay(const TJOB_CARD& card, int64_t dayNumber) {
    const std::optional<int64_t> sod = StartSecondOfDay(card.StartTime);
    if (!sod)
        return std::nullopt;
    const LocalSecond s = LocalSecondFromWall(dayNumber * 86400 + *sod);
    // IsDueTimeAt compares the time text of the second actually reached, not StartTime itself.
    if (!IsDueTimeAt(card, s.TimeText()) || !IsDueDayOn(card, s.year, s.month, s.day))
        return std::nullopt;
    return s;
}

std::vector<LocalSecond> NextDueSeconds(const TJOB_CARD& card, int64_t afterWall, int count,
                                        int horizonDays) {
    std::vector<LocalSecond> out;
    const int64_t first = DayOf(afterWall);
    for (int64_t day = first; day <= first + horizonDays && static_cast<int>(out.size()) < count;
         ++day) {
        const std::optional<LocalSecond> s = DueSecondOnDay(card, day);
        // The first day's due second may lie at or before afterWall, so it is dropped. The loop
        // covers horizonDays + 1 days and stops as soon as `count` are found.
        if (s && s->wall > afterWall)
            out.push_back(*s);
    }
    return out;
}

std::optional<LocalSecond> LastDueBetween(const TJOB_CARD& card, int64_t fromWall, int64_t toWall) {
    if (toWall <= fromWall)
        return std::nullopt;
    // A day holds at most one due second, so the first match found walking back from toWall's day
    // is the latest.
    for (int64_t day = DayOf(toWall); day >= DayOf(fromWall); --day) {
        const std::optional<LocalSecond> s = DueSecondOnDay(card, day);
        if (s && s->wall > fromWall && s->wall <= toWall)
            return s;
    }
    return std::nullopt;
}

UiText NeverDueReason(const TJOB_CARD& card) {
    if (!card.Active)
        return QD_TR("DueTimes", "the card is not active");
    if (!StartSecondOfDay(card.StartTime))
        return QD_TR("DueTimes", "the start time \"%1\" is not a time of day hh:mm:ss")
            .Arg(card.StartTime);
    // The checks run in order and the first failing one is reported. An empty search can only be
    // reached once the earlier checks have passed, and it is put down to the day number.
    const bool weekday =
        card.Mon || card.Tue || card.Wed || card.Thu || card.Fri || card.Sat || card.Sun;
    if (!weekday && !card.DayCheck && !card.FirstDay && !card.LastDay)
        return QD_TR("DueTimes", "no weekday, day number, first day or last day is chosen");
    // Four years hold every weekday on every day number and every month length.
    if (NextDueSeconds(card, 0, 1, 4 * 366).empty())
        return QD_TR("DueTimes", "day number %1 is no day of any month")
            .Arg(std::to_string(card.DayNo));
    return {};
}

std::string SecondText(const LocalSecond& s) {
    TDateTime date = EncodeDate(s.year, s.month, s.day);
    TDateTime time = EncodeTime(s.hour, s.minute, s.second, 0);
    return FormatDateTime("yyyy mmm/dd hh:mm:ss", date + time);
}

} // namespace qd
