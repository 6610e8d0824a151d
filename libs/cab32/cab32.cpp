// The exported entries of libcab32.so.
#include "cab32.h"

#include "arcexports.h"
#include "cabcmd.h"

namespace {

using namespace qd::arc;

// One library state for the CAB family, handed both to the exported entries defined below and to
// CabExtractMem.
LibraryState g_state(Family::Cab);

} // namespace

extern "C" {

// The macro is given g_state and qd::cab::RunCommand, so command lines sent to these entries reach
// RunCommand.
QD_ARC_DEFINE_FAMILY_EXPORTS(Cab, g_state, Family::Cab, qd::cab::RunCommand)

int CabExtractMem(HWND, const char* cmdLine, BYTE* buffer, DWORD size, DWORD* time, WORD* attr,
                  DWORD* writeSize) {
    return MoreExtractMemEntry(g_state.run, Family::Cab, 'h', cmdLine, buffer, size, time, attr,
                               writeSize);
}

} // extern "C"
