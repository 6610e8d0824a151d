/*
 * Keeps one process-wide beep handler: EditBeep runs it when one is set, and SetEditBeepHook swaps
 * in a new handler and returns the old one.
 */
#include "controls/FmtEditBeep.h"

#include <utility>

namespace qd {

namespace {
std::function<void()>& Hook() {
    static std::function<void()> hook;
    return hook;
}
} // namespace

void EditBeep() {
    if (Hook())
        Hook()();
}

std::function<void()> SetEditBeepHook(std::function<void()> hook) {
    return std::exchange(Hook(), std::move(hook));
}

} // namespace qd
