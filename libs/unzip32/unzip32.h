// libunzip32.so: a ZIP extraction library with the common archiver interface (prefix
// "UnZip"), on libarchive (extraction) and libzip (listing, checking).
//
// The command entry UnZip(window, command line, output buffer, buffer size) understands
//   verb [switches] "archive" ["dir/"] ["entry" ... | "@response file"]
// with the verbs
//   -x  extract below dir (or the current folder): every entry, or those matching the
//       names given ('*' and '?' match; "[[]" stands for '[' and a leading "[-]" for
//       '-')
//   -t  test every entry; -l  list the entries into the output buffer
// Switches: -o overwrite existing files (otherwise they are kept); -j extract without
// folders; --i (no progress window: none is ever shown). Any other switch, or -o or -j
// with a verb that does not extract, is refused with ARC_ERROR_COMMAND_NAME. Only
// unquoted words are switches; words are split at blanks outside double quotes, a
// backslash being an ordinary character. Extraction refuses names that are absolute or
// hold "..", links that point outside the folder, and paths through links.
// Messages are written to the output buffer, always NUL-terminated and bounded by the
// size given; with a null buffer or size 0 nothing is written.
#pragma once

#include "arcdefs.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef HANDLE HARC;

ARC_EXPORT int UnZip(HWND wnd, const char* cmdLine, char* output, DWORD size);
ARC_EXPORT WORD UnZipGetVersion(void);
ARC_EXPORT BOOL UnZipGetRunning(void);
ARC_EXPORT BOOL UnZipCheckArchive(const char* fileName, int mode);
ARC_EXPORT HARC UnZipOpenArchive(HWND wnd, const char* fileName, DWORD mode);
ARC_EXPORT int UnZipCloseArchive(HARC arc);
ARC_EXPORT int UnZipFindFirst(HARC arc, const char* wildName, ARC_INDIVIDUALINFO* info);
ARC_EXPORT int UnZipFindNext(HARC arc, ARC_INDIVIDUALINFO* info);
// Extracts the one entry named on the command line (no verb; switches, "archive",
// "name") into buffer.
ARC_EXPORT int UnZipExtractMem(HWND wnd, const char* cmdLine, BYTE* buffer, DWORD size, DWORD* time,
                               WORD* attr, DWORD* writeSize);
ARC_EXPORT BOOL UnZipSetOwnerWindowEx(HWND wnd, ARC_ARCHIVERPROC proc);
ARC_EXPORT BOOL UnZipKillOwnerWindowEx(HWND wnd);
ARC_EXPORT BOOL UnzipGetWriteTimeEx(HARC arc, FILETIME* time);
ARC_EXPORT BOOL UnZipGetOriginalSizeEx(HARC arc, int64_t* size);
ARC_EXPORT BOOL UnZipGetCompressedSizeEx(HARC arc, int64_t* size);
// The owner window and procedure set with UnZipSetOwnerWindowEx: ZIP32J.DLL in the same
// process reports its progress there too. FALSE when none is set.
ARC_EXPORT BOOL UnZipGetOwnerWindowEx(HWND* wnd, ARC_ARCHIVERPROC* proc);

#ifdef __cplusplus
}
#endif
