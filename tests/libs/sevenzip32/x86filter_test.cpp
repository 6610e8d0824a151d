// The x86 branch converter: liblzma's BCJ decoder must give the original bytes back
// whatever pieces the data was converted in, and x86 code must actually change.
#include <gtest/gtest.h>
#include <lzma.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/sampledata.h"
#include "x86filter.h"

namespace qd::arctest {

namespace {

using Bytes = std::vector<uint8_t>;

// Converts `data` handing the converter `piece` new bytes at a time, the way the 7z
// writer feeds it; the unconverted rest stays as it is at the end.
Bytes Convert(const Bytes& data, size_t piece) {
    Bytes out = data;
    sevenzip::X86Encoder x86;
    size_t done = 0;
    for (size_t have = 0; have < out.size();) {
        have = std::min(out.size(), have + piece);
        done += x86.Encode(out.data() + done, have - done, static_cast<uint32_t>(done));
    }
    return out;
}

// Packs the converted bytes with LZMA2 and unpacks them through liblzma's x86 decoder.
Bytes DecodeWithLiblzma(const Bytes& converted) {
    lzma_options_lzma opt;
    lzma_lzma_preset(&opt, 1);
    lzma_filter pack[2] = {{LZMA_FILTER_LZMA2, &opt}, {LZMA_VLI_UNKNOWN, nullptr}};
    Bytes packed(converted.size() + converted.size() / 2 + 1024);
    size_t packedSize = 0;
    EXPECT_EQ(lzma_raw_buffer_encode(pack, nullptr, converted.data(), converted.size(),
                                     packed.data(), &packedSize, packed.size()),
              LZMA_OK);
    lzma_options_bcj bcj{};
    lzma_filter unpack[3] = {
        {LZMA_FILTER_X86, &bcj}, {LZMA_FILTER_LZMA2, &opt}, {LZMA_VLI_UNKNOWN, nullptr}};
    Bytes back(converted.size() + 1); // liblzma wants room for at least one byte
    size_t in = 0;
    size_t out = 0;
    EXPECT_EQ(lzma_raw_buffer_decode(unpack, nullptr, packed.data(), &in, packedSize, back.data(),
                                     &out, back.size()),
              LZMA_OK);
    back.resize(out);
    return back;
}

// Opcodes and plausible target bytes packed densely, so that every run of nearby
// opcodes the converter tracks occurs.
Bytes Dense(size_t n) {
    static const uint8_t kSymbols[5] = {0xE8, 0xE9, 0x00, 0xFF, 0x12};
    const std::string r = test::RandomBytes(n, 9);
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = kSymbols[static_cast<uint8_t>(r[i]) % 5];
    return b;
}

Bytes FromString(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// Branches of every kind the converter tells apart: forward and backward targets,
// opcodes close together, targets whose high byte is not plausible, and ones at the
// very end of the data.
Bytes Branches() {
    Bytes b;
    const std::vector<Bytes> pieces = {
        {0xE8, 0x10, 0x00, 0x00, 0x00},       {0xE9, 0xF0, 0xFF, 0xFF, 0xFF},
        {0xE8, 0xE8, 0x00, 0x00, 0x00, 0x00}, {0xE8, 0x01, 0xE9, 0x00, 0xFF, 0x00},
        {0x90, 0xE8, 0x00, 0x00, 0x80, 0x00}, {0xE8, 0x11, 0x22, 0x33, 0x44},
        {0xE9, 0xFE, 0xFF, 0xFF, 0x00},       {0xE8, 0xFF, 0xFF, 0xFF, 0xFF},
    };
    for (int round = 0; round < 300; ++round) {
        for (const Bytes& p : pieces) {
            b.insert(b.end(), p.begin(), p.end());
            b.insert(b.end(), static_cast<size_t>(round % 5), 0x90);
        }
    }
    b.insert(b.end(), {0xE8, 0x00, 0x00});
    return b;
}

} // namespace

TEST(X86Filter, LiblzmaDecodesWhatItConvertedInAnyPieces) {
    Bytes self;
    {
        std::ifstream in("/proc/self/exe", std::ios::binary);
        self.assign(std::istreambuf_iterator<char>(in), {});
    }
    self.resize(std::min<size_t>(self.size(), 1 << 20));
    const struct {
        const char* name;
        Bytes data;
    } cases[] = {
        {"branches", Branches()},
        {"dense", Dense(100000)},
        {"this program", self},
        {"random", FromString(test::RandomBytes(200000, 7))},
        {"text", FromString(test::VariedText(100000, 8))},
        {"four bytes", {0xE8, 0x00, 0x00, 0x00}},
        {"empty", {}},
    };
    for (const auto& c : cases) {
        const Bytes whole = Convert(c.data, c.data.size() + 1);
        EXPECT_EQ(DecodeWithLiblzma(whole), c.data) << c.name;
        for (size_t piece : {1, 2, 3, 4, 5, 6, 7, 4096})
            EXPECT_EQ(Convert(c.data, piece), whole) << c.name << " in pieces of " << piece;
    }
    // Code changes (that is the point); text does not.
    EXPECT_NE(Convert(Branches(), 1 << 20), Branches());
    EXPECT_NE(Convert(self, 1 << 20), self);
    const Bytes text = FromString(test::VariedText(100000, 8));
    EXPECT_EQ(Convert(text, 1 << 20), text);
}

} // namespace qd::arctest
