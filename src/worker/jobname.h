// Named worker jobs: `dorvane --job NAME` keeps its job in NAME.ini in the worker's
// data folder, with the same keys as dorvane.ini.
#pragma once
#include <string>

namespace qd {

// Why a job name cannot name a job file ("" when it can): empty, longer than 200
// bytes, holding a '/' or a control character, or beginning with '.' (which would hide
// the file or climb out of the folder with "..").
std::string JobNameError(const std::string& name);

// The job file of a (valid) name in dataDir (with or without a trailing '/').
std::string JobFilePath(const std::string& dataDir, const std::string& name);

// The dialog's caption for a named job; the plain caption for none.
std::string JobCaption(const std::string& name);

} // namespace qd
