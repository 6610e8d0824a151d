// Round trip of the lh5 encoder: the input (the fuzzer's bytes as they are, or read as a
// program of repeats at chosen distances, incompressible stretches, long runs and few
// distinct bytes) is packed in small chunks, fed in pieces, and decoded again by the lh5
// decoder, which must give the input back. A quarter of the inputs is packed on several
// threads, and then also on one in one piece, which must give the same stream; an eighth
// is packed again with a limit: just above the stream's size the encoder must give the
// same stream, and at its size it must report the limit reached. Any difference aborts.
//
// The first byte picks the chunk size, the thread count when several, whether the rest
// is a program and whether a program's repeats farther back than its data may pad the
// data with a run to reach that far (up to the window's edge, 8 KiB; everything else
// stays within kMaxInput); the second the size of the pieces fed to Write.
// Built as a libFuzzer target, or with QD_FUZZ_PLAIN_DRIVER as a program that runs
// random inputs from a fixed seed: `lh5enc_fuzz_driver <iterations>`.
#include "../libs/unlha32/lh5_variants.h"
#include "codec.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

namespace {

// Chunk sizes: tiny ones, the window's size and its neighbours, and the library's own.
constexpr size_t kChunks[] = {
    1,    7,    64,    500,   4095,  4096,  4097,  8191,
    8192, 8193, 12288, 16384, 32767, 32768, 65536, qd::lha::kLh5ChunkSize};
// At most this many chunks per input, so that tiny chunks stay quick on larger inputs.
constexpr size_t kMaxChunks = 3;
// What an input may hold besides the padding of a program (which reaches as far as the
// whole 8 KiB window): a little, which keeps the target quick.
constexpr size_t kMaxInput = 512;

class StringSink : public qd::lha::ByteSink {
public:
    void Write(const uint8_t* d, size_t n) override {
        s.append(reinterpret_cast<const char*>(d), n);
    }
    std::string s;
};

class StringSource : public qd::lha::ByteSource {
public:
    explicit StringSource(const std::string& s) : s_(s) {}
    size_t Read(uint8_t* buffer, size_t size) override {
        const size_t n = std::min(size, s_.size() - at_);
        std::memcpy(buffer, s_.data() + at_, n);
        at_ += n;
        return n;
    }

private:
    const std::string& s_;
    size_t at_ = 0;
};

[[noreturn]] void Finding(const char* what, size_t size, size_t chunk, int threads) {
    std::fprintf(stderr, "lh5 round trip: %s (%zu bytes, chunks of %zu, %d threads)\n", what, size,
                 chunk, threads);
    std::abort();
}

struct Packed {
    std::string stream;
    bool exceeded = false;
};

Packed Pack(const std::string& data, size_t chunk, int threads, size_t piece, uint64_t limit) {
    Packed p;
    StringSink sink;
    {
        qd::lha::Lh5Encoder enc(sink, limit, threads, chunk);
        const auto* d = reinterpret_cast<const uint8_t*>(data.data());
        for (size_t at = 0; at < data.size(); at += piece) {
            enc.Write(d + at, std::min(piece, data.size() - at));
        }
        enc.Finish();
        p.exceeded = enc.Exceeded();
    }
    p.stream = std::move(sink.s);
    return p;
}

// FNV-1a of the input.
uint32_t Hash(const uint8_t* p, size_t n) {
    uint32_t h = 2166136261u;
    for (size_t k = 0; k < n; ++k) {
        h = (h ^ p[k]) * 16777619u;
    }
    return h;
}

void RoundTrip(const uint8_t* in, size_t size) {
    if (size < 2) {
        return;
    }
    // The costly checks are drawn from a hash of the whole input rather than from a byte
    // of it: most mutations of an input that took one do not, so their share of the runs
    // stays as chosen whatever the corpus holds.
    const uint32_t draw = Hash(in, size);
    const uint8_t flags = in[0];
    const size_t piece = 1 + in[1] * 37u;
    in += 2;
    size -= 2;
    const std::string data =
        (flags & 1) ? qd::lhatest::Lh5Variant(in, size, kMaxInput, (flags & 0x40) != 0)
                    : std::string(reinterpret_cast<const char*>(in), std::min(size, kMaxInput));
    const size_t chunk =
        std::max(kChunks[(flags >> 1) & 15], (data.size() + kMaxChunks - 1) / kMaxChunks);
    // Threads cost more to start than a small input costs to pack: most inputs are packed
    // on one thread, a share on several and then also on one to compare.
    const bool several = draw % 4 == 0;
    const int threads = several ? 2 + ((flags >> 5) & 1) : 1;

    const Packed packed = Pack(data, chunk, threads, piece, UINT64_MAX);
    if (packed.exceeded) {
        Finding("the limit was reached without a limit", data.size(), chunk, threads);
    }
    StringSource src(packed.stream);
    StringSink back;
    try {
        qd::lha::Decode(13, src, packed.stream.size(), data.size(), back);
    } catch (const qd::lha::CodecError& e) {
        std::fprintf(stderr, "decoder: %s\n", e.what());
        Finding("the stream does not decode", data.size(), chunk, threads);
    }
    if (back.s != data) {
        Finding("the stream decodes to other bytes", data.size(), chunk, threads);
    }
    if (several) {
        const Packed one = Pack(data, chunk, 1, data.size() + 1, UINT64_MAX);
        if (one.exceeded || one.stream != packed.stream) {
            Finding("one thread and several give different streams", data.size(), chunk, threads);
        }
    }
    if ((draw >> 8) % 8 == 0) {
        const uint64_t size = packed.stream.size();
        const Packed above = Pack(data, chunk, threads, piece, size + 1);
        if (above.exceeded || above.stream != packed.stream) {
            Finding("a limit above the stream's size changed it", data.size(), chunk, threads);
        }
        if (size > 0 && !Pack(data, chunk, threads, piece, size).exceeded) {
            Finding("a limit at the stream's size was not reported", data.size(), chunk, threads);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RoundTrip(data, size);
    return 0;
}

#ifdef QD_FUZZ_PLAIN_DRIVER

int main(int argc, char** argv) {
    const long iterations = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 1000;
    std::mt19937 rng(20261217);
    std::string in;
    for (long it = 0; it < iterations; ++it) {
        // Every chunk size, thread count and padding flag in turn; half of the inputs are
        // programs, half plain bytes of few or many values.
        in.assign(1, static_cast<char>(it & 0xFF));
        in.push_back(static_cast<char>(rng()));
        const size_t n = rng() % 3000;
        const uint32_t spread = (it / 256) % 2 == 0 ? 256 : 1 + rng() % 8;
        for (size_t k = 0; k < n; ++k) {
            in.push_back(static_cast<char>(rng() % spread));
        }
        RoundTrip(reinterpret_cast<const uint8_t*>(in.data()), in.size());
    }
    std::printf("lh5enc fuzz driver: %ld inputs made the round trip\n", iterations);
    return 0;
}

#endif
