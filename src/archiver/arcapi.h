// The common archiver interface (platform/arcinterface.h) under the names the archive
// component uses: the entry record it reads, the progress record it hands through, and
// the entries it binds from a loaded library.
#pragma once

#include "platform/arcinterface.h"

namespace qd {

using ::HARC;

// The interface's user-cancel result.
constexpr int ERROR_USER_CANCEL = ARC_ERROR_USER_CANCEL;

// The library's per-entry record (558 bytes).
using TEntryInfo = ARC_INDIVIDUALINFO;
// The library's progress record (1074 bytes), handed through unread; the file filter
// writes only szSourceFileName.
using EXTRACTINGINFOEX = ARC_EXTRACTINGINFOEX;
using LPEXTRACTINGINFOEX = ARC_EXTRACTINGINFOEX*;

// A progress procedure given to SetOwnerWindowEx: window, message, state, record. What
// its answer means is the library's business; the component passes none and takes the
// progress messages through its window instead.
using ARCHIVERPROC = ARC_ARCHIVERPROC;

// The entries, as the component binds them.
using TArcCommandProc = ARC_COMMAND_FN*;
using TArcOpenArchiveProc = ARC_OPENARCHIVE_FN*;
using TArcCloseArchiveProc = ARC_CLOSEARCHIVE_FN*;
using TArcFindFirstProc = ARC_FINDFIRST_FN*;
using TArcFindNextProc = ARC_FINDNEXT_FN*;
using TArcExtractMemProc = ARC_EXTRACTMEM_FN*;
using TArcCheckArchiveProc = ARC_CHECKARCHIVE_FN*;
using TArcSetOwnerWindowExProc = ARC_SETOWNERWINDOWEX_FN*;
using TArcKillOwnerWindowExProc = ARC_KILLOWNERWINDOWEX_FN*;
using TArcGetFileTimeProc = ARC_GETWRITETIMEEX_FN*;
using TArcGetSizeProc = ARC_GETORIGINALSIZEEX_FN*;
using TArcGetArchiveTypeProc = ARC_GETARCHIVETYPE_FN*;

} // namespace qd
