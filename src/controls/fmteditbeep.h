// The message beep of the edit controls. Refused input calls EditBeep(); the widgets
// install QApplication::beep() as the sound, and tests replace it with a counter.
#pragma once
#include <functional>

namespace qd {

// Sounds the beep: through the hook when one is installed, otherwise through the
// default sound (nothing when neither is installed).
void EditBeep();
// Replaces the hook; returns the previous one so that a test can put it back.
std::function<void()> SetEditBeepHook(std::function<void()> hook);
// The sound used when no hook is installed; the widgets install QApplication::beep().
void SetDefaultEditBeep(std::function<void()> sound);

} // namespace qd
