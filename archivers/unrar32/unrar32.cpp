// The exported entries of libunrar32.so.
#include "unrar32.h"

#include "arcexports.h"
#include "rarcmd.h"

namespace {

using namespace qd::arc;

// The lister passed in fixes the family to RAR. g_state also holds the run lock and the owner that
// the entries below read.
LibraryState g_state([](const std::string& path, std::vector<EntryMeta>& out) {
    return ListArchive(Family::Rar, path, out);
});

} // namespace

extern "C" {

int Unrar(HWND, const char* cmdLine, char* output, DWORD size) {
    return CommandEntry(g_state.run, cmdLine, output, size,
                        [](const std::string& line, std::string& log) {
                            // The owner is read inside the lambda, when the command runs, so an
                            // owner set after the library is loaded is still used.
                            return qd::unrar::RunCommand(line, g_state.owner.Get(), log);
                        });
}

BOOL UnrarCheckArchive(const char* fileName, int mode) {
    return CheckEntry(fileName, mode, [](const std::string& path, bool full) {
        return CheckArchive(Family::Rar, path, full);
    });
}

int UnrarExtractMem(HWND, const char* cmdLine, BYTE* buffer, DWORD size, DWORD* time, WORD* attr,
                    DWORD* writeSize) {
    return ExtractMemEntry<more::Command>(
        g_state.run, Family::Rar, cmdLine, buffer, size, time, attr, writeSize,
        [](const std::string& line, more::Command& cmd, std::string& log) {
            return more::ParseCommand(line, false, cmd, log);
        });
}

QD_ARC_DEFINE_STATE_EXPORTS(Unrar, g_state)
QD_ARC_DEFINE_WRITE_TIME_EXPORT(UnrarGetWriteTimeEx, g_state)

} // extern "C"
