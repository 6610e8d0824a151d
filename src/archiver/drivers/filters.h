// The file filter: turns file arguments into a sorted list of concrete file names,
// resolving wildcards against a base folder, walking subfolders on request, and dropping
// hidden/system files, files outside a last-write date range and excluded files.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "archiver/arcapi.h"
#include "archiver/options.h"
#include "platform/datetime.h"

namespace qd {

// The progress state reported for every newly found file.
constexpr int FoundFileState = 0x0805;

// The century window for two-digit years of filter dates: a two-digit year lands within
// the 100 years that begin this many years before the current year (0 = this century).
extern int TwoDigitYearCenturyWindow;

// State, progress record (only the source file name is filled), Abort by reference.
using TFilterCallback = std::function<void(int state, LPEXTRACTINGINFOEX info, bool& abort)>;

// Filters the file arguments with the options a, r, p, ji, jf, jo, job and jx, searching
// from baseDir (entered as the current folder for the duration). Afterwards the options
// hold r = -1, p = 1 and no date bounds, so that the library does not apply them again.
// The callback may set aborted; the list found so far is returned then.
std::vector<std::string> FilterFiles(TArchiverOptions& options, const std::string& baseDir,
                                     const TFileArgs& files, bool& aborted,
                                     const TFilterCallback& callback);

// name when dir is empty; dir + name when dir ends with '/'; else dir + "/" + name.
std::string JoinPath(const std::string& dir, const std::string& name);
// "YYMMDD", "YYMMDDhhmmss", "YYYYMMDD" or "YYYYMMDDhhmmss" (optionally after an "l"),
// the date of the first two forms completed with defaultTime ("hhmmss"). Any other
// length gives 0 (no bound); bad numbers or dates raise EConvertError or ERangeError.
TDateTime ParseFilterDate(const std::string& text, const std::string& defaultTime);
// A two-digit year expanded by TwoDigitYearCenturyWindow around the current year.
int ExpandYear(int year);
bool IsDirectory(const std::string& name);
bool HasWildcards(const std::string& name);
// The text after the last '/'.
std::string ExtractNamePart(const std::string& name);
// 0 for a zero file time, else the local date and time of the (UTC) file time.
TDateTime FileTimeToLocalDateTime(const FILETIME& fileTime);

} // namespace qd
