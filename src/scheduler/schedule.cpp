/*
 * Decides whether a card is due on a date and at a second, and turns clock readings into local
 * calendar seconds counted as if local time were UTC. Tick feeds LocalSecondOf's result to
 * SecondWalker::Advance, and each second it hands out is tested with IsDueTimeAt and IsDueDayOn.
 */
#include "scheduler/schedule.h"

#include <chrono>
#include <cstdio>

namespace qd {

bool IsDueDayOn(const TJOB_CARD& card, int year, int month, int day) {
    TDateTime date;
    // An impossible date, such as February 30, is never due.
    if (!TryEncodeDate(year, month, day, date))
        return false;
    bool weekday = false;
    // DayOfWeek counts 1 for Sunday through 7 for Saturday.
    switch (DayOfWeek(date)) {
    case 1:
        weekday = card.Sun;
        break;
    case 2:
        weekday = card.Mon;
        break;
    case 3:
        weekday = card.Tue;
        break;
    case 4:
        weekday = card.Wed;
        break;
    case 5:
        weekday = card.Thu;
        break;
    case 6:
        weekday = card.Fri;
        break;
    case 7:
        weekday = card.Sat;
        break;
    }
    const bool dayMatch = card.DayCheck && day == card.DayNo;
    // For example, in February 2024 DaysInMonth gives 29, so LastDay matches only day 29.
    const bool lastDay = card.LastDay && day == DaysInMonth(year, month);
    const bool firstDay = card.FirstDay && day == 1;
    // Any one rule that matches is enough.
    return weekday || dayMatch || lastDay || firstDay;
}

bool IsDueTimeAt(const TJOB_CARD& card, const std::string& timeText) {
    return card.StartTime == timeText;
}

std::string LocalSecond::TimeText() const {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", hour, minute, second);
    return buf;
}

std::string LocalSecond::DateTimeText() const {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d/%02d/%02d %02d:%02d:%02d", year, month, day, hour, minute,
                  second);
    return buf;
}

LocalSecond LocalSecondFromWall(int64_t wall) {
    LocalSecond s;
    s.wall = wall;
    int64_t days = wall / 86400;
    int64_t rem = wall % 86400;
    // Floor division for times before 1970: wall -1 gives days -1 and rem 86399, that is 23:59:59
    // of the day before.
    if (rem < 0) {
        rem += 86400;
        --days;
    }
    // UnixDateDelta turns a day count from 1970 into a TDateTime day number.
    DecodeDate(static_cast<double>(days + UnixDateDelta), s.year, s.month, s.day);
    s.hour = static_cast<int>(rem / 3600);
    s.minute = static_cast<int>(rem / 60 % 60);
    s.second = static_cast<int>(rem % 60);
    return s;
}

LocalSecond LocalSecondOf(clock::TimePoint t) {
    const LocalDateTime p = ToLocal(t);
    TDateTime date = EncodeDate(p.year, p.month, p.day);
    const int64_t days = static_cast<int64_t>(date) - UnixDateDelta;
    return LocalSecondFromWall(days * 86400 + p.hour * 3600 + p.minute * 60 + p.second);
}

SecondWalker::Step SecondWalker::Advance(const LocalSecond& now) {
    Step step;
    // The first call hands out only the current second and sets the starting point.
    if (!last_) {
        last_ = now.wall;
        step.seconds.push_back(now);
        return step;
    }
    const int64_t diff = now.wall - *last_;
    if (diff > MaxReplay || diff < -MaxReplay) {
        step.jump = diff;
        last_ = now.wall;
        step.seconds.push_back(now);
        return step;
    }
    if (diff <= 0)
        return step; // same second, or the clock went back: wait until it passes last_
    step.seconds.reserve(static_cast<size_t>(diff));
    // With last_ 100 and now 103, the seconds 101, 102 and 103 are handed out in order.
    for (int64_t w = *last_ + 1; w <= now.wall; ++w)
        step.seconds.push_back(w == now.wall ? now : LocalSecondFromWall(w));
    last_ = now.wall;
    return step;
}

} // namespace qd
