// The CAB library's operations (linked by the tests).
#pragma once

#include "arcread.h"
#include "morecmd.h"

namespace qd::cab {

int RunCommand(const std::string& line, const arc::ProgressTarget& target, std::string& log);

} // namespace qd::cab
