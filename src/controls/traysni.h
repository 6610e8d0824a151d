// The StatusNotifierItem protocol over D-Bus: the icon is an object /StatusNotifierItem
// on a connection of its own to the session bus, registered with the watcher
// org.kde.StatusNotifierWatcher; a host (a panel) reads its properties and calls its
// methods.
#pragma once
#include "controls/traybackend.h"

#include <memory>

namespace qd {

inline constexpr const char* kSniWatcherService = "org.kde.StatusNotifierWatcher";

// nullptr when there is no session bus.
std::unique_ptr<TrayBackend> MakeSniBackend();

} // namespace qd
