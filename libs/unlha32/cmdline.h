// Command lines of the command entry: splitting by the Windows rules, switches, the
// archive, the base directory and the file names (response files included).
#pragma once

#include "arcwords.h"

#include <map>
#include <string>
#include <vector>

namespace qd::lha {

// Splits a command line into words (arc::SplitWords: double quotes group, a backslash
// is an ordinary character). An empty quoted word ("") is kept.
std::vector<std::string> SplitCommandLine(const std::string& line);

struct Command {
    std::string verb;                    // "u", "x", ...; empty when the line has none
    std::map<std::string, int> switches; // numeric switches by name ("x", "jso", ...)
    std::string workDir;                 // -w
    std::vector<std::string> exclude;    // -jx patterns
    // -jo and -job: only files last written within these bounds (local time, both
    // inclusive) are packed; unset when not given.
    bool hasNewest = false, hasOldest = false;
    long long oldest = 0, newest = 0; // seconds since the epoch
    std::string archive;
    std::string baseDir; // with its trailing '/', or empty
    std::vector<std::string> files;

    // The value of a numeric switch, or `fallback` when it was not given.
    int Switch(const std::string& name, int fallback) const;
};

// Parses the words. With `hasVerb` the first word that is not a switch is the verb.
// An unquoted word that begins with '-' is a switch. A quoted word is a name, except
// before the archive, where the quoted text switches the drivers write are switches:
// -w"dir/" (ending in '/'), -jx, -jo, -job, -jz and -gr. Switches this library does not
// act on are refused (UNLHA_ERROR_COMMAND_NAME). Response files are read here (see
// arc::IsResponseWord); false with `error` and `message` set on any failure.
bool ParseCommand(const std::string& line, bool hasVerb, Command& cmd, int& error,
                  std::string& message);

// Wildcard match with '*' and '?'; "*.*" and "*" match every name. A pattern without
// '/' also matches the last component of the name.
using arc::MatchName;

} // namespace qd::lha
