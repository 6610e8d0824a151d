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

#include "platform/arcinterface.h"

#ifdef __cplusplus
extern "C" {
#endif

// The common entries under the prefix UnZip, but for the write time, spelt
// UnzipGetWriteTimeEx as in the library this one stands in for.
ARC_EXPORT ARC_COMMAND_FN UnZip;
ARC_EXPORT ARC_GETVERSION_FN UnZipGetVersion;
ARC_EXPORT ARC_GETRUNNING_FN UnZipGetRunning;
ARC_EXPORT ARC_CHECKARCHIVE_FN UnZipCheckArchive;
ARC_EXPORT ARC_OPENARCHIVE_FN UnZipOpenArchive;
ARC_EXPORT ARC_CLOSEARCHIVE_FN UnZipCloseArchive;
ARC_EXPORT ARC_FINDFIRST_FN UnZipFindFirst;
ARC_EXPORT ARC_FINDNEXT_FN UnZipFindNext;
ARC_EXPORT ARC_SETOWNERWINDOWEX_FN UnZipSetOwnerWindowEx;
ARC_EXPORT ARC_KILLOWNERWINDOWEX_FN UnZipKillOwnerWindowEx;
ARC_EXPORT ARC_GETWRITETIMEEX_FN UnzipGetWriteTimeEx;
ARC_EXPORT ARC_GETORIGINALSIZEEX_FN UnZipGetOriginalSizeEx;
// Extracts the one entry named on the command line (no verb; switches, "archive",
// "name") into buffer.
ARC_EXPORT ARC_EXTRACTMEM_FN UnZipExtractMem;
// The packed size of the entry the search stands on.
ARC_EXPORT BOOL UnZipGetCompressedSizeEx(HARC arc, int64_t* size);
// The owner window and procedure set with UnZipSetOwnerWindowEx: ZIP32J.DLL in the same
// process reports its progress there too. FALSE when none is set.
ARC_EXPORT BOOL UnZipGetOwnerWindowEx(HWND* wnd, ARC_ARCHIVERPROC* proc);

#ifdef __cplusplus
}
#endif
