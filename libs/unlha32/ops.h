// The library's operations behind the exported entries.
#pragma once

#include "arccommon.h"
#include "header.h"
#include "unlha32.h"

#include <cstdio>
#include <string>

namespace qd::lha {

// Where progress goes: a procedure when set, else "wm_arcextract" messages to the
// window, else nowhere.
using arc::ProgressTarget;

// Runs one command line; messages are appended to `log`. Returns 0 or an error code.
int RunCommand(const std::string& line, const ProgressTarget& progress, std::string& log);

// Extracts the entry named on the command line into `buffer`. An entry larger than the
// buffer fills it and gives UNLHA_ERROR_BUFFER_TOO_SMALL; decoding stops as soon as the
// buffer is full. `decoded` (when given) gets the bytes the decoder produced.
int ExtractToMemory(const std::string& line, uint8_t* buffer, uint32_t size, DWORD* time,
                    WORD* attr, DWORD* written, std::string& log, uint64_t* decoded = nullptr);

bool CheckArchiveFile(const std::string& path, int mode);
int ArchiveTypeOf(const std::string& path);

// An open archive for FindFirst/FindNext.
class ArchiveReader {
public:
    ~ArchiveReader();
    // 0 or an error code.
    int Open(const std::string& path);
    // Rewinds to the first entry.
    void Rewind();
    // Next entry: 0 found, -1 at the end, or an error code.
    int Next(EntryHeader& h);
    FILE* File() const { return f_; }
    uint64_t Start() const { return start_; }

private:
    FILE* f_ = nullptr;
    uint64_t size_ = 0;
    uint64_t start_ = 0;
    uint64_t next_ = 0;
    bool broken_ = false;
};

// Fills the 558-byte record from a header.
void FillIndividualInfo(const EntryHeader& h, UNLHA_INDIVIDUALINFO& info);

} // namespace qd::lha
