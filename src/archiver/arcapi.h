// Types of the common archiver library interface: the entry record filled by the search
// calls, the progress record, and the signatures of the exports (C calling convention;
// integers are 32-bit, handles pointer-sized).
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/wintypes.h"

namespace qd {

// An open archive of a library; null when not opened.
typedef void* HARC;

// The interface's user-cancel result.
constexpr int ERROR_USER_CANCEL = 0x8020;

#pragma pack(push, 1)
// The library's per-entry record (558 bytes).
struct TEntryInfo {
    DWORD dwOriginalSize;   // 0
    DWORD dwCompressedSize; // 4
    DWORD dwCRC;            // 8
    UINT uFlag;             // 12
    UINT uOSType;           // 16
    WORD wRatio;            // 20
    WORD wDate;             // 22: DOS date
    WORD wTime;             // 24: DOS time
    char szFileName[513];   // 26
    char dummy1[3];
    char szAttribute[8];
    char szMode[8];
};

// The library's progress record (1074 bytes), handed through unread; the file filter
// writes only szSourceFileName.
struct EXTRACTINGINFOEX {
    DWORD dwFileSize;           // 0
    DWORD dwWriteSize;          // 4
    char szSourceFileName[513]; // 8
    char dummy1[3];
    char szDestFileName[513];
    char dummy[3];
    DWORD dwCompressedSize;
    DWORD dwCRC;
    UINT uOSType;
    WORD wRatio;
    WORD wDate;
    WORD wTime;
    char szAttribute[8];
    char szMode[8];
};
#pragma pack(pop)
static_assert(sizeof(TEntryInfo) == 558);
static_assert(offsetof(TEntryInfo, wDate) == 22 && offsetof(TEntryInfo, wTime) == 24);
static_assert(sizeof(EXTRACTINGINFOEX) == 1074);
static_assert(offsetof(EXTRACTINGINFOEX, szSourceFileName) == 8);
typedef EXTRACTINGINFOEX* LPEXTRACTINGINFOEX;

// A progress procedure given to SetOwnerWindowEx: window, message, state, record. What
// its answer means is the library's business; the component passes none and takes the
// progress messages through its window instead.
typedef BOOL (*ARCHIVERPROC)(HWND wnd, UINT msg, UINT state, LPEXTRACTINGINFOEX info);

extern "C" {
typedef int (*TArcCommandProc)(HWND wnd, const char* cmdLine, char* output, DWORD size);
typedef HARC (*TArcOpenArchiveProc)(HWND wnd, const char* arcFile, DWORD mode);
typedef int (*TArcCloseArchiveProc)(HARC arc);
typedef int (*TArcFindFirstProc)(HARC arc, const char* wildName, TEntryInfo* info);
typedef int (*TArcFindNextProc)(HARC arc, TEntryInfo* info);
typedef int (*TArcExtractMemProc)(HWND wnd, const char* cmdLine, BYTE* buffer, DWORD size,
                                  DWORD* time, WORD* attr, DWORD* writeSize);
typedef BOOL (*TArcCheckArchiveProc)(const char* arcFile, int mode);
typedef BOOL (*TArcSetOwnerWindowExProc)(HWND wnd, ARCHIVERPROC proc);
typedef BOOL (*TArcKillOwnerWindowExProc)(HWND wnd);
typedef BOOL (*TArcGetFileTimeProc)(HARC arc, FILETIME* time);
typedef BOOL (*TArcGetSizeProc)(HARC arc, int64_t* size);
typedef int (*TArcGetArchiveTypeProc)(const char* arcFile);
}

} // namespace qd
