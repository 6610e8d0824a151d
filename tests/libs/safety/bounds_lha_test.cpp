// The LHA library's bounded work on hostile input: the search for an archive behind a
// program stub reads a bounded number of bytes whatever the stub holds (counted by the
// search itself), and extraction to memory stops decoding once the buffer is full
// (counted by the bytes the decoder hands over).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>

#include "archiver/archiver_test_support.h"
#include "codec.h"
#include "header.h"
#include "ops.h"

namespace qd::lhatest {
namespace {

using arctest::ReadFile;
using arctest::TempDir;
using arctest::WriteFile;

constexpr uint64_t kMiB = 1u << 20;

// Looks like a level-3 header that claims a 1 MiB header; it is no header at all.
std::string FakeLevel3() {
    std::string h(28, '\0');
    h[0] = 4;
    std::memcpy(&h[2], "-lh5-", 5);
    h[20] = 3;
    h[26] = 0x10; // total 0x00100000
    return h;
}

std::string RealArchive() {
    const std::string data = "the archive behind the stub";
    lha::NewEntry e;
    e.name = "inside.txt";
    std::memcpy(e.method, "-lh0-", 6);
    e.packedSize = e.origSize = data.size();
    e.crc = lha::Crc16(0, reinterpret_cast<const uint8_t*>(data.data()), data.size());
    e.mtime = 1600000000;
    e.mode = 0100644;
    const std::vector<uint8_t> h = lha::BuildLevel2Header(e, false);
    return std::string(h.begin(), h.end()) + data + '\0';
}

std::string Fill(size_t n, const std::string& unit) {
    std::string s;
    while (s.size() + unit.size() <= n)
        s += unit;
    return s;
}

TEST(LhaStubSearch, ReadsABoundedAmountWhateverTheStubHolds) {
    // The search reads the first 4 MiB and at most 16 MiB more to check candidates, and
    // one candidate (a header and the one after it, 1 MiB each at most) beyond that.
    const uint64_t bound = 4 * kMiB + 64 * 1024 + 16 * kMiB + 2 * kMiB + 64;
    struct Row {
        const char* what;
        std::function<std::string()> make;
        bool found;
        uint64_t start;
    };
    const std::string real = RealArchive();
    const Row rows[] = {
        // Every 28 bytes a place that costs 1 MiB to reject: over 150000 of them.
        {"a stub made of look-alike headers", [] { return "MZ" + Fill(5 * kMiB, FakeLevel3()); },
         false, 0},
        {"an ELF stub made of look-alike headers before a real archive",
         [&] {
             return "\x7f"
                    "ELF" +
                    Fill(3 * kMiB, FakeLevel3()) + real + std::string(2 * kMiB, 'x');
         },
         false, 0},
        {"a plain stub before a real archive", [&] { return "MZ" + std::string(kMiB, 'x') + real; },
         true, 2 + kMiB},
        {"a few look-alikes before a real archive",
         [&] { return "MZ" + Fill(8 * 28, FakeLevel3()) + real + std::string(2 * kMiB, 'x'); },
         true, 2 + 8 * 28},
    };
    TempDir dir;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string path = dir / "stub.exe";
        const std::string bytes = row.make();
        WriteFile(path, bytes);
        FILE* f = std::fopen(path.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        uint64_t start = 0, read = 0;
        const bool found = lha::FindArchiveStart(f, bytes.size(), start, &read);
        std::fclose(f);
        EXPECT_EQ(found, row.found);
        if (row.found) {
            EXPECT_EQ(start, row.start);
        }
        EXPECT_LE(read, bound);
        EXPECT_GT(read, 0u);
    }
}

TEST(LhaExtractToMemory, StopsDecodingWhenTheBufferIsFull) {
    TempDir dir;
    std::string text;
    for (int i = 0; text.size() < 8 * kMiB; ++i)
        text += "line " + std::to_string(i) + " of a long text that compresses well\n";
    WriteFile(dir / "src/big.txt", text);
    std::string log;
    ASSERT_EQ(
        lha::RunCommand("u \"" + (dir / "a.lzh") + "\" \"" + (dir / "src/") + "\" \"big.txt\"",
                        lha::ProgressTarget{}, log),
        0)
        << log;
    struct Row {
        uint32_t size;
        int rc;
    };
    const Row rows[] = {
        {1000, UNLHA_ERROR_BUFFER_TOO_SMALL},
        {static_cast<uint32_t>(kMiB), UNLHA_ERROR_BUFFER_TOO_SMALL},
        {static_cast<uint32_t>(text.size()), 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.size);
        std::vector<uint8_t> buf(row.size + 16, 0xEE);
        DWORD written = 0;
        uint64_t decoded = 0;
        log.clear();
        EXPECT_EQ(lha::ExtractToMemory(" \"" + (dir / "a.lzh") + "\" \"big.txt\"", buf.data(),
                                       row.size, nullptr, nullptr, &written, log, &decoded),
                  row.rc)
            << log;
        EXPECT_EQ(written, row.size);
        EXPECT_EQ(std::string(buf.begin(), buf.begin() + row.size), text.substr(0, row.size));
        EXPECT_EQ(buf[row.size], 0xEE);
        if (row.rc == 0) {
            EXPECT_EQ(decoded, text.size());
        } else {
            // The decoder hands over its window at a time (64 KiB at most): it stopped
            // right after the buffer was full, far from the entry's end.
            EXPECT_GT(decoded, row.size);
            EXPECT_LE(decoded, row.size + 64 * 1024);
        }
    }
}

} // namespace
} // namespace qd::lhatest
