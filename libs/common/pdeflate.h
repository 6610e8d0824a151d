// Deflate on every CPU: the data is cut into blocks (1 MiB unless asked otherwise) that
// worker threads compress
// with libdeflate; every block but the last has its final bit cleared and ends with an
// empty stored block, so that the blocks join into one ordinary raw deflate stream. The
// stream depends only on the data, the level and the block size, never on the number of
// threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace qd::arc {

class ParallelDeflate {
public:
    // Receives the compressed bytes in order, always on the caller's thread; may throw
    // to stop (the workers are then stopped and joined).
    using Sink = std::function<void(const uint8_t* data, size_t size)>;

    static constexpr size_t kBlockSize = 1024 * 1024;

    // `level` 0-9 (0 stores); `threads` 0 means one per CPU the process may use;
    // `blockSize` (at least 1) the bytes of data each block takes.
    ParallelDeflate(int level, int threads, Sink sink, size_t blockSize = kBlockSize);
    ~ParallelDeflate();
    ParallelDeflate(const ParallelDeflate&) = delete;
    ParallelDeflate& operator=(const ParallelDeflate&) = delete;

    void Write(const uint8_t* data, size_t size);
    // Ends the stream (the last block carries the final bit).
    void Finish();

    uint32_t Crc32() const;   // of the data
    uint64_t InSize() const;  // bytes of data
    uint64_t OutSize() const; // bytes of the deflate stream
    int Threads() const;

private:
    struct State;
    std::unique_ptr<State> s_;
};

// A gzip member around a ParallelDeflate stream: header (no name, no time), the stream,
// then CRC-32 and size.
class ParallelGzip {
public:
    ParallelGzip(int level, int threads, ParallelDeflate::Sink sink,
                 size_t blockSize = ParallelDeflate::kBlockSize);
    void Write(const uint8_t* data, size_t size) { deflate_.Write(data, size); }
    void Finish();

private:
    ParallelDeflate::Sink sink_;
    ParallelDeflate deflate_;
};

} // namespace qd::arc
