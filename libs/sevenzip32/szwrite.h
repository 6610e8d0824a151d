// Writes 7z archives: every entry's data in one solid LZMA2 stream that is encoded in
// chunks on every CPU the process may use. Each chunk's encoder starts from the data
// before it, and the chunks join into one ordinary LZMA2 stream, so the archive is a
// plain 7z archive with one folder. On x86 machines the data first passes the x86
// branch converter (BCJ), whose coder the folder names too, so that the machine's
// programs and libraries pack smaller. Long incompressible stretches skip the encoder
// and go into the stream as stored chunks. Memory stays flat in the size of the data: one
// encoder per thread, and the data the chunks in flight and the one being filled read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qd::sevenzip {

struct SzEntry {
    std::string name;     // UTF-8, '/' between folders, no trailing '/'
    bool isDir = false;   // folders have no data
    uint32_t mode = 0;    // st_mode bits (kept in the high half of the attributes)
    int64_t mtime = 0;    // Unix seconds
    uint32_t mtimeNs = 0; // nanoseconds
    bool hasMtime = false;
};

// The stretches of data[from, to) that the writer stores instead of encoding: runs of
// incompressible 64 KiB blocks (counted from `from`) long enough to pay for the
// encoder's new start after them, or the whole range when all of it is incompressible.
// A block that repeats data before it (from data[0] on) is not incompressible.
std::vector<std::pair<size_t, size_t>> StoredRuns(const uint8_t* data, size_t from, size_t to);

class SevenZipWriter {
public:
    // The encoders' match-finder window, the data before a chunk that its match finder
    // starts from, the size of a chunk, and how far back long repeats are looked for
    // (the dictionary the header names): every byte finds repeats up to the reach back.
    // With two threads the encoders' tables, the chunks in flight with the reach before
    // them, and the outputs stay within 64 MiB plus the dictionary.
    static constexpr uint32_t kDictSize = 2u << 20;
    static constexpr size_t kHistorySize = size_t{1} << 19;
    static constexpr size_t kChunkSize = size_t{4} << 20;
    static constexpr uint32_t kReach = 16u << 20;

    // The sizes above, which tests change to meet chunk ends, stored chunks, far matches
    // and the window's move-back often in little data.
    struct Layout {
        size_t chunk = kChunkSize; // rounded up to a multiple of 16 (see below)
        uint32_t reach = kReach;
        uint32_t dict = kDictSize; // 1 KiB or more (the header names 4 KiB at least)
        size_t windowChunks = 64;  // chunks the window holds past the reach
    };

    // Writes to `fd` from its start; `threads` 0 means one per CPU the process may use.
    // `chunkSize` other than kChunkSize is for tests that need many chunks; it is rounded
    // up to a multiple of 16, as the encoder's position contexts count from the history's
    // start, which must sit where the decoder's count does. `reach` other than kReach is
    // for tests too. `sizeHint`: the bytes of data expected (0: not known); the window's
    // address space is reserved for that much and grows when more comes. Where the
    // system refuses the address space (an address-space limit, no overcommit) the window
    // is smaller. Throws std::bad_alloc when not even the reach and a chunk fit.
    explicit SevenZipWriter(int fd, int threads = 0, size_t chunkSize = kChunkSize,
                            uint32_t reach = kReach, uint64_t sizeHint = 0);
    SevenZipWriter(int fd, int threads, const Layout& layout, uint64_t sizeHint = 0);
    ~SevenZipWriter();
    SevenZipWriter(const SevenZipWriter&) = delete;
    SevenZipWriter& operator=(const SevenZipWriter&) = delete;

    // Starts an entry; its data (for files and links) follows through Write.
    void Add(const SzEntry& entry);
    void Write(const uint8_t* data, size_t size);
    // Ends the data and writes the header and the start header. Throws
    // qd::arc::Failure when the archive cannot be written.
    void Finish();

    int Threads() const;

private:
    struct State;
    std::unique_ptr<State> s_;
};

} // namespace qd::sevenzip
