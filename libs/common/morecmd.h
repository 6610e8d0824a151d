// The command lines of the CAB and RAR libraries:
//   verb [switches] "archive" ["dir/"] [names | "@response file"]
// Unquoted words before the archive name that begin with '-' are switches, and so is a
// quoted -<letter>"dir/" for the library's one quoted folder switch (CAB: -h); the first
// other word, quoted words included, is the archive; a word right after it that ends in
// '/' is the base folder; every later word is a name or a response file
// (arc::IsResponseWord).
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
int ParseCommand(const std::string& line, bool hasVerb, Command& cmd, std::string& message,
                 char quotedDirSwitch = 0);

// The first switch of cmd that is not one of `known` (a switch ending in '*' there
// matches every switch with that beginning), or "" when all are known.
std::string UnknownSwitch(const Command& cmd, const std::vector<std::string>& known);

} // namespace qd::arc::more
