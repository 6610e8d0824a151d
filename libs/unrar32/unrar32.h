// libunrar32.so: a RAR reading library (RAR 1.5 to 4 and RAR 5 archives) with the common
// archiver interface, on libarchive. It never creates or changes an archive.
//
// The command entry Unrar(window, command line, output buffer, buffer size) understands
//   verb [switches] "archive" ["dir/"] ["name" ... | "@response file"]
// Unquoted words before the archive name that begin with '-' are switches; the first other word
// is the archive; a word right after it that ends in '/' is the output folder. The verbs:
//   -x  extract below the output folder (or the current one) with the stored folders;
//   -e  the same without folders; every entry or those matching the names
//   -t  test every entry;  -l  list the entries into the buffer
// Switches: -y replaces existing files; otherwise -u keeps them, and without either they
// are replaced. Any other switch (-s among them), or -y with a verb that does not
// extract, is refused with ARC_ERROR_COMMAND_NAME. Extraction refuses names that are
// absolute or hold "..", links that point outside the folder, and paths through links.
// Messages are written to the output buffer, always NUL-terminated and bounded by the
// size given; with a null buffer or size 0 nothing is written.
#pragma once

#include "arcdefs.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef HANDLE HARC;

ARC_EXPORT int Unrar(HWND wnd, const char* cmdLine, char* output, DWORD size);
ARC_EXPORT WORD UnrarGetVersion(void);
ARC_EXPORT BOOL UnrarGetRunning(void);
ARC_EXPORT BOOL UnrarCheckArchive(const char* fileName, int mode);
ARC_EXPORT HARC UnrarOpenArchive(HWND wnd, const char* fileName, DWORD mode);
ARC_EXPORT int UnrarCloseArchive(HARC arc);
ARC_EXPORT int UnrarFindFirst(HARC arc, const char* wildName, ARC_INDIVIDUALINFO* info);
ARC_EXPORT int UnrarFindNext(HARC arc, ARC_INDIVIDUALINFO* info);
// Extracts the one entry named on the command line (no verb; switches, "archive",
// "name") into buffer.
ARC_EXPORT int UnrarExtractMem(HWND wnd, const char* cmdLine, BYTE* buffer, DWORD size, DWORD* time,
                               WORD* attr, DWORD* writeSize);
ARC_EXPORT BOOL UnrarSetOwnerWindowEx(HWND wnd, ARC_ARCHIVERPROC proc);
ARC_EXPORT BOOL UnrarKillOwnerWindowEx(HWND wnd);
ARC_EXPORT BOOL UnrarGetWriteTimeEx(HARC arc, FILETIME* time);
ARC_EXPORT BOOL UnrarGetOriginalSizeEx(HARC arc, int64_t* size);

#ifdef __cplusplus
}
#endif
