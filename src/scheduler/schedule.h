// Which cards are due, and which local calendar seconds a tick has to examine.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/datetime.h"
#include "scheduler/jobcards.h"

namespace qd {

// The day rule: a weekday flag, DayCheck with DayNo, LastDay or FirstDay matches.
bool IsDueDayOn(const TJOB_CARD& card, int year, int month, int day);
// The time rule: the time text of the second equals StartTime exactly.
bool IsDueTimeAt(const TJOB_CARD& card, const std::string& timeText);

// One local calendar second: the wall-clock reading, seconds counted as if the local
// time were UTC (so that a daylight-saving change shows as a jump of the wall clock).
struct LocalSecond {
    int64_t wall = 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    std::string TimeText() const;     // "hh:mm:ss"
    std::string DateTimeText() const; // "yyyy/mm/dd hh:mm:ss"
};
LocalSecond LocalSecondOf(clock::TimePoint t);
LocalSecond LocalSecondFromWall(int64_t wall);

// Hands out each local calendar second at most once and loses none, by cron's rule:
// a tick within the same second gives nothing; a forward move of the wall clock of up to
// MaxReplay gives every skipped second in order; a backward move of up to MaxReplay
// gives nothing until the clock passes the last second handed out; a larger jump either
// way gives only the current second and is reported through `jump`.
class SecondWalker {
public:
    static constexpr int64_t MaxReplay = 3 * 3600;

    struct Step {
        std::vector<LocalSecond> seconds;
        int64_t jump = 0; // non-zero: the wall clock jumped this many seconds
    };

    Step Advance(const LocalSecond& now);
    void Reset() { last_.reset(); }
    // Go on as if `wall` had been the last second handed out.
    void Seed(int64_t wall) { last_ = wall; }
    std::optional<int64_t> Last() const { return last_; }

private:
    std::optional<int64_t> last_;
};

} // namespace qd
