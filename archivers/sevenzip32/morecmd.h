// The command lines of the CAB and RAR libraries:
//   verb [switches] "archive" ["dir/"] [names | "@response file"]
// Words before the archive name that begin with '-' are switches; the first other word
// is the archive; a word right after it that ends in '/' is the base folder.
#pragma once

#include "arccommon.h"

namespace qd::arc::more {

struct Command {
    std::string verb;
    std::vector<std::string> switches; // as written: "-o", "-h/w/", ...
    std::string archive;
    std::string dir; // without its trailing '/'
    std::vector<std::string> files;
    bool Has(const std::string& s) const;
};

// 0, or ARC_ERROR_RESPONSE_READ with message set. Without hasVerb the line starts with
// the switches or the archive (the memory extraction's line).
int ParseCommand(const std::string& line, bool hasVerb, Command& cmd, std::string& message);

} // namespace qd::arc::more
