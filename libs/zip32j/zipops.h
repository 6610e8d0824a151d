// The operations of libzip32j.so (linked by the tests and the fuzz driver).
#pragma once

#include "arccommon.h"

namespace qd::zip32j {

// Runs one command line; messages are appended to log. 0 or an error code.
int RunCommand(const std::string& line, const arc::ProgressTarget& target, std::string& log);

// Adds the length of a program joined in front of the archive to its offsets. 0 when
// adjusted or nothing to adjust.
int AdjustOffsets(const std::string& path, std::string& log);

} // namespace qd::zip32j
