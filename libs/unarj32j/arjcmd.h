// The ARJ library's operations behind its exported entries: the command entry's verbs
// (extraction below the shared output tree, listing, testing), the entry list of the
// open-archive handles and the archive check. ARJ archives are only ever read here.
#pragma once

#include "arccommon.h"
#include "arjformat.h"

#include <string>
#include <vector>

namespace qd::arj {

// The result code of the common archiver interface for a reader error.
int ErrorCode(ErrorKind kind);

// Runs one command line (see unarj32j.h); messages are appended to `log`.
int RunCommand(const std::string& line, const arc::ProgressTarget& target, std::string& log);

// The entries of the archive at `path` (labels left out) with UTF-8 names, for the
// open-archive handles. 0 or an error code.
int ListEntries(const std::string& path, std::vector<arc::EntryMeta>& out);

// True when the file holds an ARJ archive whose headers all read; with `full` every
// entry's data must also decode and match its CRC-32.
bool CheckArchiveFile(const std::string& path, bool full);

} // namespace qd::arj
