// Path routines with '/' as the delimiter. Linux has no drive letters.
#pragma once
#include <string>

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

// Where a program keeps a file of its own with the given extension (".ini", ".Dat"):
// beside the executable with the executable's base name when that folder is writable,
// otherwise $XDG_CONFIG_HOME/<program>/<base name><ext> (~/.config when unset), whose
// folder is created on demand.
std::string ProgramFilePath(const std::string& ext);

} // namespace qd
