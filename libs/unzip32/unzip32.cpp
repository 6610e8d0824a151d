// The exported entries of libunzip32.so.
#include "unzip32.h"

#include "arcexports.h"
#include "zipcmd.h"

namespace {

using namespace qd::arc;
using qd::zipcmd::Command;

// The library's one state, built with ListZip as its lister. The open handles, the owner window
// and the run lock used by every entry below all live in it.
LibraryState g_state(&qd::zipcmd::ListZip);

// Parses with -x, -t and -l as the known verbs, refuses any switch the verb does not take, then
// extracts, tests or lists. A verb that passes parsing but is none of the three reaches the end
// and is refused.
int Run(const std::string& line, std::string& log) {
    Command cmd;
    std::string message;
    if (int rc = qd::zipcmd::ParseCommand(line, {"-x", "-t", "-l"}, cmd, message)) {
        log += message;
        return rc;
    }
    // -o overwrite, -j names without folders (both extraction only), --i no progress
    // window (none is ever shown); any other switch is refused.
    const std::string unknown = qd::zipcmd::UnknownSwitch(
        cmd, cmd.verb == "-x" ? std::vector<std::string>{"-o", "-j", "--i"}
                              : std::vector<std::string>{"--i"});
    if (!unknown.empty()) {
        log += "Switch not supported: " + unknown + "\n";
        return ARC_ERROR_COMMAND_NAME;
    }
    if (cmd.verb == "-x") {
        // Progress goes to the owner registered at the moment the command starts.
        Progress progress(g_state.owner.Get());
        ExtractRequest req;
        req.archive = cmd.archive;
        req.root = OutputRoot(cmd.baseDir);
        req.patterns = cmd.files;
        req.withPaths = !cmd.Has("-j");
        // Unlike the RAR library, existing files are kept unless -o is given.
        req.existing = cmd.Has("-o") ? Existing::Replace : Existing::Keep;
        return ExtractArchive(Family::Zip, req, progress, log);
    }
    if (cmd.verb == "-t")
        return LogCheck(qd::zipcmd::CheckZip(cmd.archive, true),
                        "The archive is damaged or not a zip archive", log);
    if (cmd.verb == "-l") {
        std::vector<EntryMeta> entries;
        return qd::arc::LogListing(qd::zipcmd::ListZip(cmd.archive, entries), cmd.archive, entries,
                                   log);
    }
    log += "Unknown command\n";
    return ARC_ERROR_COMMAND_NAME;
}

} // namespace

extern "C" {

int UnZip(HWND, const char* cmdLine, char* output, DWORD size) {
    return CommandEntry(g_state.run, cmdLine, output, size, Run);
}

BOOL UnZipCheckArchive(const char* fileName, int mode) {
    return CheckEntry(fileName, mode, [](const std::string& path, bool full) {
        return qd::zipcmd::CheckZip(path, full);
    });
}

int UnZipExtractMem(HWND, const char* cmdLine, BYTE* buffer, DWORD size, DWORD* time, WORD* attr,
                    DWORD* writeSize) {
    return ExtractMemEntry<Command>(g_state.run, Family::Zip, cmdLine, buffer, size, time, attr,
                                    writeSize,
                                    [](const std::string& line, Command& cmd, std::string& log) {
                                        // An empty verb list: the line holds only switches, the
                                        // archive and the entry name.
                                        return qd::zipcmd::ParseCommand(line, {}, cmd, log);
                                    });
}

BOOL UnZipGetOwnerWindowEx(HWND* wnd, ARC_ARCHIVERPROC* proc) {
    const ProgressTarget t = g_state.owner.Get();
    // FALSE only when neither is set; if just one is set, the other is passed back as null.
    if (t.wnd == nullptr && t.proc == nullptr)
        return FALSE;
    if (wnd)
        *wnd = t.wnd;
    if (proc)
        *proc = t.proc;
    return TRUE;
}

BOOL UnZipGetCompressedSizeEx(HARC arc, int64_t* size) {
    EntryMeta e;
    // Fails on a null size or when the handle has no entry the search stands on.
    if (size == nullptr || !g_state.handles.Current(arc, e))
        return FALSE;
    *size = static_cast<int64_t>(e.packed);
    return TRUE;
}

QD_ARC_DEFINE_STATE_EXPORTS(UnZip, g_state)
QD_ARC_DEFINE_WRITE_TIME_EXPORT(UnzipGetWriteTimeEx, g_state)

} // extern "C"
