// The 7-Zip library's command lines and operations (linked by the tests).
#pragma once

#include "arcread.h"

namespace qd::sevenzip {

struct Command {
    std::string verb;
    std::string archive;
    std::string outDir;                // -o
    std::vector<std::string> excludes; // -x!
    std::string overwrite;             // "a", "s", "u" of -ao, or ""
    bool yes = false;                  // -y
    std::vector<std::string> files;
};

// 0, or ARC_ERROR_COMMAND_NAME / ARC_ERROR_RESPONSE_READ with message set.
int ParseCommand(const std::string& line, Command& cmd, std::string& message);

int RunCommand(const std::string& line, const arc::ProgressTarget& target, std::string& log);

} // namespace qd::sevenzip
