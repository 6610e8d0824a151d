// Directory searches with Windows-style attributes and wildcards, and the current
// directory. Attributes of an entry: hidden = the name begins with '.'; read-only = not
// writable by the user; directory; system = neither a regular file nor a directory
// (sockets, devices, fifos, dangling links), so that the default masks never open one;
// archive = every regular file. Linux has no drives and no short (8.3) names.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "wintypes.h"

namespace qd {

constexpr DWORD faReadOnly = 0x01;
constexpr DWORD faHidden = 0x02;
constexpr DWORD faSysFile = 0x04;
constexpr DWORD faVolumeID = 0x08;
constexpr DWORD faDirectory = 0x10;
constexpr DWORD faArchive = 0x20;
constexpr DWORD faAnyFile = 0x3F;
// The entry is a symbolic link (its other attributes are those of its target).
constexpr DWORD faSymLink = 0x400;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;

constexpr int ERROR_FILE_NOT_FOUND = 2;
constexpr int ERROR_PATH_NOT_FOUND = 3;
constexpr int ERROR_NO_MORE_FILES = 18;

struct TFindState;

struct TSearchRec {
    std::string Name;
    // Always empty here: there are no short names.
    std::string ShortName;
    int64_t Size = 0;
    DWORD Attr = 0;
    FILETIME LastWriteTime{0, 0}; // UTC
    FILETIME LastAccessTime{0, 0};
    FILETIME CreationTime{0, 0};
    // Entries with any of these attributes are skipped: the hidden, system, volume and
    // directory attributes that the search mask lacks.
    DWORD ExcludeAttr = 0;
    std::shared_ptr<TFindState> State;
};

// Searches "folder/pattern" (pattern with '*' and '?', matched without regard to ASCII
// case; "*.*" matches every name). 0 when an entry was found, else an error code
// (ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_NO_MORE_FILES).
int FindFirst(const std::string& path, DWORD attr, TSearchRec& rec);
int FindNext(TSearchRec& rec);
void FindClose(TSearchRec& rec);

// The attributes of a file or folder, or INVALID_FILE_ATTRIBUTES.
DWORD GetFileAttributes(const std::string& path);
// Windows wildcard match of a name (without folder) against a mask.
bool MatchesMask(const std::string& name, const std::string& mask);

std::string GetCurrentDirectory();
// false (errno set) when the folder cannot be entered.
bool SetCurrentDirectory(const std::string& dir);

} // namespace qd
