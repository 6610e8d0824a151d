#include "codec.h"

#include "hotloop.h"

#include "parallel.h"
#include "unlha32.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

namespace qd::lha {

namespace {

// Alphabet sizes: literals 0..255 and match lengths 3..256 (NC), the code-length
// alphabet (NT), and positions (NP, by dictionary size).
constexpr int kMaxMatch = 256;
constexpr int kThreshold = 3;
constexpr int kNC = 255 + kMaxMatch + 2 - kThreshold; // 510
constexpr int kCBit = 9;
constexpr int kNT = 19;
constexpr int kTBit = 5;
constexpr int kMaxBits = 16;

// t[0] is the byte table; t[k][b] is the CRC of byte b followed by k zero bytes, which
// lets sixteen bytes be folded in at once.
struct CrcTable {
    uint16_t t[16][256];
    CrcTable() {
        for (unsigned i = 0; i < 256; ++i) {
            unsigned r = i;
            for (int k = 0; k < 8; ++k) {
                r = (r & 1) ? (r >> 1) ^ 0xA001u : r >> 1;
            }
            t[0][i] = static_cast<uint16_t>(r);
        }
        for (int k = 1; k < 16; ++k) {
            for (unsigned i = 0; i < 256; ++i) {
                const unsigned prev = t[k - 1][i];
                t[k][i] = static_cast<uint16_t>((prev >> 8) ^ t[0][prev & 0xFF]);
            }
        }
    }
};
const CrcTable kCrc;

// ---- decoding ------------------------------------------------------------------------

// MSB-first bit reader over a source limited to `limit` bytes. Bits past the end read
// as zero; consuming any of them marks the stream as overrun.
class BitReader {
public:
    BitReader(ByteSource& in, uint64_t limit) : in_(in), left_(limit) {}

    uint32_t Peek16() {
        if (count_ < 16) {
            Refill();
        }
        return static_cast<uint32_t>(bits_ >> 48);
    }
    void Skip(int n) {
        if (count_ < n) {
            Refill();
        }
        bits_ <<= n;
        count_ -= n;
        if (padBits_ > count_) {
            overrun_ = true;
        }
    }
    uint32_t Get(int n) {
        if (n == 0) {
            return 0;
        }
        uint32_t v = Peek16() >> (16 - n);
        Skip(n);
        return v;
    }
    bool Overrun() const { return overrun_; }

private:
    void Refill() {
        while (count_ <= 56) {
            uint8_t b = 0;
            if (pos_ == end_ && left_ > 0) {
                size_t want = static_cast<size_t>(std::min<uint64_t>(left_, sizeof(buf_)));
                size_t got = in_.Read(buf_, want);
                if (got == 0) {
                    left_ = 0; // the source ended before its stated size
                } else {
                    left_ -= got;
                    pos_ = 0;
                    end_ = got;
                }
            }
            if (pos_ < end_) {
                b = buf_[pos_++];
            } else {
                padBits_ += 8;
            }
            bits_ |= static_cast<uint64_t>(b) << (56 - count_);
            count_ += 8;
        }
    }

    ByteSource& in_;
    uint64_t left_;
    uint8_t buf_[16384];
    size_t pos_ = 0;
    size_t end_ = 0;
    uint64_t bits_ = 0;
    int count_ = 0;
    int padBits_ = 0;
    bool overrun_ = false;
};

// Canonical Huffman decoding table: codes are assigned in order of length and, within a
// length, of symbol. A table must be complete (the Kraft sum exactly 1) unless it holds
// a single symbol sent without code bits.
class HuffTable {
public:
    static constexpr int kFastBits = 10;

    // Builds from code lengths; false for an over-subscribed or incomplete table.
    bool Build(const uint8_t* len, int n) {
        single_ = false;
        uint32_t count[kMaxBits + 1] = {};
        for (int i = 0; i < n; ++i) {
            if (len[i] > kMaxBits) {
                return false;
            }
            ++count[len[i]];
        }
        count[0] = 0;
        uint32_t code = 0;
        uint32_t offs[kMaxBits + 2] = {};
        for (int l = 1; l <= kMaxBits; ++l) {
            first_[l] = code;
            offs[l + 1] = offs[l] + count[l];
            if (code + count[l] > (1u << l)) {
                return false;
            }
            code = (code + count[l]) << 1;
            count_[l] = count[l];
        }
        if (code != (1u << (kMaxBits + 1))) {
            return false;
        }
        for (int l = 1; l <= kMaxBits; ++l) {
            index_[l] = offs[l];
        }
        uint32_t next[kMaxBits + 2];
        std::memcpy(next, offs, sizeof(next));
        std::fill(std::begin(fast_), std::end(fast_), 0);
        for (int sym = 0; sym < n; ++sym) {
            int l = len[sym];
            if (l == 0) {
                continue;
            }
            uint32_t k = next[l]++;
            symbols_[k] = static_cast<uint16_t>(sym);
            if (l <= kFastBits) {
                uint32_t c = first_[l] + (k - offs[l]);
                uint32_t lo = c << (kFastBits - l);
                uint32_t hi = (c + 1) << (kFastBits - l);
                for (uint32_t j = lo; j < hi; ++j) {
                    fast_[j] = static_cast<uint16_t>((sym << 5) | l);
                }
            }
        }
        return true;
    }

    void SetSingle(int sym) {
        single_ = true;
        singleSym_ = sym;
    }

    int Decode(BitReader& br) const {
        if (single_) {
            return singleSym_;
        }
        uint32_t v = br.Peek16();
        uint16_t e = fast_[v >> (16 - kFastBits)];
        if (e != 0) {
            br.Skip(e & 31);
            return e >> 5;
        }
        for (int l = kFastBits + 1; l <= kMaxBits; ++l) {
            uint32_t c = v >> (16 - l);
            if (c - first_[l] < count_[l]) {
                br.Skip(l);
                return symbols_[index_[l] + (c - first_[l])];
            }
        }
        // Unreachable for a complete table.
        throw CodecError(UNLHA_ERROR_HUFFMAN_CODE, "bad Huffman code");
    }

private:
    bool single_ = false;
    int singleSym_ = 0;
    uint32_t first_[kMaxBits + 1] = {};
    uint32_t count_[kMaxBits + 1] = {};
    uint32_t index_[kMaxBits + 1] = {};
    uint16_t symbols_[kNC] = {};
    uint16_t fast_[1 << kFastBits] = {};
};

[[noreturn]] void BadTable() {
    throw CodecError(UNLHA_ERROR_HUFFMAN_CODE, "bad Huffman table");
}

// Reads how many code lengths a table sends (`nbit` bits, at most `nn`). A count of
// zero is followed by the one symbol that every code stands for: the table is set to it
// and 0 returned.
int ReadLengthCount(BitReader& br, HuffTable& table, int nn, int nbit) {
    int n = static_cast<int>(br.Get(nbit));
    if (n == 0) {
        int c = static_cast<int>(br.Get(nbit));
        if (c >= nn) {
            BadTable();
        }
        table.SetSingle(c);
        return 0;
    }
    if (n > nn) {
        BadTable();
    }
    return n;
}

// Reads the lengths of the code-length table (nn = NT) or the position table.
void ReadPtLen(BitReader& br, HuffTable& table, int nn, int nbit, int special) {
    uint8_t len[32] = {};
    int n = ReadLengthCount(br, table, nn, nbit);
    if (n == 0) {
        return;
    }
    int i = 0;
    while (i < n) {
        uint32_t v = br.Peek16();
        int c = static_cast<int>(v >> 13);
        if (c == 7) {
            uint32_t mask = 1u << 12;
            while (v & mask) {
                mask >>= 1;
                ++c;
                if (c > kMaxBits) {
                    BadTable();
                }
            }
        }
        br.Skip(c < 7 ? 3 : c - 3);
        len[i++] = static_cast<uint8_t>(c);
        if (i == special) {
            int z = static_cast<int>(br.Get(2));
            while (z-- > 0 && i < nn) {
                len[i++] = 0;
            }
        }
    }
    if (!table.Build(len, nn)) {
        BadTable();
    }
}

void ReadCLen(BitReader& br, const HuffTable& tTable, HuffTable& cTable) {
    static thread_local uint8_t len[kNC];
    std::memset(len, 0, sizeof(len));
    int n = ReadLengthCount(br, cTable, kNC, kCBit);
    if (n == 0) {
        return;
    }
    int i = 0;
    while (i < n) {
        int c = tTable.Decode(br);
        if (c <= 2) {
            int run = 1;
            if (c == 1) {
                run = static_cast<int>(br.Get(4)) + 3;
            } else if (c == 2) {
                run = static_cast<int>(br.Get(kCBit)) + 20;
            }
            if (i + run > n) {
                BadTable();
            }
            i += run; // already zero
        } else {
            len[i++] = static_cast<uint8_t>(c - 2);
        }
        if (br.Overrun()) {
            throw CodecError(UNLHA_ERROR_BROKEN_DATA, "compressed data ends early");
        }
    }
    if (!cTable.Build(len, kNC)) {
        BadTable();
    }
}

struct DecoderTables {
    HuffTable t, c, p;
};

} // namespace

uint16_t Crc16(uint16_t crc, const uint8_t* data, size_t size) {
    const auto& t = kCrc.t;
    size_t i = 0;
    for (; i + 16 <= size; i += 16) {
        const uint8_t* p = data + i;
        const unsigned v = crc ^ (p[0] | (p[1] << 8));
        crc = static_cast<uint16_t>(t[15][v & 0xFF] ^ t[14][v >> 8] ^ t[13][p[2]] ^ t[12][p[3]] ^
                                    t[11][p[4]] ^ t[10][p[5]] ^ t[9][p[6]] ^ t[8][p[7]] ^
                                    t[7][p[8]] ^ t[6][p[9]] ^ t[5][p[10]] ^ t[4][p[11]] ^
                                    t[3][p[12]] ^ t[2][p[13]] ^ t[1][p[14]] ^ t[0][p[15]]);
    }
    for (; i < size; ++i) {
        crc = static_cast<uint16_t>(t[0][(crc ^ data[i]) & 0xFF] ^ (crc >> 8));
    }
    return crc;
}

int DictionaryBits(const char* m) {
    if (m[0] != '-' || m[1] != 'l' || m[2] != 'h' || m[4] != '-') {
        return 0;
    }
    switch (m[3]) {
    case '5':
        return 13;
    case '6':
        return 15;
    case '7':
        return 16;
    default:
        return 0;
    }
}

void Decode(int dicbit, ByteSource& in, uint64_t packedSize, uint64_t origSize, ByteSink& out) {
    if (dicbit < 13 || dicbit > 16) {
        throw CodecError(UNLHA_ERROR_METHOD, "unknown method");
    }
    const uint32_t dicsiz = 1u << dicbit;
    const int np = dicbit + 1;
    const int pbit = dicbit <= 13 ? 4 : 5;

    auto br = std::make_unique<BitReader>(in, packedSize);
    auto tables = std::make_unique<DecoderTables>();
    // A linear buffer: one dictionary of history (zeros at the start, which is what a
    // distance reaching before the data reads), then the bytes decoded since the last
    // flush. Once more than kFlushAt bytes are pending they go to `out` and the last
    // dictionary's worth moves to the front, so a match never wraps or runs off the end.
    // Data smaller than that needs no more room than its own size.
    constexpr uint32_t kFlushAt = 1u << 16;
    const uint32_t pending = static_cast<uint32_t>(std::min<uint64_t>(kFlushAt, origSize));
    std::vector<uint8_t> window(dicsiz + pending + kMaxMatch + 8, 0);
    uint8_t* const w = window.data();
    uint32_t loc = dicsiz;
    uint64_t done = 0;
    uint32_t blockLeft = 0;

    auto flush = [&] {
        out.Write(w + dicsiz, loc - dicsiz);
        std::memmove(w, w + loc - dicsiz, dicsiz);
        loc = dicsiz;
    };

    while (done < origSize) {
        if (blockLeft == 0) {
            blockLeft = br->Get(16);
            if (blockLeft == 0) {
                throw CodecError(UNLHA_ERROR_BROKEN_DATA, "empty block");
            }
            ReadPtLen(*br, tables->t, kNT, kTBit, 3);
            ReadCLen(*br, tables->t, tables->c);
            ReadPtLen(*br, tables->p, np, pbit, -1);
            if (br->Overrun()) {
                throw CodecError(UNLHA_ERROR_BROKEN_DATA, "compressed data ends early");
            }
        }
        --blockLeft;
        int c = tables->c.Decode(*br);
        if (c < 256) {
            w[loc++] = static_cast<uint8_t>(c);
            ++done;
        } else {
            uint32_t length = static_cast<uint32_t>(c - 256 + kThreshold);
            uint32_t pc = static_cast<uint32_t>(tables->p.Decode(*br));
            uint32_t dist = pc == 0 ? 0 : (1u << (pc - 1)) + br->Get(static_cast<int>(pc - 1));
            if (dist >= dicsiz) {
                throw CodecError(UNLHA_ERROR_BROKEN_DATA, "distance beyond the dictionary");
            }
            if (length > origSize - done) {
                length = static_cast<uint32_t>(origSize - done); // never write past the end
            }
            const uint8_t* from = w + loc - dist - 1;
            uint8_t* to = w + loc;
            if (dist + 1 >= length) {
                std::memcpy(to, from, length);
            } else {
                for (uint32_t k = 0; k < length; ++k) {
                    to[k] = from[k];
                }
            }
            loc += length;
            done += length;
        }
        if (loc - dicsiz >= kFlushAt) {
            flush();
        }
        if (br->Overrun()) {
            throw CodecError(UNLHA_ERROR_BROKEN_DATA, "compressed data ends early");
        }
    }
    flush();
}

// ---- encoding ------------------------------------------------------------------------

namespace {

constexpr int kDicBit = 13;
constexpr uint32_t kDicSize = 1u << kDicBit;
constexpr uint32_t kMaxDist = kDicSize - 1;
constexpr int kNP = kDicBit + 1;
constexpr int kPBit = 4;

// Match finder: positions are chained by a hash of their next four bytes; for matches of
// three bytes the newest position with the same hash of three bytes is kept on its own.
// A chain is followed for at most kMaxChain positions where the walk stands (kNextChain
// for the byte after, which only matters when it does better, and kInnerChain for the
// last byte of a short match); once a match of kGoodLength is found, only a quarter of
// what is left, and a match of kNiceLength ends the search.
constexpr int kHash4Bits = 15;
constexpr int kHash3Bits = 14;
constexpr int kMaxChain = 160;
constexpr int kNextChain = 40;
constexpr int kInnerChain = 8;
constexpr uint32_t kGoodLength = 16;
constexpr uint32_t kNiceLength = 192;
// At most this many matches are kept for a position, each longer and farther than the
// one before.
constexpr int kMaxCands = 8;

// The parse: the input is taken kSegment bytes at a time. A lazy walk picks the
// positions to search (its own choices, the byte after each unless the match there is
// kMaxLazy long or more, and the last byte of a match shorter than kInnerMatch, where
// another match may take over); the longest match found where the walk lands after a
// match, or at that last byte, is also extended backwards, by up to kBackExtend bytes,
// into the match before it, which gives the places where the two may meet. Then the
// cheapest way through the segment at the prices of the symbols is chosen over all of
// these.
constexpr uint32_t kSegment = 32768;
constexpr uint32_t kMaxLazy = 48;
constexpr uint32_t kInnerMatch = 8;
constexpr uint32_t kBackExtend = 8; // at most 8: the bytes are compared as one word
// A match is tried at its full length and at the lengths that end on another entry
// within kTailWindow bytes of its end.
constexpr uint32_t kTailWindow = 10;
// The matches of a segment share a pool; a segment ends early when it is full.
constexpr uint32_t kCandPool = 4 * kSegment;
// Prices are in 1/16 bits.
constexpr int kPriceBits = 4;
// The weight of the counts before a segment in its prices, against 1 for its own.
constexpr double kPriceHistory = 0.5;

// Blocks: the symbols of several segments are gathered (up to kBufSymbols) and cut into
// blocks where the estimated size of the tables and codes is least, at multiples of
// kSplitUnit symbols, each cut then moved by down to kSplitUnit / 64 either way; a block
// holds at most kMaxBlockSymbols (its count has 16 bits; larger blocks would save little
// on tables and cost more to weigh).
constexpr uint32_t kMaxBlockSymbols = 32767;
constexpr uint32_t kSplitUnit = 2048;
constexpr uint32_t kBufSymbols = 2 * 65536;
// After a cut at most one block is kept, so a full buffer always has room for a segment.
static_assert(kMaxBlockSymbols <= kBufSymbols - kSegment);
static_assert(kBackExtend <= 8);
static_assert(kMaxBlockSymbols <= 65535);
// The size estimate of a block's tables: a base, and so much per symbol used.
constexpr double kBlockTableBits = 100;
constexpr double kSymbolTableBits = 2.5;

// Chunks are encoded in parallel; as each depends only on its own bytes and history,
// the output is the same for any number of threads. A chunk is never larger than 1 MiB.
static_assert(kLh5ChunkSize <= (size_t{1} << 20));

// Code lengths of at most `limit` bits with the least sum of frequency times length for
// the m symbols `used`, sorted by frequency, the least first (m <= 2^limit), by
// package-merge: the list of each level holds the symbols merged with the pairs of the
// level below; the cheapest 2m - 2 items of the top list pick the lengths. The symbols
// taken at a level are always the least frequent ones, so a level only needs to know
// which of its items are symbols.
void PackageMerge(const uint32_t* freq, const int* used, int m, int limit, uint8_t* len) {
    uint64_t below[2 * kNC];
    uint64_t here[2 * kNC];
    uint8_t isLeaf[kMaxBits][2 * kNC];
    int belowSize = 0;
    for (int level = limit; level >= 1; --level) {
        uint8_t* leaf = isLeaf[level - 1];
        const int pairs = belowSize / 2;
        int a = 0, b = 0, k = 0;
        while (a < m || b < pairs) {
            const uint64_t pair = b < pairs ? below[2 * b] + below[2 * b + 1] : UINT64_MAX;
            if (a < m && freq[used[a]] <= pair) {
                here[k] = freq[used[a++]];
                leaf[k++] = 1;
            } else {
                here[k] = pair;
                leaf[k++] = 0;
                ++b;
            }
        }
        std::copy(here, here + k, below);
        belowSize = k;
    }
    for (int i = 0; i < m; ++i) {
        len[used[i]] = 0;
    }
    int take = 2 * m - 2;
    for (int level = 1; level <= limit && take > 0; ++level) {
        int leaves = 0;
        for (int k = 0; k < take; ++k) {
            leaves += isLeaf[level - 1][k];
        }
        for (int i = 0; i < leaves; ++i) {
            ++len[used[i]];
        }
        take = 2 * (take - leaves);
    }
}

} // namespace

// A Huffman code, unless it is deeper than the limit: then the best code within it.
QD_HOT_LOOP int MakeLengths(const uint32_t* freq, int n, uint8_t* len, int limit) {
    std::fill(len, len + n, 0);
    int used[kNC];
    int m = 0;
    for (int i = 0; i < n; ++i) {
        if (freq[i] != 0) {
            used[m++] = i;
        }
    }
    if (m < 2) {
        return m;
    }
    // The least frequent first: the leaves of the Huffman tree in order of weight.
    std::stable_sort(used, used + m, [&](int a, int b) QD_HOT_LOOP { return freq[a] < freq[b]; });
    // Huffman tree: leaves 0..m-1, inner nodes m..2m-2. Inner nodes are made in order of
    // weight, so the two lightest are always at the fronts of the leaves and the nodes.
    uint64_t weight[2 * kNC];
    int parent[2 * kNC];
    for (int i = 0; i < m; ++i) {
        weight[i] = freq[used[i]];
    }
    int leaf = 0;
    int node = m;
    int next = m;
    auto lightest = [&]() {
        return leaf < m && (node == next || weight[leaf] <= weight[node]) ? leaf++ : node++;
    };
    while (next < 2 * m - 1) {
        const int x = lightest();
        const int y = lightest();
        weight[next] = weight[x] + weight[y];
        parent[x] = next;
        parent[y] = next;
        ++next;
    }
    int depth[2 * kNC];
    depth[2 * m - 2] = 0;
    int deepest = 0;
    for (int k = 2 * m - 3; k >= 0; --k) {
        depth[k] = depth[parent[k]] + 1;
        deepest = std::max(deepest, depth[k]);
    }
    if (deepest > limit) {
        PackageMerge(freq, used, m, limit, len);
        return m;
    }
    for (int i = 0; i < m; ++i) {
        len[used[i]] = static_cast<uint8_t>(depth[i]);
    }
    return m;
}

namespace {

QD_HOT_LOOP void MakeCodes(const uint8_t* len, int n, uint16_t* code) {
    uint32_t count[kMaxBits + 2] = {};
    for (int i = 0; i < n; ++i) {
        ++count[len[i]];
    }
    uint32_t start[kMaxBits + 2] = {};
    for (int l = 1; l <= kMaxBits; ++l) {
        start[l + 1] = (start[l] + count[l]) << 1;
    }
    for (int i = 0; i < n; ++i) {
        code[i] = len[i] ? static_cast<uint16_t>(start[len[i]]++) : 0;
    }
}

int PosCode(uint32_t p) {
    return p == 0 ? 0 : 32 - __builtin_clz(p);
}

// MSB-first bits into a byte vector, four bytes at a time.
class BitWriter {
public:
    explicit BitWriter(std::vector<uint8_t>& out) : out_(out), len_(out.size()) {}
    // Appends the low `n` bits of `v` (n <= 32).
    QD_HOT_LOOP void Put(int n, uint32_t v) {
        acc_ = (acc_ << n) | (v & ((uint64_t{1} << n) - 1));
        count_ += n;
        if (count_ >= 32) {
            Flush();
        }
    }
    // Writes the whole bytes held, leaving fewer than eight bits.
    void Drain() { Flush(); }
    // Appends `n1` bits of `v1`, then `n2` bits of `v2` (each v without higher bits,
    // n1 + n2 <= 48), and writes the whole bytes without a branch on how many. Follows a
    // Drain or another PutTwo.
    QD_HOT_LOOP void PutTwo(int n1, uint32_t v1, int n2, uint32_t v2) {
        acc_ = (((acc_ << n1) | v1) << n2) | v2;
        count_ += n1 + n2;
        Flush();
    }
    // Writes the last bits (the final byte padded with zeros), trims the vector and
    // returns the number of bits.
    uint64_t Finish() {
        Flush();
        const uint64_t bits = static_cast<uint64_t>(len_) * 8 + static_cast<uint64_t>(count_);
        out_.resize(len_);
        if (count_ > 0) {
            out_.push_back(static_cast<uint8_t>(acc_ << (8 - count_)));
            count_ = 0;
        }
        return bits;
    }

private:
    // Stores the count_ bits held (at most 56), left-aligned, as eight bytes, and keeps
    // the part of a byte left over. The vector has at least eight bytes of room.
    void Flush() {
        if (out_.size() < len_ + 16) {
            out_.resize(std::max<size_t>(2 * out_.size(), len_ + 4096));
        }
        const uint64_t top = (acc_ << 1) << (63 - count_);
        const uint64_t be = __builtin_bswap64(top);
        std::memcpy(out_.data() + len_, &be, 8);
        len_ += static_cast<size_t>(count_ >> 3);
        count_ &= 7;
    }

    std::vector<uint8_t>& out_;
    size_t len_;
    uint64_t acc_ = 0;
    int count_ = 0;
};

// f * log2(f) for the block size estimates: by a small table for the common small
// counts, computed for the rest.
class EntropyTable {
public:
    EntropyTable() {
        for (uint32_t f = 1; f < kSize; ++f) {
            g_[f] = static_cast<float>(f * std::log2(static_cast<double>(f)));
        }
    }
    float operator()(uint32_t f) const {
        return f < kSize ? g_[f] : static_cast<float>(f) * std::log2(static_cast<float>(f));
    }

private:
    static constexpr uint32_t kSize = 4096;
    float g_[kSize] = {};
};
const EntropyTable kFLogF;

// Encodes one chunk into lh5 blocks. The working tables live as long as the thread.
class ChunkEncoder {
public:
    // Encodes data[prime, size) with data[0, prime) as history; `data` has 8 readable
    // bytes past `size`. Returns the number of bits written to `out`.
    uint64_t Encode(const uint8_t* data, uint32_t prime, uint32_t size, std::vector<uint8_t>& out) {
        data_ = data;
        size_ = size;
        BitWriter bw(out);
        bw_ = &bw;
        // What an earlier chunk left in the tables lies below this chunk's base by a
        // window or more, as far out of reach as an empty slot: they are cleared only
        // before the first chunk and when the bases would run out of range.
        if (nextBase_ == 0 || uint64_t{nextBase_} + size + kDicSize > UINT32_MAX) {
            std::fill(std::begin(head4_), std::end(head4_), 0u);
            std::fill(std::begin(head3_), std::end(head3_), 0u);
            nextBase_ = kDicSize;
        }
        base_ = nextBase_;
        nextBase_ = base_ + size + kDicSize;
        inserted_ = 0;
        symCount_ = 0;
        InsertUpTo(prime);
        bool priced = false;
        for (uint32_t pos = prime; pos < size_;) {
            // The first segment is priced by the choices of its own lazy walk, every
            // later one by the parse of the segment before.
            const uint32_t end = CollectMatches(pos, std::min(size_, pos + kSegment), !priced);
            SetPrices(!priced);
            Optimize(pos, end - pos);
            if (!priced) {
                // The walk's choices price the first parse only roughly: it is done again
                // at the prices of its own result.
                const uint32_t keep = symCount_;
                EmitPath(pos);
                symCount_ = keep;
                SetPrices(true);
                Optimize(pos, end - pos);
            }
            priced = true;
            EmitPath(pos);
            if (symCount_ > kBufSymbols - kSegment) {
                SendBlocks(false);
            }
            pos = end;
        }
        SendBlocks(true);
        bw_ = nullptr;
        return bw.Finish();
    }

private:
    static uint32_t Load32(const uint8_t* p) {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
    static uint32_t Hash4(uint32_t v) { return (v * 2654435761u) >> (32 - kHash4Bits); }
    static uint32_t Hash3(uint32_t v) { return ((v << 8) * 2246822519u) >> (32 - kHash3Bits); }

    // Hashes the positions below `upto` not hashed yet (those with three bytes left; the
    // fourth byte of the last may be slack past the end, which only costs a useless
    // chain entry).
    QD_HOT_LOOP void InsertUpTo(uint32_t upto) {
        const uint32_t last = size_ >= kThreshold ? size_ - kThreshold + 1 : 0;
        upto = std::min(upto, last);
        for (uint32_t i = inserted_; i < upto; ++i) {
            const uint32_t v = Load32(data_ + i);
            const uint32_t h = Hash4(v);
            const uint32_t at = i + base_;
            head3_[Hash3(v)] = at;
            prev_[at & (kDicSize - 1)] = head4_[h];
            head4_[h] = at;
        }
        inserted_ = std::max(inserted_, upto);
    }

    QD_HOT_LOOP static uint32_t CommonLength(const uint8_t* a, const uint8_t* b, uint32_t maxLen) {
        uint32_t l = 0;
        while (l + 8 <= maxLen) {
            uint64_t x, y;
            std::memcpy(&x, a + l, 8);
            std::memcpy(&y, b + l, 8);
            if (x != y) {
                return l + (__builtin_ctzll(x ^ y) >> 3);
            }
            l += 8;
        }
        while (l < maxLen && a[l] == b[l]) {
            ++l;
        }
        return l;
    }

    // A match or a step of the parse: length << 16 | distance (length 1: a literal).
    static uint32_t Cand(uint32_t len, uint32_t dist) { return (len << 16) | dist; }
    static uint32_t CandLen(uint32_t c) { return c >> 16; }
    static uint32_t CandDist(uint32_t c) { return c & 0xFFFF; }

    // Matches for position i that end by `end`, nearest first, each longer than the one
    // before, into `out` (at most kMaxCands; past that the last is replaced). Returns the
    // count.
    int FindMatches(uint32_t i, uint32_t end, uint32_t* out, int maxChain) const {
        const uint32_t maxLen = std::min<uint32_t>(kMaxMatch, end - i);
        if (maxLen < kThreshold) {
            return 0;
        }
        const uint32_t nice = std::min(kNiceLength, maxLen);
        const uint8_t* a = data_ + i;
        const uint32_t v = Load32(a);
        int count = 0;
        uint32_t best = kThreshold - 1;
        auto add = [&](uint32_t l, uint32_t d) {
            best = l;
            if (count == kMaxCands) {
                --count;
            }
            out[count++] = Cand(l, d);
        };
        // The tables hold position + base_ (at least kDicSize), so that an empty slot (0),
        // like any position out of the window, lies farther than kMaxDist.
        const uint32_t at = i + base_;
        if (const uint32_t d = at - head3_[Hash3(v)]; d <= kMaxDist) {
            const uint32_t l = CommonLength(a, a - d, maxLen);
            if (l > best) {
                add(l, d);
                if (l >= nice) {
                    return count;
                }
            }
        }
        // Along the chain the distances grow. A position in the window still has its own
        // link: the slot is taken again only by a position a window later.
        uint32_t tail = best >= 3 ? best - 3 : 0;
        uint32_t aTail = Load32(a + tail);
        uint32_t cand = head4_[Hash4(v)];
        for (int chain = maxChain; chain > 0; --chain) {
            const uint32_t d = at - cand;
            if (d > kMaxDist) {
                break;
            }
            const uint8_t* b = a - d;
            // The four bytes that end at `best` first: a longer match must have them.
            if (((Load32(b + tail) ^ aTail) | (Load32(b) ^ v)) == 0) {
                const uint32_t l = CommonLength(a, b, maxLen);
                if (l > best) {
                    const uint32_t before = best;
                    add(l, d);
                    if (l >= nice) {
                        break;
                    }
                    if (l >= kGoodLength && before < kGoodLength) {
                        chain = chain / 4 + 1;
                    }
                    tail = l - 3;
                    aTail = Load32(a + tail);
                }
            }
            cand = prev_[cand & (kDicSize - 1)];
        }
        return count;
    }

    // Finds the matches of the positions a lazy walk over [pos, end) visits and of the
    // backward extensions. Entry k is position pos + entryPos_[k], in increasing order,
    // with the matches cand_[entryCand_[k], entryCand_[k + 1]). With `count` the walk's
    // own choices are counted into segC_/segP_ as the first prices. Returns where the
    // segment ends: `end`, or sooner when the pool is full (matches may then reach past
    // it).
    QD_HOT_LOOP uint32_t CollectMatches(uint32_t pos, uint32_t end, bool count) {
        if (count) {
            std::fill(std::begin(segC_), std::end(segC_), 0u);
            std::fill(std::begin(segP_), std::end(segP_), 0u);
        }
        uint32_t used = 0;
        entryCount_ = 0;
        uint32_t unsearched = pos; // the first position after the last one searched
        auto addEntry = [&](uint32_t q) QD_HOT_LOOP {
            entryPos_[entryCount_] = q - pos;
            entryCand_[entryCount_++] = used;
        };
        // Searches q and returns its longest match (0 for none).
        auto search = [&](uint32_t q, int maxChain) QD_HOT_LOOP {
            InsertUpTo(q);
            uint32_t found[kMaxCands];
            const int n = FindMatches(q, end, found, maxChain);
            if (n == 0) {
                // Only a literal starts here, as anywhere without an entry.
                unsearched = q + 1;
                return 0u;
            }
            // The longest match may start sooner, inside the match the walk took before.
            const uint32_t len = CandLen(found[n - 1]);
            const uint32_t dist = CandDist(found[n - 1]);
            const uint32_t lim = std::min({kBackExtend, q - unsearched, kMaxMatch - len, q - dist});
            uint32_t e = 0;
            if (q >= dist + 8) {
                // The bytes before q and before its match, eight at a time, the nearest
                // first (in the high bytes).
                uint64_t x, y;
                std::memcpy(&x, data_ + q - 8, 8);
                std::memcpy(&y, data_ + q - dist - 8, 8);
                const uint64_t diff = x ^ y;
                e = std::min(lim,
                             diff == 0 ? 8u : static_cast<uint32_t>(__builtin_clzll(diff)) >> 3);
            } else {
                while (e < lim && data_[q - 1 - e] == data_[q - 1 - e - dist]) {
                    ++e;
                }
            }
            for (uint32_t k = e; k > 0; --k) {
                addEntry(q - k);
                cand_[used++] = Cand(len + k, dist);
            }
            addEntry(q);
            std::copy(found, found + n, cand_ + used);
            used += static_cast<uint32_t>(n);
            unsearched = q + 1;
            return found[n - 1];
        };
        uint32_t i = pos;
        uint32_t known = 0; // the longest match at i when it was searched already
        bool searched = false;
        while (i < end) {
            // Room for the three searches of a step.
            if (used + 3 * (kMaxCands + kBackExtend) > kCandPool) {
                end = i;
                break;
            }
            const uint32_t m = searched ? known : search(i, kMaxChain);
            searched = false;
            const uint32_t len = CandLen(m);
            if (len < kThreshold) {
                if (count) {
                    ++segC_[data_[i]];
                }
                ++i;
                continue;
            }
            if (i + 1 < end && len < kMaxLazy) {
                const uint32_t next = search(i + 1, kNextChain);
                if (CandLen(next) > len) {
                    if (count) {
                        ++segC_[data_[i]];
                    }
                    ++i;
                    known = next;
                    searched = true;
                    continue;
                }
            }
            if (count) {
                ++segC_[len - kThreshold + 256];
                ++segP_[PosCode(CandDist(m) - 1)];
            }
            if (len < kInnerMatch && i + len - 1 < end) {
                search(i + len - 1, kInnerChain);
            }
            i += len;
        }
        // Entries at or past a cut end are dropped.
        while (entryCount_ > 0 && entryPos_[entryCount_ - 1] >= end - pos) {
            used = entryCand_[--entryCount_];
        }
        entryCand_[entryCount_] = used;
        InsertUpTo(end);
        return end;
    }

    // Prices of the symbols by their counts: those of segC_/segP_ added to the ones before
    // at half their weight (unless `fresh`), as one segment holds too few symbols to
    // price the rarer ones well. The price is -log2 of a symbol's share, an unseen one
    // counted as half an occurrence; a position code's price includes its extra bits.
    QD_HOT_LOOP void SetPrices(bool fresh) {
        const double keep = fresh ? 0.0 : kPriceHistory;
        double totalC = 0, totalP = 0;
        for (int k = 0; k < kNC; ++k) {
            histC_[k] = histC_[k] * keep + segC_[k];
            totalC += histC_[k];
        }
        for (int k = 0; k < kNP; ++k) {
            histP_[k] = histP_[k] * keep + segP_[k];
            totalP += histP_[k];
        }
        auto fill = [](const double* freq, int n, double total, uint32_t* price) QD_HOT_LOOP {
            const double logTotal = std::log2(total + 1.0);
            auto priceOf = [](double bits) {
                return static_cast<uint32_t>(bits * (1 << kPriceBits) + 0.5);
            };
            // Counted as half an occurrence (log2 0.5 = -1), which is what most symbols
            // of a small chunk are: priced once.
            const uint32_t rare = priceOf(std::max(1.0, logTotal + 1.0));
            for (int k = 0; k < n; ++k) {
                price[k] =
                    freq[k] <= 0.5 ? rare : priceOf(std::max(1.0, logTotal - std::log2(freq[k])));
            }
        };
        fill(histC_, kNC, totalC, symPrice_);
        fill(histP_, kNP, totalP, distPrice_);
        for (int pc = 2; pc < kNP; ++pc) {
            distPrice_[pc] += static_cast<uint32_t>(pc - 1) << kPriceBits;
        }
    }

    // The price of a literal or of a match's length (kThreshold..kMaxMatch).
    uint32_t LitPrice(uint8_t b) const { return symPrice_[b]; }
    uint32_t LenPrice(uint32_t len) const { return symPrice_[len - kThreshold + 256]; }

    // The cheapest parse of data[pos, pos + n) over the matches of the entries, at the
    // current prices, worked from the end: entryCost_[k] is the price from entry k to the
    // end and entryStep_[k] the first symbol of that way (length << 16 | distance, length
    // 1 for a literal). Between entries only literals start, so the price from any
    // position is the literals up to the next entry plus that entry's price. A match is
    // tried at its full length and at each length that ends on an entry near its end.
    QD_HOT_LOOP void Optimize(uint32_t pos, uint32_t n) {
        const uint8_t* d = data_ + pos;
        entryPos_[entryCount_] = n; // the end, reached at no further cost
        // The literal prices summed.
        uint32_t sum = 0;
        for (uint32_t r = 0; r < n; ++r) {
            litSum_[r] = sum;
            sum += LitPrice(d[r]);
        }
        litSum_[n] = sum;
        uint32_t after = 0; // the price from entry k + 1
        entryCost_[entryCount_] = 0;
        // A way's price and its first length go together in one key (price << 9 | length),
        // so that the cheapest is a plain minimum.
        for (uint32_t k = entryCount_; k-- > 0;) {
            const uint32_t s = entryPos_[k];
            const uint32_t* lit = litSum_ + s;
            uint64_t best = Key(litSum_[entryPos_[k + 1]] - lit[0] + after, 1);
            uint32_t bestDist = 0;
            const uint32_t room = n - s;
            uint32_t prev = kThreshold - 1;
            // The entries after k, walked once over all the matches of k: their lengths
            // grow, and so do the ends that are tried.
            uint32_t e = k + 1;
            for (uint32_t c = entryCand_[k]; c < entryCand_[k + 1]; ++c) {
                const uint32_t len = std::min(CandLen(cand_[c]), room);
                if (len <= prev) {
                    continue;
                }
                const uint32_t dist = CandDist(cand_[c]);
                const uint32_t base = distPrice_[PosCode(dist - 1)];
                // Lengths that end on an entry, only near the full length: ending much
                // sooner rarely pays, and would mean a pass over every entry covered.
                const uint32_t from = std::max(prev + 1, len > kTailWindow ? len - kTailWindow : 0);
                // entryPos_[entryCount_] is n, which no match passes.
                while (entryPos_[e] < s + from) {
                    ++e;
                }
                uint64_t mine = ~uint64_t{0};
                for (; entryPos_[e] < s + len; ++e) {
                    const uint32_t l = entryPos_[e] - s;
                    mine = std::min(mine, Key(base + LenPrice(l) + entryCost_[e], l));
                }
                // The full length, then literals up to the next entry.
                mine = std::min(mine, Key(base + LenPrice(len) + litSum_[entryPos_[e]] - lit[len] +
                                              entryCost_[e],
                                          len));
                // Kept free of branches: which match wins is hard to predict.
                bestDist = mine < best ? dist : bestDist;
                best = std::min(best, mine);
                prev = len;
            }
            after = static_cast<uint32_t>(best >> 9);
            entryCost_[k] = after;
            entryStep_[k] = Cand(static_cast<uint32_t>(best & 511), bestDist);
        }
    }

    static uint64_t Key(uint32_t price, uint32_t len) {
        return (static_cast<uint64_t>(price) << 9) | len;
    }

    // A symbol of a block: its literal/length code c, and for a match the position p and
    // its code pc, which is kept so that it is worked out once.
    static uint32_t Sym(uint32_t c, int pc, uint32_t p) {
        return c | static_cast<uint32_t>(pc) << 9 | p << 16;
    }
    static uint32_t SymCode(uint32_t sym) { return sym & 0x1FF; }
    static int SymPosCode(uint32_t sym) { return static_cast<int>(sym >> 9 & 0xF); }
    static uint32_t SymPos(uint32_t sym) { return sym >> 16; }
    static_assert(kNC <= 0x200 && kNP <= 0x10 && kDicSize <= 0x10000);

    // Appends the chosen parse to the symbols (see Sym) and counts it into
    // segC_/segP_ for the prices of the next segment.
    QD_HOT_LOOP void EmitPath(uint32_t pos) {
        std::fill(std::begin(segC_), std::end(segC_), 0u);
        std::fill(std::begin(segP_), std::end(segP_), 0u);
        const uint8_t* d = data_ + pos;
        uint32_t r = 0;
        // entryPos_[entryCount_] is n, set by Optimize.
        for (uint32_t k = 0; k <= entryCount_; ++k) {
            const uint32_t at = entryPos_[k];
            if (at < r) {
                continue; // inside a match already taken
            }
            for (; r < at; ++r) {
                sym_[symCount_++] = d[r];
                ++segC_[d[r]];
            }
            if (k == entryCount_) {
                break;
            }
            const uint32_t step = entryStep_[k];
            const uint32_t len = CandLen(step);
            if (len == 1) {
                sym_[symCount_++] = d[r];
                ++segC_[d[r]];
            } else {
                const uint32_t c = len - kThreshold + 256;
                const uint32_t p = CandDist(step) - 1;
                const int pc = PosCode(p);
                sym_[symCount_++] = Sym(c, pc, p);
                ++segC_[c];
                ++segP_[pc];
            }
            r += len;
        }
    }

    // Cuts the gathered symbols into blocks and writes them. The cuts are first placed at
    // multiples of kSplitUnit symbols where the estimated total (the codes at the entropy
    // of each block's counts, plus a cost for each block's tables) is least, then each is
    // moved by finer steps where that lowers the estimate. Unless `last`, the final block
    // is kept back to grow with the next symbols.
    void SendBlocks(bool last) {
        const uint32_t n = symCount_;
        if (n == 0) {
            return;
        }
        const uint32_t units = (n + kSplitUnit - 1) / kSplitUnit;
        // Each unit's counts as a list of (symbol, count); position codes follow the
        // kNC literal/length symbols.
        uint32_t listed = 0;
        for (uint32_t u = 0; u < units; ++u) {
            uint32_t count[kNC + kNP + 1] = {}; // the last counts the literals' empty codes
            const uint32_t from = u * kSplitUnit, to = std::min(n, from + kSplitUnit);
            uint32_t matches = 0;
            for (uint32_t k = from; k < to; ++k) {
                const uint32_t c = SymCode(sym_[k]);
                const bool match = c >= 256;
                ++count[c];
                ++count[match ? kNC + SymPosCode(sym_[k]) : kNC + kNP];
                matches += match;
            }
            unitAt_[u] = listed;
            unitMatches_[u] = matches;
            for (int s = 0; s < kNC + kNP; ++s) {
                if (count[s] != 0) {
                    unitList_[listed++] = (static_cast<uint32_t>(s) << 16) | count[s];
                }
            }
        }
        unitAt_[units] = listed;

        const EntropyTable& g = kFLogF;
        cutCost_[0] = 0;
        for (uint32_t j = 1; j <= units; ++j) {
            // Blocks ending at unit j: grow the counts back one unit at a time.
            uint32_t count[kNC + kNP] = {};
            double sumG = 0; // sum of f log2 f over the symbols
            uint32_t used = 0, total = 0, matches = 0;
            const uint32_t blockEnd = std::min(n, j * kSplitUnit);
            cutCost_[j] = INFINITY;
            for (uint32_t i = j; i-- > 0 && blockEnd - i * kSplitUnit <= kMaxBlockSymbols;) {
                for (uint32_t k = unitAt_[i]; k < unitAt_[i + 1]; ++k) {
                    const uint32_t s = unitList_[k] >> 16;
                    const uint32_t f = count[s];
                    const uint32_t add = unitList_[k] & 0xFFFF;
                    sumG += g(f + add) - g(f);
                    used += f == 0;
                    count[s] = f + add;
                }
                total = blockEnd - i * kSplitUnit;
                matches += unitMatches_[i];
                const double bits =
                    g(total) + g(matches) - sumG + kBlockTableBits + kSymbolTableBits * used;
                if (cutCost_[i] + bits < cutCost_[j]) {
                    cutCost_[j] = cutCost_[i] + bits;
                    cutFrom_[j] = i;
                }
            }
        }
        uint32_t cuts = 0;
        for (uint32_t j = units; j > 0; j = cutFrom_[j]) {
            cutAt_[cuts++] = j;
        }
        // The block bounds in symbols, first to last.
        bound_[0] = 0;
        for (uint32_t k = 0; k < cuts; ++k) {
            bound_[k + 1] = std::min(n, cutAt_[cuts - 1 - k] * kSplitUnit);
        }
        RefineCuts(cuts);
        uint32_t start = 0;
        const uint32_t send = last ? cuts : cuts - 1;
        for (uint32_t k = 0; k < send; ++k) {
            SendBlock(sym_ + start, bound_[k + 1] - start);
            start = bound_[k + 1];
        }
        std::memmove(sym_, sym_ + start, (n - start) * sizeof(sym_[0]));
        symCount_ = n - start;
    }

    // A block's symbol counts (literals and lengths, then position codes) with the sum of
    // f log2 f over them and how many are used, for the size estimate of the cutting.
    struct BlockCounts {
        uint32_t count[kNC + kNP];
        uint32_t total;
        uint32_t matches;
        double sumG;
        uint32_t used;

        // The counts of units [from, to) of the cutting, which hold `symbols` symbols.
        void Count(const ChunkEncoder& e, uint32_t from, uint32_t to, uint32_t symbols) {
            std::fill(std::begin(count), std::end(count), 0u);
            matches = 0;
            for (uint32_t u = from; u < to; ++u) {
                for (uint32_t k = e.unitAt_[u]; k < e.unitAt_[u + 1]; ++k) {
                    count[e.unitList_[k] >> 16] += e.unitList_[k] & 0xFFFF;
                }
                matches += e.unitMatches_[u];
            }
            total = symbols;
            const EntropyTable& g = kFLogF;
            sumG = 0;
            used = 0;
            for (int s = 0; s < kNC + kNP; ++s) {
                sumG += g(count[s]);
                used += count[s] != 0;
            }
        }
        double Bits() const {
            const EntropyTable& g = kFLogF;
            return g(total) + g(matches) - sumG + kBlockTableBits + kSymbolTableBits * used;
        }
    };

    // The counts of a run of symbols that may change blocks, listed by symbol.
    struct Slice {
        uint32_t count[kNC + kNP] = {};
        uint16_t touched[kNC + kNP]; // each symbol once
        uint32_t nTouched = 0;
        uint32_t total = 0;
        uint32_t matches = 0;

        void Count(const uint32_t* sym, uint32_t from, uint32_t to) {
            for (uint32_t k = 0; k < nTouched; ++k) {
                count[touched[k]] = 0;
            }
            nTouched = 0;
            matches = 0;
            auto add = [&](uint32_t s) {
                if (count[s]++ == 0) {
                    touched[nTouched++] = static_cast<uint16_t>(s);
                }
            };
            for (uint32_t k = from; k < to; ++k) {
                const uint32_t c = SymCode(sym[k]);
                add(c);
                if (c >= 256) {
                    add(kNC + SymPosCode(sym[k]));
                    ++matches;
                }
            }
            total = to - from;
        }
        // Moves the slice's symbols out of `from` and into `to`, keeping both blocks' sums
        // (called with the two swapped, it undoes the move).
        void Move(BlockCounts& from, BlockCounts& to) const {
            const EntropyTable& g = kFLogF;
            for (uint32_t k = 0; k < nTouched; ++k) {
                const uint32_t s = touched[k];
                const uint32_t x = count[s];
                const uint32_t f = from.count[s];
                const uint32_t t = to.count[s];
                from.sumG += g(f - x) - g(f);
                to.sumG += g(t + x) - g(t);
                from.used -= f == x;
                to.used += t == 0;
                from.count[s] = f - x;
                to.count[s] = t + x;
            }
            from.total -= total;
            to.total += total;
            from.matches -= matches;
            to.matches += matches;
        }
    };

    // The units before a bound (the last may be short).
    static uint32_t Unit(uint32_t bound) { return (bound + kSplitUnit - 1) / kSplitUnit; }

    // Moves each bound between two of the `blocks` blocks in bound_ by a fraction of a
    // unit either way where that makes the estimate smaller: the cutting works a unit at
    // a time, which is cheaper than finer steps and finds nearly the same places.
    void RefineCuts(uint32_t blocks) {
        if (blocks < 2) {
            return;
        }
        BlockCounts* a = &refine_[0];
        BlockCounts* b = &refine_[1];
        // Blocks are counted before their first bound moves: they still span whole units.
        a->Count(*this, 0, Unit(bound_[1]), bound_[1]);
        for (uint32_t k = 1; k < blocks; ++k) {
            b->Count(*this, bound_[k] / kSplitUnit, Unit(bound_[k + 1]), bound_[k + 1] - bound_[k]);
            double best = a->Bits() + b->Bits();
            for (const uint32_t step : {kSplitUnit / 2, kSplitUnit / 4, kSplitUnit / 8,
                                        kSplitUnit / 16, kSplitUnit / 32, kSplitUnit / 64}) {
                const uint32_t at = bound_[k];
                for (const bool left : {true, false}) {
                    if (left ? at <= bound_[k - 1] + step : at + step >= bound_[k + 1]) {
                        continue; // no block may become empty
                    }
                    const uint32_t cut = left ? at - step : at + step;
                    if (cut - bound_[k - 1] > kMaxBlockSymbols ||
                        bound_[k + 1] - cut > kMaxBlockSymbols) {
                        continue;
                    }
                    // The symbols between the two places change blocks: try it, and undo
                    // it unless it pays.
                    BlockCounts& giver = left ? *a : *b;
                    BlockCounts& taker = left ? *b : *a;
                    slice_.Count(sym_, left ? cut : at, left ? at : cut);
                    slice_.Move(giver, taker);
                    const double bits = a->Bits() + b->Bits();
                    if (bits < best) {
                        best = bits;
                        bound_[k] = cut;
                        break;
                    }
                    slice_.Move(taker, giver);
                }
            }
            std::swap(a, b);
        }
    }

    void WritePtLen(int n, int nbit, int special) {
        while (n > 0 && ptLen_[n - 1] == 0) {
            --n;
        }
        bw_->Put(nbit, static_cast<uint32_t>(n));
        int i = 0;
        while (i < n) {
            int k = ptLen_[i++];
            if (k <= 6) {
                bw_->Put(3, static_cast<uint32_t>(k));
            } else {
                bw_->Put(k - 3, (1u << (k - 3)) - 2);
            }
            if (i == special) {
                while (i < 6 && ptLen_[i] == 0) {
                    ++i;
                }
                bw_->Put(2, static_cast<uint32_t>((i - 3) & 3));
            }
        }
    }

    // The bits WritePtLen spends on the lengths `len` of a table after their count: three
    // for a length up to 6 and one more for each bit above; with `special`, the zero
    // lengths right after that many are sent as a 2-bit count instead.
    static uint32_t PtTableBits(const uint8_t* len, int n, int special) {
        while (n > 0 && len[n - 1] == 0) {
            --n;
        }
        uint32_t bits = 0;
        int i = 0;
        while (i < n) {
            const int k = len[i++];
            bits += k <= 6 ? 3 : static_cast<uint32_t>(k - 3);
            if (i == special) {
                while (i < 6 && len[i] == 0) {
                    ++i;
                }
                bits += 2;
            }
        }
        return bits;
    }

    // Lengths for the code-length or the position table (n <= kNT symbols) with the least
    // bits for the codes and the table together: the Huffman code, or a flatter one where
    // its lengths of 7 bits and more cost more to send than they save. Returns how many
    // symbols are used.
    static int MakePtLengths(const uint32_t* freq, int n, int special, uint8_t* len) {
        const int used = MakeLengths(freq, n, len);
        if (used < 2) {
            return used;
        }
        auto bits = [&](const uint8_t* l) {
            uint64_t b = PtTableBits(l, n, special);
            for (int i = 0; i < n; ++i) {
                b += static_cast<uint64_t>(freq[i]) * l[i];
            }
            return b;
        };
        const int deepest = *std::max_element(len, len + n);
        const int shallowest = std::max(6, 32 - __builtin_clz(static_cast<uint32_t>(used - 1)));
        uint64_t best = bits(len);
        for (int limit = deepest - 1; limit >= shallowest; --limit) {
            uint8_t trial[kNT];
            MakeLengths(freq, n, trial, limit);
            const uint64_t b = bits(trial);
            if (b >= best) {
                break; // flatter still would cost more
            }
            best = b;
            std::copy(trial, trial + n, len);
        }
        return used;
    }

    int CLenCount() const {
        int n = kNC;
        while (n > 0 && cLen_[n - 1] == 0) {
            --n;
        }
        return n;
    }

    // A step of the literal/length table as sent: a length k as code-length symbol k + 2,
    // or a run of zero lengths as symbol 0 (one zero), 1 (3..18 zeros, four bits of
    // extra) or 2 (20 zeros and more, nine bits of extra).
    struct CLenStep {
        uint16_t sym;
        uint16_t extra;
    };
    static constexpr int kPieceRun = 36;
    static int ExtraBits(int tSym) { return tSym == 1 ? 4 : tSym == 2 ? kCBit : 0; }

    // The literal lengths as nonzero lengths k (kept as -k) and runs of zeros (kept as
    // their length, > 0), into cRuns_; returns how many, and the longest run of zeros up
    // to kPieceRun in `longest`.
    int CLenRuns(int n, int& longest) {
        int count = 0;
        longest = 0;
        for (int i = 0; i < n;) {
            if (cLen_[i] != 0) {
                cRuns_[count++] = static_cast<int16_t>(-cLen_[i++]);
                continue;
            }
            int z = 0;
            while (i < n && cLen_[i] == 0) {
                ++i;
                ++z;
            }
            cRuns_[count++] = static_cast<int16_t>(z);
            longest = std::max(longest, std::min(z, kPieceRun));
        }
        return count;
    }

    // Plans the steps of the `runs` entries of cRuns_ for symbols 0, 1 and 2 costing
    // cost[0..2] bits: each run of zeros the cheapest way, a run of 20 and more by one
    // symbol 2 or by pieces of 1 and 3..18 (beyond kPieceRun zeros always by symbol 2:
    // three pieces cost more). Returns the number of steps.
    int PlanCLen(int runs, int longest, const uint32_t* cost, CLenStep* steps) const {
        // byPieces[z]: the least bits for z zeros by single zeros and runs of 3..18;
        // piece[z]: the last piece of that way.
        uint32_t byPieces[kPieceRun + 1];
        uint8_t piece[kPieceRun + 1];
        byPieces[0] = 0;
        const uint32_t run = cost[1] + 4;
        for (int z = 1; z <= longest; ++z) {
            byPieces[z] = byPieces[z - 1] + cost[0];
            piece[z] = 1;
            for (int p = 3; p <= std::min(18, z); ++p) {
                if (byPieces[z - p] + run < byPieces[z]) {
                    byPieces[z] = byPieces[z - p] + run;
                    piece[z] = static_cast<uint8_t>(p);
                }
            }
        }
        const uint32_t longRun = cost[2] + kCBit;
        int count = 0;
        for (int r = 0; r < runs; ++r) {
            int z = cRuns_[r];
            if (z < 0) {
                steps[count++] = {static_cast<uint16_t>(2 - z), 0};
            } else if (z > kPieceRun || (z >= 20 && longRun <= byPieces[z])) {
                steps[count++] = {2, static_cast<uint16_t>(z - 20)};
            } else {
                while (z > 0) {
                    const int p = piece[z];
                    steps[count++] =
                        p == 1 ? CLenStep{0, 0} : CLenStep{1, static_cast<uint16_t>(p - 3)};
                    z -= p;
                }
            }
        }
        return count;
    }

    // Writes the code-length table and the literal/length table. The zero runs are
    // planned at guessed prices first, then again at the lengths of the code-length table
    // that plan gave, while that sends fewer bits.
    void WriteCTables() {
        const int n = CLenCount();
        int longest = 0;
        const int runs = CLenRuns(n, longest);
        uint32_t cost[3] = {3, 3, 3};
        uint64_t bestBits = UINT64_MAX;
        int bestTUsed = 0;
        for (int round = 0; round < 3; ++round) {
            const int count = PlanCLen(runs, longest, cost, trySteps_);
            uint32_t tFreq[kNT] = {};
            for (int k = 0; k < count; ++k) {
                ++tFreq[trySteps_[k].sym];
            }
            uint8_t tLen[kNT];
            const int tUsed = MakePtLengths(tFreq, kNT, 3, tLen);
            uint64_t bits = tUsed >= 2 ? kTBit + PtTableBits(tLen, kNT, 3) : 2 * kTBit;
            for (int s = 0; s < kNT; ++s) {
                bits += static_cast<uint64_t>(tFreq[s]) * (tLen[s] + ExtraBits(s));
            }
            if (bits >= bestBits) {
                break;
            }
            bestBits = bits;
            bestTUsed = tUsed;
            stepCount_ = count;
            std::copy(trySteps_, trySteps_ + count, steps_);
            std::copy(tLen, tLen + kNT, ptLen_);
            // A run symbol the table leaves out would cost a bit more than its longest code.
            const uint32_t deepest = *std::max_element(tLen, tLen + kNT);
            for (int s = 0; s < 3; ++s) {
                cost[s] = tLen[s] != 0 ? tLen[s] : deepest + 1;
            }
        }
        if (bestTUsed >= 2) {
            MakeCodes(ptLen_, kNT, ptCode_);
            WritePtLen(kNT, kTBit, 3);
        } else {
            // One code-length symbol for every step: it is sent without bits.
            std::fill(ptCode_, ptCode_ + kNT, 0);
            bw_->Put(kTBit, 0);
            bw_->Put(kTBit, steps_[0].sym);
        }
        bw_->Put(kCBit, static_cast<uint32_t>(n));
        for (int k = 0; k < stepCount_; ++k) {
            const int s = steps_[k].sym;
            bw_->Put(ptLen_[s], ptCode_[s]);
            bw_->Put(ExtraBits(s), steps_[k].extra);
        }
    }

    // Writes one block of `n` symbols: its size, the three tables and the codes.
    void SendBlock(const uint32_t* sym, uint32_t n) {
        std::fill(std::begin(cFreq_), std::end(cFreq_), 0u);
        std::fill(std::begin(pFreq_), std::end(pFreq_), 0u);
        uint32_t pCount[kNP + 1] = {}; // the last counts the literals
        for (uint32_t k = 0; k < n; ++k) {
            const uint32_t c = SymCode(sym[k]);
            ++cFreq_[c];
            ++pCount[c >= 256 ? SymPosCode(sym[k]) : kNP];
        }
        std::copy(pCount, pCount + kNP, pFreq_);
        bw_->Put(16, n);
        int used = MakeLengths(cFreq_, kNC, cLen_);
        if (used >= 2) {
            MakeCodes(cLen_, kNC, cCode_);
            WriteCTables();
        } else {
            int only = 0;
            while (only < kNC && cFreq_[only] == 0) {
                ++only;
            }
            // The one symbol is sent without bits: no length, and no code either.
            std::fill(cLen_, cLen_ + kNC, 0);
            std::fill(cCode_, cCode_ + kNC, 0);
            bw_->Put(kTBit, 0);
            bw_->Put(kTBit, 0);
            bw_->Put(kCBit, 0);
            bw_->Put(kCBit, static_cast<uint32_t>(only));
        }
        int pUsed = MakePtLengths(pFreq_, kNP, -1, ptLen_);
        if (pUsed >= 2) {
            MakeCodes(ptLen_, kNP, ptCode_);
            WritePtLen(kNP, kPBit, -1);
        } else {
            int only = 0;
            while (only < kNP && pFreq_[only] == 0) {
                ++only;
            }
            std::fill(ptLen_, ptLen_ + kNP, 0);
            std::fill(ptCode_, ptCode_ + kNP, 0);
            bw_->Put(kPBit, 0);
            bw_->Put(kPBit, static_cast<uint32_t>(only < kNP ? only : 0));
        }
        // Each symbol as two codes, the second empty for a literal (whose p is 0): literals
        // and matches mix too irregularly for a branch.
        bw_->Drain();
        for (uint32_t k = 0; k < n; ++k) {
            const uint32_t c = SymCode(sym[k]);
            const uint32_t p = SymPos(sym[k]);
            const int pc = SymPosCode(sym[k]);
            const int extra = pc > 1 ? pc - 1 : 0;
            const bool match = c >= 256;
            const int pLen = match ? ptLen_[pc] + extra : 0;
            const uint32_t pBits =
                (static_cast<uint32_t>(ptCode_[pc]) << extra) | (p & ((1u << extra) - 1));
            bw_->PutTwo(cLen_[c], cCode_[c], pLen, match ? pBits : 0);
        }
    }

    const uint8_t* data_ = nullptr;
    uint32_t size_ = 0;
    BitWriter* bw_ = nullptr;
    // Positions + base_ (0: none): the newest of each hash, and the one before each
    // position in its chain (at that value modulo the window).
    uint32_t head4_[1u << kHash4Bits];
    uint32_t head3_[1u << kHash3Bits];
    uint32_t prev_[kDicSize];
    uint32_t inserted_ = 0;
    // The value of position 0 of the chunk in the tables, and of the next chunk (0: the
    // tables are not cleared yet). Each chunk's base lies a window past the last value
    // stored for the chunk before.
    uint32_t base_ = 0;
    uint32_t nextBase_ = 0;

    // The segment being parsed.
    uint32_t entryPos_[kSegment + 1];
    uint32_t entryCand_[kSegment + 1];
    uint32_t entryCost_[kSegment + 1];
    uint32_t entryStep_[kSegment];
    uint32_t entryCount_ = 0;
    uint32_t cand_[kCandPool];
    uint32_t litSum_[kSegment + 1];
    uint32_t segC_[kNC];
    uint32_t segP_[kNP];
    double histC_[kNC] = {};
    double histP_[kNP] = {};
    uint32_t symPrice_[kNC]; // literals, then lengths from kThreshold
    uint32_t distPrice_[kNP];

    // The symbols gathered for blocks, and the work of cutting them.
    uint32_t sym_[kBufSymbols];
    uint32_t symCount_ = 0;
    static constexpr uint32_t kUnits = kBufSymbols / kSplitUnit;
    uint32_t unitAt_[kUnits + 1];
    uint32_t unitMatches_[kUnits];
    // A unit lists each symbol it holds once: at most the whole alphabet.
    uint32_t unitList_[kUnits * std::min<uint32_t>(kSplitUnit, kNC + kNP)];
    double cutCost_[kUnits + 1];
    uint32_t cutFrom_[kUnits + 1];
    uint32_t cutAt_[kUnits];
    uint32_t bound_[kUnits + 1];
    BlockCounts refine_[2];
    Slice slice_;

    // The block being written.
    uint32_t cFreq_[kNC];
    uint32_t pFreq_[kNP];
    uint8_t cLen_[kNC];
    uint16_t cCode_[kNC];
    CLenStep steps_[kNC];
    CLenStep trySteps_[kNC];
    int16_t cRuns_[kNC];
    int stepCount_ = 0;
    uint8_t ptLen_[kNT > kNP ? kNT : kNP];
    uint16_t ptCode_[kNT > kNP ? kNT : kNP];
};

// One chunk with its history, encoded by whichever thread runs it.
struct Lh5Chunk {
    std::vector<uint8_t> data; // history, then the chunk, then 8 bytes of slack
    uint32_t prime = 0;
    uint32_t size = 0; // history + chunk
    std::vector<uint8_t> out;
    uint64_t bits = 0;

    void Run();

    // Makes room for `bytes` (and the 8 bytes of slack) in `data`, growing it by halves
    // up to `full`: a small input never pays for a whole chunk's buffer.
    void Room(size_t bytes, size_t full) {
        if (data.size() < bytes + 8) {
            data.resize(std::min(std::max(bytes + 8, data.size() + data.size() / 2), full));
        }
    }
};

// Chunk encoders hold about 2 MiB of tables each and are made on first use; a few of
// those not in use are kept for the next chunk, on whichever thread it runs, as a pack
// on several threads starts its threads anew.
class EncoderStock {
public:
    std::unique_ptr<ChunkEncoder> Take() {
        {
            std::lock_guard<std::mutex> lock(m_);
            if (!kept_.empty()) {
                std::unique_ptr<ChunkEncoder> e = std::move(kept_.back());
                kept_.pop_back();
                return e;
            }
        }
        return std::make_unique<ChunkEncoder>();
    }
    void GiveBack(std::unique_ptr<ChunkEncoder> e) {
        std::lock_guard<std::mutex> lock(m_);
        if (kept_.size() < kKept) {
            kept_.push_back(std::move(e));
        }
    }

private:
    static constexpr size_t kKept = 4;
    std::mutex m_;
    std::vector<std::unique_ptr<ChunkEncoder>> kept_;
};

void Lh5Chunk::Run() {
    static EncoderStock stock;
    std::unique_ptr<ChunkEncoder> enc = stock.Take();
    out.clear();
    out.reserve(size - prime + size / 8 + 64);
    try {
        bits = enc->Encode(data.data(), prime, size, out);
    } catch (...) {
        stock.GiveBack(std::move(enc));
        throw;
    }
    stock.GiveBack(std::move(enc));
}

} // namespace

struct Lh5Encoder::State {
    State(int threads, size_t chunk)
        : chunkSize(static_cast<uint32_t>(std::clamp<size_t>(chunk, 1, kLh5ChunkSize))),
          pool(threads) {}

    const uint32_t chunkSize;
    ByteSink* out = nullptr;
    uint64_t limit = 0;
    bool exceeded = false;
    uint64_t outSize = 0;

    qd::arc::OrderedPool<Lh5Chunk> pool;
    std::unique_ptr<Lh5Chunk> filling; // the chunk being filled by Write
    qd::arc::SpareBuffers<Lh5Chunk> spare;

    // The chunks' bit streams joined into one.
    uint64_t bitBuf = 0;
    int bitCount = 0;
    std::vector<uint8_t> outBuf;

    // Bytes of a chunk's buffer: history, the chunk and the slack.
    size_t FullChunk() const { return kDicSize + chunkSize + 8; }

    std::unique_ptr<Lh5Chunk> NewChunk() {
        std::unique_ptr<Lh5Chunk> c = spare.Get(0);
        c->prime = 0;
        c->size = 0;
        return c;
    }

    // Hands the full chunk to the pool and starts the next one with its history.
    void SubmitFilling() {
        std::unique_ptr<Lh5Chunk> next = NewChunk();
        const uint32_t keep = std::min(filling->size, kDicSize);
        next->Room(keep, FullChunk());
        std::memcpy(next->data.data(), filling->data.data() + filling->size - keep, keep);
        next->prime = keep;
        next->size = keep;
        std::memset(filling->data.data() + filling->size, 0, 8);
        pool.Submit(std::move(filling));
        filling = std::move(next);
        while (pool.Full()) {
            Join(pool.Take());
        }
    }

    void Join(std::unique_ptr<Lh5Chunk> c) {
        if (!exceeded) {
            const uint8_t* p = c->out.data();
            uint64_t whole = c->bits / 8;
            if (bitCount == 0) {
                outBuf.insert(outBuf.end(), p, p + whole);
            } else {
                const int keep = bitCount;
                uint32_t acc = static_cast<uint32_t>(bitBuf & ((1u << keep) - 1));
                const size_t at = outBuf.size();
                outBuf.resize(at + whole);
                uint8_t* o = outBuf.data() + at;
                for (uint64_t k = 0; k < whole; ++k) {
                    acc = (acc << 8) | p[k];
                    o[k] = static_cast<uint8_t>(acc >> keep);
                }
                bitBuf = acc;
            }
            const int rest = static_cast<int>(c->bits % 8);
            if (rest > 0) {
                PutBits(rest, p[whole] >> (8 - rest));
            }
            if (outBuf.size() >= (1u << 16)) {
                FlushOut();
            }
        }
        spare.Keep(std::move(c));
    }

    void PutBits(int n, uint32_t v) {
        bitBuf = (bitBuf << n) | (v & ((1u << n) - 1));
        bitCount += n;
        while (bitCount >= 8) {
            bitCount -= 8;
            outBuf.push_back(static_cast<uint8_t>(bitBuf >> bitCount));
        }
    }

    // Sends the whole bytes gathered, in pieces of at most 64 KiB; once the limit is
    // reached nothing more is sent.
    void FlushOut() {
        if (exceeded) {
            outBuf.clear();
            return;
        }
        size_t done = 0;
        while (done < outBuf.size()) {
            const size_t n = std::min<size_t>(outBuf.size() - done, 1u << 16);
            outSize += n;
            if (outSize >= limit) {
                exceeded = true;
                break;
            }
            out->Write(outBuf.data() + done, n);
            done += n;
        }
        outBuf.clear();
    }
};

int EncoderThreads() {
    return qd::arc::UsableCpus();
}

Lh5Encoder::Lh5Encoder(ByteSink& out, uint64_t limit, int threads, size_t chunkSize)
    : s_(new State(threads > 0 ? threads : EncoderThreads(), chunkSize)) {
    s_->out = &out;
    s_->limit = limit;
    s_->filling = s_->NewChunk();
}

Lh5Encoder::~Lh5Encoder() = default;

void Lh5Encoder::Write(const uint8_t* data, size_t size) {
    State& s = *s_;
    while (size > 0 && !s.exceeded) {
        Lh5Chunk& c = *s.filling;
        const uint32_t room = c.prime + s.chunkSize - c.size;
        const size_t n = std::min<size_t>(size, room);
        c.Room(c.size + n, s.FullChunk());
        std::memcpy(c.data.data() + c.size, data, n);
        c.size += static_cast<uint32_t>(n);
        data += n;
        size -= n;
        if (c.size == c.prime + s.chunkSize) {
            s.SubmitFilling();
        }
    }
}

void Lh5Encoder::Finish() {
    State& s = *s_;
    if (s.exceeded) {
        return;
    }
    if (s.filling->size > s.filling->prime) {
        std::memset(s.filling->data.data() + s.filling->size, 0, 8);
        const bool hasHistory = s.filling->prime > 0;
        s.pool.SubmitLast(std::move(s.filling), hasHistory);
        s.filling = s.NewChunk();
    }
    while (!s.pool.Empty()) {
        s.Join(s.pool.Take());
    }
    if (s.bitCount > 0) {
        s.PutBits(8 - s.bitCount, 0);
    }
    s.FlushOut();
}

bool Lh5Encoder::Exceeded() const {
    return s_->exceeded;
}

uint64_t Lh5Encoder::OutputSize() const {
    return s_->outSize;
}

int Lh5Encoder::Threads() const {
    return s_->pool.Threads();
}

} // namespace qd::lha
