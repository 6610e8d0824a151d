/*
 * Holds the process-wide time source behind one mutex. Now answers the fixed time when SetFixed
 * was called, otherwise the installed source, otherwise the system clock.
 */
#include "clock.h"

#include <mutex>

namespace qd::clock {
namespace {
std::mutex g_mutex;
std::function<TimePoint()> g_source;
bool g_fixed = false;
TimePoint g_fixedTime;
} // namespace

TimePoint Now() {
    std::lock_guard lock(g_mutex);
    if (g_fixed)
        return g_fixedTime;
    // The source runs with the mutex held, and std::mutex is not recursive, so a source must not
    // call Now or the setters.
    if (g_source)
        return g_source();
    return std::chrono::system_clock::now();
}

void SetSource(std::function<TimePoint()> source) {
    std::lock_guard lock(g_mutex);
    g_fixed = false;
    g_source = std::move(source);
}

void SetFixed(TimePoint t) {
    std::lock_guard lock(g_mutex);
    g_fixed = true;
    g_fixedTime = t;
}

void Advance(std::chrono::milliseconds d) {
    std::lock_guard lock(g_mutex);
    // Without a fixed time, Advance does nothing.
    if (g_fixed)
        g_fixedTime += d;
}

void Reset() {
    std::lock_guard lock(g_mutex);
    // Reset clears both the fixed time and the source, so the system clock answers again.
    g_fixed = false;
    g_source = nullptr;
}

} // namespace qd::clock
