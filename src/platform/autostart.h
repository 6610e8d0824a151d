// Starting Quorin at login through a freedesktop Autostart entry:
// $XDG_CONFIG_HOME/autostart/quorin.desktop running `<program> --hidden`.
#pragma once
#include <string>

namespace qd {

std::string AutostartFilePath();
// True when the autostart entry exists.
bool AutostartEnabled();
// The entry's text for the given program (an absolute path).
std::string AutostartEntry(const std::string& program);
// Writes the entry for program (replacing the file atomically) or removes it. Throws
// EFCreateError, naming the file and the reason, when that cannot be done.
void SetAutostart(bool on, const std::string& program);

} // namespace qd
