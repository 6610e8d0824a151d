/*
 * Holds two process-wide callbacks in function-local statics, a hook and a default sound. EditBeep
 * prefers the hook, so an installed test hook replaces the widgets' QApplication beep until the
 * previous one is put back.
 */
#include "controls/fmteditbeep.h"

#include <utility>

namespace qd {

namespace {
std::function<void()>& Hook() {
    static std::function<void()> hook;
    return hook;
}
std::function<void()>& DefaultSound() {
    static std::function<void()> sound;
    return sound;
}
} // namespace

void EditBeep() {
    if (Hook())
        Hook()();
    else if (DefaultSound())
        DefaultSound()();
}

void SetDefaultEditBeep(std::function<void()> sound) {
    DefaultSound() = std::move(sound);
}

std::function<void()> SetEditBeepHook(std::function<void()> hook) {
    return std::exchange(Hook(), std::move(hook));
}

} // namespace qd
