#include "codec.h"

#include "parallel.h"
#include "unlha32.h"

#include <algorithm>
#include <cstring>
#include <queue>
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
// lets eight bytes be folded in at once.
struct CrcTable {
    uint16_t t[8][256];
    CrcTable() {
        for (unsigned i = 0; i < 256; ++i) {
            unsigned r = i;
            for (int k = 0; k < 8; ++k) {
                r = (r & 1) ? (r >> 1) ^ 0xA001u : r >> 1;
            }
            t[0][i] = static_cast<uint16_t>(r);
        }
        for (int k = 1; k < 8; ++k) {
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
    for (; i + 8 <= size; i += 8) {
        const uint8_t* p = data + i;
        const unsigned v = crc ^ (p[0] | (p[1] << 8));
        crc = static_cast<uint16_t>(t[7][v & 0xFF] ^ t[6][v >> 8] ^ t[5][p[2]] ^ t[4][p[3]] ^
                                    t[3][p[4]] ^ t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]]);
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
    constexpr uint32_t kFlushAt = 1u << 16;
    std::vector<uint8_t> window(dicsiz + kFlushAt + kMaxMatch + 8, 0);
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
constexpr int kHashBits = 15;
constexpr uint32_t kHashSize = 1u << kHashBits;
constexpr int kBlockSymbols = 16384;

// Match finder settings: chains are followed for at most kMaxChain candidates (a
// quarter of that once a good match is in hand), a match of kNiceLength ends the
// search, and one of kMaxLazy or more is taken without looking one byte further.
constexpr int kMaxChain = 96;
constexpr uint32_t kGoodLength = 16;
constexpr uint32_t kNiceLength = 128;
constexpr uint32_t kMaxLazy = 32;
// A match of the minimum length this far back costs more bits than three literals.
constexpr uint32_t kTooFar = 4096;

// Chunks are encoded in parallel; as each depends only on its own bytes and history,
// the output is the same for any number of threads.
constexpr uint32_t kChunkSize = static_cast<uint32_t>(kLh5ChunkSize);

// Builds code lengths (at most 16 bits) for the symbols with non-zero frequency and
// returns how many there are. Lengths of unused symbols are 0.
int MakeLengths(const uint32_t* freq, int n, uint8_t* len) {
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
    // Huffman tree: leaves 0..m-1, inner nodes m..2m-2.
    uint64_t weight[2 * kNC];
    int parent[2 * kNC];
    using Item = std::pair<uint64_t, int>;
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> heap;
    for (int i = 0; i < m; ++i) {
        weight[i] = freq[used[i]];
        heap.push({weight[i], i});
    }
    int next = m;
    while (heap.size() > 1) {
        Item a = heap.top();
        heap.pop();
        Item b = heap.top();
        heap.pop();
        weight[next] = a.first + b.first;
        parent[a.second] = next;
        parent[b.second] = next;
        heap.push({weight[next], next});
        ++next;
    }
    int depth[2 * kNC];
    depth[2 * m - 2] = 0;
    for (int k = 2 * m - 3; k >= 0; --k) {
        depth[k] = depth[parent[k]] + 1;
    }
    uint32_t lenCount[kMaxBits + 1] = {};
    for (int i = 0; i < m; ++i) {
        ++lenCount[std::min(depth[i], kMaxBits)];
    }
    // Lengths clipped to 16 bits over-subscribe the code: move leaves down until the
    // Kraft sum is exactly 1 again.
    uint64_t kraft = 0;
    for (int l = 1; l <= kMaxBits; ++l) {
        kraft += static_cast<uint64_t>(lenCount[l]) << (kMaxBits - l);
    }
    while (kraft > (1u << kMaxBits)) {
        --lenCount[kMaxBits];
        for (int l = kMaxBits - 1; l > 0; --l) {
            if (lenCount[l] != 0) {
                --lenCount[l];
                lenCount[l + 1] += 2;
                break;
            }
        }
        --kraft;
    }
    // The least frequent symbols get the longest codes.
    std::stable_sort(used, used + m, [&](int a, int b) { return freq[a] < freq[b]; });
    int k = 0;
    for (int l = kMaxBits; l >= 1; --l) {
        for (uint32_t j = 0; j < lenCount[l]; ++j) {
            len[used[k++]] = static_cast<uint8_t>(l);
        }
    }
    return m;
}

void MakeCodes(const uint8_t* len, int n, uint16_t* code) {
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

// MSB-first bits into a growing byte vector.
class BitWriter {
public:
    explicit BitWriter(std::vector<uint8_t>& out) : out_(out) {}
    void Put(int n, uint32_t v) {
        if (n == 0) {
            return;
        }
        acc_ = (acc_ << n) | (v & ((1u << n) - 1));
        count_ += n;
        while (count_ >= 8) {
            count_ -= 8;
            out_.push_back(static_cast<uint8_t>(acc_ >> count_));
        }
    }
    // Writes the last partial byte (its low bits zero) and returns the number of bits.
    uint64_t Finish() {
        const uint64_t bits = static_cast<uint64_t>(out_.size()) * 8 + count_;
        if (count_ > 0) {
            out_.push_back(static_cast<uint8_t>(acc_ << (8 - count_)));
            count_ = 0;
        }
        return bits;
    }

private:
    std::vector<uint8_t>& out_;
    uint64_t acc_ = 0;
    int count_ = 0;
};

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
        std::fill(head_, head_ + kHashSize, 0u);
        symCount_ = 0;
        std::fill(std::begin(cFreq_), std::end(cFreq_), 0);
        std::fill(std::begin(pFreq_), std::end(pFreq_), 0);
        inserted_ = 0;
        InsertUpTo(prime);
        Parse(prime);
        SendBlock();
        bw_ = nullptr;
        return bw.Finish();
    }

private:
    uint32_t Hash(uint32_t i) const {
        const uint32_t v = data_[i] | (data_[i + 1] << 8) | (data_[i + 2] << 16);
        return (v * 2654435761u) >> (32 - kHashBits);
    }
    // Hashes the positions below `upto` not hashed yet (those with three bytes left).
    void InsertUpTo(uint32_t upto) {
        const uint32_t last = size_ >= kThreshold ? size_ - kThreshold + 1 : 0;
        upto = std::min(upto, last);
        for (uint32_t i = inserted_; i < upto; ++i) {
            const uint32_t h = Hash(i);
            prev_[i & (kDicSize - 1)] = head_[h];
            head_[h] = i + 1;
        }
        inserted_ = std::max(inserted_, upto);
    }

    static uint32_t CommonLength(const uint8_t* a, const uint8_t* b, uint32_t maxLen) {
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

    // Longest match for position i within the dictionary, better than `prevLen`; 0 when
    // none of at least three bytes is found.
    uint32_t FindMatch(uint32_t i, uint32_t prevLen, uint32_t& dist) const {
        const uint32_t maxLen = std::min<uint32_t>(kMaxMatch, size_ - i);
        if (maxLen < kThreshold || prevLen >= maxLen) {
            return 0;
        }
        int chain = prevLen >= kGoodLength ? kMaxChain / 4 : kMaxChain;
        const uint32_t nice = std::min(kNiceLength, maxLen);
        uint32_t best = std::max<uint32_t>(prevLen, kThreshold - 1);
        uint32_t found = 0;
        uint32_t cand = head_[Hash(i)];
        uint32_t lastD = 0;
        const uint8_t* a = data_ + i;
        while (cand != 0 && chain-- > 0) {
            const uint32_t d = i - (cand - 1);
            if (d > kMaxDist || d <= lastD) {
                break; // beyond the window, or a slot already reused by a newer position
            }
            lastD = d;
            const uint8_t* b = a - d;
            if (b[best] == a[best] && b[0] == a[0] && b[1] == a[1]) {
                const uint32_t l = CommonLength(a, b, maxLen);
                if (l > best) {
                    best = l;
                    found = l;
                    dist = d;
                    if (l >= nice) {
                        break;
                    }
                }
            }
            cand = prev_[(cand - 1) & (kDicSize - 1)];
        }
        if (found == kThreshold && dist > kTooFar) {
            return 0;
        }
        return found;
    }

    // Lazy matching: a match is taken only when the next position has none longer.
    void Parse(uint32_t pos) {
        bool havePrev = false;
        uint32_t prevLen = 0, prevDist = 0;
        while (pos < size_) {
            uint32_t len = 0, dist = 0;
            InsertUpTo(pos);
            if (!(havePrev && prevLen >= kMaxLazy)) {
                len = FindMatch(pos, havePrev ? prevLen : 0, dist);
            }
            InsertUpTo(pos + 1);
            if (havePrev) {
                if (prevLen >= kThreshold && len <= prevLen) {
                    EmitMatch(prevLen, prevDist);
                    pos = pos - 1 + prevLen;
                    havePrev = false;
                    continue;
                }
                EmitLiteral(data_[pos - 1]);
            }
            havePrev = true;
            prevLen = len;
            prevDist = dist;
            ++pos;
        }
        if (havePrev) {
            if (prevLen >= kThreshold) {
                EmitMatch(prevLen, prevDist);
            } else {
                EmitLiteral(data_[pos - 1]);
            }
        }
    }

    void EmitLiteral(uint8_t c) { Emit(c, 0); }
    void EmitMatch(uint32_t len, uint32_t dist) {
        Emit(static_cast<uint16_t>(len - kThreshold + 256), static_cast<uint16_t>(dist - 1));
    }
    void Emit(uint16_t c, uint16_t p) {
        symC_[symCount_] = c;
        symP_[symCount_] = p;
        ++symCount_;
        ++cFreq_[c];
        if (c >= 256) {
            ++pFreq_[PosCode(p)];
        }
        if (symCount_ == kBlockSymbols) {
            SendBlock();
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

    int CLenCount() const {
        int n = kNC;
        while (n > 0 && cLen_[n - 1] == 0) {
            --n;
        }
        return n;
    }

    // Walks the literal lengths as they are sent: each nonzero length `k` alone
    // (count 1), each run of zero lengths as one step with k 0 and the run's length.
    template <class Visit> void ForEachCLenRun(Visit&& visit) const {
        int n = CLenCount();
        int i = 0;
        while (i < n) {
            int k = cLen_[i++];
            int count = 1;
            if (k == 0) {
                while (i < n && cLen_[i] == 0) {
                    ++i;
                    ++count;
                }
            }
            visit(k, count);
        }
    }

    void CountTFreq(uint32_t* tFreq) const {
        std::fill(tFreq, tFreq + kNT, 0);
        ForEachCLenRun([&](int k, int count) {
            if (k != 0) {
                ++tFreq[k + 2];
            } else if (count <= 2) {
                tFreq[0] += static_cast<uint32_t>(count);
            } else if (count <= 18) {
                ++tFreq[1];
            } else if (count == 19) {
                ++tFreq[0];
                ++tFreq[1];
            } else {
                ++tFreq[2];
            }
        });
    }

    void WriteCLen() {
        bw_->Put(kCBit, static_cast<uint32_t>(CLenCount()));
        ForEachCLenRun([&](int k, int count) {
            if (k != 0) {
                bw_->Put(ptLen_[k + 2], ptCode_[k + 2]);
            } else if (count <= 2) {
                for (int j = 0; j < count; ++j) {
                    bw_->Put(ptLen_[0], ptCode_[0]);
                }
            } else if (count <= 18) {
                bw_->Put(ptLen_[1], ptCode_[1]);
                bw_->Put(4, static_cast<uint32_t>(count - 3));
            } else if (count == 19) {
                bw_->Put(ptLen_[0], ptCode_[0]);
                bw_->Put(ptLen_[1], ptCode_[1]);
                bw_->Put(4, 15);
            } else {
                bw_->Put(ptLen_[2], ptCode_[2]);
                bw_->Put(kCBit, static_cast<uint32_t>(count - 20));
            }
        });
    }

    // Writes one block: its size, the three tables and the symbols.
    void SendBlock() {
        if (symCount_ == 0) {
            return;
        }
        bw_->Put(16, static_cast<uint32_t>(symCount_));
        int used = MakeLengths(cFreq_, kNC, cLen_);
        if (used >= 2) {
            MakeCodes(cLen_, kNC, cCode_);
            uint32_t tFreq[kNT];
            CountTFreq(tFreq);
            int tUsed = MakeLengths(tFreq, kNT, ptLen_);
            if (tUsed >= 2) {
                MakeCodes(ptLen_, kNT, ptCode_);
                WritePtLen(kNT, kTBit, 3);
            } else {
                int only = 0;
                while (only < kNT && tFreq[only] == 0) {
                    ++only;
                }
                std::fill(ptLen_, ptLen_ + kNT, 0);
                bw_->Put(kTBit, 0);
                bw_->Put(kTBit, static_cast<uint32_t>(only < kNT ? only : 0));
            }
            WriteCLen();
        } else {
            int only = 0;
            while (only < kNC && cFreq_[only] == 0) {
                ++only;
            }
            std::fill(cLen_, cLen_ + kNC, 0);
            bw_->Put(kTBit, 0);
            bw_->Put(kTBit, 0);
            bw_->Put(kCBit, 0);
            bw_->Put(kCBit, static_cast<uint32_t>(only));
        }
        int pUsed = MakeLengths(pFreq_, kNP, ptLen_);
        if (pUsed >= 2) {
            MakeCodes(ptLen_, kNP, ptCode_);
            WritePtLen(kNP, kPBit, -1);
        } else {
            int only = 0;
            while (only < kNP && pFreq_[only] == 0) {
                ++only;
            }
            std::fill(ptLen_, ptLen_ + kNP, 0);
            bw_->Put(kPBit, 0);
            bw_->Put(kPBit, static_cast<uint32_t>(only < kNP ? only : 0));
        }
        for (int i = 0; i < symCount_; ++i) {
            uint16_t c = symC_[i];
            bw_->Put(cLen_[c], cCode_[c]);
            if (c >= 256) {
                uint32_t p = symP_[i];
                int pc = PosCode(p);
                bw_->Put(ptLen_[pc], ptCode_[pc]);
                if (pc > 1) {
                    bw_->Put(pc - 1, p);
                }
            }
        }
        symCount_ = 0;
        std::fill(std::begin(cFreq_), std::end(cFreq_), 0);
        std::fill(std::begin(pFreq_), std::end(pFreq_), 0);
    }

    const uint8_t* data_ = nullptr;
    uint32_t size_ = 0;
    BitWriter* bw_ = nullptr;
    uint32_t head_[kHashSize]; // position + 1 of the newest entry of each hash, 0 = none
    uint32_t prev_[kDicSize];  // position + 1 of the entry before, by position
    uint32_t inserted_ = 0;

    uint16_t symC_[kBlockSymbols];
    uint16_t symP_[kBlockSymbols];
    int symCount_ = 0;
    uint32_t cFreq_[kNC];
    uint32_t pFreq_[kNP];
    uint8_t cLen_[kNC];
    uint16_t cCode_[kNC];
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

    void Run() {
        thread_local std::unique_ptr<ChunkEncoder> enc;
        if (!enc) {
            enc = std::make_unique<ChunkEncoder>();
        }
        out.clear();
        out.reserve(size - prime + size / 8 + 64);
        bits = enc->Encode(data.data(), prime, size, out);
    }
};

} // namespace

struct Lh5Encoder::State {
    explicit State(int threads) : pool(threads) {}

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

    std::unique_ptr<Lh5Chunk> NewChunk() {
        std::unique_ptr<Lh5Chunk> c = spare.Get(kDicSize + kChunkSize + 8);
        c->prime = 0;
        c->size = 0;
        return c;
    }

    // Hands the full chunk to the pool and starts the next one with its history.
    void SubmitFilling() {
        std::unique_ptr<Lh5Chunk> next = NewChunk();
        const uint32_t keep = std::min(filling->size, kDicSize);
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

Lh5Encoder::Lh5Encoder(ByteSink& out, uint64_t limit, int threads)
    : s_(new State(threads > 0 ? threads : EncoderThreads())) {
    s_->out = &out;
    s_->limit = limit;
    s_->filling = s_->NewChunk();
}

Lh5Encoder::~Lh5Encoder() = default;

void Lh5Encoder::Write(const uint8_t* data, size_t size) {
    State& s = *s_;
    while (size > 0 && !s.exceeded) {
        Lh5Chunk& c = *s.filling;
        const uint32_t room = c.prime + kChunkSize - c.size;
        const size_t n = std::min<size_t>(size, room);
        std::memcpy(c.data.data() + c.size, data, n);
        c.size += static_cast<uint32_t>(n);
        data += n;
        size -= n;
        if (c.size == c.prime + kChunkSize) {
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
