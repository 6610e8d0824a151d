// Records, progress states and result codes shared by our ZIP and TAR archiver libraries
// (the common archiver interface: 558-byte entry record, 1074-byte progress record).
#pragma once

#include "platform/wintypes.h"

#include <cstdint>

#ifdef __cplusplus
extern "C" {
#endif

#define ARC_FNAME_MAX32 512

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

#ifdef __cplusplus
}
#endif
