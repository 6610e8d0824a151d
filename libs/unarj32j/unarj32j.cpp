// The exported entries of libunarj32j.so.
#include "unarj32j.h"

#include "arcexports.h"
#include "arjcmd.h"

namespace {

// Shared by all exports: it is built with the listing function, and its run and owner members are
// used by Unarj.
qd::arc::LibraryState g_state(&qd::arj::ListEntries);

} // namespace

extern "C" {

int Unarj(HWND, const char* cmdLine, char* output, DWORD size) {
    return qd::arc::CommandEntry(g_state.run, cmdLine, output, size,
                                 [](const std::string& line, std::string& log) {
                                     // Each command line goes to RunCommand with the owner held in
                                     // g_state; messages are collected in `log`.
                                     return qd::arj::RunCommand(line, g_state.owner.Get(), log);
                                 });
}

BOOL UnarjCheckArchive(const char* fileName, int mode) {
    return qd::arc::CheckEntry(fileName, mode, &qd::arj::CheckArchiveFile);
}

QD_ARC_DEFINE_STATE_EXPORTS(Unarj, g_state)
QD_ARC_DEFINE_WRITE_TIME_EXPORT(UnarjGetWriteTimeEx, g_state)

} // extern "C"
