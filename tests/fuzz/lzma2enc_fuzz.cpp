// Round trip of our LZMA2 encoder through liblzma's raw LZMA2 decoder. The input, or a stream
// built from it (repeats at chosen distances, incompressible stretches, runs, a stored chunk
// that ends where a long match starts), is encoded with small chunk limits, a small
// dictionary and a small reach, whole or in segments joined as the 7z writer joins them
// (each with history and far data), and decoded with the dictionary size the encoder names.
// A decoder error, a difference or a chunk over its limit aborts.
//
// Input: byte 0 picks the settings (bits 0-2), whether the payload is built on (bits 3-4)
// and whether it is cut into segments (bit 5); bytes 1 and 2 pick the segment size and the
// history; the rest is the payload. Built as a libFuzzer target (LLVMFuzzerTestOneInput), or
// with QD_FUZZ_PLAIN_DRIVER as `lzma2enc_fuzz_driver <iterations>`, which runs inputs made
// from a fixed seed.
#include "lzmaenc.h"

#include <lzma.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using qd::sevenzip::Lzma2Encoder;

// The largest stream a payload is built into: it keeps a run well above 1,000 inputs a
// second while the chunk limits below are crossed many times.
constexpr size_t kMaxBuilt = 2u << 10;

struct Setting {
    uint32_t dict, reach, nice, depth, packed, unpacked, stored;
    int lc, lp, pb;
};

// Small dictionaries and chunks, so that chunk ends, stored chunks and the far matcher
// (reach above the dictionary) come up in a few KiB; the last one has the 7z writer's
// search settings and the format's chunk limits.
constexpr Setting kSettings[8] = {
    // dict reach  nice depth packed unpacked stored lc lp pb
    {4096, 0, 48, 16, 256, 4096, 256, 3, 0, 2},
    {4096, 16384, 48, 16, 512, 2048, 512, 3, 0, 2},
    {8192, 0, 8, 4, 256, 273, 300, 0, 2, 0},
    {4096, 32768, 273, 32, 1024, 16384, 2048, 4, 0, 4},
    {4096, 0, 32, 1, 300, 1000, 65536, 1, 3, 1},
    {4096, 8192, 16, 8, 400, 600, 333, 3, 0, 2},
    {4096, 8192, 48, 16, 256, 512, 1024, 2, 1, 1},
    {65536, 0, 48, 16, 65536, 1u << 21, 65536, 3, 0, 2},
};

// One encoder per setting, kept across inputs as the 7z writer keeps its encoders.
Lzma2Encoder& EncoderFor(size_t i) {
    static std::unique_ptr<Lzma2Encoder> encoders[std::size(kSettings)];
    if (!encoders[i]) {
        const Setting& s = kSettings[i];
        Lzma2Encoder::Options o;
        o.dictSize = s.dict;
        o.reach = s.reach;
        o.niceLen = s.nice;
        o.depth = s.depth;
        o.primeDepth = std::max(1u, s.depth / 2);
        o.chunkPacked = s.packed;
        o.chunkUnpacked = s.unpacked;
        o.chunkStored = s.stored;
        o.lc = s.lc;
        o.lp = s.lp;
        o.pb = s.pb;
        encoders[i] = std::make_unique<Lzma2Encoder>(o);
    }
    return *encoders[i];
}

[[noreturn]] void Fail(const char* what, size_t a, size_t b) {
    std::fprintf(stderr, "lzma2enc_fuzz: %s (%zu, %zu)\n", what, a, b);
    std::abort();
}

// Reads the payload's bytes one at a time; zeros once it is used up.
class Reader {
public:
    Reader(const uint8_t* p, size_t n) : p_(p), n_(n) {}
    bool More() const { return at_ < n_; }
    uint32_t Byte() { return at_ < n_ ? p_[at_++] : 0; }
    uint32_t Word() { return Byte() << 8 | Byte(); }

private:
    const uint8_t* p_;
    size_t n_;
    size_t at_ = 0;
};

// Appends `n` bytes that look random (seeded from the payload).
void Noise(Bytes& out, size_t n, uint32_t seed) {
    uint64_t x = seed * 0x9E3779B97F4A7C15ULL + out.size();
    for (size_t i = 0; i < n; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        out.push_back(static_cast<uint8_t>(x >> 24));
    }
}

// The longest stream StoredEndAtLongMatch builds.
constexpr size_t kMaxAimed = 4u << 10;

// Aims at a chunk of random bytes that reaches the packed limit just after a chain of
// overlapping copies begins, so that the parser's plan (kept going by the chain: every 2k
// bytes of it from a multiple of k are somewhere earlier, the last running on into what
// follows) runs on to where the stored chunk ends, and a copy of at least the nice length
// starts there. Random bytes first fill up to a multiple of the stored chunk size (where a
// chunk starts when all before it was stored) and hold the chain's sources.
void StoredEndAtLongMatch(Bytes& out, Reader& r, const Setting& s) {
    const size_t k = 4 + r.Byte() % 20;
    // A random chunk reaches the packed limit after about this many bytes (a fresh model
    // codes them at a little over a byte each); the payload moves the chain's start around.
    const size_t cut = (s.packed - 53) * 15 / 16;
    const size_t lead = cut + r.Byte() % 48 - 32;
    const size_t stored = std::min<size_t>(s.stored, kMaxAimed);
    if (stored <= lead + 2 * k) {
        return;
    }
    const size_t chain = stored - lead;
    const size_t links = (chain - 2 * k) / k + 1; // the last ends where the chain ends
    const size_t sources = links * (2 * k + 1) + 8;
    const size_t chunkStart = (out.size() + sources + stored - 1) / stored * stored;
    const size_t longLen = s.nice + r.Byte() % 32;
    if (chunkStart + stored + longLen > kMaxAimed) {
        return;
    }
    const size_t sourceAt = chunkStart - sources;
    Noise(out, chunkStart + lead - out.size(), r.Byte());
    Bytes link;
    Noise(link, chain, r.Byte());
    const size_t longRoom = chunkStart + lead - longLen; // where the long copy may come from
    const size_t longFrom = longRoom - r.Word() % std::min<size_t>(longRoom, s.dict / 2);
    for (size_t j = 0; j < links; ++j) {
        const size_t i = chain - 2 * k - (links - 1 - j) * k;
        std::copy_n(link.begin() + static_cast<ptrdiff_t>(i), 2 * k,
                    out.begin() + static_cast<ptrdiff_t>(sourceAt + j * (2 * k + 1)));
    }
    out.insert(out.end(), link.begin(), link.end());
    // The last source runs on into the long copy's first bytes.
    const size_t last = sourceAt + (links - 1) * (2 * k + 1) + 2 * k;
    for (size_t i = 0; i < 4; ++i) {
        out[last + i] = out[longFrom + i];
    }
    for (size_t i = 0; i < longLen; ++i) {
        out.push_back(out[longFrom + i]);
    }
}

// Builds a stream from the payload read as a list of operations.
Bytes Build(Reader& r, const Setting& s) {
    Bytes out;
    const size_t farthest = std::max(s.dict, s.reach) + 512; // past the reach too
    while (r.More() && out.size() < kMaxBuilt) {
        const uint32_t op = r.Byte() % 6;
        if (op == 0) { // bytes of the payload
            const size_t n = 1 + r.Byte();
            for (size_t i = 0; i < n && r.More(); ++i) {
                out.push_back(static_cast<uint8_t>(r.Byte()));
            }
        } else if (op == 1 && !out.empty()) { // a repeat at a chosen distance
            const uint32_t sel = r.Byte();
            const size_t len = 2 + (sel & 0x80 ? r.Word() % 2048 : r.Byte());
            size_t dist = 1 + r.Word() * (1 + (sel & 7)) % farthest;
            dist = std::min(dist, out.size());
            for (size_t i = 0; i < len && out.size() < kMaxBuilt; ++i) {
                out.push_back(out[out.size() - dist]);
            }
        } else if (op == 2) { // an incompressible stretch, about a chunk long
            const size_t n =
                std::min<size_t>((1 + r.Byte() % 8) * std::min(s.stored, s.packed) + r.Byte(),
                                 kMaxBuilt - out.size());
            Noise(out, n, r.Byte());
        } else if (op == 3) { // a run
            const size_t n = std::min<size_t>(1 + r.Word() % 4096, kMaxBuilt - out.size());
            out.insert(out.end(), n, static_cast<uint8_t>(r.Byte()));
        } else if (op == 4) {
            StoredEndAtLongMatch(out, r, s);
        } else { // an earlier piece with a byte changed every few bytes
            if (out.empty()) {
                continue;
            }
            const size_t from = r.Word() % out.size();
            const size_t len = std::min<size_t>(1 + r.Word() % 1024, out.size() - from);
            const size_t every = 2 + r.Byte() % 64;
            for (size_t i = 0; i < len && out.size() < kMaxBuilt; ++i) {
                out.push_back(static_cast<uint8_t>(out[from + i] ^ (i % every == 0 ? 0x5A : 0)));
            }
        }
    }
    return out;
}

// Walks the chunk headers: each within its limits, the first one resetting the dictionary,
// the last one ending where the stream ends.
void CheckChunks(const Bytes& stream, const Setting& s) {
    size_t at = 0;
    bool firstChunk = true;
    while (at < stream.size()) {
        const uint8_t c = stream[at];
        if (c == 0x00) {
            Fail("end byte inside the stream", at, stream.size());
        }
        if (at + 3 > stream.size()) {
            Fail("chunk header cut short", at, stream.size());
        }
        const size_t size = (size_t{stream[at + 1]} << 8 | stream[at + 2]) + 1;
        if (firstChunk && c != 0x01 && (c & 0xE0) != 0xE0) {
            Fail("first chunk without dictionary reset", at, c);
        }
        firstChunk = false;
        if (c == 0x01 || c == 0x02) {
            if (size > s.stored) {
                Fail("stored chunk over its limit", size, s.stored);
            }
            at += 3 + size;
            continue;
        }
        if (c < 0x80 || at + 5 > stream.size()) {
            Fail("bad chunk header", at, c);
        }
        const size_t unpacked = (size_t{c & 0x1Fu} << 16) + size;
        const size_t packed = (size_t{stream[at + 3]} << 8 | stream[at + 4]) + 1;
        if (unpacked > s.unpacked || packed > s.packed) {
            Fail("LZMA chunk over its limits", unpacked, packed);
        }
        at += (((c >> 5) & 3) >= 2 ? 6 : 5) + packed;
    }
    if (at != stream.size()) {
        Fail("last chunk runs past the stream", at, stream.size());
    }
}

void RoundTrip(const uint8_t* data, size_t size) {
    if (size < 3) {
        return;
    }
    const size_t which = data[0] & 7;
    const uint32_t build = (data[0] >> 3) & 3;
    const bool segmented = (data[0] & 0x20) != 0;
    const Setting& s = kSettings[which];
    Reader payload(data + 3, size - 3);
    Bytes input;
    if (build == 0) {
        input.assign(data + 3, data + std::min(size, kMaxBuilt + 3));
    } else {
        input = Build(payload, s);
    }
    Lzma2Encoder& enc = EncoderFor(which);
    Bytes stream;
    if (!segmented) {
        enc.Encode(input.data(), 0, input.size(), true, stream);
    } else {
        // Segments of 64 bytes to 8 KiB, at most 4 of them (each one clears the finder's
        // tables); each with 1 byte, 1 KiB, its own size or the dictionary as history, and
        // everything before it as far data.
        size_t segment = 64 + size_t{data[1]} * 32;
        segment = std::max(segment, (input.size() + 3) / 4);
        const size_t histories[4] = {1, 1024, segment, s.dict};
        const size_t history = histories[data[2] & 3];
        for (size_t a = 0; a < input.size(); a += segment) {
            const size_t n = std::min(segment, input.size() - a);
            enc.Encode(input.data() + a, std::min(a, history), n, a == 0, stream, nullptr, a);
        }
    }
    if (input.empty() != stream.empty()) {
        Fail("empty input and empty stream disagree", input.size(), stream.size());
    }
    CheckChunks(stream, s);

    const uint8_t dictByte = enc.DictionaryByte();
    lzma_options_lzma opt;
    lzma_lzma_preset(&opt, 6);
    opt.dict_size = dictByte >= 40 ? UINT32_MAX : (2u | (dictByte & 1u)) << (dictByte / 2 + 11);
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA2, &opt}, {LZMA_VLI_UNKNOWN, nullptr}};
    stream.push_back(0x00);
    Bytes back(input.size() + 1); // room for one byte too many
    size_t inPos = 0;
    size_t outPos = 0;
    const lzma_ret rc = lzma_raw_buffer_decode(filters, nullptr, stream.data(), &inPos,
                                               stream.size(), back.data(), &outPos, back.size());
    if (rc != LZMA_OK) {
        Fail("liblzma refuses the stream", static_cast<size_t>(rc), outPos);
    }
    if (inPos != stream.size() || outPos != input.size()) {
        Fail("stream and input differ in size", inPos, outPos);
    }
    if (!std::equal(input.begin(), input.end(), back.begin())) {
        const auto diff = std::mismatch(input.begin(), input.end(), back.begin());
        Fail("decoded bytes differ", static_cast<size_t>(diff.first - input.begin()), input.size());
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
    std::mt19937 rng(20240611);
    Bytes in;
    for (long it = 0; it < iterations; ++it) {
        in.clear();
        in.push_back(static_cast<uint8_t>(it)); // every setting, build and segmenting in turn
        in.push_back(static_cast<uint8_t>(rng()));
        in.push_back(static_cast<uint8_t>(rng()));
        const size_t n = rng() % 2048;
        const uint32_t kind = rng() % 4;
        for (size_t i = 0; i < n; ++i) {
            if (kind == 3) { // chunks aimed at a stored end where a long match starts
                in.push_back(i % 8 == 0 ? 4 : static_cast<uint8_t>(rng()));
            } else if (kind == 0) {
                in.push_back(static_cast<uint8_t>(rng()));
            } else if (kind == 1) { // few distinct values: operations with short arguments
                in.push_back(static_cast<uint8_t>(rng() % 8));
            } else { // text-like payload with repeats
                in.push_back(static_cast<uint8_t>(i > 64 && rng() % 4 == 0 ? in[in.size() - 64]
                                                                           : 'a' + rng() % 26));
            }
        }
        RoundTrip(in.data(), in.size());
    }
    return 0;
}

#endif
