// The worker's stored job: section "System" of its settings file, and the command-line
// words that run it.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "worker/job.h"

namespace qd {

// Reads "JobKind", "SourceFile", "DistFile", "SourDelete" and "OverWrite"; a missing
// file or key gives the defaults (copy, empty names, both options ticked). "JobKind" is
// returned as stored; ClampJobKind turns it into an item index.
TJobSpec LoadJobSettings(const std::string& iniFileName);
// Writes the five keys (a job kind of -1 means none selected). Throws EIniFileException
// when the file cannot be written.
void SaveJobSettings(const std::string& iniFileName, const TJobSpec& job);

// "NotifyFailures": tell the desktop when a job run by "exec" fails; on by default. The
// default is stored as the absence of the key, so that a job saved with it keeps the
// settings file's five keys. A file that cannot be read gives the default; a file that
// cannot be written throws EIniFileException.
bool LoadNotifyFailures(const std::string& iniFileName);
void SaveNotifyFailures(const std::string& iniFileName, bool on);

// The item a stored job kind selects in the three-item " Function " group: below 0 none
// (-1), above 2 the last item.
int ClampJobKind(int kind);

// Walks the command-line arguments in order (the program's own name excluded), each
// compared in lower case with the whole argument: "exec" calls onExec, "exit" calls
// onExit, anything else is ignored. The walk always goes on to the end.
void WalkCommandLine(const std::vector<std::string>& args, const std::function<void()>& onExec,
                     const std::function<void()>& onExit);

} // namespace qd
