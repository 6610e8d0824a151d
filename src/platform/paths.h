// Path routines with '/' as the delimiter. Linux has no drive letters.
#pragma once
#include <string>

#include "platform/uitext.h"

namespace qd {

constexpr char PathDelim = '/';

std::string ParamStr0(); // the running executable (/proc/self/exe), absolute
std::string ExeDir();    // its folder, without a trailing '/'
std::string ChangeFileExt(const std::string& fileName, const std::string& ext);
std::string ExtractFileName(const std::string& fileName);
std::string ExtractFileExt(const std::string& fileName);  // with the dot, or ""
std::string ExtractFilePath(const std::string& fileName); // with a trailing '/'
std::string ExtractFileDir(const std::string& fileName);  // without a trailing '/'
std::string ExpandFileName(const std::string& fileName);  // absolute, '.' and '..' folded
std::string ExtractRelativePath(const std::string& baseName, const std::string& destName);
std::string IncludeTrailingPathDelimiter(const std::string& path);
std::string ExcludeTrailingPathDelimiter(const std::string& path);
bool FileExists(const std::string& fileName); // a regular file (or link to one)
bool DirectoryExists(const std::string& path);
bool IsDirWritable(const std::string& dir);
std::string GetCurrentDir();

// The private library folder of an installed layout, relative to the prefix: the
// archiver libraries and libqd_winmsg.so live there, found by the programs' RUNPATH.
constexpr const char* PrivateLibDir = "lib/quorin-dorvane";

// A copy counts as installed when its executable sits in <prefix>/bin and
// <prefix>/lib/quorin-dorvane/libqd_winmsg.so exists: only `cmake --install` and the
// package lay the programs out that way. A build tree (build/bin) or an unpacked folder
// has no such sibling. IsInstalledLayout answers for a given executable folder.
bool IsInstalledLayout(const std::string& exeDir);
bool IsInstalledCopy();

// The XDG base folders: the variable when it holds an absolute path, otherwise
// ~/.config and ~/.local/state.
std::string XdgConfigHome();
std::string XdgStateHome();

// Creates a folder and its missing parents (mode 0700); true when it exists afterwards.
bool ForceDirectories(const std::string& dir);

// The folder where a program keeps its own files, with a trailing '/': beside the
// executable when the copy is not installed and that folder is writable, otherwise
// $XDG_CONFIG_HOME/<program>/ (created on demand; an installed copy never writes beside
// itself, even as root).
std::string ProgramDataDir();
// A file of the program's own with the given extension (".ini", ".Dat"): the data
// folder, the executable's base name and the extension.
std::string ProgramFilePath(const std::string& ext);
// Why the program cannot write into dir (empty when it can): the folder is missing and
// cannot be made, or it refuses writing (permissions, an immutable folder, a read-only
// file system).
UiText FolderWriteProblem(const std::string& dir);
// Where the program's log goes, with a trailing '/': $XDG_STATE_HOME/<program>/ for an
// installed copy (created on demand), otherwise the data folder.
std::string ProgramLogDir();

} // namespace qd
