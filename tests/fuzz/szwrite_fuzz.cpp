// Round trip of the 7z writer: data built from the input (its bytes, and repeats at
// distances it chooses, incompressible stretches and runs) is packed with small chunks, a
// small reach, a small match-finder window and a window of few chunks, so that chunk
// ends, stored chunks, far matches, the window's growth and its move-back come often;
// the archive's packed stream is decoded by liblzma's raw decoder (with its x86 filter
// where the writer uses one) and must give the data back, byte for byte.
// A libFuzzer target (LLVMFuzzerTestOneInput), or with QD_FUZZ_PLAIN_DRIVER a
// program that runs random inputs from a fixed seed: `szwrite_fuzz_driver <iterations>`.
#include "szwrite.h"

#include <lzma.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using qd::sevenzip::SevenZipWriter;
using qd::sevenzip::SzEntry;

// Mostly a window of 1 or 2 KiB, a reach a little longer and chunks of 256 bytes to
// 1.1 KiB in up to 3 KiB of data, so that every input meets chunk ends, far matches and
// the window's move-back while the encoder's work stays small (each chunk costs it a new
// start over its history). One input in sixteen has chunks of 12 KiB and more, long
// enough for an incompressible one to be stored.
constexpr size_t kMaxSmallData = 3 * 1024;
constexpr size_t kMaxStoredData = 26 * 1024;

[[noreturn]] void Finding(const char* what) {
    std::fprintf(stderr, "szwrite_fuzz: %s\n", what);
    std::abort();
}

// Reads the input from its front: bytes as numbers, zero when it has run out.
struct Reader {
    const uint8_t* p;
    size_t n;
    uint32_t Byte() {
        if (n == 0)
            return 0;
        --n;
        return *p++;
    }
    uint32_t Word() { return Byte() | (Byte() << 8); }
};

struct Plan {
    SevenZipWriter::Layout layout;
    int threads = 1;
    uint64_t sizeHint = 0;
    size_t piece = 1;
    std::vector<size_t> cuts; // where one file ends and the next begins
    std::vector<uint8_t> data;
};

// The first bytes choose the writer's sizes, the rest the data: each step a copy of input
// bytes, a repeat from a distance up to twice the reach, an incompressible stretch, or a
// run.
Plan MakePlan(const uint8_t* in, size_t size) {
    Reader r{in, size};
    Plan p;
    const uint32_t a = r.Byte(), b = r.Byte(), c = r.Byte();
    const bool stored = (a & 3) == 0 && (c & 6) == 0;
    // A short input makes little data, so that the fuzzer's many short inputs are cheap.
    const size_t maxData = stored ? std::min(kMaxStoredData, 1024 + 64 * size)
                                  : std::min(kMaxSmallData, 256 + 24 * size);
    p.layout.chunk = stored ? 12288 + 2048 * ((a >> 2) & 7) : 256 + 128 * ((a >> 2) & 7);
    p.layout.dict = 1024u << ((a >> 5) & 1);
    p.layout.reach = p.layout.dict + 256 * (1 + ((a >> 6) & 3)) * (stored ? 32 : 1);
    p.layout.windowChunks = 1 + (b & 3);
    p.threads = 1 + ((b >> 2) & 1);
    switch ((b >> 3) & 3) {
    case 0:
        p.sizeHint = 0; // not known: the whole window
        break;
    case 1:
        p.sizeHint = 1; // far too little: the window grows
        break;
    default:
        p.sizeHint = SIZE_MAX; // the data's size, set below
        break;
    }
    p.piece = (c & 1) ? 1 + c * 37 : 65536;
    std::vector<uint8_t>& d = p.data;
    uint64_t rng = 0x9E3779B97F4A7C15ull ^ c;
    while (r.n > 0 && d.size() < maxData) {
        const uint32_t op = r.Byte();
        const size_t room = maxData - d.size();
        switch (op & 3) {
        case 0: { // input bytes
            const size_t n = std::min<size_t>({1 + (op >> 2) * 4, r.n, room});
            d.insert(d.end(), r.p, r.p + n);
            r.p += n;
            r.n -= n;
            break;
        }
        case 1: { // a repeat
            if (d.empty())
                break;
            const size_t dist = 1 + r.Word() * size_t{2} * p.layout.reach / 65536 % d.size();
            const size_t n = std::min<size_t>(2 + (op >> 2) * 16 + r.Byte(), room);
            for (size_t i = 0; i < n; ++i)
                d.push_back(d[d.size() - dist]);
            break;
        }
        case 2: { // incompressible
            const size_t n = std::min<size_t>((1 + (op >> 2)) * (stored ? 512 : 64), room);
            for (size_t i = 0; i < n; ++i) {
                rng ^= rng << 13;
                rng ^= rng >> 7;
                rng ^= rng << 17;
                d.push_back(static_cast<uint8_t>(rng >> 24));
            }
            break;
        }
        default: { // a run
            const size_t n = std::min<size_t>((1 + (op >> 2)) * 64, room);
            d.insert(d.end(), n, static_cast<uint8_t>(r.Byte()));
            break;
        }
        }
    }
    if (p.sizeHint == SIZE_MAX)
        p.sizeHint = d.size();
    // Up to three files, cut where the last input bytes say.
    for (int i = 0; i < 2 && !d.empty(); ++i)
        p.cuts.push_back((a * 131 + b * 7 * (i + 1) + c * i) % (d.size() + 1));
    std::sort(p.cuts.begin(), p.cuts.end());
    p.cuts.push_back(d.size());
    return p;
}

// The archive's file: one memory file for the whole run.
int ArchiveFd() {
    static const int fd = [] {
        const int f = memfd_create("szwrite-fuzz", MFD_CLOEXEC);
        if (f < 0)
            Finding("no memory file");
        return f;
    }();
    return fd;
}

uint64_t Le(const uint8_t* p, int bytes) {
    uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

void RoundTrip(const Plan& p) {
    const int fd = ArchiveFd();
    if (ftruncate(fd, 0) != 0 || lseek(fd, 0, SEEK_SET) != 0)
        Finding("cannot reset the memory file");
    {
        SevenZipWriter w(fd, p.threads, p.layout, p.sizeHint);
        size_t at = 0;
        int n = 0;
        for (size_t cut : p.cuts) {
            SzEntry e;
            e.name = "f" + std::to_string(n++);
            e.mode = 0100644;
            w.Add(e);
            for (; at < cut; at += std::min(p.piece, cut - at))
                w.Write(p.data.data() + at, std::min(p.piece, cut - at));
        }
        w.Finish();
    }
    const off_t size = lseek(fd, 0, SEEK_END);
    std::vector<uint8_t> archive(static_cast<size_t>(size));
    if (pread(fd, archive.data(), archive.size(), 0) != size || size < 32)
        Finding("archive shorter than its start header");
    const uint64_t packed = Le(&archive[12], 8);
    if (packed > archive.size() - 32)
        Finding("packed size past the archive's end");
    if (p.data.empty()) {
        if (packed != 0)
            Finding("a packed stream without data");
        return;
    }
    lzma_options_lzma lzma2{};
    if (lzma_lzma_preset(&lzma2, 0))
        Finding("no LZMA preset");
    lzma2.dict_size = std::max(p.layout.dict, p.layout.reach);
    std::vector<lzma_filter> filters;
#if defined(__x86_64__) || defined(__i386__)
    filters.push_back({LZMA_FILTER_X86, nullptr}); // the writer converts x86 branches here
#endif
    filters.push_back({LZMA_FILTER_LZMA2, &lzma2});
    filters.push_back({LZMA_VLI_UNKNOWN, nullptr});
    std::vector<uint8_t> out(p.data.size() + 1);
    size_t inPos = 0, outPos = 0;
    const lzma_ret rc = lzma_raw_buffer_decode(filters.data(), nullptr, archive.data() + 32, &inPos,
                                               packed, out.data(), &outPos, out.size());
    if (rc != LZMA_OK && rc != LZMA_STREAM_END) {
        std::fprintf(stderr, "liblzma: %d at %zu of %llu packed, %zu of %zu out\n",
                     static_cast<int>(rc), inPos, static_cast<unsigned long long>(packed), outPos,
                     p.data.size());
        Finding("the packed stream does not decode");
    }
    if (outPos != p.data.size() || inPos != packed)
        Finding("the packed stream decodes to another size");
    if (std::memcmp(out.data(), p.data.data(), outPos) != 0)
        Finding("the packed stream decodes to other bytes");
}

} // namespace

#ifndef QD_FUZZ_PLAIN_DRIVER

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RoundTrip(MakePlan(data, size));
    return 0;
}

#endif

#ifdef QD_FUZZ_PLAIN_DRIVER

int main(int argc, char** argv) {
    const long iterations = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 300;
    std::mt19937 rng(20261217);
    for (long it = 0; it < iterations; ++it) {
        std::vector<uint8_t> in(rng() % 3000);
        for (uint8_t& b : in)
            b = static_cast<uint8_t>(rng() % 4 == 0 ? rng() : "text of a file, "[rng() % 16]);
        RoundTrip(MakePlan(in.data(), in.size()));
    }
    std::printf("szwrite fuzz driver: %ld round trips\n", iterations);
    return 0;
}

#endif
