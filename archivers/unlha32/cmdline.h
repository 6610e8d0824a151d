// Command lines of the command entry: splitting by the Windows rules, switches, the
// archive, the base directory and the file names (response files included).
#pragma once

#include "arcwords.h"

#include <map>
#include <string>
#include <vector>

namespace qd::lha {

// Splits a command line into words: blanks and tabs separate words outside double
// quotes; 2n backslashes before a quote give n backslashes and the quote toggles
// quoting, 2n+1 give n backslashes and a literal quote; "" inside quotes is a literal
// quote; other backslashes are literal. An empty quoted word ("") is kept.
std::vector<std::string> SplitCommandLine(const std::string& line);

struct Command {
    std::string verb;                    // "u", "x", ...; empty when the line has none
    std::map<std::string, int> switches; // numeric switches by name ("x", "jso", ...)
    std::string workDir;                 // -w
    std::vector<std::string> exclude;    // -jx patterns
    std::string archive;
    std::string baseDir; // with its trailing '/', or empty
    std::vector<std::string> files;

    // The value of a numeric switch, or `fallback` when it was not given.
    int Switch(const std::string& name, int fallback) const;
};

// Parses the words. With `hasVerb` the first word that is not a switch is the verb.
// Response files (@name) are read here; false with `error` set when one cannot be read.
bool ParseCommand(const std::string& line, bool hasVerb, Command& cmd, int& error,
                  std::string& message);

// Wildcard match with '*' and '?'; "*.*" and "*" match every name. A pattern without
// '/' also matches the last component of the name.
using arc::MatchName;

} // namespace qd::lha
