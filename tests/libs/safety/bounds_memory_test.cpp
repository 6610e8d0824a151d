// Extraction to memory through the shared reader (TAR, ZIP, 7-Zip) stops decoding once the
// caller's buffer is full, counted by the bytes the decoder handed over.
#include <gtest/gtest.h>

#include "archiver/archiver_test_support.h"
#include "arcread.h"

namespace qd::arctest {
namespace {

constexpr size_t kBig = 8u << 20;

struct Kind {
    const char* name;
    arc::Family family;
    const char* make; // shell command run in the folder with big.txt, making the archive a
};

void PrintTo(const Kind& k, std::ostream* os) {
    *os << k.name;
}

class MemoryStop : public ::testing::TestWithParam<Kind> {};

TEST_P(MemoryStop, ASmallBufferStopsTheDecoderEarly) {
    const Kind& k = GetParam();
    TempDir dir;
    std::string text;
    for (int i = 0; text.size() < kBig; ++i)
        text += "line " + std::to_string(i) + " of a long text that compresses well\n";
    WriteFile(dir / "big.txt", text);
    std::string log;
    ASSERT_EQ(Shell("cd " + Quote(dir.Path()) + " && " + k.make, log), 0) << log;
    struct Row {
        uint32_t size;
        int rc;
    };
    const Row rows[] = {
        {0, ARC_ERROR_BUFFER_TOO_SMALL},
        {1000, ARC_ERROR_BUFFER_TOO_SMALL},
        {static_cast<uint32_t>(text.size()), 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.size);
        std::vector<uint8_t> buf(row.size + 16, 0xEE);
        DWORD written = 0;
        uint64_t decoded = 0;
        log.clear();
        EXPECT_EQ(arc::ExtractToMemory(k.family, dir / "a", "big.txt", buf.data(), row.size,
                                       nullptr, nullptr, &written, log, &decoded),
                  row.rc)
            << log;
        EXPECT_EQ(written, row.size);
        EXPECT_EQ(std::string(buf.begin(), buf.begin() + row.size), text.substr(0, row.size));
        EXPECT_EQ(buf[row.size], 0xEE);
        if (row.rc == 0) {
            EXPECT_EQ(decoded, text.size());
        } else {
            EXPECT_LE(decoded, row.size + 1u); // one byte past the buffer tells it is full
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Families, MemoryStop,
    ::testing::Values(Kind{"tgz", arc::Family::Tar, "tar czf a big.txt"},
                      Kind{"zip", arc::Family::Zip, "bsdtar --format zip -cf a big.txt"},
                      Kind{
                          "sevenzip", arc::Family::SevenZip,
                          "bsdtar --format 7zip --options 7zip:compression-level=1 -cf a big.txt"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace qd::arctest
