// The compress job: one source file into the archive that the destination names.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "platform/wintypes.h"

namespace qd {

class TComponent;

// One progress report of a running compress.
struct TCompressProgress {
    int State = 0;        // the archiver's progress state, unchanged
    std::string FileName; // the file being worked on, when the archiver says
    uint64_t Done = 0;    // bytes done of that file
    uint64_t Total = 0;   // its size; 0 when unknown
};

// Called for every progress report; returns true to ask the archiver to stop (the
// compress then ends with the user-cancel result 32800).
using CompressProgressFunc = std::function<bool(const TCompressProgress&)>;

// Deletes an existing destination (whatever the "Over Write Enable" tick says), then
// packs the source into the destination archive through an archive component owned by
// `owner`, with the switches x and jso on and an 8192-character output buffer, and
// returns its result: 0 for success, else the archiver's failure code. The component's
// errors (an archive type that cannot be determined, a missing archiver library) reach
// the caller; the component is freed in every case.
int CompressFile(TComponent* owner, HWND wnd, const std::string& source,
                 const std::string& destination, const CompressProgressFunc& progress);

} // namespace qd
