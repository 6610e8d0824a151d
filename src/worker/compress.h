// The compress job: one source file into the archive that the destination names.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "platform/uitext.h"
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

// Packs the source into the archive `archive` through an archive component owned by
// `owner`, with the switches x and jso on and an 8192-character output buffer, then
// checks the new archive with the family's own check (or, for a family without one,
// by listing it). Returns 0 for a checked archive (or when nothing was packed and no
// archive exists), else the archiver's failure code; a failed check gives
// kArchiveCheckFailed. The reason of a failure goes into `why` when given. The
// component's errors (an archive type that cannot be determined, a missing archiver
// library) reach the caller; the component is freed in every case. An archive that
// exists already is left to the archiver: the worker hands over a fresh name.
int CompressFile(TComponent* owner, HWND wnd, const std::string& source, const std::string& archive,
                 const CompressProgressFunc& progress, UiText* why = nullptr);

// The result of a compress whose new archive does not pass its check (the common
// interface's "cannot read the archive").
constexpr int kArchiveCheckFailed = 0x801A;

} // namespace qd
