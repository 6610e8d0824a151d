// The exported entries of libunlha32.so.
#include "unlha32.h"

#include "arccommon.h"
#include "cmdline.h"
#include "ops.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

namespace qd::lha {
namespace {

using arc::CopyOutput;
using arc::RunGuard;
using arc::ToFileTime;

// One command runs at a time; a second one (another thread, or a progress handler
// calling back into the library) is refused rather than made to wait. Whether one runs
// is read from the flag, never by trying the lock, so that asking can never make a
// command that starts at that moment be refused.
std::mutex g_runMutex;
// UnlhaGetRunning reads this flag without taking g_runMutex.
std::atomic<bool> g_running{false};

// Holds the window and procedure given to UnlhaSetOwnerWindowEx. Unlha passes its current target
// to each command as the progress target, while UnlhaExtractMem passes none.
arc::OwnerRegistry g_owner;

// State of one UnlhaOpenArchive handle. searching is set by FindFirst, and FindNext refuses to run
// until it is. entry is the last match that the Get*Ex queries read, and it is valid only while
// haveEntry is set.
struct OpenHandle {
    ArchiveReader reader;
    std::string wildcard;
    bool searching = false;
    bool haveEntry = false;
    EntryHeader entry;
};

std::mutex g_handleMutex;
// Entries are held by shared_ptr, so a handle copied out by FindHandle stays alive even if
// UnlhaCloseArchive erases it from the map meanwhile.
std::map<uint32_t, std::shared_ptr<OpenHandle>> g_handles;
// Starts at 1 because 0 is the null HARC that means "not opened".
uint32_t g_nextHandle = 1;

// Turns the handle back into its id by keeping the low 32 bits. The shared_ptr is copied under the
// lock, and an unknown id gives null.
std::shared_ptr<OpenHandle> FindHandle(HARC arc) {
    uint32_t id = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(arc));
    std::lock_guard<std::mutex> lock(g_handleMutex);
    auto it = g_handles.find(id);
    return it == g_handles.end() ? nullptr : it->second;
}

// Reads entries until one matches the pattern; an empty pattern matches every entry. Any non-zero
// result from Next (-1 at the end, or an error) clears haveEntry, so the Get*Ex queries then
// answer FALSE. A null info still records the entry.
int FindFrom(OpenHandle& h, UNLHA_INDIVIDUALINFO* info) {
    for (;;) {
        EntryHeader e;
        int rc = h.reader.Next(e);
        if (rc != 0) {
            h.haveEntry = false;
            return rc;
        }
        if (h.wildcard.empty() || MatchName(h.wildcard, e.name)) {
            h.entry = std::move(e);
            h.haveEntry = true;
            if (info != nullptr) {
                FillIndividualInfo(h.entry, *info);
            }
            return 0;
        }
    }
}

// Splits the 64-bit value into its halves; for example 0x0000000100000002 gives high 1 and low 2.
void SetFileTime(uint64_t v, FILETIME* out) {
    out->dwLowDateTime = static_cast<DWORD>(v);
    out->dwHighDateTime = static_cast<DWORD>(v >> 32);
}

} // namespace

} // namespace qd::lha

using namespace qd::lha;

extern "C" {

int Unlha(HWND wnd, const char* cmdLine, char* output, DWORD size) {
    (void)wnd; // no window of our own is ever shown
    // The output is emptied first, so even a refused call leaves an empty string.
    if (output != nullptr && size > 0) {
        output[0] = 0;
    }
    // The guard is taken before cmdLine is checked, so a null command line sent while another
    // command runs gets ALREADY_RUNNING. The guard is held until the log has been copied out.
    RunGuard guard(g_runMutex, &g_running);
    if (!guard.Locked()) {
        CopyOutput("Another command is running\n", output, size);
        return UNLHA_ERROR_ALREADY_RUNNING;
    }
    if (cmdLine == nullptr) {
        CopyOutput("No command line\n", output, size);
        return UNLHA_ERROR_COMMAND_NAME;
    }
    std::string log;
    int rc = RunCommand(cmdLine, g_owner.Get(), log);
    CopyOutput(log, output, size);
    return rc;
}

WORD UnlhaGetVersion(void) {
    return 100;
}

BOOL UnlhaGetRunning(void) {
    return g_running ? TRUE : FALSE;
}

BOOL UnlhaCheckArchive(const char* fileName, int mode) {
    if (fileName == nullptr) {
        return FALSE;
    }
    return CheckArchiveFile(fileName, mode) ? TRUE : FALSE;
}

int UnlhaGetArchiveType(const char* fileName) {
    if (fileName == nullptr) {
        return UNLHA_ARCHIVETYPE_ERROR;
    }
    return ArchiveTypeOf(fileName);
}

HARC UnlhaOpenArchive(HWND wnd, const char* fileName, DWORD mode) {
    (void)wnd;
    (void)mode;
    if (fileName == nullptr) {
        return nullptr;
    }
    // The archive is opened before g_handleMutex is taken, so file reading never holds that lock;
    // a failed open gives null.
    auto h = std::make_shared<OpenHandle>();
    if (h->reader.Open(fileName) != 0) {
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(g_handleMutex);
    uint32_t id = g_nextHandle++;
    // After 0xFFFFFFFF the counter wraps to 0, which is skipped so that 0 is never issued.
    if (g_nextHandle == 0) {
        g_nextHandle = 1;
    }
    g_handles[id] = h;
    return reinterpret_cast<HARC>(static_cast<uintptr_t>(id));
}

int UnlhaCloseArchive(HARC arc) {
    uint32_t id = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(arc));
    std::lock_guard<std::mutex> lock(g_handleMutex);
    // A second close of the same handle finds nothing to erase and gives HARC_ISNOT_OPENED.
    return g_handles.erase(id) == 1 ? 0 : UNLHA_ERROR_HARC_ISNOT_OPENED;
}

int UnlhaFindFirst(HARC arc, const char* wildName, UNLHA_INDIVIDUALINFO* info) {
    auto h = FindHandle(arc);
    if (h == nullptr) {
        return UNLHA_ERROR_HARC_ISNOT_OPENED;
    }
    // A null pattern becomes empty and so matches all entries. Rewind makes each FindFirst start
    // again from the first entry.
    h->wildcard = wildName == nullptr ? "" : wildName;
    h->reader.Rewind();
    h->searching = true;
    return FindFrom(*h, info);
}

int UnlhaFindNext(HARC arc, UNLHA_INDIVIDUALINFO* info) {
    auto h = FindHandle(arc);
    if (h == nullptr) {
        return UNLHA_ERROR_HARC_ISNOT_OPENED;
    }
    if (!h->searching) {
        return UNLHA_ERROR_NOT_SEARCH_MODE;
    }
    return FindFrom(*h, info);
}

int UnlhaExtractMem(HWND wnd, const char* cmdLine, BYTE* buffer, DWORD size, DWORD* time,
                    WORD* attr, DWORD* writeSize) {
    (void)wnd;
    // The size is zeroed before the guard, so a refused call still reports 0 bytes written.
    if (writeSize != nullptr) {
        *writeSize = 0;
    }
    RunGuard guard(g_runMutex, &g_running);
    if (!guard.Locked()) {
        return UNLHA_ERROR_ALREADY_RUNNING;
    }
    if (cmdLine == nullptr) {
        return UNLHA_ERROR_COMMAND_NAME;
    }
    std::string log;
    // A null buffer is passed with size 0. The log is thrown away, since this entry has no output
    // buffer.
    return ExtractToMemory(cmdLine, buffer, buffer == nullptr ? 0 : size, time, attr, writeSize,
                           log);
}

BOOL UnlhaSetOwnerWindowEx(HWND wnd, UNLHA_ARCHIVERPROC proc) {
    return g_owner.Set(wnd, proc);
}

BOOL UnlhaKillOwnerWindowEx(HWND wnd) {
    return g_owner.Kill(wnd);
}

BOOL UnlhaGetWriteTimeEx(HARC arc, FILETIME* time) {
    auto h = FindHandle(arc);
    if (h == nullptr || !h->haveEntry || time == nullptr) {
        return FALSE;
    }
    // The Windows time stamp is preferred when present; otherwise the Unix mtime is converted, and
    // a failed conversion gives FALSE.
    if (h->entry.hasWinTimes) {
        SetFileTime(h->entry.winWrite, time);
        return TRUE;
    }
    return ToFileTime(h->entry.mtime, time) ? TRUE : FALSE;
}

BOOL UnlhaGetCreateTimeEx(HARC arc, FILETIME* time) {
    auto h = FindHandle(arc);
    // Creation time exists only in the Windows time stamp header.
    if (h == nullptr || !h->haveEntry || time == nullptr || !h->entry.hasWinTimes) {
        return FALSE;
    }
    SetFileTime(h->entry.winCreate, time);
    return TRUE;
}

BOOL UnlhaGetAccessTimeEx(HARC arc, FILETIME* time) {
    auto h = FindHandle(arc);
    if (h == nullptr || !h->haveEntry || time == nullptr || !h->entry.hasWinTimes) {
        return FALSE;
    }
    SetFileTime(h->entry.winAccess, time);
    return TRUE;
}

BOOL UnlhaGetOriginalSizeEx(HARC arc, int64_t* size) {
    auto h = FindHandle(arc);
    if (h == nullptr || !h->haveEntry || size == nullptr) {
        return FALSE;
    }
    *size = static_cast<int64_t>(h->entry.origSize);
    return TRUE;
}

BOOL UnlhaGetCompressedSizeEx(HARC arc, int64_t* size) {
    auto h = FindHandle(arc);
    if (h == nullptr || !h->haveEntry || size == nullptr) {
        return FALSE;
    }
    *size = static_cast<int64_t>(h->entry.packedSize);
    return TRUE;
}

} // extern "C"
