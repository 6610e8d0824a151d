// Our LZMA2 encoder: every stream it writes must decode with liblzma's LZMA2 decoder (the
// history given as preset dictionary) to the input; segments joined the way the 7z writer
// joins them must decode as one stream; incompressible data must come out stored. The
// match finder is checked against a brute-force search.
#include <gtest/gtest.h>
#include <lzma.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "lzmaenc.h"
#include "support/sampledata.h"

namespace qd::arctest {

namespace {

using Bytes = std::vector<uint8_t>;
using sevenzip::Bt4MatchFinder;
using sevenzip::Lzma2Encoder;

Bytes FromString(const std::string& s) {
    return Bytes(s.begin(), s.end());
}
Bytes Random(size_t n, unsigned seed) {
    return FromString(test::RandomBytes(n, seed));
}
Bytes Text(size_t n, unsigned seed) {
    return FromString(test::VariedText(n, seed));
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

// Decodes an LZMA2 stream (end byte added here) with `history` as preset dictionary.
// Returns false when liblzma rejects it.
bool Decode(const Bytes& stream, const uint8_t* history, size_t historySize, uint32_t dictSize,
            size_t expected, Bytes& back) {
    lzma_options_lzma opt;
    lzma_lzma_preset(&opt, 6);
    opt.dict_size = dictSize;
    if (historySize > 0) {
        opt.preset_dict = history;
        opt.preset_dict_size = static_cast<uint32_t>(historySize);
    }
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA2, &opt}, {LZMA_VLI_UNKNOWN, nullptr}};
    Bytes in = stream;
    in.push_back(0x00);
    back.assign(expected + 1, 0); // liblzma wants room for at least one byte
    size_t inPos = 0;
    size_t outPos = 0;
    const lzma_ret rc = lzma_raw_buffer_decode(filters, nullptr, in.data(), &inPos, in.size(),
                                               back.data(), &outPos, back.size());
    back.resize(outPos);
    return rc == LZMA_OK && inPos == in.size();
}

// The ranges of the uncompressed data that an LZMA2 stream holds as stored chunks.
std::vector<std::pair<size_t, size_t>> StoredRanges(const Bytes& stream) {
    std::vector<std::pair<size_t, size_t>> ranges;
    size_t at = 0;
    size_t pos = 0;
    while (at + 3 <= stream.size() && stream[at] != 0x00) {
        const uint8_t c = stream[at];
        const size_t size = (size_t{stream[at + 1]} << 8 | stream[at + 2]) + 1;
        if (c < 0x80) {
            ranges.emplace_back(pos, pos + size);
            at += 3 + size;
            pos += size;
            continue;
        }
        if (at + 5 > stream.size()) {
            break;
        }
        const size_t unpacked = (size_t{c & 0x1Fu} << 16) + size;
        const size_t packed = (size_t{stream[at + 3]} << 8 | stream[at + 4]) + 1;
        at += ((c >> 5) & 3) >= 2 ? 6 : 5;
        at += packed;
        pos += unpacked;
    }
    return ranges;
}

Lzma2Encoder::Options SmallOptions() {
    Lzma2Encoder::Options o;
    o.dictSize = 1u << 20;
    return o;
}

struct Case {
    const char* name;
    Bytes data;
};

std::vector<Case> Inputs() {
    std::vector<Case> cases;
    cases.push_back({"empty", {}});
    cases.push_back({"one byte", {0x41}});
    cases.push_back({"two bytes", {0x41, 0x41}});
    cases.push_back({"run", Bytes(100000, 0x00)});
    cases.push_back({"long run over a chunk", Bytes((2u << 20) + 1000, 0x5A)});
    {
        Bytes pattern;
        for (int i = 0; i < 50000; ++i) {
            pattern.push_back(static_cast<uint8_t>(i % 7 == 0 ? 0xE8 : (i * 31) % 251));
        }
        cases.push_back({"short period", pattern});
    }
    cases.push_back({"text", Text(300000, 1)});
    cases.push_back({"random", Random(300000, 2)});
    // Text that packs to about the 64 KiB compressed limit of one chunk, and random data
    // just under, at and over one stored chunk.
    cases.push_back({"text near 64 KiB packed", Text(330000, 3)});
    cases.push_back({"random 65535", Random(65535, 4)});
    cases.push_back({"random 65536", Random(65536, 5)});
    cases.push_back({"random 65537", Random(65537, 6)});
    // Around the 2 MiB limit of one chunk's unpacked size.
    for (size_t n : {(2u << 20) - 1, 2u << 20, (2u << 20) + 1}) {
        Bytes b(n);
        for (size_t i = 0; i < n; ++i) {
            b[i] = static_cast<uint8_t>((i / 3) % 5);
        }
        cases.push_back({"around 2 MiB", b});
    }
    // Chunks switch between stored and LZMA.
    cases.push_back({"alternating", Concat({Random(100000, 7), Text(150000, 8), Random(70000, 9),
                                            Text(5000, 10), Random(200000, 11), Text(90000, 12)})});
    // Repeats far apart, and matches of every length next to random bytes.
    {
        const Bytes r = Random(40000, 13);
        cases.push_back({"far repeat", Concat({r, Text(600000, 14), r})});
        Bytes mixed;
        std::mt19937 rng(15);
        while (mixed.size() < 400000) {
            if (mixed.size() > 1000 && rng() % 2) {
                const size_t len = 2 + rng() % 300;
                const size_t dist = 1 + rng() % std::min<size_t>(mixed.size(), 200000);
                for (size_t i = 0; i < len; ++i) {
                    mixed.push_back(mixed[mixed.size() - dist]);
                }
            } else {
                mixed.push_back(static_cast<uint8_t>(rng()));
            }
        }
        cases.push_back({"copies", mixed});
    }
    return cases;
}

TEST(Lzma2Encoder, WholeInputsDecode) {
    Lzma2Encoder enc(SmallOptions());
    for (const Case& c : Inputs()) {
        SCOPED_TRACE(c.name);
        Bytes out;
        enc.Encode(c.data.data(), 0, c.data.size(), true, out);
        Bytes back;
        ASSERT_TRUE(Decode(out, nullptr, 0, 1u << 20, c.data.size(), back));
        EXPECT_TRUE(back == c.data) << c.data.size() << " bytes";
        if (c.data.empty()) {
            EXPECT_TRUE(out.empty());
        }
    }
}

TEST(Lzma2Encoder, RandomDataIsStored) {
    Lzma2Encoder enc(SmallOptions());
    for (size_t n : {size_t{1}, size_t{1000}, size_t{65536}, size_t{65537}, size_t{1u << 20}}) {
        const Bytes data = Random(n, static_cast<unsigned>(n));
        Bytes out;
        enc.Encode(data.data(), 0, n, true, out);
        EXPECT_LE(out.size(), n + 3 * ((n + 65535) / 65536)) << n;
        ASSERT_FALSE(out.empty());
        EXPECT_EQ(out[0], 0x01) << n; // stored, with the dictionary reset
        Bytes back;
        ASSERT_TRUE(Decode(out, nullptr, 0, 1u << 20, n, back));
        EXPECT_TRUE(back == data) << n;
    }
}

TEST(Lzma2Encoder, CompressesText) {
    Lzma2Encoder enc(SmallOptions());
    const Bytes text = Text(1u << 20, 21);
    Bytes out;
    enc.Encode(text.data(), 0, text.size(), true, out);
    // liblzma at preset 6 packs the same text for comparison.
    lzma_options_lzma opt;
    lzma_lzma_preset(&opt, 6);
    opt.dict_size = 1u << 20;
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA2, &opt}, {LZMA_VLI_UNKNOWN, nullptr}};
    Bytes ref(text.size() + 1000);
    size_t refSize = 0;
    ASSERT_EQ(lzma_raw_buffer_encode(filters, nullptr, text.data(), text.size(), ref.data(),
                                     &refSize, ref.size()),
              LZMA_OK);
    EXPECT_LT(out.size(), text.size() / 4);
    EXPECT_LT(static_cast<double>(out.size()), refSize * 1.01) << refSize;
}

// A segment whose matches reach into the history: the first byte starts with 0xC0 (state
// reset and properties, no dictionary reset), and the repeat of the history costs little.
TEST(Lzma2Encoder, MatchesReachIntoHistory) {
    Lzma2Encoder enc(SmallOptions());
    const Bytes history = Random(200000, 31);
    for (const Bytes& tail :
         {Bytes(history.begin() + 1000, history.begin() + 150000),
          Concat({Text(50000, 32), Bytes(history.begin(), history.end())}), Random(70000, 33)}) {
        const Bytes buf = Concat({history, tail});
        Bytes out;
        enc.Encode(buf.data() + history.size(), history.size(), tail.size(), false, out);
        ASSERT_FALSE(out.empty());
        Bytes back;
        ASSERT_TRUE(Decode(out, history.data(), history.size(), 1u << 20, tail.size(), back));
        EXPECT_TRUE(back == tail);
        if (tail.size() != 70000) {
            EXPECT_EQ(out[0] & 0xE0, 0xC0);
            EXPECT_LT(out.size(), 60000u);
        } else {
            EXPECT_EQ(out[0], 0x02); // stored, no dictionary reset
        }
    }
}

// Long repeats of the far data before the history, which the tree's window does not
// reach, are found up to the reach and no farther: past it the decoder's dictionary no
// longer holds the bytes, and a decoder with a dictionary of the reach would fail.
TEST(Lzma2Encoder, LongRepeatsReachThroughTheFarData) {
    Lzma2Encoder::Options o;
    o.dictSize = 64u << 10;
    o.reach = 1u << 20;
    const Bytes far = Random(1200000, 61); // the last 16 KiB are the history
    auto slice = [&](size_t from, size_t n) {
        return Bytes(far.begin() + static_cast<ptrdiff_t>(from),
                     far.begin() + static_cast<ptrdiff_t>(from + n));
    };
    Bytes edited = slice(700000, 300000);
    for (size_t i = 5000; i < edited.size(); i += 10000) {
        edited[i] ^= 0x55;
    }
    const Bytes own = Random(100000, 62);
    const struct {
        const char* what;
        Bytes tail;
        size_t withFar, withoutFar; // the new bytes the output pays for
    } cases[] = {
        {"far repeat", slice(300000, 300000), 0, 300000},
        {"far repeat with a byte changed every 10 KiB", edited, 0, 300000},
        {"its own bytes again past the tree's window", Concat({own, Random(100000, 63), own}),
         200000, 200000},
        {"repeat past the reach", slice(0, 150000), 150000, 150000},
        {"repeat that falls past the reach as the segment goes on",
         Concat({Random(100000, 64), slice(far.size() - o.reach + 1000, 100000)}), 200000, 200000},
    };
    Lzma2Encoder enc(o);
    for (const auto& c : cases) {
        const Bytes buf = Concat({far, c.tail});
        const uint8_t* in = buf.data() + far.size();
        for (size_t farBytes : {far.size(), size_t{0}}) {
            Bytes out;
            enc.Encode(in, 16384, c.tail.size(), false, out, nullptr, farBytes);
            Bytes back;
            ASSERT_TRUE(Decode(out, far.data(), far.size(), o.reach, c.tail.size(), back))
                << c.what << " " << farBytes;
            EXPECT_TRUE(back == c.tail) << c.what << " " << farBytes;
            const size_t pay = farBytes > 0 ? c.withFar : c.withoutFar;
            EXPECT_GE(out.size(), pay) << c.what << " " << farBytes;
            EXPECT_LE(out.size(), pay + pay / 50 + 5000) << c.what << " " << farBytes;
        }
    }
    // At the stream's start there is no far data, but the segment's own repeats are found.
    Bytes out;
    const Bytes& ownTail = cases[2].tail;
    enc.Encode(ownTail.data(), 0, ownTail.size(), true, out);
    EXPECT_LE(out.size(), 200000u + 4000u);
    EXPECT_EQ(Lzma2Encoder::DictionaryByte(o.reach), enc.DictionaryByte());
}

// Segments encoded apart, each with the bytes before it as history, and joined as the 7z
// writer joins them, decode as one stream.
TEST(Lzma2Encoder, JoinedSegmentsDecodeAsOne) {
    const Bytes data = Concat({Text(500000, 41), Random(150000, 42), Text(400000, 43),
                               Bytes(100000, 7), Text(300000, 41)});
    struct Split {
        size_t segment;
        size_t history;
    };
    for (const Split& s : {Split{262144, 65536}, Split{400000, 400000}, Split{131072, 1}}) {
        Lzma2Encoder enc(SmallOptions());
        Bytes stream;
        for (size_t a = 0; a < data.size(); a += s.segment) {
            const size_t n = std::min(s.segment, data.size() - a);
            const size_t h = std::min(a, s.history);
            enc.Encode(data.data() + a, h, n, a == 0, stream);
        }
        Bytes back;
        ASSERT_TRUE(Decode(stream, nullptr, 0, 1u << 20, data.size(), back)) << s.segment;
        EXPECT_TRUE(back == data) << s.segment;
    }
}

TEST(Lzma2Encoder, OtherSettingsDecode) {
    const Bytes data = Concat({Text(200000, 51), Random(30000, 52), Text(100000, 53)});
    struct Setting {
        int lc, lp, pb;
        uint32_t nice, depth;
    };
    for (const Setting& s :
         {Setting{0, 2, 0, 8, 4}, Setting{4, 0, 4, 273, 100}, Setting{1, 3, 1, 32, 1}}) {
        Lzma2Encoder::Options o = SmallOptions();
        o.lc = s.lc;
        o.lp = s.lp;
        o.pb = s.pb;
        o.niceLen = s.nice;
        o.depth = s.depth;
        Lzma2Encoder enc(o);
        Bytes out;
        enc.Encode(data.data(), 0, data.size(), true, out);
        Bytes back; // the decoder takes lc, lp and pb from the chunk
        ASSERT_TRUE(Decode(out, nullptr, 0, o.dictSize, data.size(), back)) << s.lc << s.lp;
        EXPECT_TRUE(back == data) << s.lc << s.lp << s.pb;
    }
}

// A chunk that does not compress is cut at the packed limit and stored up to its full 64 KiB,
// past the step being coded. When the parser's plan ends exactly there because a long match
// (at least the nice length) starts there, the match finder has already entered that
// position, and the encoder must go on from it with that position's matches, not the next
// one's. Layout: random bytes (no E8/E9, which the 7z writer's x86 filter would change) up
// to a chain of overlapping 40-byte copies (every 40 bytes of it from a multiple of 20 are
// somewhere earlier, the last of them running on into the next bytes), which keeps one plan
// going to the end of the second 64 KiB, where a 100-byte copy starts; then text. The random
// part is long enough for the packed limit to be reached inside the chain and short enough
// for the chunk to be stored; the rows cover the width of that window.
TEST(Lzma2Encoder, StoredChunkEndsWhereALongMatchStarts) {
    constexpr size_t kCut = 2 * 65536;
    Lzma2Encoder::Options o = SmallOptions();
    o.niceLen = 48; // as the 7z writer
    o.depth = 16;
    Lzma2Encoder enc(o);
    for (size_t chain : {size_t{900}, size_t{920}, size_t{940}}) {
        std::mt19937 rng(7);
        auto byte = [&] {
            uint8_t c;
            do {
                c = static_cast<uint8_t>(rng());
            } while (c == 0xE8 || c == 0xE9);
            return c;
        };
        Bytes data(kCut - chain);
        std::generate(data.begin(), data.end(), byte);
        Bytes links(chain);
        std::generate(links.begin(), links.end(), byte);
        constexpr size_t kSources = 1000;   // where the earlier copies lie, 100 bytes apart
        constexpr size_t kLongFrom = 40000; // the source of the 100-byte copy
        for (size_t i = 0; i + 40 <= chain; i += 20) {
            std::copy_n(links.begin() + static_cast<ptrdiff_t>(i), 40,
                        data.begin() + static_cast<ptrdiff_t>(kSources + i * 5));
        }
        std::copy_n(data.begin() + kLongFrom, 4,
                    data.begin() + static_cast<ptrdiff_t>(kSources + (chain - 40) * 5 + 40));
        data.insert(data.end(), links.begin(), links.end());
        data.insert(data.end(), data.begin() + kLongFrom, data.begin() + kLongFrom + 100);
        const Bytes text = Text(200100, 8);
        data.insert(data.end(), text.begin(), text.end());
        ASSERT_EQ(data.size(), 331272u);

        Bytes out;
        enc.Encode(data.data(), 0, data.size(), true, out);
        Bytes back;
        ASSERT_TRUE(Decode(out, nullptr, 0, o.dictSize, data.size(), back)) << chain;
        EXPECT_TRUE(back == data) << chain;
        // The second 64 KiB went out as one stored chunk: the case is the one meant.
        const auto stored = StoredRanges(out);
        EXPECT_NE(std::find(stored.begin(), stored.end(), std::pair<size_t, size_t>{65536, kCut}),
                  stored.end())
            << chain;
    }
}

TEST(Lzma2Encoder, StopFlagEndsTheWork) {
    Lzma2Encoder enc(SmallOptions());
    const Bytes data = Text(1u << 20, 61);
    std::atomic<bool> stop{true};
    Bytes out;
    EXPECT_THROW(enc.Encode(data.data(), 0, data.size(), true, out, &stop), std::runtime_error);
    // The encoder is fit for the next segment.
    out.clear();
    enc.Encode(data.data(), 0, data.size(), true, out);
    Bytes back;
    ASSERT_TRUE(Decode(out, nullptr, 0, 1u << 20, data.size(), back));
    EXPECT_TRUE(back == data);
}

// The match finder's answers against every earlier position: lengths rise, every match is
// real and within the window, and the longest one (from four bytes on, where the tree
// decides) is as long as the longest that exists, up to the nice length.
TEST(Bt4MatchFinder, AgreesWithBruteForce) {
    struct Input {
        Bytes data;
        uint32_t dict;
        uint32_t nice;
    };
    Bytes copies = Random(3000, 71);
    std::mt19937 rng(72);
    while (copies.size() < 12000) {
        const size_t len = 2 + rng() % 40;
        const size_t dist = 1 + rng() % copies.size();
        for (size_t i = 0; i < len; ++i) {
            copies.push_back(copies[copies.size() - dist]);
        }
        copies.push_back(static_cast<uint8_t>(rng() % 4));
    }
    Bytes small(6000);
    for (uint8_t& b : small) {
        b = static_cast<uint8_t>(rng() % 3);
    }
    for (const Input& in : {Input{Text(12000, 73), 4096, 273}, Input{copies, 5000, 32},
                            Input{small, 4096, 16}, Input{Bytes(5000, 9), 4096, 64}}) {
        Bt4MatchFinder mf(in.dict, in.nice, 100000);
        mf.Reset(in.data.data(), in.data.size());
        Bt4MatchFinder::Match found[Bt4MatchFinder::kMaxMatches];
        const size_t n = in.data.size();
        for (size_t pos = 0; pos < n; ++pos) {
            const uint32_t count = mf.Find(found);
            const size_t limit = std::min<size_t>(in.nice, n - pos);
            size_t brute = 0;
            for (size_t d = 1; d <= std::min<size_t>(pos, in.dict); ++d) {
                size_t len = 0;
                while (len < limit && in.data[pos + len] == in.data[pos + len - d]) {
                    ++len;
                }
                brute = std::max(brute, len);
            }
            uint32_t prevLen = 1;
            for (uint32_t i = 0; i < count; ++i) {
                const auto& m = found[i];
                ASSERT_GT(m.len, prevLen) << pos;
                ASSERT_LE(m.len, limit) << pos;
                ASSERT_GE(m.dist, 1u) << pos;
                ASSERT_LE(m.dist, std::min<size_t>(pos, in.dict)) << pos;
                ASSERT_TRUE(std::equal(in.data.begin() + pos, in.data.begin() + pos + m.len,
                                       in.data.begin() + pos - m.dist))
                    << pos;
                prevLen = m.len;
            }
            const size_t longest = count > 0 ? found[count - 1].len : 0;
            if (brute >= 4 && n - pos >= 4) {
                ASSERT_EQ(longest, brute) << "position " << pos;
            }
        }
        EXPECT_EQ(mf.Position(), n);
    }
}

} // namespace

} // namespace qd::arctest
