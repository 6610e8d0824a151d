// The TAR library's command lines and operations (linked by the tests and the fuzz
// driver).
#pragma once

#include "arccommon.h"

namespace qd::tar {

struct Command {
    std::string verb;
    std::string archive;
    std::string dir;      // -o
    char compression = 0; // 0, 'z' or 'B'
    int level = -1;       // -1 for the default
    bool useDirectory = true;
    bool hidden = true;        // -AH takes names beginning with '.' in folders, -I not
    bool checkAllPaths = true; // --check-all-path=0: a name that matches nothing is noted only
    std::vector<std::string> files;
    std::vector<std::string>
        given; // the switches as their kind: "-f", "-z", "-AH", "--use-directory=", ...
};

// Unquoted words beginning with '-' are switches; the word after -f or -o is its value,
// whatever it looks like; every other quoted word is a name. Switches acted on: -f, -o,
// -z[level], -B[level], -AH, -I, --use-directory=N, --check-all-path=N and
// --display-dialog=0 (no window is ever shown); any other (-g among them) is refused, and
// so is a switch given with a verb it does nothing for (RunCommand).
// 0, or ARC_ERROR_COMMAND_NAME / ARC_ERROR_RESPONSE_READ with message set.
int ParseCommand(const std::string& line, bool hasVerb, Command& cmd, std::string& message);

int RunCommand(const std::string& line, const arc::ProgressTarget& target, std::string& log);

int ArchiveType(const std::string& path);

} // namespace qd::tar
