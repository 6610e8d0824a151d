// The 7z writer: LZMA2 chunks encoded on many threads and joined into one solid stream.
// Chunk boundaries, the same archive for any number of threads, every kind of entry, and
// archives that 7z and bsdtar test and extract byte for byte. The affinity case runs a
// second time under `taskset -c 0`.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <csignal>
#include <random>
#include <string>
#include <vector>

#include "arccommon.h"
#include "archiver/archiver_test_support.h"
#include "parallel.h"
#include "support/sampledata.h"
#include "szwrite.h"

namespace qd::arctest {

using test::RandomBytes;
using test::VariedText;

namespace {

using sevenzip::SevenZipWriter;
using sevenzip::SzEntry;

constexpr size_t kSmallChunk = 64 * 1024;

struct File {
    std::string name;
    std::string data;
};

// x86 calls and jumps every seven bytes, so that across the file some instruction
// straddles a chunk boundary at every offset.
std::string Calls(size_t n) {
    static const char kCode[7] = {'\xE8', '\x12', '\x34', '\x56', '\x00', '\x90', '\xE9'};
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = kCode[i % 7];
    return s;
}

// Sizes around the chunk size, a run across chunks, random data, x86 branches across
// chunks and an empty file.
std::vector<File> BoundaryFiles(size_t chunk) {
    const std::string text = VariedText(3 * chunk + 7, 31);
    return {
        {"calls.bin", Calls(3 * chunk + 5)},
        {"empty.txt", ""},
        {"one.txt", "1"},
        {"chunk-1.txt", text.substr(0, chunk - 1)},
        {"chunk.txt", text.substr(0, chunk)},
        {"chunk+1.txt", text.substr(0, chunk + 1)},
        {"three-chunks.txt", text},
        {"run.bin", std::string(2 * chunk + 3, 'r')},
        {"random.bin", RandomBytes(chunk + 11, 32)},
        {"repeat.txt", text.substr(0, chunk / 2) + text.substr(0, chunk / 2)},
    };
}

// Writes the files (in pieces of `piece` bytes) into an archive and returns its bytes.
std::string Pack(const std::string& path, const std::vector<File>& files, int threads, size_t chunk,
                 size_t piece = 65536, uint32_t reach = SevenZipWriter::kReach,
                 uint64_t sizeHint = 0) {
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    EXPECT_GE(fd, 0);
    {
        SevenZipWriter w(fd, threads, chunk, reach, sizeHint);
        SzEntry dir;
        dir.name = "folder";
        dir.isDir = true;
        dir.mode = 040755;
        dir.hasMtime = true;
        dir.mtime = 1700000000;
        w.Add(dir);
        for (const File& f : files) {
            SzEntry e;
            e.name = "folder/" + f.name;
            e.mode = 0100644;
            e.hasMtime = true;
            e.mtime = 1700000000;
            w.Add(e);
            for (size_t at = 0; at < f.data.size(); at += piece)
                w.Write(reinterpret_cast<const uint8_t*>(f.data.data()) + at,
                        std::min(piece, f.data.size() - at));
        }
        w.Finish();
    }
    close(fd);
    return ReadFile(path);
}

void ExpectPeerToolsReadBack(const TempDir& dir, const std::string& archive,
                             const std::vector<File>& files) {
    std::string log;
    EXPECT_EQ(Shell("7z t " + Quote(archive), log), 0) << log;
    Shell("rm -rf " + Quote(dir / "x7") + " " + Quote(dir / "xb"));
    ASSERT_EQ(Shell("mkdir " + Quote(dir / "x7") + " " + Quote(dir / "xb") + " && cd " +
                        Quote(dir / "x7") + " && 7z x -bd " + Quote(archive) + " && cd " +
                        Quote(dir / "xb") + " && bsdtar xf " + Quote(archive),
                    log),
              0)
        << log;
    for (const File& f : files) {
        EXPECT_EQ(ReadFile(dir / ("x7/folder/" + f.name)), f.data) << f.name;
        EXPECT_EQ(ReadFile(dir / ("xb/folder/" + f.name)), f.data) << f.name;
    }
}

TEST(SevenZipWriter, ChunkBoundariesAndEveryThreadCountGiveTheSameArchive) {
    TempDir dir;
    const std::vector<File> files = BoundaryFiles(kSmallChunk);
    const std::string one = Pack(dir / "one.7z", files, 1, kSmallChunk);
    ExpectPeerToolsReadBack(dir, dir / "one.7z", files);
    for (int threads : {2, 3, 8})
        EXPECT_EQ(Pack(dir / "many.7z", files, threads, kSmallChunk), one) << threads;
    for (size_t piece : {1000, 3})
        EXPECT_EQ(Pack(dir / "pieces.7z", files, 2, kSmallChunk, piece), one) << piece;
}

TEST(SevenZipWriter, ArchivesWithoutDataAndWithOneEntry) {
    TempDir dir;
    // Only empty files and a folder: no packed stream at all.
    const std::vector<File> empty = {{"a.txt", ""}, {"b.txt", ""}};
    Pack(dir / "empty.7z", empty, 2, kSmallChunk);
    ExpectPeerToolsReadBack(dir, dir / "empty.7z", empty);
    // One file of many chunks.
    const std::vector<File> single = {{"only.txt", VariedText(5 * kSmallChunk + 3, 33)}};
    Pack(dir / "single.7z", single, 2, kSmallChunk);
    ExpectPeerToolsReadBack(dir, dir / "single.7z", single);
}

TEST(SevenZipWriter, AFailingWriteIsAFailureAndStopsTheWorkers) {
    TempDir dir;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    close(fds[0]); // writes fail with EPIPE
    signal(SIGPIPE, SIG_IGN);
    const std::string data = VariedText(6 * kSmallChunk, 34);
    bool failed = false;
    try {
        SevenZipWriter w(fds[1], 3, kSmallChunk);
        SzEntry e;
        e.name = "x.txt";
        e.mode = 0100644;
        w.Add(e);
        w.Write(reinterpret_cast<const uint8_t*>(data.data()), data.size());
        w.Finish();
    } catch (const arc::Failure& f) {
        failed = true;
        EXPECT_EQ(f.code, ARC_ERROR_CANNOT_WRITE);
    }
    close(fds[1]);
    EXPECT_TRUE(failed);
}

// Which stretches are stored instead of encoded: long incompressible runs, cut to whole
// blocks, and nothing that repeats earlier data or is too short to pay for a restart.
TEST(SevenZipWriter, StoresOnlyLongIncompressibleStretches) {
    constexpr size_t K = 1024;
    using Runs = std::vector<std::pair<size_t, size_t>>;
    const std::string text = VariedText(1024 * K, 40);
    const std::string r = RandomBytes(1024 * K, 41);
    std::string cycle;
    while (cycle.size() < 512 * K)
        cycle += r.substr(0, 32 * K);
    const struct {
        const char* what;
        std::string data;
        size_t from;
        Runs runs;
    } cases[] = {
        {"random", r, 0, {{0, 1024 * K}}},
        {"short random is stored when it is all there is", r.substr(0, 100 * K), 0, {{0, 100 * K}}},
        {"text", text, 0, {}},
        {"random between text, cut to whole blocks",
         text.substr(0, 200 * K) + r.substr(0, 600 * K) + text.substr(0, 200 * K),
         0,
         {{256 * K, 768 * K}}},
        {"random too short to store between text",
         text.substr(0, 200 * K) + r.substr(0, 128 * K) + text.substr(0, 200 * K),
         0,
         {}},
        {"random, then the same again",
         r.substr(0, 512 * K) + r.substr(0, 512 * K),
         0,
         {{0, 512 * K}}},
        {"random that the history holds", r.substr(0, 512 * K) + r.substr(0, 512 * K), 512 * K, {}},
        {"random repeating within each block", cycle, 0, {}},
        {"random after other random history",
         r.substr(0, 512 * K) + r.substr(512 * K),
         512 * K,
         {{512 * K, 1024 * K}}},
    };
    for (const auto& c : cases) {
        const auto* p = reinterpret_cast<const uint8_t*>(c.data.data());
        EXPECT_EQ(sevenzip::StoredRuns(p, c.from, c.data.size()), c.runs) << c.what;
    }
}

// Stored stretches and encoded ones joined in one stream, with chunks that start on
// either kind, read back by the peer tools; a random file twice over still packs small.
TEST(SevenZipWriter, StoredAndEncodedStretchesJoinIntoOneStream) {
    TempDir dir;
    const std::string r = RandomBytes(700 * 1024, 42);
    const std::string text = VariedText(900 * 1024, 43);
    const std::vector<File> files = {
        {"random-first.bin", r.substr(0, 300 * 1024)},
        {"mixed.bin", text.substr(0, 200 * 1024) + r + text},
        {"twice.bin", r + r},
    };
    for (size_t chunk : {kSmallChunk, SevenZipWriter::kChunkSize}) {
        const std::string one = Pack(dir / "one.7z", files, 1, chunk);
        ExpectPeerToolsReadBack(dir, dir / "one.7z", files);
        EXPECT_EQ(Pack(dir / "two.7z", files, 2, chunk), one) << chunk;
        const std::vector<File> twice = {files[2]};
        EXPECT_LT(Pack(dir / "twice.7z", twice, 2, chunk).size(), r.size() * 11 / 10) << chunk;
    }
}

// Repeats farther back than the match finder's window are found through the far data
// before each chunk, also after the data has moved back to the start of the writer's
// window (which holds the far data and 64 chunks). Random blocks, each a repeat of the
// block 2.5 MiB before it or new: the archive holds the new ones once, and only them.
TEST(SevenZipWriter, FarRepeatsAcrossTheWindowsMoveBack) {
    constexpr size_t kBlock = 256 * 1024;
    constexpr size_t kDistance = 10; // blocks
    static_assert(kDistance * kBlock > SevenZipWriter::kDictSize);
    constexpr uint32_t kReach = 3u << 20;
    std::string data;
    size_t unique = 0;
    for (size_t i = 0; i < 30; ++i) {
        if (i >= kDistance && i % 3 == 0) {
            data += data.substr((i - kDistance) * kBlock, kBlock);
        } else {
            data += RandomBytes(kBlock, static_cast<uint32_t>(100 + i));
            unique += kBlock;
        }
    }
    ASSERT_GT(data.size(), kReach + 64 * kSmallChunk); // the window's data moves back
    TempDir dir;
    const std::vector<File> files = {{"blocks.bin", data}};
    const std::string one = Pack(dir / "one.7z", files, 1, kSmallChunk, 65536, kReach);
    ExpectPeerToolsReadBack(dir, dir / "one.7z", files);
    EXPECT_EQ(Pack(dir / "two.7z", files, 2, kSmallChunk, 65536, kReach), one);
    EXPECT_LT(one.size(), unique + unique / 50);
    // With the far data no farther than the history, every block is paid for.
    EXPECT_GT(
        Pack(dir / "near.7z", files, 2, kSmallChunk, 65536, SevenZipWriter::kHistorySize).size(),
        data.size());
}

// The window sized for less data than comes grows (or, refused, moves back more often):
// the archive is the same whatever the window, byte for byte.
TEST(SevenZipWriter, AWindowForLessDataGrowsAndWritesTheSameArchive) {
    TempDir dir;
    const std::string text = VariedText(3 * kSmallChunk, 50);
    std::string data = RandomBytes(kSmallChunk, 51);
    for (int i = 0; i < 12; ++i)
        data += (i % 3 == 0 ? data.substr(0, kSmallChunk) : text.substr(0, kSmallChunk - 100 * i));
    const std::vector<File> files = {{"a.bin", data}, {"b.txt", text}};
    constexpr uint32_t kReach = 3u << 20;
    const std::string whole = Pack(dir / "whole.7z", files, 2, kSmallChunk, 65536, kReach);
    ExpectPeerToolsReadBack(dir, dir / "whole.7z", files);
    for (uint64_t hint : {uint64_t{1}, uint64_t{kSmallChunk}, uint64_t{data.size() / 2},
                          uint64_t{data.size() + text.size()}})
        EXPECT_EQ(Pack(dir / "hinted.7z", files, 2, kSmallChunk, 65536, kReach, hint), whole)
            << hint;
}

// A block of random bytes repeated at a distance: within the reach (the dictionary the
// header names) the archive holds it once, whatever the repeat's place inside its
// chunk; beyond, twice. Between the two, zeros, which cost next to nothing.
TEST(SevenZipWriter, RepeatsAreFoundAsFarBackAsTheReach) {
    constexpr size_t K = 1024, M = K * K;
    constexpr size_t kBlock = 64 * K;
    static_assert(SevenZipWriter::kReach == 16 * M && SevenZipWriter::kChunkSize == 4 * M);
    std::string block = RandomBytes(kBlock, 60);
    for (char& c : block) // no x86 branch opcodes: the converter leaves the block as it is
        if (c == '\xE8' || c == '\xE9')
            c = 'x';
    const struct {
        size_t at;       // where the repeat starts in the stream
        size_t distance; // how far back the first copy starts
        bool within;
    } cases[] = {
        {16 * M, 12 * M, true},
        {16 * M, 16 * M - 4 * K, true},
        {17 * M + 123, 16 * M - 4 * K, true},
        {20 * M - kBlock, 16 * M - 4 * K, true},
        {18 * M, 16 * M, true},
        {17 * M, 16 * M + kBlock, false},
    };
    TempDir dir;
    for (const auto& c : cases) {
        std::string data(c.at + kBlock, '\0');
        data.replace(c.at - c.distance, kBlock, block);
        data.replace(c.at, kBlock, block);
        const std::vector<File> files = {{"far.bin", data}};
        const size_t size = Pack(dir / "far.7z", files, 2, SevenZipWriter::kChunkSize).size();
        const std::string what = std::to_string(c.distance) + " back at " + std::to_string(c.at);
        if (c.within) {
            EXPECT_LT(size, kBlock + kBlock / 8) << what;
        } else {
            EXPECT_GT(size, 2 * kBlock) << what;
        }
        ExpectPeerToolsReadBack(dir, dir / "far.7z", files);
    }
}

// Through the library: a file of more than one real chunk, with 7z's test and
// extraction. Also run under `taskset -c 0`.
TEST(SevenZipAffinity, LibraryPacksManyChunksThatSevenZipReadsBack) {
    cpu_set_t set;
    ASSERT_EQ(sched_getaffinity(0, sizeof(set), &set), 0);
    {
        TempDir probe;
        const int fd = open((probe / "p.7z").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        SevenZipWriter w(fd);
        EXPECT_EQ(w.Threads(), CPU_COUNT(&set));
        EXPECT_EQ(w.Threads(), arc::UsableCpus());
        close(fd);
    }
    TempDir dir;
    const std::string big = VariedText(SevenZipWriter::kChunkSize + 1000, 35);
    WriteFile(dir / "in/big.txt", big);
    WriteFile(dir / "in/small.txt", "small");
    void* lib = dlopen((std::string(QD_BIN_DIR) + "/lib7-zip32.so").c_str(), RTLD_NOW);
    ASSERT_NE(lib, nullptr) << dlerror();
    using Fn = int (*)(HWND, const char*, char*, DWORD);
    auto run = reinterpret_cast<Fn>(dlsym(lib, "SevenZip"));
    ASSERT_NE(run, nullptr);
    std::string out(8192, '\0');
    const std::string line =
        "u \"-o" + (dir / "in/") + "\" \"" + (dir / "a.7z") + "\" big.txt small.txt";
    ASSERT_EQ(run(nullptr, line.c_str(), out.data(), static_cast<DWORD>(out.size())), 0)
        << out.c_str();
    std::string log;
    EXPECT_EQ(Shell("7z t " + Quote(dir / "a.7z"), log), 0) << log;
    ASSERT_EQ(Shell("mkdir " + Quote(dir / "x") + " && cd " + Quote(dir / "x") + " && 7z x -bd " +
                        Quote(dir / "a.7z"),
                    log),
              0)
        << log;
    EXPECT_EQ(ReadFile(dir / "x/big.txt"), big);
    EXPECT_EQ(ReadFile(dir / "x/small.txt"), "small");
}

} // namespace
} // namespace qd::arctest
