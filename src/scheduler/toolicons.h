// The pictures of Quorin's toolbar, painted at start so that no image files are needed.
#pragma once
#include <QIcon>

namespace qd {

enum class ToolGlyph { Exit, Save, Open, DeleteAll, HideToTray };

QIcon ToolIcon(ToolGlyph glyph);

} // namespace qd
