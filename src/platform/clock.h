// The one clock of the programs. Everything that needs the current time asks here,
// so tests can set the time; nothing else reads the system clock.
#pragma once
#include <chrono>
#include <functional>

namespace qd::clock {

using TimePoint = std::chrono::system_clock::time_point;

// The current wall-clock time (UTC based; local time comes from the TZ rules).
TimePoint Now();

// Tests: replace the source of Now() (nullptr restores the system clock).
void SetSource(std::function<TimePoint()> source);
// Tests: a fixed time, moved only by Advance() or another SetFixed().
void SetFixed(TimePoint t);
void Advance(std::chrono::milliseconds d);
void Reset();

} // namespace qd::clock
