// Deflate on many threads: block boundaries, the same stream for any number of threads,
// and .zip and .tgz archives of many blocks made by our libraries that unzip, gzip, tar
// and bsdtar read back byte for byte. The affinity cases run a second time under
// `taskset -c 0`.
#include <gtest/gtest.h>
#include <sched.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "../zip32j/libs.h"
#include "archiver/archiver_test_support.h"
#include "parallel.h"
#include "pdeflate.h"
#include "support/sampledata.h"

namespace qd::arctest {

using test::RandomBytes;
using test::VariedText;

namespace {

// Block size of the parallel deflater. The shapes are cut from multiples of it so that inputs end
// just before, on and just after a block boundary.
constexpr size_t kBlock = arc::ParallelDeflate::kBlockSize;

// One named input. `what` goes into SCOPED_TRACE so that a failure names the shape that caused it.
struct Shape {
    const char* what;
    std::string data;
};

// Every shape except the run and the random bytes is cut from one text of four blocks plus 10
// bytes (seed 21). The last shape puts the first 6000 bytes right after kBlock - 2000 bytes, so
// the repeat starts 2000 bytes before the first boundary and runs 4000 bytes past it.
std::vector<Shape> Shapes() {
    const std::string text = VariedText(4 * kBlock + 10, 21);
    return {
        {"empty", ""},
        {"one byte", "z"},
        {"block - 1", text.substr(0, kBlock - 1)},
        {"block", text.substr(0, kBlock)},
        {"block + 1", text.substr(0, kBlock + 1)},
        {"four blocks + 10", text},
        {"a run across blocks",
         VariedText(kBlock - 100, 22) + std::string(3 * kBlock, 'r') + VariedText(500, 23)},
        {"random", RandomBytes(2 * kBlock + 5, 24)},
        // Bytes that repeat right across a boundary, where matches must not reach back.
        {"repeat across a boundary", text.substr(0, kBlock - 2000) + text.substr(0, 6000)},
    };
}

// Feeds the input in Writes of at most `piece` bytes, then Finish, and collects the sink's output.
// It also checks that the deflater counted exactly the bytes it took in and handed out. Empty
// input makes no Write at all, only Finish.
std::string Deflate(const std::string& in, int threads, size_t piece, uint32_t* crc = nullptr,
                    int level = 6) {
    std::string out;
    arc::ParallelDeflate d(level, threads, [&](const uint8_t* p, size_t n) {
        out.append(reinterpret_cast<const char*>(p), n);
    });
    // The last Write is clipped to what is left. For example, 100000 bytes in pieces of 65536 are
    // written as 65536 and then 34464.
    for (size_t at = 0; at < in.size(); at += piece)
        d.Write(reinterpret_cast<const uint8_t*>(in.data()) + at, std::min(piece, in.size() - at));
    d.Finish();
    EXPECT_EQ(d.InSize(), in.size());
    EXPECT_EQ(d.OutSize(), out.size());
    if (crc)
        *crc = d.Crc32();
    return out;
}

// zlib's own raw inflate, which must also see the final block at the end.
std::string Inflate(const std::string& packed) {
    // A window of -15 makes zlib expect raw deflate, with no zlib or gzip header or trailer around
    // it.
    z_stream z{};
    EXPECT_EQ(inflateInit2(&z, -15), Z_OK);
    std::string out;
    std::vector<char> buf(1 << 16);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    z.avail_in = static_cast<uInt>(packed.size());
    int rc = Z_OK;
    // inflate returns Z_OK while it makes progress and Z_STREAM_END once it has decoded the final
    // block. Z_BUF_ERROR with no input left means the stream ended without a final block: the loop
    // breaks instead of spinning, and the Z_STREAM_END check below fails.
    while (rc == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(buf.data());
        z.avail_out = static_cast<uInt>(buf.size());
        rc = inflate(&z, Z_NO_FLUSH);
        out.append(buf.data(), buf.size() - z.avail_out);
        if (rc == Z_BUF_ERROR && z.avail_in == 0)
            break;
    }
    EXPECT_EQ(rc, Z_STREAM_END);
    // No bytes may follow the final block.
    EXPECT_EQ(z.avail_in, 0u);
    inflateEnd(&z);
    return out;
}

// The single-thread stream written in 64 KiB pieces is the reference. Every other thread count and
// write size must give the same bytes, so the output depends neither on scheduling nor on how
// Writes split the input. For the empty shape, both CRCs are 0.
TEST(ParallelDeflate, BlockBoundariesRoundTripAndEveryThreadCountGivesTheSameStream) {
    for (const Shape& shape : Shapes()) {
        SCOPED_TRACE(shape.what);
        uint32_t crc = 0;
        const std::string one = Deflate(shape.data, 1, 65536, &crc);
        EXPECT_EQ(Inflate(one), shape.data);
        EXPECT_EQ(crc, crc32(0, reinterpret_cast<const Bytef*>(shape.data.data()),
                             static_cast<uInt>(shape.data.size())));
        for (int threads : {2, 3, 8})
            EXPECT_EQ(Deflate(shape.data, threads, 65536), one) << threads << " threads";
        // One-byte Writes build every block from many calls, and Writes of kBlock + 1 bytes each
        // straddle a boundary.
        EXPECT_EQ(Deflate(shape.data, 2, 1), one);
        EXPECT_EQ(Deflate(shape.data, 2, kBlock + 1), one);
    }
}

// Stored blocks (level 0), the fastest and the slowest parse: each block's stream is
// reopened and joined whatever kinds of deflate block it ends with.
TEST(ParallelDeflate, EveryLevelJoinsItsBlocksIntoOneStream) {
    for (const Shape& shape : Shapes()) {
        SCOPED_TRACE(shape.what);
        // Level 0 gives stored blocks. Levels 1 and 9 give the fastest and the slowest parse. Each
        // level is compared with itself on 1 and 3 threads.
        for (int level : {0, 1, 9}) {
            const std::string one = Deflate(shape.data, 1, 65536, nullptr, level);
            EXPECT_EQ(Inflate(one), shape.data) << "level " << level;
            EXPECT_EQ(Deflate(shape.data, 3, 65536, nullptr, level), one) << "level " << level;
        }
    }
}

TEST(ParallelDeflate, GzipReadsTheMemberAndGetsTheBytesBack) {
    TempDir dir;
    for (const Shape& shape : Shapes()) {
        SCOPED_TRACE(shape.what);
        std::string member;
        // A gzip member made on 3 threads at level 6. `gzip -t` checks its header, CRC and length
        // trailer, and `cmp` checks the decompressed bytes against the input written beside it.
        arc::ParallelGzip gz(6, 3, [&](const uint8_t* p, size_t n) {
            member.append(reinterpret_cast<const char*>(p), n);
        });
        gz.Write(reinterpret_cast<const uint8_t*>(shape.data.data()), shape.data.size());
        gz.Finish();
        WriteFile(dir / "m.gz", member);
        WriteFile(dir / "orig", shape.data);
        std::string log;
        EXPECT_EQ(Shell("gzip -t " + Quote(dir / "m.gz"), log), 0) << log;
        EXPECT_EQ(Shell("gzip -dc " + Quote(dir / "m.gz") + " | cmp - " + Quote(dir / "orig"), log),
                  0)
            << log;
    }
}

// Twenty blocks on four threads keep workers busy when the sink throws on its second output. The
// exception must reach the caller as std::runtime_error.
TEST(ParallelDeflate, ASinkThatThrowsStopsTheWorkers) {
    const std::string data = VariedText(20 * kBlock, 25);
    int calls = 0;
    EXPECT_THROW(
        {
            arc::ParallelDeflate d(6, 4, [&](const uint8_t*, size_t) {
                if (++calls == 2)
                    throw std::runtime_error("stop");
            });
            d.Write(reinterpret_cast<const uint8_t*>(data.data()), data.size());
            d.Finish();
        },
        std::runtime_error);
}

// Kept in function-local statics, so each library is loaded once and shared by every test that
// uses it.
const Lib& ZipLib() {
    static Lib lib("libzip32j.so", "Zip", false);
    return lib;
}

const Lib& TarLib() {
    static Lib lib("libtar32.so", "Tar", false);
    return lib;
}

// The sizes reported while a ZIP is packed from deflated blocks.
struct SizeLog {
    // The message id the library posts progress with. Proc records the write size of each
    // in-process report that carries an info block, in the order the reports arrive.
    UINT msg = RegisterWindowMessageA("wm_arcextract");
    std::vector<uint64_t> done;
    HWND wnd = nullptr;
    // The window gets `this` as its user data, which is how the static Proc finds the log. The
    // window is destroyed in the destructor.
    SizeLog() { wnd = QdCreateWindow("DeflateTestOwner", &Proc, this); }
    ~SizeLog() { QdDestroyWindow(wnd); }
    static LRESULT Proc(void* user, HWND, UINT msg, WPARAM state, LPARAM info) {
        auto* log = static_cast<SizeLog*>(user);
        if (msg == log->msg && state == ARC_STATE_INPROCESS && info != 0)
            log->done.push_back(reinterpret_cast<const ARC_EXTRACTINGINFOEX*>(info)->dwWriteSize);
        return 0;
    }
};

// The ZIP library reports to the window registered with the UNZIP library. The input compresses to
// a fraction of its size, so if progress counted written bytes, the last report would fall far
// below data.size(). The test requires at least three sorted reports ending at exactly the input
// size.
TEST(ParallelDeflate, ZipProgressFollowsTheBytesReadNotTheBytesWritten) {
    TempDir dir;
    const std::string data = VariedText(24 * kBlock, 26); // compresses to a fraction
    WriteFile(dir / "big.txt", data);
    // Static so that the UNZIP library is loaded only once for the whole run.
    static Lib unzip("libunzip32.so", "UnZip", true);
    SizeLog log;
    ASSERT_TRUE(unzip.SetOwner(log.wnd, nullptr));
    auto r = ZipLib().Run(" -j -6  " + Q(dir / "p.zip") + " " + Q(dir / "big.txt"));
    EXPECT_TRUE(unzip.KillOwner(log.wnd));
    ASSERT_EQ(r.rc, 0) << r.output;
    ASSERT_GE(log.done.size(), 3u);
    EXPECT_TRUE(std::is_sorted(log.done.begin(), log.done.end()));
    EXPECT_EQ(log.done.back(), data.size());
    // Reports come along the way, not only at the end.
    EXPECT_LT(log.done[log.done.size() / 2], data.size());
    EXPECT_GT(log.done[log.done.size() - 2], data.size() / 2);
}

// Files of block-boundary sizes through the ZIP and TAR libraries, checked by the peer
// tools and extracted byte for byte. Also run under `taskset -c 0`.
TEST(DeflateAffinity, ZipAndTgzOfManyBlocksAreReadBackByPeerTools) {
    // The usable CPU count must equal the affinity mask's count, and a thread count of 0 must mean
    // one thread per usable CPU. Under `taskset -c 0` both are 1.
    cpu_set_t set;
    ASSERT_EQ(sched_getaffinity(0, sizeof(set), &set), 0);
    EXPECT_EQ(arc::UsableCpus(), CPU_COUNT(&set));
    {
        arc::ParallelDeflate d(6, 0, [](const uint8_t*, size_t) {});
        EXPECT_EQ(d.Threads(), CPU_COUNT(&set));
    }

    TempDir dir;
    std::vector<std::string> names;
    std::string list;
    // Each shape becomes f<index>.bin under in/, and `list` collects the quoted names relative to
    // in/, which both pack lines pass as the base folder.
    for (const Shape& shape : Shapes()) {
        names.push_back("f" + std::to_string(names.size()) + ".bin");
        WriteFile(dir / ("in/" + names.back()), shape.data);
        list += " " + Q(names.back());
    }
    auto r = ZipLib().Run(" -j -6  " + Q(dir / "a.zip") + " " + Q(dir / "in/") + list);
    ASSERT_EQ(r.rc, 0) << r.output;
    r = TarLib().Run("c -z  -f " + Q(dir / "a.tgz") + " -o " + Q(dir / "in/") + list);
    ASSERT_EQ(r.rc, 0) << r.output;

    std::string log;
    EXPECT_EQ(Shell("unzip -tq " + Quote(dir / "a.zip"), log), 0) << log;
    EXPECT_EQ(Shell("gzip -t " + Quote(dir / "a.tgz"), log), 0) << log;
    // One shell line makes three folders and extracts with unzip, with tar from the .tgz and with
    // bsdtar from the .zip. The && chain stops at the first failure, and the log shows which step
    // failed.
    ASSERT_EQ(Shell("mkdir " + Quote(dir / "u") + " " + Quote(dir / "t") + " " + Quote(dir / "b") +
                        " && unzip -q " + Quote(dir / "a.zip") + " -d " + Quote(dir / "u") +
                        " && tar xzf " + Quote(dir / "a.tgz") + " -C " + Quote(dir / "t") +
                        " && bsdtar xf " + Quote(dir / "a.zip") + " -C " + Quote(dir / "b"),
                    log),
              0)
        << log;
    // Every file must come back byte for byte from all three extractors.
    for (const std::string& name : names) {
        const std::string want = ReadFile(dir / ("in/" + name));
        EXPECT_EQ(ReadFile(dir / ("u/" + name)), want) << name;
        EXPECT_EQ(ReadFile(dir / ("t/" + name)), want) << name;
        EXPECT_EQ(ReadFile(dir / ("b/" + name)), want) << name;
    }
}

} // namespace
} // namespace qd::arctest
