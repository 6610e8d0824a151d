// Starting a whole command line without a shell and without waiting.
#pragma once
#include <string>
#include <vector>

#include "wintypes.h"

namespace qd {

constexpr UINT SW_HIDE = 0;
constexpr UINT SW_SHOW = 5;

// Split a command line by the Windows rules: blanks and tabs separate words, double
// quotes group (and are removed), 2n backslashes before a quote give n backslashes and a
// quote delimiter, 2n+1 give n backslashes and a literal quote, other backslashes are
// literal. The program word itself ends at the first blank outside quotes.
std::vector<std::string> SplitCommandLine(const std::string& commandLine);

// Start the command line: the program is looked up along PATH (a name containing '/'
// is taken as a path); for an unquoted program path with blanks, successively longer
// prefixes ending at a blank are tried, as Windows does. The child gets its own
// session, /dev/null as input and output, no inherited descriptors, and is reaped so
// that no zombie stays. Returns a value > 31 when started, else 2 (file not found),
// 5 (access denied) or 11 (bad format).
UINT WinExec(const std::string& commandLine, UINT showCmd);

// What WinExec would start for the command line: the program file found (`path`) and
// the argument vector from argv[0] on (`args`). Returns 0 when a program was found, else
// the error code WinExec would return.
UINT ResolveCommandLine(const std::string& commandLine, std::string& path,
                        std::vector<std::string>& args);

} // namespace qd
