// The RAR library's operations (linked by the tests).
#pragma once

#include "arcread.h"
#include "morecmd.h"

namespace qd::unrar {

int RunCommand(const std::string& line, const arc::ProgressTarget& target, std::string& log);

} // namespace qd::unrar
