// The exported entries of lib7-zip32.so.
#include "sevenzip32.h"

#include "arcexports.h"
#include "szcmd.h"

namespace {

using namespace qd::arc;

// Shared library state, given a callback that lists a 7-Zip archive's entries into `out`.
LibraryState g_state([](const std::string& path, std::vector<EntryMeta>& out) {
    return ListArchive(Family::SevenZip, path, out);
});

} // namespace

extern "C" {

// The line goes to the 7-Zip runner with the target held in g_state.owner. CommandEntry fills the
// caller's output buffer.
int SevenZip(HWND, const char* cmdLine, char* output, DWORD size) {
    return CommandEntry(g_state.run, cmdLine, output, size,
                        [](const std::string& line, std::string& log) {
                            return qd::sevenzip::RunCommand(line, g_state.owner.Get(), log);
                        });
}

// This check runs through the 7-Zip family and does not use g_state.
BOOL SevenZipCheckArchive(const char* fileName, int mode) {
    return CheckEntry(fileName, mode, [](const std::string& path, bool full) {
        return CheckArchive(Family::SevenZip, path, full);
    });
}

// Defines the state-based exports for the SevenZip prefix and its write-time export from g_state.
QD_ARC_DEFINE_STATE_EXPORTS(SevenZip, g_state)
QD_ARC_DEFINE_WRITE_TIME_EXPORT(SevenZipGetWriteTimeEx, g_state)

} // extern "C"
