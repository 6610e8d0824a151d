// The lh5 encoder on several threads: chunk boundaries, the same stream for any number of
// threads, the thread count taken from the CPU affinity, and archives of many chunks
// (of the library's size, and small ones over the fuzz target's kinds of input) that
// lhasa reads back byte for byte.
#include "codec.h"
#include "header.h"
#include "lh5_variants.h"
#include "parallel.h"
#include "support.h"

#include "platform/winmsg.h"

#include <dirent.h>
#include <sched.h>

#include "support/sampledata.h"
#include <algorithm>
#include <atomic>
#include <cstring>
#include <random>

namespace qd::lhatest {

using test::RandomBytes;
using test::VariedText;

namespace {

constexpr size_t kChunk = qd::lha::kLh5ChunkSize;

int ThreadsOfThisProcess() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] != '.') {
                ++n;
            }
        }
        closedir(d);
    }
    return n;
}

// Collects the stream and notes the most threads the process had while it was written.
class StringSink : public qd::lha::ByteSink {
public:
    void Write(const uint8_t* d, size_t n) override {
        s.append(reinterpret_cast<const char*>(d), n);
        maxThreads = std::max(maxThreads, ThreadsOfThisProcess());
        ++calls;
    }
    std::string s;
    int maxThreads = 0;
    int calls = 0;
};

// Encodes `in` fed in pieces of `piece` bytes.
std::string Encode(const std::string& in, int threads, size_t piece = 65536) {
    StringSink sink;
    qd::lha::Lh5Encoder enc(sink, UINT64_MAX, threads);
    for (size_t at = 0; at < in.size(); at += piece) {
        enc.Write(reinterpret_cast<const uint8_t*>(in.data()) + at,
                  std::min(piece, in.size() - at));
    }
    enc.Finish();
    EXPECT_FALSE(enc.Exceeded());
    EXPECT_EQ(enc.OutputSize(), sink.s.size());
    return sink.s;
}

std::string Decode(const std::string& packed, size_t size) {
    StringSource src(packed);
    StringSink out;
    qd::lha::Decode(13, src, packed.size(), size, out);
    return out.s;
}

// `n` bytes drawn at random, each of `values` as often as its weight says.
std::string Weighted(size_t n, const std::vector<std::pair<uint8_t, uint32_t>>& values,
                     unsigned seed) {
    uint64_t total = 0;
    for (const auto& v : values) {
        total += v.second;
    }
    std::mt19937_64 rng(seed);
    std::string s(n, '\0');
    for (char& c : s) {
        uint64_t r = rng() % total;
        size_t k = 0;
        while (r >= values[k].second) {
            r -= values[k++].second;
        }
        c = static_cast<char>(values[k].first);
    }
    return s;
}

struct Shape {
    const char* what;
    std::string data;
};

std::vector<Shape> BoundaryShapes() {
    const std::string text = VariedText(3 * kChunk + 100, 3);
    std::string run = VariedText(kChunk - 5000, 4) + std::string(300000, 'x') + VariedText(5000, 5);
    std::string randomTail = VariedText(kChunk, 6) + RandomBytes(kChunk / 2, 7);
    // Text and random bytes in turns of uneven lengths: the block bounds move off the
    // steps the cutting first works in.
    std::string turns;
    for (unsigned k = 0; turns.size() < kChunk + kChunk / 2; ++k) {
        turns +=
            VariedText(3000 + 977 * (k % 7), 20 + k) + RandomBytes(500 + 613 * (k % 5), 40 + k);
    }
    return {
        {"empty", ""},
        {"one byte", "q"},
        {"chunk - 1", text.substr(0, kChunk - 1)},
        {"chunk", text.substr(0, kChunk)},
        {"chunk + 1", text.substr(0, kChunk + 1)},
        {"chunk + 2", text.substr(0, kChunk + 2)},
        {"two chunks + 3", text.substr(0, 2 * kChunk + 3)},
        {"three chunks + 100", text},
        {"a run of one byte across a chunk boundary", run},
        {"zeros over three chunks", std::string(3 * kChunk, '\0')},
        {"random", RandomBytes(2 * kChunk + 17, 8)},
        {"text then random", randomTail},
        {"text and random bytes in turns", turns},
        // The same bytes right before and after a boundary: matches reach back into the
        // history of the chunk before.
        {"repeat across a boundary", text.substr(0, kChunk - 4000) + text.substr(0, 8000)},
        // A chunk of nothing but full-length matches at distance 1: its block holds one
        // symbol, sent without code bits, after a block where that symbol was rare (so
        // its code there was not all zeros).
        // The literal table's runs of unused values: 1, 2, 3, 18, 19, 20, 151 and 33 long.
        {"a few byte values with gaps of many lengths between them",
         Weighted(kChunk + 5000,
                  {{0, 5}, {2, 4}, {5, 3}, {9, 1}, {28, 2}, {48, 2}, {69, 7}, {221, 1}, {255, 2}},
                  10)},
        {"text with a few zeros, then a chunk of zeros",
         VariedText(kChunk - 3000, 9) + std::string(3000 + kChunk, '\0')},
    };
}

TEST(Lh5Parallel, ChunkBoundariesRoundTripAndEveryThreadCountGivesTheSameStream) {
    for (const Shape& shape : BoundaryShapes()) {
        SCOPED_TRACE(shape.what);
        const std::string one = Encode(shape.data, 1);
        EXPECT_EQ(Decode(one, shape.data.size()), shape.data);
        for (int threads : {2, 3, 8}) {
            EXPECT_EQ(Encode(shape.data, threads), one) << threads << " threads";
        }
        // How the data is handed over does not matter either.
        EXPECT_EQ(Encode(shape.data, 2, 7), one);
        EXPECT_EQ(Encode(shape.data, 2, kChunk + 3), one);
    }
}

// The least sum of frequency times length over every complete code of lengths 1..limit,
// by trying them all (a few symbols only).
uint64_t CheapestCodeByTrial(const std::vector<uint32_t>& freq, int limit) {
    std::vector<uint32_t> used;
    for (uint32_t f : freq) {
        if (f != 0) {
            used.push_back(f);
        }
    }
    std::vector<int> len(used.size(), 1);
    uint64_t best = UINT64_MAX;
    for (;;) {
        uint64_t kraft = 0, cost = 0;
        for (size_t i = 0; i < used.size(); ++i) {
            kraft += uint64_t{1} << (limit - len[i]);
            cost += uint64_t{used[i]} * static_cast<uint64_t>(len[i]);
        }
        if (kraft == uint64_t{1} << limit) {
            best = std::min(best, cost);
        }
        size_t k = 0;
        while (k < len.size() && len[k] == limit) {
            len[k++] = 1;
        }
        if (k == len.size()) {
            return best;
        }
        ++len[k];
    }
}

std::vector<uint32_t> Fibonacci(int n) {
    std::vector<uint32_t> f{1, 1};
    while (static_cast<int>(f.size()) < n) {
        f.push_back(f[f.size() - 1] + f[f.size() - 2]);
    }
    f.resize(static_cast<size_t>(n));
    return f;
}

TEST(Lh5Lengths, CodesAreCompleteWithinTheLimitAndCheapest) {
    struct Case {
        const char* what;
        std::vector<uint32_t> freq;
        int limit;
        bool tryAll; // compare with the cheapest code of all
    } cases[] = {
        {"two symbols", {0, 7, 0, 3}, 16, true},
        {"Fibonacci, the Huffman code fits", Fibonacci(8), 7, true},
        {"Fibonacci, one bit too deep", Fibonacci(8), 6, true},
        {"Fibonacci, much too deep", Fibonacci(9), 4, true},
        {"one heavy symbol and unused ones", {1, 0, 1, 1, 1, 1000, 0, 1}, 3, true},
        {"equal weights, as flat as the limit allows", {5, 5, 5, 5, 5, 5, 5, 5}, 3, true},
        {"ties across the levels", {1, 1, 2, 2, 4, 4, 8, 8, 16}, 5, true},
        {"Fibonacci over 40 symbols", Fibonacci(40), 16, false},
        {"Fibonacci over 40 symbols, a short limit", Fibonacci(40), 6, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int n = static_cast<int>(c.freq.size());
        std::vector<uint8_t> len(c.freq.size(), 99);
        const int used = qd::lha::MakeLengths(c.freq.data(), n, len.data(), c.limit);
        EXPECT_EQ(used, std::count_if(c.freq.begin(), c.freq.end(), [](uint32_t f) { return f; }));
        uint64_t kraft = 0, cost = 0;
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(len[i] == 0, c.freq[i] == 0) << i;
            EXPECT_LE(len[i], c.limit) << i;
            if (len[i] != 0) {
                kraft += uint64_t{1} << (16 - len[i]);
            }
            cost += uint64_t{c.freq[i]} * len[i];
        }
        EXPECT_EQ(kraft, uint64_t{1} << 16);
        if (c.tryAll) {
            EXPECT_EQ(cost, CheapestCodeByTrial(c.freq, c.limit));
        }
    }
}

TEST(Lh5Parallel, LimitStopsTheStreamOnAnyThreadCount) {
    const std::string data = RandomBytes(3 * kChunk, 12);
    for (int threads : {1, 2, 4}) {
        StringSink sink;
        qd::lha::Lh5Encoder enc(sink, data.size(), threads);
        enc.Write(reinterpret_cast<const uint8_t*>(data.data()), data.size());
        enc.Finish();
        EXPECT_TRUE(enc.Exceeded()) << threads;
        EXPECT_LT(sink.s.size(), data.size()) << threads;
    }
}

class ThrowingSink : public qd::lha::ByteSink {
public:
    void Write(const uint8_t*, size_t) override {
        if (++calls == 3) {
            throw std::runtime_error("stop");
        }
    }
    int calls = 0;
};

TEST(Lh5Parallel, ASinkThatThrowsStopsTheWorkersCleanly) {
    const std::string data = VariedText(8 * kChunk, 13);
    const int before = ThreadsOfThisProcess();
    ThrowingSink sink;
    EXPECT_THROW(
        {
            qd::lha::Lh5Encoder enc(sink, UINT64_MAX, 4);
            for (size_t at = 0; at < data.size(); at += 4096) {
                enc.Write(reinterpret_cast<const uint8_t*>(data.data()) + at, 4096);
            }
            enc.Finish();
        },
        std::runtime_error);
    EXPECT_EQ(ThreadsOfThisProcess(), before);
}

// Run by ctest twice: as it is, and under `taskset -c 0`, where one thread must do all
// the work.
TEST(Lh5Affinity, ThreadsFollowTheCpusTheProcessMayUse) {
    const int cpus = qd::arc::UsableCpus();
    cpu_set_t set;
    ASSERT_EQ(sched_getaffinity(0, sizeof(set), &set), 0);
    EXPECT_EQ(cpus, CPU_COUNT(&set));

    const std::string data = VariedText(6 * kChunk, 14);
    StringSink sink;
    {
        qd::lha::Lh5Encoder enc(sink, UINT64_MAX);
        EXPECT_EQ(enc.Threads(), cpus);
        for (size_t at = 0; at < data.size(); at += 65536) {
            enc.Write(reinterpret_cast<const uint8_t*>(data.data()) + at, 65536);
        }
        enc.Finish();
    }
    EXPECT_EQ(Decode(sink.s, data.size()), data);
    if (cpus == 1) {
        EXPECT_EQ(sink.maxThreads, 1);
    } else {
        EXPECT_GT(sink.maxThreads, 1);
    }
}

class LhaArchive : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(Api::Get().Unlha, nullptr) << dlerror(); }
    TempDir dir;
};

// Files of chunk-boundary sizes through the library, checked and extracted by lhasa.
TEST_F(LhaArchive, FilesOfManyChunksAreReadBackByLhasa) {
    std::vector<std::pair<std::string, std::string>> files;
    for (const Shape& shape : BoundaryShapes()) {
        files.emplace_back("f" + std::to_string(files.size()) + ".bin", shape.data);
    }
    std::string line = "a \"" + (dir / "big.lzh") + "\"";
    for (const auto& [name, data] : files) {
        WriteFile(dir / name, data);
        line += " \"" + (dir / name) + "\"";
    }
    Result r = RunLine(line);
    ASSERT_EQ(r.rc, 0) << r.output;
    EXPECT_EQ(Shell("lhasa t " + Quote(dir / "big.lzh")), 0);
    ASSERT_EQ(Shell("mkdir " + Quote(dir / "out") + " && cd " + Quote(dir / "out") +
                    " && lhasa xqi " + Quote(dir / "big.lzh")),
              0);
    for (const auto& [name, data] : files) {
        EXPECT_EQ(ReadFile(dir / ("out/" + name)), data) << name;
    }
    // Only the empty, one-byte and random files are stored as they are.
    const std::vector<std::string> stored = {"f0.bin", "f1.bin", "f10.bin"};
    int seen = 0;
    for (const Listed& e : ListEntries(dir / "big.lzh")) {
        const std::string base = e.name.substr(e.name.rfind('/') + 1);
        const bool raw = std::find(stored.begin(), stored.end(), base) != stored.end();
        EXPECT_EQ(e.method, raw ? "-lh0-" : "-lh5-") << e.name;
        ++seen;
    }
    EXPECT_EQ(seen, static_cast<int>(files.size()));
}

// The kinds of input the round-trip fuzz target builds, each packed in small chunks on
// three threads into an archive of its own: lhasa must read every one back byte for byte.
struct Variant {
    const char* name;
    size_t chunk;
    std::string data;
};

std::vector<Variant> StructuredVariants() {
    std::vector<Variant> v;
    const std::string text = Text(200).substr(0, 9 * 1024);
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    // A repeat at each chosen distance after 9 KiB of text, so that even the farthest
    // reaches back into it; broken every 97 bytes in the second half.
    for (int broken = 0; broken < 2; ++broken) {
        Lh5Builder b(64 * 1024);
        b.Bytes(bytes, text.size());
        for (uint32_t d : kLh5Distances) {
            b.Copy(d, 700, broken ? 97 : 0);
            b.Noise(d, 40);
        }
        v.push_back({broken ? "broken repeats" : "repeats", 4096, b.Data()});
    }
    {
        // Stretches of noise between copies of the window's edge.
        Lh5Builder b(96 * 1024);
        for (uint32_t k = 0; k < 10; ++k) {
            b.Noise(k + 1, 3000 + 700 * k);
            b.Copy(8189 + k % 5, 2000);
        }
        v.push_back({"noise and the window's edge", 8193, b.Data()});
    }
    {
        Lh5Builder b(64 * 1024);
        for (int k = 0; k < 40; ++k) {
            b.Run(static_cast<uint8_t>(k * 37), 1 + k * 97 % 1500);
        }
        v.push_back({"long runs", 1000, b.Data()});
    }
    {
        Lh5Builder b(64 * 1024);
        const uint8_t two[] = {'a', 'b'}, four[] = {0, 1, 0xFE, 0xFF};
        b.Few(two, 2, 7, 20000);
        b.Few(four, 4, 9, 20000);
        b.Copy(8191, 5000);
        v.push_back({"few distinct bytes", 7, b.Data()});
    }
    // A fixed program, as the fuzz target reads one.
    std::string program;
    for (int k = 0; k < 400; ++k) {
        program += static_cast<char>(k * 13 % 256);
        program += static_cast<char>(k * 7 % 256);
        program += static_cast<char>(k % 256);
        program += static_cast<char>(k * 29 % 256);
    }
    v.push_back(
        {"program", 12288,
         Lh5Variant(reinterpret_cast<const uint8_t*>(program.data()), program.size(), 80 * 1024)});
    return v;
}

TEST(Lh5Variants, ArchivesOfStructuredInputsInSmallChunksAreReadBackByLhasa) {
    TempDir dir;
    for (const Variant& v : StructuredVariants()) {
        SCOPED_TRACE(v.name);
        StringSink sink;
        {
            qd::lha::Lh5Encoder enc(sink, UINT64_MAX, 3, v.chunk);
            enc.Write(reinterpret_cast<const uint8_t*>(v.data.data()), v.data.size());
            enc.Finish();
        }
        qd::lha::NewEntry e;
        e.name = "v.bin";
        std::memcpy(e.method, "-lh5-", 6);
        e.packedSize = sink.s.size();
        e.origSize = v.data.size();
        e.crc = qd::lha::Crc16(0, reinterpret_cast<const uint8_t*>(v.data.data()), v.data.size());
        e.mtime = 1600000000;
        e.mode = 0100644;
        const std::vector<uint8_t> h = qd::lha::BuildLevel2Header(e, false);
        WriteFile(dir / "v.lzh", std::string(h.begin(), h.end()) + sink.s + std::string(1, '\0'));
        ASSERT_EQ(Shell("rm -rf " + Quote(dir / "out") + " && mkdir " + Quote(dir / "out") +
                        " && cd " + Quote(dir / "out") + " && lhasa xq " + Quote(dir / "v.lzh")),
                  0);
        EXPECT_TRUE(ReadFile(dir / "out/v.bin") == v.data) << v.data.size() << " bytes";
    }
}

std::atomic<int> g_calls{0};
BOOL CancelAtThird(HWND, UINT, UINT, void*) {
    return ++g_calls < 3;
}

TEST_F(LhaArchive, CancelDuringAManyChunkPackLeavesNoArchiveAndNoThreads) {
    WriteFile(dir / "big.txt", VariedText(12 * kChunk, 15));
    const std::string arc = dir / "c.lzh";
    Api& api = Api::Get();
    HWND wnd = reinterpret_cast<HWND>(0x77);
    ASSERT_TRUE(api.SetOwnerWindowEx(wnd, CancelAtThird));
    const int before = ThreadsOfThisProcess();
    g_calls = 0;
    EXPECT_EQ(RunLine("a \"" + arc + "\" \"" + (dir / "big.txt") + "\"").rc, 32800);
    EXPECT_GE(g_calls.load(), 3);
    EXPECT_FALSE(Exists(arc));
    EXPECT_EQ(ThreadsOfThisProcess(), before);
    EXPECT_TRUE(api.KillOwnerWindowEx(wnd));
    EXPECT_EQ(RunLine("a \"" + arc + "\" \"" + (dir / "big.txt") + "\"").rc, 0);
    EXPECT_EQ(Shell("lhasa t " + Quote(arc)), 0);
}

} // namespace
} // namespace qd::lhatest
