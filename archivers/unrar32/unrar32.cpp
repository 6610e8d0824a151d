// The exported entries of libunrar32.so.
#include "unrar32.h"

#include "moreread.h"
#include "rarcmd.h"

namespace {

using namespace qd::arc;

std::mutex g_run;
OwnerRegistry g_owner;
HandleTable g_handles([](const std::string& path, std::vector<EntryMeta>& out) {
    return more::ListArchive(more::Format::Rar, path, out);
});

} // namespace

extern "C" {

int Unrar(HWND, const char* cmdLine, char* output, DWORD size) {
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
        rc = qd::unrar::RunCommand(cmdLine, g_owner.Get(), log);
    } catch (const std::exception& e) {
        log += std::string("Failed: ") + e.what() + "\n";
        rc = ARC_ERROR_CANNOT_WRITE;
    }
    CopyOutput(log, output, size);
    return rc;
}

WORD UnrarGetVersion(void) {
    return 100;
}

BOOL UnrarGetRunning(void) {
    if (g_run.try_lock()) {
        g_run.unlock();
        return FALSE;
    }
    return TRUE;
}

BOOL UnrarCheckArchive(const char* fileName, int mode) {
    if (fileName == nullptr)
        return FALSE;
    try {
        return more::CheckArchive(more::Format::Rar, fileName, (mode & 3) == ARC_CHECK_FULLCRC)
                   ? TRUE
                   : FALSE;
    } catch (...) {
        return FALSE;
    }
}

HARC UnrarOpenArchive(HWND, const char* fileName, DWORD) {
    return g_handles.Open(fileName);
}

int UnrarCloseArchive(HARC arc) {
    return g_handles.Close(arc);
}

int UnrarFindFirst(HARC arc, const char* wildName, ARC_INDIVIDUALINFO* info) {
    return g_handles.FindFirst(arc, wildName, info);
}

int UnrarFindNext(HARC arc, ARC_INDIVIDUALINFO* info) {
    return g_handles.FindNext(arc, info);
}

int UnrarExtractMem(HWND, const char* cmdLine, BYTE* buffer, DWORD size, DWORD* time, WORD* attr,
                    DWORD* writeSize) {
    if (writeSize != nullptr)
        *writeSize = 0;
    RunGuard guard(g_run);
    if (!guard.Locked())
        return ARC_ERROR_ALREADY_RUNNING;
    if (cmdLine == nullptr)
        return ARC_ERROR_COMMAND_NAME;
    more::Command cmd;
    std::string log;
    if (int rc = more::ParseCommand(cmdLine, false, cmd, log))
        return rc;
    if (cmd.archive.empty())
        return ARC_ERROR_NOT_FILENAME;
    if (cmd.files.size() != 1)
        return ARC_ERROR_COMMAND_NAME;
    try {
        return more::ExtractToMemory(more::Format::Rar, cmd.archive, cmd.files[0], buffer,
                                     buffer == nullptr ? 0 : size, time, attr, writeSize, log);
    } catch (...) {
        return ARC_ERROR_CANNOT_READ;
    }
}

BOOL UnrarSetOwnerWindowEx(HWND wnd, ARC_ARCHIVERPROC proc) {
    return g_owner.Set(wnd, proc);
}

BOOL UnrarKillOwnerWindowEx(HWND wnd) {
    return g_owner.Kill(wnd);
}

BOOL UnrarGetWriteTimeEx(HARC arc, FILETIME* time) {
    EntryMeta e;
    if (!g_handles.Current(arc, e))
        return FALSE;
    return ToFileTime(e.mtime, time) ? TRUE : FALSE;
}

BOOL UnrarGetOriginalSizeEx(HARC arc, int64_t* size) {
    EntryMeta e;
    if (size == nullptr || !g_handles.Current(arc, e))
        return FALSE;
    *size = static_cast<int64_t>(e.size);
    return TRUE;
}

} // extern "C"
