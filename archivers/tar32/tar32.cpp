// The exported entries of libtar32.so.
#include "tar32.h"

#include "arcexports.h"
#include "tarcmd.h"

namespace {

using namespace qd::arc;

// Shared library state, given a callback that lists a tar archive's entries into `out`.
LibraryState g_state([](const std::string& path, std::vector<EntryMeta>& out) {
    return ListArchive(Family::Tar, path, out);
});

} // namespace

extern "C" {

// The line goes to the tar runner with the target held in g_state.owner. CommandEntry handles the
// output buffer.
int Tar(HWND, const char* cmdLine, char* output, DWORD size) {
    return CommandEntry(g_state.run, cmdLine, output, size,
                        [](const std::string& line, std::string& log) {
                            return qd::tar::RunCommand(line, g_state.owner.Get(), log);
                        });
}

// This check runs through the tar family and does not use g_state.
BOOL TarCheckArchive(const char* fileName, int mode) {
    return CheckEntry(fileName, mode, [](const std::string& path, bool full) {
        return CheckArchive(Family::Tar, path, full);
    });
}

// A null name and any exception from the type probe both give TAR_ARCHIVETYPE_ERROR, so no
// exception crosses the C boundary.
int TarGetArchiveType(const char* fileName) {
    if (fileName == nullptr)
        return TAR_ARCHIVETYPE_ERROR;
    try {
        return qd::tar::ArchiveType(fileName);
    } catch (...) {
        return TAR_ARCHIVETYPE_ERROR;
    }
}

// Memory extraction parses with the tar parser and hasVerb false, so the line starts at its
// switches or at the archive name.
int TarExtractMem(HWND, const char* cmdLine, BYTE* buffer, DWORD size, DWORD* time, WORD* attr,
                  DWORD* writeSize) {
    return ExtractMemEntry<qd::tar::Command>(
        g_state.run, Family::Tar, cmdLine, buffer, size, time, attr, writeSize,
        [](const std::string& line, qd::tar::Command& cmd, std::string& log) {
            return qd::tar::ParseCommand(line, false, cmd, log);
        });
}

// Defines the state-based exports for the Tar prefix and its write-time export from g_state.
QD_ARC_DEFINE_STATE_EXPORTS(Tar, g_state)
QD_ARC_DEFINE_WRITE_TIME_EXPORT(TarGetWriteTimeEx, g_state)

} // extern "C"
