// The exported entries of libtar32.so.
#include "tar32.h"

#include "arcexports.h"
#include "tarcmd.h"

namespace {

using namespace qd::arc;

// The Tar family's shared state: the family exports and TarExtractMem both run their commands
// through it.
LibraryState g_state(Family::Tar);

} // namespace

extern "C" {

QD_ARC_DEFINE_FAMILY_EXPORTS(Tar, g_state, Family::Tar, qd::tar::RunCommand)

int TarGetArchiveType(const char* fileName) {
    if (fileName == nullptr)
        return TAR_ARCHIVETYPE_ERROR;
    // No exception may cross the C interface, so any failure while reading becomes
    // TAR_ARCHIVETYPE_ERROR.
    try {
        return qd::tar::ArchiveType(fileName);
    } catch (...) {
        return TAR_ARCHIVETYPE_ERROR;
    }
}

int TarExtractMem(HWND, const char* cmdLine, BYTE* buffer, DWORD size, DWORD* time, WORD* attr,
                  DWORD* writeSize) {
    return ExtractMemEntry<qd::tar::Command>(
        g_state.run, Family::Tar, cmdLine, buffer, size, time, attr, writeSize,
        [](const std::string& line, qd::tar::Command& cmd, std::string& log) {
            // The line has no verb, so hasVerb is false and every word that is not a switch
            // becomes a name.
            return qd::tar::ParseCommand(line, false, cmd, log);
        });
}

} // extern "C"
