// LZMA2 chunk encoding as the 7z writer does it: the file (optionally through the x86
// converter first) is cut into chunks, each encoded with the history before it as preset
// dictionary, by our encoder or by liblzma, on a few threads. Prints CPU seconds (all
// threads), the packed size and the peak memory; then checks that every chunk decodes
// with liblzma to its input.
//
//   lzma_bench FILE [--liblzma] [--bcj] [--dict MiB] [--hist MiB] [--chunk MiB] [--reach MiB]
//              [--depth N] [--nice N] [--prime N] [--threads N] [--no-check]
#include <lzma.h>
#include <sys/resource.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "lzmaenc.h"
#include "x86filter.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Sizes are given in MiB as doubles and turned into bytes by multiplying by 1048576. The default
// prime depth is taken from the encoder's own Options defaults.
struct Settings {
    std::string file;
    bool liblzma = false;
    bool bcj = false;
    bool check = true;
    double dictMiB = 3;
    double histMiB = 1;
    double chunkMiB = 4;
    double reachMiB = 0; // 0: no far matcher
    uint32_t depth = 24;
    uint32_t nice = 64;
    uint32_t prime = qd::sevenzip::Lzma2Encoder::Options{}.primeDepth;
    int threads = 2;
};

double CpuSeconds() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_utime.tv_sec + ru.ru_utime.tv_usec / 1e6 + ru.ru_stime.tv_sec +
           ru.ru_stime.tv_usec / 1e6;
}

double PeakMiB() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss / 1024.0;
}

// Preset 6 is the base, with dictionary size, depth and nice length overridden. The preset
// dictionary is the history bytes just before in, so in must have that many bytes in front of it
// in the same buffer.
Bytes EncodeWithLiblzma(const Settings& s, const uint8_t* in, size_t history, size_t size) {
    lzma_options_lzma o;
    lzma_lzma_preset(&o, 6);
    o.dict_size = static_cast<uint32_t>(s.dictMiB * 1048576);
    o.depth = s.depth;
    o.nice_len = s.nice;
    if (history > 0) {
        o.preset_dict = in - history;
        o.preset_dict_size = static_cast<uint32_t>(history);
    }
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA2, &o}, {LZMA_VLI_UNKNOWN, nullptr}};
    // The output buffer leaves room for data that does not compress.
    Bytes out(size + size / 16 + 65536);
    size_t n = 0;
    if (lzma_raw_buffer_encode(filters, nullptr, in, size, out.data(), &n, out.size()) != LZMA_OK) {
        throw std::runtime_error("liblzma failed");
    }
    // DecodesTo appends a 0x00 byte in place of the removed one before decoding.
    out.resize(n - 1); // the end byte, as the writer drops it
    return out;
}

bool DecodesTo(const Settings& s, const Bytes& packed, const uint8_t* in, size_t history,
               size_t size) {
    lzma_options_lzma o;
    lzma_lzma_preset(&o, 6);
    // The decoder's dictionary covers the larger of dict and reach, since the far matcher may
    // reference data farther back than dict.
    o.dict_size = static_cast<uint32_t>(std::max(s.dictMiB, s.reachMiB) * 1048576);
    if (history > 0) {
        o.preset_dict = in - history;
        o.preset_dict_size = static_cast<uint32_t>(history);
    }
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA2, &o}, {LZMA_VLI_UNKNOWN, nullptr}};
    Bytes stream = packed;
    stream.push_back(0x00);
    // One byte more than size lets output longer than the input show as outPos above size.
    Bytes back(size + 1);
    size_t inPos = 0;
    size_t outPos = 0;
    return lzma_raw_buffer_decode(filters, nullptr, stream.data(), &inPos, stream.size(),
                                  back.data(), &outPos, back.size()) == LZMA_OK &&
           outPos == size && std::memcmp(back.data(), in, size) == 0;
}

} // namespace

int main(int argc, char** argv) {
    Settings s;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // value consumes the next argument. A missing value exits with 2, and atof gives 0 for
        // text that is not a number.
        auto value = [&]() -> double {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "%s needs a value\n", a.c_str());
                std::exit(2);
            }
            return std::atof(argv[++i]);
        };
        if (a == "--liblzma") {
            s.liblzma = true;
        } else if (a == "--bcj") {
            s.bcj = true;
        } else if (a == "--no-check") {
            s.check = false;
        } else if (a == "--dict") {
            s.dictMiB = value();
        } else if (a == "--hist") {
            s.histMiB = value();
        } else if (a == "--reach") {
            s.reachMiB = value();
        } else if (a == "--chunk") {
            s.chunkMiB = value();
        } else if (a == "--depth") {
            s.depth = static_cast<uint32_t>(value());
        } else if (a == "--nice") {
            s.nice = static_cast<uint32_t>(value());
        } else if (a == "--prime") {
            s.prime = static_cast<uint32_t>(value());
        } else if (a == "--threads") {
            s.threads = static_cast<int>(value());
        } else if (s.file.empty() && a[0] != '-') {
            s.file = a;
        } else {
            std::fprintf(stderr, "unknown argument %s\n", a.c_str());
            return 2;
        }
    }
    if (s.file.empty()) {
        std::fprintf(stderr,
                     "usage: lzma_bench FILE [--liblzma] [--bcj] [--dict MiB] [--reach MiB] "
                     "[--hist MiB] [--chunk MiB] [--depth N] [--nice N] [--prime N] "
                     "[--threads N] [--no-check]\n");
        return 2;
    }
    std::ifstream f(s.file, std::ios::binary);
    // The whole file is read into memory. An unreadable or empty file gives no data and zero
    // chunks.
    Bytes data((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (s.bcj) {
        // The x86 conversion is applied in place from offset 0, so both encoders and the check all
        // see the converted bytes.
        qd::sevenzip::X86Encoder x86;
        x86.Encode(data.data(), data.size(), 0);
    }
    const size_t chunk = static_cast<size_t>(s.chunkMiB * 1048576);
    const size_t hist = static_cast<size_t>(s.histMiB * 1048576);
    // The count rounds up: a 10 MiB file with 4 MiB chunks gives 3 chunks, the last 2 MiB.
    const size_t count = (data.size() + chunk - 1) / chunk;
    std::vector<Bytes> packed(count);
    // The baseline peak is taken after the file is loaded, so the printout separates the data's
    // memory from the encoders'.
    const double baseMiB = PeakMiB();
    const double cpu0 = CpuSeconds();
    // Each thread takes chunk indices from next, so every index goes to exactly one thread.
    // packed[k] then has one writer and needs no lock.
    std::atomic<size_t> next{0};
    size_t encoderBytes = 0;
    auto work = [&] {
        qd::sevenzip::Lzma2Encoder::Options o;
        o.dictSize = static_cast<uint32_t>(s.dictMiB * 1048576);
        o.depth = s.depth;
        o.niceLen = s.nice;
        o.primeDepth = s.prime;
        o.reach = static_cast<uint32_t>(s.reachMiB * 1048576);
        std::unique_ptr<qd::sevenzip::Lzma2Encoder> enc;
        if (!s.liblzma) {
            enc = std::make_unique<qd::sevenzip::Lzma2Encoder>(o);
            encoderBytes = enc->MemoryUsage();
        }
        for (;;) {
            const size_t k = next++;
            if (k >= count) {
                return;
            }
            const size_t a = k * chunk;
            const size_t n = std::min(chunk, data.size() - a);
            // The history is the up to hist bytes before the chunk; the first chunk has none, and
            // early chunks have less.
            const size_t h = std::min(a, hist);
            if (s.liblzma) {
                packed[k] = EncodeWithLiblzma(s, data.data() + a, h, n);
            } else {
                // As the writer does: the reach less a chunk before the chunk, so that no
                // match reaches farther than the reach.
                const size_t keep = std::max<size_t>(o.reach - std::min<size_t>(o.reach, chunk), h);
                // keep worked through: with reach 16 MiB and chunk 4 MiB it is max(12, h) = 12
                // MiB. The chunk at a = 4 MiB then gets min(4, 12) = 4 MiB, since it can never
                // exceed the data before it. With reach 0, keep equals h.
                enc->Encode(data.data() + a, h, n, a == 0, packed[k], nullptr, std::min(a, keep));
            }
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < s.threads; ++t) {
        threads.emplace_back(work);
    }
    for (auto& t : threads) {
        t.join();
    }
    // The difference covers user and system time of all threads, since RUSAGE_SELF counts the
    // whole process.
    const double cpu = CpuSeconds() - cpu0;
    const double peak = PeakMiB();
    size_t total = 0;
    for (const Bytes& p : packed) {
        total += p.size();
    }
    std::printf("%s: %zu chunks, cpu %.2f s, size %zu, peak RSS %.1f MiB (%.1f MiB before "
                "encoding)",
                s.liblzma ? "liblzma" : "ours", count, cpu, total, peak, baseMiB);
    if (!s.liblzma) {
        std::printf(", encoder tables %.1f MiB each", encoderBytes / 1048576.0);
    }
    std::printf("\n");
    if (s.check) {
        size_t bad = 0;
        for (size_t k = 0; k < count; ++k) {
            const size_t a = k * chunk;
            const size_t n = std::min(chunk, data.size() - a);
            // The check gives each chunk up to max(hist, reach) bytes before it, enough for both
            // the history and the far matcher's keep. The count is capped at a, which is the
            // chunk's start.
            const size_t before =
                std::min(a, std::max(hist, static_cast<size_t>(s.reachMiB * 1048576)));
            if (!DecodesTo(s, packed[k], data.data() + a, before, n)) {
                std::printf("chunk %zu does not decode to its input\n", k);
                ++bad;
            }
        }
        std::printf("check: %zu of %zu chunks decode to their input\n", count - bad, count);
        // The exit code is 1 if any chunk fails to decode to its input.
        return bad == 0 ? 0 : 1;
    }
    return 0;
}
