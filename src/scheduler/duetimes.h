// When a card is due: its next due seconds, the due seconds inside a gap, and why a card
// can never be due. Everything is decided by the schedule's own rules (IsDueDayOn and
// IsDueTimeAt) over local calendar seconds, the same seconds the timer examines, so a
// daylight-saving change or a clock jump is seen here exactly as the schedule sees it.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/uitext.h"
#include "scheduler/jobcards.h"
#include "scheduler/schedule.h"

namespace qd {

// The one second of local calendar day `dayNumber` (days since 1 Jan 1970) at which the
// card is due, or nothing. Only the second whose time text equals StartTime can be due.
std::optional<LocalSecond> DueSecondOnDay(const TJOB_CARD& card, int64_t dayNumber);

// Up to `count` due seconds after the local second `afterWall`, earliest first, looking
// no further than `horizonDays` days ahead. The card's Active flag is not consulted.
std::vector<LocalSecond> NextDueSeconds(const TJOB_CARD& card, int64_t afterWall, int count,
                                        int horizonDays = 800);

// The latest due second s with fromWall < s <= toWall, or nothing.
std::optional<LocalSecond> LastDueBetween(const TJOB_CARD& card, int64_t fromWall, int64_t toWall);

// Why the card can never be launched by the schedule (empty when it can be due): not
// active, a start time that is no time text, or day conditions that match no day.
UiText NeverDueReason(const TJOB_CARD& card);

// "yyyy mmm/dd hh:mm:ss", as log lines show a moment.
std::string SecondText(const LocalSecond& s);

} // namespace qd
