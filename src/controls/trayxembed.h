// The freedesktop System Tray Protocol (XEmbed) over the application's xcb connection:
// one small window of ours that the tray manager owning _NET_SYSTEM_TRAY_S<screen>
// docks, paints the icon, shows the tip and reports the pointer.
#pragma once
#include "controls/traybackend.h"

#include <memory>

namespace qd {

// nullptr when the application has no X connection.
std::unique_ptr<TrayBackend> MakeXEmbedBackend();

} // namespace qd
