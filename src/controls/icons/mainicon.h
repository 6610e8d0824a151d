// The program's own icon (a clock face, the icon resource "MAINICON") and the table of
// icon resources.
#pragma once
#include <QIcon>
#include <QImage>
#include <string>

namespace qd {

// The clock face drawn at size x size pixels, on a transparent background.
QImage PaintMainIcon(int size);
// Registers "MAINICON" (once per run) among the icon resources.
void RegisterMainIcon();
// The program's icon resources by name (case-insensitive); a null image removes one.
void RegisterIconResource(const std::string& name, const QImage& image);
QImage IconResource(const std::string& name); // null when there is none
// The icon at the usual sizes, for window icons.
QIcon MainIcon();

} // namespace qd
