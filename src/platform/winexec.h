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

// A program started by StartWatched: a child of ours until ReapChild reaps it.
struct WatchedChild {
    int pid = -1;
    int pidfd = -1; // becomes readable when the program ends; -1: not watched
};

// How a watched program ended: its exit status, or the signal that ended it.
struct ChildEnd {
    bool signaled = false;
    bool lost = false; // reaped elsewhere: the status is not known
    int code = 0;
};

// Starts the command line as WinExec does (own session, no shell, standard input
// /dev/null, no inherited descriptors) but as a direct child whose end the caller learns
// without polling: child.pidfd becomes readable, then ReapChild collects it. Standard
// output and error go to `outFd` when it is >= 0, else to /dev/null. Where the kernel
// has no pidfds the program is started as WinExec starts it (child.pid stays -1); where
// no descriptor was left for the pidfd, child.pid is set and child.pidfd is -1, and the
// caller must reap it by polling ReapChild. Returns what WinExec returns.
UINT StartWatched(const std::string& commandLine, int outFd, WatchedChild& child);

// Reaps a watched child that has ended and closes its pidfd: true and `end` filled; false
// while it still runs.
bool ReapChild(WatchedChild& child, ChildEnd& end);

// "SIGKILL", "SIGTERM", ...; "signal N" for others.
std::string SignalName(int sig);

// What WinExec would start for the command line: the program file found (`path`) and
// the argument vector from argv[0] on (`args`). Returns 0 when a program was found, else
// the error code WinExec would return.
UINT ResolveCommandLine(const std::string& commandLine, std::string& path,
                        std::vector<std::string>& args);

} // namespace qd
