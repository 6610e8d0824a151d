// The LHA compression codec: CRC-16, the static-Huffman LZ77 decoder for the methods
// lh5, lh6 and lh7, and the lh5 encoder. Both directions stream through fixed-size
// windows and buffers, so memory does not depend on the size of the data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>

namespace qd::lha {

// CRC-16 with the polynomial 0xA001 (reflected 0x8005), as LHA headers and data use it.
uint16_t Crc16(uint16_t crc, const uint8_t* data, size_t size);

// Raised by the codec for damaged data; `code` is one of the library's error codes.
class CodecError : public std::runtime_error {
public:
    CodecError(int code, const char* what) : std::runtime_error(what), code_(code) {}
    int code() const { return code_; }

private:
    int code_;
};

// Source of bytes: returns how many were read, 0 at the end. May throw to stop.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual size_t Read(uint8_t* buffer, size_t size) = 0;
};

// Receiver of bytes. May throw to stop (for example on cancel).
class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual void Write(const uint8_t* data, size_t size) = 0;
};

// Dictionary bits of a method: lh5 13, lh6 15, lh7 16; 0 for any other method.
int DictionaryBits(const char* method5);

// Decodes `origSize` bytes from at most `packedSize` compressed bytes of `in` and hands
// them to `out`. Throws CodecError for bad Huffman tables or data that runs past its end.
void Decode(int dicbit, ByteSource& in, uint64_t packedSize, uint64_t origSize, ByteSink& out);

// Code lengths of at most `limit` bits (limit <= 16) for `n` <= 510 symbols with the
// least sum of frequency times length: a complete code over the symbols of non-zero
// frequency, 0 for the others. Returns how many symbols are used; with fewer than two
// every length is 0.
int MakeLengths(const uint32_t* freq, int n, uint8_t* len, int limit = 16);

// The lh5 encoder cuts its input into chunks of this size, each encoded on its own with
// the dictionary's worth of bytes before it as history.
constexpr size_t kLh5ChunkSize = size_t{1} << 20;

// lh5 encoder. Feed the data with Write, then call Finish. Output goes to `out` in
// pieces of at most 64 KiB. When `limit` is reached (the compressed data would be at
// least as large as that), Write/Finish stop early and Exceeded() turns true.
// The data is encoded in chunks of `chunkSize` bytes (1 MiB unless a test asks for small
// ones, so that chunk ends come often) on `threads` threads (0: one per CPU the process
// may use) and joined into one ordinary lh5 stream; for a given chunk size the output is
// the same for any number of threads. `out` is only called on the caller's thread.
class Lh5Encoder {
public:
    Lh5Encoder(ByteSink& out, uint64_t limit, int threads = 0, size_t chunkSize = kLh5ChunkSize);
    ~Lh5Encoder();
    Lh5Encoder(const Lh5Encoder&) = delete;
    Lh5Encoder& operator=(const Lh5Encoder&) = delete;

    void Write(const uint8_t* data, size_t size);
    void Finish();
    bool Exceeded() const;
    uint64_t OutputSize() const;
    int Threads() const;

private:
    struct State;
    std::unique_ptr<State> s_;
};

} // namespace qd::lha
