// Round trip of the parallel deflate writer and its gzip member: the data is packed with
// small blocks (so that every few bytes a block ends and the next starts without the
// bytes before it) on one thread and on several, both streams must be the same bytes, and
// zlib must inflate them back to the data with nothing left over; the gzip member's CRC-32
// and size are checked by zlib too. A sink that gives up part way must leave no thread,
// block or buffer behind.
//
// The input: four bytes of settings (level, block size, threads and write pieces, mode),
// then either the data itself or a short program that builds it from literal bytes,
// repeats at chosen distances (across block ends and the 32 KiB window), runs and
// incompressible stretches. Built as a libFuzzer target (LLVMFuzzerTestOneInput), or with
// QD_FUZZ_PLAIN_DRIVER as a program that feeds random inputs from a fixed seed:
// `pdeflate_fuzz_driver <iterations>`.
#include "pdeflate.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

void Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "parallel deflate: %s\n", what);
        std::abort();
    }
}

// Block sizes around the sizes that matter: one byte, powers of two and their
// neighbours, the deflate window.
constexpr size_t kBlockSizes[] = {1,   2,    3,    5,    16,   100,   255,   256,
                                  257, 1000, 1024, 4095, 4096, 32767, 32768, 32769};
// Pieces handed to Write at a time (0: all at once).
constexpr size_t kPieces[] = {0, 1, 7, 64, 1000, 4096, 5000, 65536};
// Distances for the repeat instruction: short ones, block-sized ones, the window's edge
// and beyond it.
constexpr size_t kDistances[] = {1,    2,    3,    4,     255,   256,   257,   1000,
                                 1024, 4095, 4096, 32767, 32768, 32769, 40000, 65535};

// More data than this is not built: with the small blocks it is plenty.
constexpr size_t kMaxData = 40 * 1024;
// Nor more blocks than this (a 1-byte block size would otherwise cost a job per byte):
// more than a pool of the most threads holds at a time, so that the writer waits for
// blocks, and no more, as every block costs a compression and a walk of its stream.
constexpr size_t kMaxBlocks = 8;

struct Reader {
    const uint8_t* p;
    size_t n;
    size_t at = 0;
    bool More() const { return at < n; }
    uint8_t Byte() { return at < n ? p[at++] : 0; }
};

// Builds the data from the program in `in`.
Bytes Build(Reader& in) {
    Bytes d;
    uint64_t x = 0x9e3779b97f4a7c15ull;
    while (in.More() && d.size() < kMaxData) {
        const uint8_t op = in.Byte();
        switch (op % 5) {
        case 0: { // literal bytes of the input
            const size_t len = std::min<size_t>(1 + op / 5, in.n - in.at);
            d.insert(d.end(), in.p + in.at, in.p + in.at + len);
            in.at += len;
            break;
        }
        case 1:
        case 2: { // a repeat of what is already there, overlapping when shorter
            const size_t dist = kDistances[in.Byte() % 16] + (op % 5 == 2 ? in.Byte() : 0);
            const size_t len = 3 + in.Byte() * (op / 5 % 4 + 1) * 2;
            if (dist > d.size())
                break;
            // Copied in pieces of at most `dist` bytes, each of which is already there.
            const size_t end = std::min(d.size() + len, kMaxData);
            d.reserve(end);
            while (d.size() < end) {
                const size_t piece = std::min(dist, end - d.size());
                const size_t from = d.size() - dist;
                d.resize(d.size() + piece);
                std::memcpy(d.data() + d.size() - piece, d.data() + from, piece);
            }
            break;
        }
        case 3: { // an incompressible stretch
            const size_t len = 1 + in.Byte() * 32;
            x ^= in.Byte() + 1;
            const size_t at = d.size();
            d.resize(std::min(at + len, kMaxData));
            for (uint8_t* q = d.data() + at; q != d.data() + d.size(); ++q) {
                x ^= x << 13;
                x ^= x >> 7;
                x ^= x << 17;
                *q = static_cast<uint8_t>(x >> 24);
            }
            break;
        }
        default: { // a run of one byte
            const uint8_t v = in.Byte();
            const size_t len = 1 + in.Byte() * 16;
            d.insert(d.end(), std::min(len, kMaxData - d.size()), v);
            break;
        }
        }
    }
    return d;
}

struct Settings {
    int level;
    size_t blockSize;
    int threads;
    size_t piece;
    bool gzip;
};

// Packs `data` and returns the stream; a sink that throws after `stopAfter` calls (when
// not negative) must stop the writer cleanly, and an empty result is returned then.
Bytes Pack(const Bytes& data, const Settings& s, int threads, long stopAfter = -1) {
    Bytes out;
    long calls = 0;
    const qd::arc::ParallelDeflate::Sink sink = [&](const uint8_t* p, size_t n) {
        if (stopAfter >= 0 && calls++ >= stopAfter)
            throw std::runtime_error("stop");
        out.insert(out.end(), p, p + n);
    };
    auto feed = [&](auto& writer) {
        const size_t piece = s.piece == 0 ? std::max<size_t>(data.size(), 1) : s.piece;
        for (size_t at = 0; at < data.size(); at += piece)
            writer.Write(data.data() + at, std::min(piece, data.size() - at));
        writer.Finish();
    };
    try {
        if (s.gzip) {
            qd::arc::ParallelGzip gz(s.level, threads, sink, s.blockSize);
            feed(gz);
        } else {
            qd::arc::ParallelDeflate deflate(s.level, threads, sink, s.blockSize);
            feed(deflate);
            Check(deflate.InSize() == data.size(), "InSize differs from the data's size");
            Check(deflate.OutSize() == out.size(), "OutSize differs from the stream's size");
            Check(deflate.Crc32() == crc32(0, data.data(), static_cast<uInt>(data.size())),
                  "Crc32 differs from zlib's");
            Check(deflate.Threads() == threads, "the writer runs another number of threads");
        }
    } catch (const std::runtime_error& e) {
        Check(stopAfter >= 0 && std::strcmp(e.what(), "stop") == 0, "the writer failed on its own");
        return {};
    }
    return out;
}

// Inflates `stream` with zlib (raw deflate, or a gzip member whose CRC-32 and size zlib
// checks) and requires exactly `data`, the stream ending at its last byte.
void Inflate(const Bytes& stream, const Bytes& data, bool gzip) {
    z_stream z{};
    Check(inflateInit2(&z, gzip ? 16 + 15 : -15) == Z_OK, "inflateInit2");
    Bytes back(data.size() + 1);
    z.next_in = const_cast<Bytef*>(stream.data());
    z.avail_in = static_cast<uInt>(stream.size());
    z.next_out = back.data();
    z.avail_out = static_cast<uInt>(back.size());
    const int rc = inflate(&z, Z_FINISH);
    const size_t produced = back.size() - z.avail_out;
    const uInt left = z.avail_in;
    inflateEnd(&z);
    Check(rc == Z_STREAM_END, "zlib does not inflate the stream to its end");
    Check(left == 0, "bytes follow the end of the stream");
    Check(produced == data.size() && std::equal(data.begin(), data.end(), back.begin()),
          "the stream inflates to other bytes than the data");
}

void Exercise(const uint8_t* p, size_t n) {
    if (n < 4)
        return;
    Settings s;
    s.level = p[0] % 10;
    s.blockSize = kBlockSizes[p[1] % 16];
    s.threads = 2 + p[2] % 3;
    s.piece = kPieces[p[2] / 3 % 8];
    s.gzip = (p[3] & 1) != 0;
    const bool program = (p[3] & 2) != 0;
    const bool stop = (p[3] & 4) != 0;
    Reader in{p + 4, n - 4};
    Bytes data = program ? Build(in) : Bytes(p + 4, p + n);
    data.resize(std::min(data.size(), s.blockSize * kMaxBlocks));

    const Bytes one = Pack(data, s, 1);
    Inflate(one, data, s.gzip);
    // Data of one block is packed on the caller's thread whatever the thread count.
    const bool blocks = data.size() > s.blockSize;
    if (blocks)
        Check(Pack(data, s, s.threads) == one, "the stream on several threads differs from one's");
    if (stop) {
        // The sink gives up after a number of its calls (for the gzip member, the header
        // is the first).
        Pack(data, s, (p[3] & 8) != 0 ? 1 : s.threads, p[3] >> 4);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Exercise(data, size);
    return 0;
}

#ifdef QD_FUZZ_PLAIN_DRIVER

int main(int argc, char** argv) {
    const long iterations = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 1000;
    std::mt19937 rng(20261217);
    for (long it = 0; it < iterations; ++it) {
        std::vector<uint8_t> input(4 + rng() % 300);
        for (uint8_t& b : input)
            b = static_cast<uint8_t>(rng());
        // Most inputs are programs, whose repeats and stretches reach past block ends
        // and the window; the others are plain data.
        if (it % 4 != 0)
            input[3] |= 2;
        Exercise(input.data(), input.size());
    }
    std::printf("pdeflate fuzz driver: %ld inputs packed and read back\n", iterations);
    return 0;
}

#endif
