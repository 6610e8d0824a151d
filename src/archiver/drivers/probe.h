// Helpers shared by the CAB, ARJ, RAR, BGA, YZ1 and 7-Zip drivers: the full path of an
// archive name, the overflow-checked check mode, and the probe that asks a family's
// library to open a file.
#pragma once
#include <string>

#include "archiver/archiverdll.h"

namespace qd {

// The name expanded to a full path ("" stays "").
std::string ProbePath(const std::string& name);

// mode + flags; EIntOverflow when the sum does not fit.
int CheckedSum(int mode, int flags);

// Loads the family (loadDll), then opens the file's full path with mode 0x800002 and
// closes the handle whatever it is; true for a non-zero handle. With mustExist the file
// has to exist first. Any failure (a missing library included) answers false.
bool ProbeByOpen(void (*loadDll)(), TArchiverDll* (*dll)(), const std::string& fileName,
                 bool mustExist);

} // namespace qd
