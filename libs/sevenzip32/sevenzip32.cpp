// The exported entries of lib7-zip32.so.
#include "sevenzip32.h"

#include "arcexports.h"
#include "szcmd.h"

namespace {

using namespace qd::arc;

LibraryState g_state(Family::SevenZip);

} // namespace

extern "C" {

QD_ARC_DEFINE_FAMILY_EXPORTS(SevenZip, g_state, Family::SevenZip, qd::sevenzip::RunCommand)

} // extern "C"
