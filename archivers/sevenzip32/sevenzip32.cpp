// The exported entries of lib7-zip32.so.
#include "sevenzip32.h"

#include "moreread.h"
#include "szcmd.h"

namespace {

using namespace qd::arc;

std::mutex g_run;
OwnerRegistry g_owner;
HandleTable g_handles([](const std::string& path, std::vector<EntryMeta>& out) {
    return more::ListArchive(more::Format::SevenZip, path, out);
});

} // namespace

extern "C" {

int SevenZip(HWND, const char* cmdLine, char* output, DWORD size) {
    if (output != nullptr && size > 0)
        output[0] = 0;
    RunGuard guard(g_run);
    if (!guard.Locked()) {
        CopyOutput("Another command is running\n", output, size);
        return ARC_ERROR_ALREADY_RUNNING;
    }
    if (cmdLine == nullptr) {
        CopyOutput("No command line\n", output, size);
        return ARC_ERROR_COMMAND_NAME;
    }
    std::string log;
    int rc;
    try {
        rc = qd::sevenzip::RunCommand(cmdLine, g_owner.Get(), log);
    } catch (const std::exception& e) {
        log += std::string("Failed: ") + e.what() + "\n";
        rc = ARC_ERROR_CANNOT_WRITE;
    }
    CopyOutput(log, output, size);
    return rc;
}

WORD SevenZipGetVersion(void) {
    return 100;
}

BOOL SevenZipGetRunning(void) {
    if (g_run.try_lock()) {
        g_run.unlock();
        return FALSE;
    }
    return TRUE;
}

BOOL SevenZipCheckArchive(const char* fileName, int mode) {
    if (fileName == nullptr)
        return FALSE;
    try {
        return more::CheckArchive(more::Format::SevenZip, fileName, (mode & 3) == ARC_CHECK_FULLCRC)
                   ? TRUE
                   : FALSE;
    } catch (...) {
        return FALSE;
    }
}

HARC SevenZipOpenArchive(HWND, const char* fileName, DWORD) {
    return g_handles.Open(fileName);
}

int SevenZipCloseArchive(HARC arc) {
    return g_handles.Close(arc);
}

int SevenZipFindFirst(HARC arc, const char* wildName, ARC_INDIVIDUALINFO* info) {
    return g_handles.FindFirst(arc, wildName, info);
}

int SevenZipFindNext(HARC arc, ARC_INDIVIDUALINFO* info) {
    return g_handles.FindNext(arc, info);
}

BOOL SevenZipSetOwnerWindowEx(HWND wnd, ARC_ARCHIVERPROC proc) {
    return g_owner.Set(wnd, proc);
}

BOOL SevenZipKillOwnerWindowEx(HWND wnd) {
    return g_owner.Kill(wnd);
}

BOOL SevenZipGetWriteTimeEx(HARC arc, FILETIME* time) {
    EntryMeta e;
    if (!g_handles.Current(arc, e))
        return FALSE;
    return ToFileTime(e.mtime, time) ? TRUE : FALSE;
}

BOOL SevenZipGetOriginalSizeEx(HARC arc, int64_t* size) {
    EntryMeta e;
    if (size == nullptr || !g_handles.Current(arc, e))
        return FALSE;
    *size = static_cast<int64_t>(e.size);
    return TRUE;
}

} // extern "C"
