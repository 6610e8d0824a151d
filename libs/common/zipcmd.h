// Command lines of the zip libraries (the words the ZIP driver builds) and the ZIP
// listing and check through libzip. Shared by libunzip32.so and libzip32j.so.
#pragma once

#include "arccommon.h"

struct zip; // libzip's archive (zip_t)

namespace qd::zipcmd {

struct Command {
    std::string verb;                  // "" (add), "-d", "-f", "-x", "-t", "-l"
    std::vector<std::string> switches; // the other unquoted words beginning with '-'
    std::string archive;
    std::string baseDir;            // the word after the archive ending in '/', if any
    std::vector<std::string> files; // escapes undone
    std::string adjustPath;         // -A: the rest of the line

    bool Has(const std::string& sw) const;
    // The last -0 ... -9, or -1.
    int Level() const;
};

// Parses a line; verbs are the words in `verbs` (first match wins). Only unquoted words
// beginning with '-' are verbs or switches; every quoted word is a name (the archive
// first). A name word "@list" reads a response file unless it is quoted and a file of
// that name exists. 0 or an error code with message set.
int ParseCommand(const std::string& line, const std::vector<std::string>& verbs, Command& cmd,
                 std::string& message);

// The first switch of cmd not in `known`, or "" when all are known.
std::string UnknownSwitch(const Command& cmd, const std::vector<std::string>& known);

// The name of entry `index` of an archive open in libzip, in UTF-8 with '/' separators
// (arc::ZipCabName of its bytes; libzip gives a name flagged as UTF-8, or one its Info-ZIP
// Unicode path field holds, as that UTF-8). "" when the entry has none.
std::string EntryName(::zip* z, uint64_t index);

int ListZip(const std::string& path, std::vector<arc::EntryMeta>& out);
bool CheckZip(const std::string& path, bool full);

} // namespace qd::zipcmd
