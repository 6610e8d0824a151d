// Named worker jobs: `dorvane --job NAME` keeps its job in NAME.ini in the worker's
// data folder, with the same keys as dorvane.ini.
#pragma once
#include <string>

#include "platform/uitext.h"

namespace qd {

// Why a job name cannot name a job file (an empty text when it can): empty, longer than
// 200 bytes, holding a '/' or a control character, or beginning with '.' (which would
// hide the file or climb out of the folder with "..").
UiText JobNameError(const std::string& name);

// The job file of a (valid) name in dataDir (with or without a trailing '/').
std::string JobFilePath(const std::string& dataDir, const std::string& name);

// The dialog's caption for a named job; the plain caption for none.
UiText JobCaption(const std::string& name);

} // namespace qd
