// The common archiver interface, the one contract between the programs and the archiver
// libraries they load by name (ours in libs/, or any other with the same entries): the
// 558-byte entry record, the 1074-byte progress record, the progress states, the result
// codes and the entries every library exports under its prefix (Tar, TarGetVersion, ...).
// The libraries declare their entries with ARC_DECLARE_ENTRIES; the programs bind them
// through the ARC_*_FN function types (src/archiver/arcapi.h).
#pragma once

#include "platform/wintypes.h"

#include <cstddef>
#include <cstdint>

#ifdef __cplusplus
extern "C" {
#endif

#define ARC_FNAME_MAX32 512

// An open archive of a library; null when not opened.
typedef HANDLE HARC;

#pragma pack(push, 1)
// Per-entry record of FindFirst/FindNext.
typedef struct {
    DWORD dwOriginalSize;                 // 0: uncompressed size (low 32 bits)
    DWORD dwCompressedSize;               // 4: compressed size (low 32 bits)
    DWORD dwCRC;                          // 8: CRC-32 where the format stores one, else 0
    UINT uFlag;                           // 12: 0
    UINT uOSType;                         // 16: 2 (Unix)
    WORD wRatio;                          // 20: compressed / original in permille
    WORD wDate;                           // 22: DOS date (local time)
    WORD wTime;                           // 24: DOS time (local time)
    char szFileName[ARC_FNAME_MAX32 + 1]; // 26: UTF-8 name with '/' separators
    char dummy1[3];                       // 539
    char szAttribute[8];                  // 542: "dahsw" style, '-' for unset
    char szMode[8];                       // 550: method ("deflate", "store", "-tar-")
} ARC_INDIVIDUALINFO;

// Progress record sent with "wm_arcextract".
typedef struct {
    DWORD dwFileSize;                           // 0: size of the file being processed
    DWORD dwWriteSize;                          // 4: bytes of it processed so far
    char szSourceFileName[ARC_FNAME_MAX32 + 1]; // 8: file read (archive or disk file)
    char dummy1[3];                             // 521
    char szDestFileName[ARC_FNAME_MAX32 + 1];   // 524: file written (entry or disk file)
    char dummy[3];                              // 1037
    DWORD dwCompressedSize;                     // 1040
    DWORD dwCRC;                                // 1044
    UINT uOSType;                               // 1048
    WORD wRatio;                                // 1052
    WORD wDate;                                 // 1054
    WORD wTime;                                 // 1056
    char szAttribute[8];                        // 1058
    char szMode[8];                             // 1066
} ARC_EXTRACTINGINFOEX;
#pragma pack(pop)
#ifdef __cplusplus
static_assert(sizeof(ARC_INDIVIDUALINFO) == 558);
static_assert(offsetof(ARC_INDIVIDUALINFO, wDate) == 22 &&
              offsetof(ARC_INDIVIDUALINFO, wTime) == 24);
static_assert(sizeof(ARC_EXTRACTINGINFOEX) == 1074);
static_assert(offsetof(ARC_EXTRACTINGINFOEX, szSourceFileName) == 8);
#endif

// Progress states (wParam of "wm_arcextract", state of the procedure).
enum {
    ARC_STATE_BEGIN = 0,     // a file starts; dwWriteSize is 0
    ARC_STATE_INPROCESS = 1, // dwWriteSize bytes of the file are done
    ARC_STATE_END = 2,       // the command has finished (sent once, last)
    ARC_STATE_OPEN = 3,      // the command starts on the archive (sent once, first)
};

// Progress procedure: answer non-zero to go on, 0 to stop the command (result 32800).
// A window set without a procedure gets SendMessageA(window, wm_arcextract, state,
// record) instead, and a non-zero answer there stops the command.
typedef BOOL (*ARC_ARCHIVERPROC)(HWND wnd, UINT msg, UINT state, void* record);

// Results (0 = success; FindFirst/FindNext answer -1 when no further entry matches).
enum {
    ARC_OK = 0,
    ARC_ERROR_FILE_NOT_FOUND = 0x8006,    // a file to pack or an entry to extract is missing
    ARC_ERROR_UNSAFE_NAME = 0x8007,       // an entry was refused: it would leave the folder
    ARC_ERROR_SKIPPED = 0x8008,           // an existing file was kept (no overwrite asked)
    ARC_ERROR_FILE_CRC = 0x800C,          // data check failed
    ARC_ERROR_FILE_OPEN = 0x800D,         // a file to pack cannot be opened or read
    ARC_ERROR_MAKEDIRECTORY = 0x8012,     // a folder cannot be created
    ARC_ERROR_CANNOT_WRITE = 0x8013,      // an output file cannot be written
    ARC_ERROR_ARC_FILE_OPEN = 0x8018,     // the archive cannot be opened or written
    ARC_ERROR_NOT_ARC_FILE = 0x8019,      // the file is not an archive of this library
    ARC_ERROR_CANNOT_READ = 0x801A,       // reading the archive failed (damaged data)
    ARC_ERROR_COMMAND_NAME = 0x801C,      // unknown verb or a malformed command line
    ARC_ERROR_BUFFER_TOO_SMALL = 0x801E,  // ExtractMem: the entry does not fit the buffer
    ARC_ERROR_ALREADY_RUNNING = 0x801F,   // another command is running in this process
    ARC_ERROR_USER_CANCEL = 0x8020,       // stopped by the progress window or procedure
    ARC_ERROR_HARC_ISNOT_OPENED = 0x8021, // unknown archive handle
    ARC_ERROR_NOT_SEARCH_MODE = 0x8022,   // FindNext without FindFirst
    ARC_ERROR_NOT_SUPPORT = 0x8023,       // the operation is not offered
    ARC_ERROR_RESPONSE_READ = 0x802A,     // a response file cannot be read
    ARC_ERROR_NOT_FILENAME = 0x802B,      // no archive name on the command line
};

// CheckArchive: the low two bits 2 also read every entry's data (checksums); other
// values read every header. Other bits are accepted.
enum { ARC_CHECK_FULLCRC = 2 };

#define ARC_EXPORT __attribute__((visibility("default")))

// The entries, as function types. P stands for the library's prefix.
// P: runs a command line; its messages go to output (bounded by size, NUL-terminated).
typedef int ARC_COMMAND_FN(HWND wnd, const char* cmdLine, char* output, DWORD size);
// PGetVersion: the version times 100.
typedef WORD ARC_GETVERSION_FN(void);
// PGetRunning: TRUE while a command of the library runs.
typedef BOOL ARC_GETRUNNING_FN(void);
// PCheckArchive: whether the file is a sound archive of the library (see ARC_CHECK_FULLCRC).
typedef BOOL ARC_CHECKARCHIVE_FN(const char* fileName, int mode);
// POpenArchive, PCloseArchive, PFindFirst, PFindNext: the entries of an archive, one
// record at a time (-1 when no further entry matches).
typedef HARC ARC_OPENARCHIVE_FN(HWND wnd, const char* fileName, DWORD mode);
typedef int ARC_CLOSEARCHIVE_FN(HARC arc);
typedef int ARC_FINDFIRST_FN(HARC arc, const char* wildName, ARC_INDIVIDUALINFO* info);
typedef int ARC_FINDNEXT_FN(HARC arc, ARC_INDIVIDUALINFO* info);
// PSetOwnerWindowEx, PKillOwnerWindowEx: the window (and procedure) told of progress.
typedef BOOL ARC_SETOWNERWINDOWEX_FN(HWND wnd, ARC_ARCHIVERPROC proc);
typedef BOOL ARC_KILLOWNERWINDOWEX_FN(HWND wnd);
// PGetWriteTimeEx, PGetOriginalSizeEx: of the entry the search stands on.
typedef BOOL ARC_GETWRITETIMEEX_FN(HARC arc, FILETIME* time);
typedef BOOL ARC_GETORIGINALSIZEEX_FN(HARC arc, int64_t* size);
// PExtractMem (not every library has it): the one entry named on the command line into
// buffer.
typedef int ARC_EXTRACTMEM_FN(HWND wnd, const char* cmdLine, BYTE* buffer, DWORD size, DWORD* time,
                              WORD* attr, DWORD* writeSize);
// PGetArchiveType (the TAR library): the kind of archive the file is.
typedef int ARC_GETARCHIVETYPE_FN(const char* fileName);

// The twelve entries every library exports, under prefix P.
#define ARC_DECLARE_ENTRIES(P)                                                                     \
    ARC_EXPORT ARC_COMMAND_FN P;                                                                   \
    ARC_EXPORT ARC_GETVERSION_FN P##GetVersion;                                                    \
    ARC_EXPORT ARC_GETRUNNING_FN P##GetRunning;                                                    \
    ARC_EXPORT ARC_CHECKARCHIVE_FN P##CheckArchive;                                                \
    ARC_EXPORT ARC_OPENARCHIVE_FN P##OpenArchive;                                                  \
    ARC_EXPORT ARC_CLOSEARCHIVE_FN P##CloseArchive;                                                \
    ARC_EXPORT ARC_FINDFIRST_FN P##FindFirst;                                                      \
    ARC_EXPORT ARC_FINDNEXT_FN P##FindNext;                                                        \
    ARC_EXPORT ARC_SETOWNERWINDOWEX_FN P##SetOwnerWindowEx;                                        \
    ARC_EXPORT ARC_KILLOWNERWINDOWEX_FN P##KillOwnerWindowEx;                                      \
    ARC_EXPORT ARC_GETWRITETIMEEX_FN P##GetWriteTimeEx;                                            \
    ARC_EXPORT ARC_GETORIGINALSIZEEX_FN P##GetOriginalSizeEx

#ifdef __cplusplus
}
#endif
