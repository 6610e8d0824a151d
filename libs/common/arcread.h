// Reading archives through libarchive for our libraries (ZIP, TAR, 7z, CAB, RAR): listing,
// checking, extraction below a folder (names that would leave it are refused) and extraction of one
// entry into memory. Everything streams; no archive or entry is held whole in memory.
#pragma once

#include "arccommon.h"

#include <locale.h>

struct archive_entry;

namespace qd::arc {

// One of libarchive's name getters (archive_entry_pathname, _pathname_utf8, _symlink,
// _hardlink), called so that it cannot end the process. When a getter cannot convert a name
// it looks at errno, and on ENOMEM it exits the program; a failed allocation earlier in the
// thread (a damaged header asking for a huge buffer) leaves ENOMEM there. errno is cleared
// first, so a name that does not convert gives nullptr.
const char* EntryText(const char* (*get)(archive_entry*), archive_entry* e);

// libarchive turns the names it reads and writes into the character set of the thread's
// locale. While one of these lives, the thread's locale is C.UTF-8 (its character type
// only), so that names come out the same whatever the user's locale: a name an archive
// marks as UTF-8 (or holds in UTF-16) comes as UTF-8, one it does not mark keeps its
// bytes, and a UTF-8 name given to a writer is never lost to a locale that cannot hold it.
// It is held around the libarchive calls that read or write names only.
class Utf8Ctype {
public:
    Utf8Ctype();
    ~Utf8Ctype();
    Utf8Ctype(const Utf8Ctype&) = delete;
    Utf8Ctype& operator=(const Utf8Ctype&) = delete;

private:
    locale_t old_ = locale_t{};
};

enum class Family { Zip, Tar, SevenZip, Cab, Rar };

// 0, ARC_ERROR_ARC_FILE_OPEN, ARC_ERROR_NOT_ARC_FILE or ARC_ERROR_CANNOT_READ.
int ListArchive(Family family, const std::string& path, std::vector<EntryMeta>& out);

// Every header read (and with full every entry's data) without an error, and the file
// holds at least one entry or is a well-formed empty archive.
bool CheckArchive(Family family, const std::string& path, bool full);

// What extraction does with a file that is already there.
enum class Existing {
    Keep,    // leave it, skip the entry
    Replace, // remove it and write the entry anew (never through a link)
    Rename,  // write the entry as name_1.ext (the first free number)
};

struct ExtractRequest {
    std::string archive;
    std::string root = ".";            // output folder
    std::vector<std::string> patterns; // empty: every entry
    std::vector<std::string> excludes; // entries matching any of these are left out
    bool withPaths = true;
    Existing existing = Existing::Keep;
};

// Extracts; messages go to log. 0 or the first error code met (later entries are still
// tried unless the archive itself is damaged or the user cancelled).
int ExtractArchive(Family family, const ExtractRequest& req, Progress& progress, std::string& log);

// The entry named `name` into buffer; *written gets its size. An entry larger than the
// buffer fills it and gives ARC_ERROR_BUFFER_TOO_SMALL: decoding stops as soon as the
// buffer is full. `decoded` (when given) gets the bytes the decoder produced.
int ExtractToMemory(Family family, const std::string& archive, const std::string& name,
                    uint8_t* buffer, uint32_t size, DWORD* time, WORD* attr, DWORD* written,
                    std::string& log, uint64_t* decoded = nullptr);

} // namespace qd::arc
