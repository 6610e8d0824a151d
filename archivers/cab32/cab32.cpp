// The exported entries of libcab32.so.
#include "cab32.h"

#include "arcexports.h"
#include "cabcmd.h"

namespace {

using namespace qd::arc;

// Shared library state, given a callback that lists a CAB archive's entries into `out`.
LibraryState g_state([](const std::string& path, std::vector<EntryMeta>& out) {
    return ListArchive(Family::Cab, path, out);
});

} // namespace

extern "C" {

// CommandEntry handles the output buffer and its size. The line goes to the CAB runner together
// with the current target taken from g_state.owner.
int Cab(HWND, const char* cmdLine, char* output, DWORD size) {
    return CommandEntry(g_state.run, cmdLine, output, size,
                        [](const std::string& line, std::string& log) {
                            return qd::cab::RunCommand(line, g_state.owner.Get(), log);
                        });
}

// This check does not use g_state. CheckEntry calls the lambda with a path and a flag for a full
// check.
BOOL CabCheckArchive(const char* fileName, int mode) {
    return CheckEntry(fileName, mode, [](const std::string& path, bool full) {
        return CheckArchive(Family::Cab, path, full);
    });
}

// The line has no verb: it starts at the switches or the archive name and is parsed into a
// more::Command.
int CabExtractMem(HWND, const char* cmdLine, BYTE* buffer, DWORD size, DWORD* time, WORD* attr,
                  DWORD* writeSize) {
    return ExtractMemEntry<more::Command>(
        g_state.run, Family::Cab, cmdLine, buffer, size, time, attr, writeSize,
        [](const std::string& line, more::Command& cmd, std::string& log) {
            return more::ParseCommand(line, false, cmd, log, 'h');
        });
}

// These macros define the remaining state-based exports for the Cab prefix and the write-time
// export from g_state.
QD_ARC_DEFINE_STATE_EXPORTS(Cab, g_state)
QD_ARC_DEFINE_WRITE_TIME_EXPORT(CabGetWriteTimeEx, g_state)

} // extern "C"
