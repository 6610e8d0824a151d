// The program's own icon: a clock face, registered as the icon resource "MAINICON".
#pragma once
#include <QIcon>
#include <QImage>

namespace qd {

// The clock face drawn at size x size pixels, on a transparent background.
QImage PaintMainIcon(int size);
// Registers "MAINICON" (once per run) so that LoadIconA finds it.
void RegisterMainIcon();
// The icon at the usual sizes, for window icons.
QIcon MainIcon();

} // namespace qd
