// The exported entries of libunrar32.so.
#include "unrar32.h"

#include "arcexports.h"
#include "rarcmd.h"

namespace {

using namespace qd::arc;

// One state for the whole library, shared by the generated entries and by UnrarExtractMem through
// its run member.
LibraryState g_state(Family::Rar);

} // namespace

extern "C" {

// The common entries under the prefix Unrar, with RunCommand handling each command line.
QD_ARC_DEFINE_FAMILY_EXPORTS(Unrar, g_state, Family::Rar, qd::unrar::RunCommand)

int UnrarExtractMem(HWND, const char* cmdLine, BYTE* buffer, DWORD size, DWORD* time, WORD* attr,
                    DWORD* writeSize) {
    return MoreExtractMemEntry(g_state.run, Family::Rar, 0, cmdLine, buffer, size, time, attr,
                               writeSize);
}

} // extern "C"
