// The exported entries of libunzip32.so.
#include "unzip32.h"

#include "arcread.h"
#include "zipcmd.h"

namespace {

using namespace qd::arc;
using qd::zipcmd::Command;

std::mutex g_run;
OwnerRegistry g_owner;
// The table's lister is ListZip, so open handles and searches walk the entries ListZip reports for
// the archive.
HandleTable g_handles(&qd::zipcmd::ListZip);

// Run accepts only the verbs -x, -t and -l. It returns 0 or an ARC_ERROR code and appends every
// message to log, which UnZip copies to the caller. A parse failure returns the parser's code with
// its message.
int Run(const std::string& line, std::string& log) {
    Command cmd;
    std::string message;
    if (int rc = qd::zipcmd::ParseCommand(line, {"-x", "-t", "-l"}, cmd, message)) {
        log += message;
        return rc;
    }
    if (cmd.verb == "-x") {
        // Progress is built from the owner registered at the time of the call.
        Progress progress(g_owner.Get());
        ExtractRequest req;
        req.archive = cmd.archive;
        // An empty base directory means the current one. Trailing slashes are stripped, but the
        // loop stops at one character: "out//" becomes "out" and "/" stays "/".
        req.root = cmd.baseDir.empty() ? "." : cmd.baseDir;
        while (req.root.size() > 1 && req.root.back() == '/')
            req.root.pop_back();
        req.patterns = cmd.files;
        // With -j the stored paths are dropped; with -o existing files are overwritten.
        req.withPaths = !cmd.Has("-j");
        req.overwrite = cmd.Has("-o");
        return ExtractArchive(Family::Zip, req, progress, log);
    }
    if (cmd.verb == "-t") {
        if (!qd::zipcmd::CheckZip(cmd.archive, true)) {
            log += "The archive is damaged or not a zip archive\n";
            return ARC_ERROR_CANNOT_READ;
        }
        log += "OK\n";
        return 0;
    }
    if (cmd.verb == "-l") {
        std::vector<EntryMeta> entries;
        if (int rc = qd::zipcmd::ListZip(cmd.archive, entries)) {
            log += "Cannot read the archive " + cmd.archive + "\n";
            return rc;
        }
        // Directories get a slash after the name, so a folder "docs" prints as "docs/ 0".
        for (const EntryMeta& e : entries)
            log += e.name + (e.isDir ? "/" : "") + " " + std::to_string(e.size) + "\n";
        return 0;
    }
    log += "Unknown command\n";
    return ARC_ERROR_COMMAND_NAME;
}

} // namespace

extern "C" {

int UnZip(HWND, const char* cmdLine, char* output, DWORD size) {
    if (output != nullptr && size > 0)
        output[0] = 0;
    // If the guard did not get g_run, another call holds it, and this one returns
    // ARC_ERROR_ALREADY_RUNNING with a message.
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
    // A std::exception from Run becomes a "Failed:" line and ARC_ERROR_CANNOT_WRITE instead of
    // leaving the C entry.
    try {
        rc = Run(cmdLine, log);
    } catch (const std::exception& e) {
        log += std::string("Failed: ") + e.what() + "\n";
        rc = ARC_ERROR_CANNOT_WRITE;
    }
    CopyOutput(log, output, size);
    return rc;
}

WORD UnZipGetVersion(void) {
    return 100;
}

BOOL UnZipGetRunning(void) {
    // A successful try_lock means no command holds g_run, so it is released at once and FALSE is
    // returned.
    if (g_run.try_lock()) {
        g_run.unlock();
        return FALSE;
    }
    return TRUE;
}

BOOL UnZipCheckArchive(const char* fileName, int mode) {
    if (fileName == nullptr)
        return FALSE;
    try {
        // Only the low two bits of mode count. A full CRC check is asked for only when they equal
        // ARC_CHECK_FULLCRC. Any exception reads as "not an archive".
        return qd::zipcmd::CheckZip(fileName, (mode & 3) == ARC_CHECK_FULLCRC) ? TRUE : FALSE;
    } catch (...) {
        return FALSE;
    }
}

HARC UnZipOpenArchive(HWND, const char* fileName, DWORD) {
    return g_handles.Open(fileName);
}

int UnZipCloseArchive(HARC arc) {
    return g_handles.Close(arc);
}

int UnZipFindFirst(HARC arc, const char* wildName, ARC_INDIVIDUALINFO* info) {
    return g_handles.FindFirst(arc, wildName, info);
}

int UnZipFindNext(HARC arc, ARC_INDIVIDUALINFO* info) {
    return g_handles.FindNext(arc, info);
}

int UnZipExtractMem(HWND, const char* cmdLine, BYTE* buffer, DWORD size, DWORD* time, WORD* attr,
                    DWORD* writeSize) {
    if (writeSize != nullptr)
        *writeSize = 0;
    RunGuard guard(g_run);
    if (!guard.Locked())
        return ARC_ERROR_ALREADY_RUNNING;
    if (cmdLine == nullptr)
        return ARC_ERROR_COMMAND_NAME;
    Command cmd;
    std::string log;
    if (int rc = qd::zipcmd::ParseCommand(cmdLine, {}, cmd, log))
        return rc;
    // Exactly one file name is needed, since one entry goes into the buffer.
    if (cmd.files.size() != 1)
        return ARC_ERROR_COMMAND_NAME;
    try {
        // A null buffer is passed with size 0, so the caller's size is never paired with a null
        // pointer.
        return ExtractToMemory(Family::Zip, cmd.archive, cmd.files[0], buffer,
                               buffer == nullptr ? 0 : size, time, attr, writeSize, log);
    } catch (...) {
        return ARC_ERROR_CANNOT_READ;
    }
}

BOOL UnZipSetOwnerWindowEx(HWND wnd, ARC_ARCHIVERPROC proc) {
    return g_owner.Set(wnd, proc);
}

BOOL UnZipKillOwnerWindowEx(HWND wnd) {
    return g_owner.Kill(wnd);
}

BOOL UnZipGetOwnerWindowEx(HWND* wnd, ARC_ARCHIVERPROC* proc) {
    const ProgressTarget t = g_owner.Get();
    // FALSE means no owner is registered; wnd and proc are then left untouched.
    if (t.wnd == nullptr && t.proc == nullptr)
        return FALSE;
    if (wnd)
        *wnd = t.wnd;
    if (proc)
        *proc = t.proc;
    return TRUE;
}

BOOL UnzipGetWriteTimeEx(HARC arc, FILETIME* time) {
    EntryMeta e;
    // The Ex getters read the entry Current gives for arc. When it gives none they return FALSE
    // and leave the output as it was.
    if (!g_handles.Current(arc, e))
        return FALSE;
    return ToFileTime(e.mtime, time) ? TRUE : FALSE;
}

BOOL UnZipGetOriginalSizeEx(HARC arc, int64_t* size) {
    EntryMeta e;
    // A null size pointer fails before the handle is looked up.
    if (size == nullptr || !g_handles.Current(arc, e))
        return FALSE;
    *size = static_cast<int64_t>(e.size);
    return TRUE;
}

BOOL UnZipGetCompressedSizeEx(HARC arc, int64_t* size) {
    EntryMeta e;
    if (size == nullptr || !g_handles.Current(arc, e))
        return FALSE;
    *size = static_cast<int64_t>(e.packed);
    return TRUE;
}

} // extern "C"
