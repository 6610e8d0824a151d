// LHA entry headers: reading levels 0 to 3 with every field bounds-checked, and writing
// level 2 with UTF-8 names.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace qd::lha {

struct EntryHeader {
    uint64_t headerPos = 0;  // offset of the header in the archive
    uint64_t headerSize = 0; // bytes of the header, extension headers included
    uint64_t dataPos = 0;
    uint64_t packedSize = 0;
    uint64_t origSize = 0;
    char method[6] = {}; // "-lh5-"
    int level = 0;
    uint8_t attr = 0; // DOS attribute byte
    uint16_t crc = 0;
    uint8_t osId = 0;     // 'M', 'U', ...; 0 when the header has none
    int64_t mtime = 0;    // Unix time (UTC) of the last write
    uint16_t dosDate = 0; // the same as DOS date and time (local)
    uint16_t dosTime = 0;
    bool hasMode = false;
    uint16_t mode = 0; // Unix mode from the permission extension
    bool hasWinTimes = false;
    uint64_t winCreate = 0, winWrite = 0, winAccess = 0; // FILETIME values
    std::string name;       // UTF-8 (arcnames.h), '/' separators, as stored (not yet made safe)
    std::string linkTarget; // for symbolic links
    bool isDir = false;
    bool isSymlink = false;
};

enum class ReadResult { Entry, End, Error };

// Reads the header at `pos`. On Error, `error` holds the library's error code.
ReadResult ReadHeader(FILE* f, uint64_t pos, uint64_t fileSize, EntryHeader& h, int& error);

// Whether a valid header starts at `pos` (used to find archives behind a program stub).
bool LooksLikeHeader(FILE* f, uint64_t pos, uint64_t fileSize);

// Finds where the archive's first header is: 0 for a plain archive, after the stub for
// a self-extracting one. False when the file holds no LHA archive. The search behind a
// stub looks at the first 4 MiB and reads at most 16 MiB more to check the places that
// look like a header, whatever the file holds; `bytesRead` (when given) gets the bytes
// the whole search read.
bool FindArchiveStart(FILE* f, uint64_t fileSize, uint64_t& start, uint64_t* bytesRead = nullptr);

struct NewEntry {
    std::string name; // UTF-8, '/' separators, no leading '/'; for folders the path
    std::string linkTarget;
    bool isDir = false;
    bool isSymlink = false;
    char method[6] = "-lh0-";
    uint64_t packedSize = 0;
    uint64_t origSize = 0;
    int64_t mtime = 0;
    uint16_t crc = 0;
    uint16_t mode = 0; // Unix mode with the file type bits
};

// A level-2 header for the entry (OS id 'U', UTF-8 names, folders in the 0x02
// extension with 0xFF separators, Unix permissions). 64-bit sizes go to the 0x42
// extension when `largeSizes` is set; the header's length depends only on the name and
// that flag, so it can be rewritten in place once the sizes and CRC are known.
std::vector<uint8_t> BuildLevel2Header(const NewEntry& e, bool largeSizes);

// DOS date/time (local time) <-> Unix time.
int64_t DosToUnix(uint16_t date, uint16_t time);
void UnixToDos(int64_t t, uint16_t& date, uint16_t& time);

} // namespace qd::lha
