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
    bool recurse = true;               // -r- turns walking folders and patterns off
    std::string workDir;               // -w: where the new archive is written first
    std::vector<std::string> files;
    std::vector<std::string> given; // the switches as their kind: "-o", "-x!", "-ao", "-r-", ...
};

// Words before the archive that begin with '-' are switches when unquoted; quoted, only
// the forms the driver writes: -w"dir/" and -o"dir/" (ending in '/') and -x!"pattern".
// Every other quoted word is a name. Switches acted on: -o, -x!, -ao{a,s,u}, -y, -r,
// -r-, -w, -ms=off, -hide (no window is ever shown); any other is refused, and so is a
// switch given with a verb it does nothing for (RunCommand).
// 0, or ARC_ERROR_COMMAND_NAME / ARC_ERROR_RESPONSE_READ with message set.
int ParseCommand(const std::string& line, Command& cmd, std::string& message);

int RunCommand(const std::string& line, const arc::ProgressTarget& target, std::string& log);

} // namespace qd::sevenzip
