/*
 * Implements the LZSS-plus-Huffman coding of the -lh5-, -lh6- and -lh7- methods and a table-driven
 * CRC-16. Decode reads blocks, each a 16-bit symbol count followed by three canonical Huffman
 * tables (code lengths, literals and match lengths, position bit counts). It replays literals and
 * matches through a circular window and writes the window out each time it wraps. Lh5Encoder
 * buffers input in a sliding window, finds matches through hash chains with one step of lazy
 * evaluation, and writes each block of symbols with tables built from that block's frequencies. A
 * caller makes Write calls and then Finish; output that reaches the limit stops all further
 * writing.
 */
#include "codec.h"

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
// Example: 255 + 256 + 2 - 3 = 510 symbols. Symbols 0..255 are literals and 256..509 are match
// lengths 3..256.
constexpr int kNC = 255 + kMaxMatch + 2 - kThreshold; // 510
constexpr int kCBit = 9;
// Symbols 0..2 of the code-length alphabet encode zero runs, and 3..18 give lengths 1..16.
constexpr int kNT = 19;
constexpr int kTBit = 5;
constexpr int kMaxBits = 16;

// Reflected CRC-16 table with polynomial 0xA001, one entry per byte value, built at static
// initialization.
struct CrcTable {
    uint16_t t[256];
    CrcTable() {
        for (unsigned i = 0; i < 256; ++i) {
            unsigned r = i;
            for (int k = 0; k < 8; ++k) {
                r = (r & 1) ? (r >> 1) ^ 0xA001u : r >> 1;
            }
            t[i] = static_cast<uint16_t>(r);
        }
    }
};
const CrcTable kCrc;

// ---- decoding ------------------------------------------------------------------------

// MSB-first bit reader over a source limited to `limit` bytes. Bits past the end read
// as zero; consuming any of them marks the stream as overrun.
class BitReader {
public:
    // `limit` is the packed size: no more than that many bytes are taken from `in`.
    BitReader(ByteSource& in, uint64_t limit) : in_(in), left_(limit) {}

    // Returns the next 16 bits without consuming them. bits_ keeps the valid bits left-aligned at
    // the top of the 64-bit word.
    uint32_t Peek16() {
        if (count_ < 16) {
            Refill();
        }
        return static_cast<uint32_t>(bits_ >> 48);
    }
    // Refill leaves more than 56 bits, so skipping up to 16 never drives count_ below zero. Once
    // the padding exceeds the bits left, a padding bit has been consumed.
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
    // n may be at most 16. Get(0) returns 0 without consuming anything.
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
        // Adds whole bytes until more than 56 bits are held. The source is read in chunks of up to
        // 16384 bytes, never past left_. After the source runs out, zero bytes are added and
        // counted in padBits_.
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
            // Example: with count_ 0 the byte lands in bits 63..56, and the next byte lands in
            // bits 55..48.
            bits_ |= static_cast<uint64_t>(b) << (56 - count_);
            count_ += 8;
        }
    }

    ByteSource& in_;
    // left_ is how many bytes may still be read, and pos_/end_ index the current chunk in buf_.
    // count_ is the number of valid bits in bits_, and padBits_ is how many of those are zero
    // padding.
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
    // Codes up to 10 bits long decode with one lookup in fast_ (1024 entries). Longer codes are
    // found by scanning length by length.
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
        // Unused symbols (length 0) take no code space.
        count[0] = 0;
        uint32_t code = 0;
        uint32_t offs[kMaxBits + 2] = {};
        // first_[l] is the first code of length l, and offs[l] is where length-l symbols start in
        // symbols_. The code doubles at each length. Example: lengths {1,2,2} give the codes 0, 10
        // and 11.
        for (int l = 1; l <= kMaxBits; ++l) {
            first_[l] = code;
            offs[l + 1] = offs[l] + count[l];
            // More codes of this length than remain free means the table is over-subscribed.
            if (code + count[l] > (1u << l)) {
                return false;
            }
            code = (code + count[l]) << 1;
            count_[l] = count[l];
        }
        // A complete code reaches exactly 2^17 after the last doubling. With any other total,
        // codes would be left unassigned, so a single length-1 symbol must go through SetSingle
        // instead.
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
            // Symbols of one length take consecutive canonical codes in symbol order. For a short
            // code, every 10-bit index that starts with it is filled: length 3, code 101 fills 128
            // entries. An entry packs (symbol << 5) | length, and since the length is at least 1,
            // zero means "use the slow path".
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
        // A single-symbol table consumes no bits.
        if (single_) {
            return singleSym_;
        }
        uint32_t v = br.Peek16();
        uint16_t e = fast_[v >> (16 - kFastBits)];
        if (e != 0) {
            br.Skip(e & 31);
            return e >> 5;
        }
        // A code of length l is valid when its value minus first_[l] is below count_[l]. The
        // unsigned subtraction wraps for values under first_[l], so those fail as well.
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
    // Sized for the largest alphabet (kNC), which covers every table.
    uint16_t symbols_[kNC] = {};
    uint16_t fast_[1 << kFastBits] = {};
};

[[noreturn]] void BadTable() {
    throw CodecError(UNLHA_ERROR_HUFFMAN_CODE, "bad Huffman table");
}

// Reads the lengths of the code-length table (nn = NT) or the position table.
void ReadPtLen(BitReader& br, HuffTable& table, int nn, int nbit, int special) {
    // 32 entries cover nn, which is at most 19 for the code-length table and 17 for the position
    // table.
    uint8_t len[32] = {};
    // A count of 0 means a one-symbol table, whose symbol follows in nbit bits.
    int n = static_cast<int>(br.Get(nbit));
    if (n == 0) {
        int c = static_cast<int>(br.Get(nbit));
        if (c >= nn) {
            BadTable();
        }
        table.SetSingle(c);
        return;
    }
    if (n > nn) {
        BadTable();
    }
    int i = 0;
    while (i < n) {
        uint32_t v = br.Peek16();
        // Each length takes 3 bits. The value 7 is an escape: every following 1 bit adds one and a
        // 0 ends it. Example: 111 10 gives 8, and the Skip consumes 8 - 3 = 5 bits.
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
        // In the code-length table, a 2-bit count of further zero lengths (0..3) follows the third
        // length. The position table passes -1, so this never fires for it.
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
    // The array is static, so it stays off the stack, and it is cleared on every call because
    // skipped runs must read as zero.
    static thread_local uint8_t len[kNC];
    std::memset(len, 0, sizeof(len));
    int n = static_cast<int>(br.Get(kCBit));
    if (n == 0) {
        int c = static_cast<int>(br.Get(kCBit));
        if (c >= kNC) {
            BadTable();
        }
        cTable.SetSingle(c);
        return;
    }
    if (n > kNC) {
        BadTable();
    }
    int i = 0;
    while (i < n) {
        int c = tTable.Decode(br);
        // Symbol 0 is one zero, 1 is a 4-bit count plus 3 zeros (3..18), and 2 is a 9-bit count
        // plus 20 zeros (20..531). Any other symbol is the length c - 2. Example: symbol 1
        // followed by 0101 skips 8 lengths.
        if (c <= 2) {
            int run = 1;
            if (c == 1) {
                run = static_cast<int>(br.Get(4)) + 3;
            } else if (c == 2) {
                run = static_cast<int>(br.Get(kCBit)) + 20;
            }
            // A run reaching past the stated count is rejected.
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

// Feeds bytes low bit first through the table. The running crc is passed back in, so data can
// arrive in pieces.
uint16_t Crc16(uint16_t crc, const uint8_t* data, size_t size) {
    for (size_t i = 0; i < size; ++i) {
        crc = static_cast<uint16_t>(kCrc.t[(crc ^ data[i]) & 0xFF] ^ (crc >> 8));
    }
    return crc;
}

// Reads up to five characters of an id such as "-lh5-": lh5 gives 13 bits, lh6 gives 15 and lh7
// gives 16. Anything else gives 0.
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
    // 14 is accepted here too, although DictionaryBits never returns it.
    if (dicbit < 13 || dicbit > 16) {
        throw CodecError(UNLHA_ERROR_METHOD, "unknown method");
    }
    const uint32_t dicsiz = 1u << dicbit;
    const uint32_t mask = dicsiz - 1;
    // Position codes run from 0 to dicbit. pbit is 4 when 14 codes fit and 5 for up to 17 codes.
    const int np = dicbit + 1;
    const int pbit = dicbit <= 13 ? 4 : 5;

    // The reader's 16 KiB buffer and the three tables go on the heap rather than the stack.
    auto br = std::make_unique<BitReader>(in, packedSize);
    auto tables = std::make_unique<DecoderTables>();
    std::vector<uint8_t> window(dicsiz, 0);
    uint32_t loc = 0;
    uint64_t done = 0;
    uint32_t flushed = 0; // window index from which bytes have not gone to `out` yet
    uint32_t blockLeft = 0;

    // Writes window[flushed, upto) and then moves flushed to upto modulo the window size, so
    // flush(dicsiz) resets it to 0 at a wrap.
    auto flush = [&](uint32_t upto) {
        if (upto > flushed) {
            out.Write(window.data() + flushed, upto - flushed);
        }
        flushed = upto & mask;
    };

    while (done < origSize) {
        if (blockLeft == 0) {
            // Each block opens with its 16-bit symbol count, and a count of zero is rejected as
            // broken data.
            blockLeft = br->Get(16);
            if (blockLeft == 0) {
                throw CodecError(UNLHA_ERROR_BROKEN_DATA, "empty block");
            }
            // The code-length table must come first because the literal table is decoded through
            // it, and then the position table follows.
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
            window[loc++] = static_cast<uint8_t>(c);
            ++done;
            if (loc == dicsiz) {
                flush(dicsiz);
                loc = 0;
            }
        } else {
            uint32_t length = static_cast<uint32_t>(c - 256 + kThreshold);
            uint32_t pc = static_cast<uint32_t>(tables->p.Decode(*br));
            // Position code 0 gives distance 0. Otherwise the distance is 2^(pc-1) plus pc-1 extra
            // bits, and the copy starts dist+1 bytes back. Example: pc 3 with the extra bits 10
            // gives 6, so the copy starts 7 bytes back.
            uint32_t dist = pc == 0 ? 0 : (1u << (pc - 1)) + br->Get(static_cast<int>(pc - 1));
            // The mask wraps to the far end of the window, which early in a stream still holds its
            // zero fill.
            uint32_t from = (loc - dist - 1) & mask;
            if (length > origSize - done) {
                length = static_cast<uint32_t>(origSize - done); // never write past the end
            }
            // Copying byte by byte lets a match overlap its own output: with distance 0 the last
            // byte repeats `length` times.
            for (uint32_t k = 0; k < length; ++k) {
                window[loc++] = window[from];
                from = (from + 1) & mask;
                if (loc == dicsiz) {
                    flush(dicsiz);
                    loc = 0;
                }
            }
            done += length;
        }
        // Checked after every symbol, so reading zero padding counts as broken data.
        if (br->Overrun()) {
            throw CodecError(UNLHA_ERROR_BROKEN_DATA, "compressed data ends early");
        }
    }
    // Writes the part of the window that is not yet flushed.
    flush(loc);
}

// ---- encoding ------------------------------------------------------------------------

namespace {

// The encoder always writes lh5: an 8 KiB dictionary and 14 position codes sent in 4 bits.
constexpr int kDicBit = 13;
constexpr uint32_t kDicSize = 1u << kDicBit;
constexpr uint32_t kMaxDist = kDicSize - 1;
constexpr int kNP = kDicBit + 1;
constexpr int kPBit = 4;
// The buffer holds a dictionary of history, up to 64 KiB of new input and one maximum match of
// lookahead.
constexpr uint32_t kBufSize = kDicSize + 65536 + kMaxMatch;
constexpr int kHashBits = 15;
constexpr uint32_t kHashSize = 1u << kHashBits;
// Hash chains are followed for at most 128 links. A match of 64 bytes or more is taken at once,
// without the lazy check.
constexpr int kMaxChain = 128;
constexpr uint32_t kGoodLength = 64;
// Symbols per block, below the 65535 that the 16-bit block count can hold.
constexpr int kBlockSymbols = 16384;

// Builds code lengths (at most 16 bits) for the symbols with non-zero frequency and
// returns how many there are. Lengths of unused symbols are 0.
int MakeLengths(const uint32_t* freq, int n, uint8_t* len) {
    std::fill(len, len + n, 0);
    std::vector<int> used;
    for (int i = 0; i < n; ++i) {
        if (freq[i] != 0) {
            used.push_back(i);
        }
    }
    int m = static_cast<int>(used.size());
    // Fewer than two used symbols need no tree. Callers send those as single-symbol tables.
    if (m < 2) {
        return m;
    }
    // Huffman tree: leaves 0..m-1, inner nodes m..2m-2.
    std::vector<uint64_t> weight(2 * m - 1);
    std::vector<int> parent(2 * m - 1, -1);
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
    std::vector<int> depth(2 * m - 1, 0);
    // Inner nodes are numbered after their children, so walking downward from 2m-3 sets each
    // parent's depth before its children. The root, 2m-2, stays at depth 0.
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
    // Each pass removes one 16-bit code and splits one shorter leaf into two leaves one level
    // longer. In units of 2^-16 the sum changes by -1 - 2^(16-l) + 2 * 2^(15-l) = -1.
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
    std::vector<int> order(used);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return freq[a] < freq[b]; });
    size_t k = 0;
    // The counts per length sum to m, so `order` is used up exactly.
    for (int l = kMaxBits; l >= 1; --l) {
        for (uint32_t j = 0; j < lenCount[l]; ++j) {
            len[order[k++]] = static_cast<uint8_t>(l);
        }
    }
    return m;
}

// Assigns the same canonical codes that HuffTable::Build expects. start[l] is the first code of
// length l, given out in symbol order.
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

} // namespace

struct Lh5Encoder::State {
    ByteSink* out = nullptr;
    // Output stops once the running total reaches `limit`; after that, exceeded discards
    // everything.
    uint64_t limit = 0;
    bool exceeded = false;
    uint64_t outSize = 0;

    // output bits
    uint64_t bitBuf = 0;
    int bitCount = 0;
    // Staging buffer for the output; the sink sees it in batches of up to 64 KiB.
    uint8_t outBuf[65536];
    size_t outLen = 0;

    // LZ77 window
    std::unique_ptr<uint8_t[]> buf{new uint8_t[kBufSize + 8]};
    uint32_t bufStart = 0; // absolute position of buf[0]
    uint32_t avail = 0;    // bytes valid in buf
    uint32_t pos = 0;      // index in buf of the next byte to encode
    // head maps a 15-bit hash of three bytes to the newest absolute position with that hash. prev
    // links each position, modulo the dictionary size, to the previous one with the same hash.
    std::unique_ptr<uint32_t[]> head{new uint32_t[kHashSize]};
    std::unique_ptr<uint32_t[]> prev{new uint32_t[kDicSize]};
    uint32_t inserted = 0; // index in buf up to which positions are hashed
    // A match found at pos-1 is held back for one step in case pos starts a longer match.
    bool havePrev = false;
    uint32_t prevLen = 0, prevDist = 0;

    // block of symbols
    uint16_t symC[kBlockSymbols];
    uint16_t symP[kBlockSymbols];
    int symCount = 0;
    uint32_t cFreq[kNC];
    uint32_t pFreq[kNP];
    uint8_t cLen[kNC];
    uint16_t cCode[kNC];
    // The code-length table and the position table share these arrays in turn, sized for the
    // larger of the two.
    uint8_t ptLen[kNT > kNP ? kNT : kNP];
    uint16_t ptCode[kNT > kNP ? kNT : kNP];

    // Appends the low n bits, most significant bit first, and emits whole bytes. Only the bottom
    // bitCount bits of bitBuf are still pending.
    void PutBits(int n, uint32_t v) {
        if (n == 0) {
            return;
        }
        bitBuf = (bitBuf << n) | (v & ((1u << n) - 1));
        bitCount += n;
        while (bitCount >= 8) {
            bitCount -= 8;
            PutByte(static_cast<uint8_t>(bitBuf >> bitCount));
        }
    }
    void PutByte(uint8_t b) {
        outBuf[outLen++] = b;
        if (outLen == sizeof(outBuf)) {
            FlushOut();
        }
    }
    // Bytes are counted before they are written. The batch that brings the total to `limit` or
    // beyond is dropped and sets exceeded, so the sink gets fewer than `limit` bytes.
    void FlushOut() {
        if (outLen == 0 || exceeded) {
            outLen = 0;
            return;
        }
        outSize += outLen;
        if (outSize >= limit) {
            exceeded = true;
            outLen = 0;
            return;
        }
        out->Write(outBuf, outLen);
        outLen = 0;
    }

    // Reads buf[i..i+2]. Callers hash only positions that have three bytes available.
    uint32_t Hash(uint32_t i) const {
        return ((buf[i] << 10) ^ (buf[i + 1] << 5) ^ buf[i + 2]) & (kHashSize - 1);
    }
    // prev is indexed by absolute position modulo the dictionary, so links older than 8 KiB are
    // overwritten. FindMatch's distance checks stop the chain at them.
    void Insert(uint32_t i) {
        uint32_t h = Hash(i);
        uint32_t absPos = bufStart + i;
        prev[absPos & (kDicSize - 1)] = head[h];
        head[h] = absPos;
    }

    // Longest match for buf[i..] within the dictionary; length 0 when below 3.
    uint32_t FindMatch(uint32_t i, uint32_t& dist) const {
        uint32_t maxLen = std::min<uint32_t>(kMaxMatch, avail - i);
        if (maxLen < kThreshold) {
            return 0;
        }
        uint32_t absPos = bufStart + i;
        uint32_t cand = head[Hash(i)];
        uint32_t best = 0;
        uint32_t lastD = 0;
        for (int chain = 0; chain < kMaxChain; ++chain) {
            uint32_t d = absPos - cand; // wraps safely; stale entries fail the checks
            // The chain stops at distance 0, beyond the dictionary, or at a distance that does not
            // grow, which catches overwritten and stale links.
            if (d == 0 || d > kMaxDist || d <= lastD) {
                break;
            }
            lastD = d;
            const uint8_t* a = &buf[i];
            const uint8_t* b = &buf[i - d];
            // Quick reject: a candidate must match at the current best length and at its first
            // byte before the full compare runs.
            if (b[best] == a[best] && b[0] == a[0]) {
                uint32_t l = 0;
                while (l < maxLen && a[l] == b[l]) {
                    ++l;
                }
                if (l > best) {
                    best = l;
                    dist = d;
                    if (l == maxLen) {
                        break;
                    }
                }
            }
            cand = prev[cand & (kDicSize - 1)];
        }
        return best >= kThreshold ? best : 0;
    }

    void EmitLiteral(uint8_t c) { Emit(c, 0); }
    // Lengths 3..256 become symbols 256..509, and distances become dist - 1 (0..8190).
    void EmitMatch(uint32_t len, uint32_t dist) {
        Emit(static_cast<uint16_t>(len - kThreshold + 256), static_cast<uint16_t>(dist - 1));
    }
    void Emit(uint16_t c, uint16_t p) {
        symC[symCount] = c;
        symP[symCount] = p;
        ++symCount;
        ++cFreq[c];
        if (c >= 256) {
            ++pFreq[PosCode(p)];
        }
        if (symCount == kBlockSymbols) {
            SendBlock();
        }
    }
    // Bit length of p: 0 gives 0, 1 gives 1 and 6 gives 3. Example: p 6 is sent as code 3 with the
    // extra bits 10, which the decoder reads as 4 + 2.
    static int PosCode(uint32_t p) {
        int bits = 0;
        while (p) {
            ++bits;
            p >>= 1;
        }
        return bits;
    }

    // Trailing zero lengths are trimmed. Lengths up to 6 take 3 bits; longer lengths are written
    // as k-3 bits of ones ending in 0, so 8 becomes 11110.
    void WritePtLen(int n, int nbit, int special) {
        while (n > 0 && ptLen[n - 1] == 0) {
            --n;
        }
        PutBits(nbit, static_cast<uint32_t>(n));
        int i = 0;
        while (i < n) {
            int k = ptLen[i++];
            if (k <= 6) {
                PutBits(3, static_cast<uint32_t>(k));
            } else {
                PutBits(k - 3, (1u << (k - 3)) - 2);
            }
            // After the third length, the zeros at indices 3..5 (at most 3) are skipped and their
            // count goes into 2 bits.
            if (i == special) {
                while (i < 6 && ptLen[i] == 0) {
                    ++i;
                }
                PutBits(2, static_cast<uint32_t>((i - 3) & 3));
            }
        }
    }

    int CLenCount() const {
        int n = kNC;
        while (n > 0 && cLen[n - 1] == 0) {
            --n;
        }
        return n;
    }

    // Tallies exactly the run and length symbols that WriteCLen emits, so both must keep the same
    // run rules. A run of 1-2 zeros uses symbol 0 per zero, 3-18 uses symbol 1, 19 uses a 0 and
    // then an 18-run, and 20 or more uses symbol 2.
    void CountTFreq(uint32_t* tFreq) {
        std::fill(tFreq, tFreq + kNT, 0);
        int n = CLenCount();
        int i = 0;
        while (i < n) {
            int k = cLen[i++];
            if (k == 0) {
                int count = 1;
                while (i < n && cLen[i] == 0) {
                    ++i;
                    ++count;
                }
                if (count <= 2) {
                    tFreq[0] += static_cast<uint32_t>(count);
                } else if (count <= 18) {
                    ++tFreq[1];
                } else if (count == 19) {
                    ++tFreq[0];
                    ++tFreq[1];
                } else {
                    ++tFreq[2];
                }
            } else {
                ++tFreq[k + 2];
            }
        }
    }

    void WriteCLen() {
        int n = CLenCount();
        PutBits(kCBit, static_cast<uint32_t>(n));
        int i = 0;
        while (i < n) {
            int k = cLen[i++];
            if (k == 0) {
                int count = 1;
                while (i < n && cLen[i] == 0) {
                    ++i;
                    ++count;
                }
                if (count <= 2) {
                    for (int j = 0; j < count; ++j) {
                        PutBits(ptLen[0], ptCode[0]);
                    }
                } else if (count <= 18) {
                    PutBits(ptLen[1], ptCode[1]);
                    PutBits(4, static_cast<uint32_t>(count - 3));
                } else if (count == 19) {
                    PutBits(ptLen[0], ptCode[0]);
                    PutBits(ptLen[1], ptCode[1]);
                    PutBits(4, 15);
                } else {
                    PutBits(ptLen[2], ptCode[2]);
                    PutBits(kCBit, static_cast<uint32_t>(count - 20));
                }
            } else {
                PutBits(ptLen[k + 2], ptCode[k + 2]);
            }
        }
    }

    // Writes one block: its size, the three tables and the symbols.
    void SendBlock() {
        if (symCount == 0) {
            return;
        }
        PutBits(16, static_cast<uint32_t>(symCount));
        int used = MakeLengths(cFreq, kNC, cLen);
        // With two or more literal/length symbols, their lengths go through the code-length table.
        // If that table itself uses only one symbol, it is sent as count 0 followed by the symbol.
        if (used >= 2) {
            MakeCodes(cLen, kNC, cCode);
            uint32_t tFreq[kNT];
            CountTFreq(tFreq);
            int tUsed = MakeLengths(tFreq, kNT, ptLen);
            if (tUsed >= 2) {
                MakeCodes(ptLen, kNT, ptCode);
                WritePtLen(kNT, kTBit, 3);
            } else {
                int only = 0;
                while (only < kNT && tFreq[only] == 0) {
                    ++only;
                }
                std::fill(ptLen, ptLen + kNT, 0);
                PutBits(kTBit, 0);
                PutBits(kTBit, static_cast<uint32_t>(only < kNT ? only : 0));
            }
            WriteCLen();
        } else {
            int only = 0;
            while (only < kNC && cFreq[only] == 0) {
                ++only;
            }
            std::fill(cLen, cLen + kNC, 0);
            PutBits(kTBit, 0);
            PutBits(kTBit, 0);
            PutBits(kCBit, 0);
            PutBits(kCBit, static_cast<uint32_t>(only));
        }
        // ptLen is reused for positions only after WriteCLen has finished with the code-length
        // codes. A block without matches sends position symbol 0 as a single-symbol table.
        int pUsed = MakeLengths(pFreq, kNP, ptLen);
        if (pUsed >= 2) {
            MakeCodes(ptLen, kNP, ptCode);
            WritePtLen(kNP, kPBit, -1);
        } else {
            int only = 0;
            while (only < kNP && pFreq[only] == 0) {
                ++only;
            }
            std::fill(ptLen, ptLen + kNP, 0);
            PutBits(kPBit, 0);
            PutBits(kPBit, static_cast<uint32_t>(only < kNP ? only : 0));
        }
        // Each match writes its position code and then pc-1 extra bits. pc 1 means exactly 1, so
        // it needs none.
        for (int i = 0; i < symCount; ++i) {
            uint16_t c = symC[i];
            PutBits(cLen[c], cCode[c]);
            if (c >= 256) {
                uint32_t p = symP[i];
                int pc = PosCode(p);
                PutBits(ptLen[pc], ptCode[pc]);
                if (pc > 1) {
                    PutBits(pc - 1, p);
                }
            }
        }
        // Counts are reset so the next block's tables reflect only its own symbols.
        symCount = 0;
        std::fill(std::begin(cFreq), std::end(cFreq), 0);
        std::fill(std::begin(pFreq), std::end(pFreq), 0);
    }

    // Encodes what the window holds; with `final` false it keeps a full match length of
    // lookahead so that matches are never cut short by the buffer's end.
    void Compress(bool final) {
        // Example: with avail 1000 and final false, encoding stops before pos 744, leaving 256
        // bytes of lookahead.
        uint32_t stop = final ? avail : (avail > kMaxMatch ? avail - kMaxMatch : 0);
        while (pos < stop && !exceeded) {
            uint32_t dist = 0;
            uint32_t len = 0;
            if (avail - pos >= kThreshold) {
                // Positions skipped over by a match are hashed here so later searches can find
                // them. Positions with fewer than three bytes left are passed over.
                while (inserted < pos) {
                    if (avail - inserted >= kThreshold) {
                        Insert(inserted);
                    }
                    ++inserted;
                }
                len = FindMatch(pos, dist);
                Insert(pos);
                inserted = pos + 1;
            }
            // The pending match is used unless this position found a strictly longer one; in that
            // case pos-1 goes out as a literal. Example: 5 pending and 6 here gives a literal, and
            // the 6 becomes pending.
            if (havePrev) {
                if (prevLen >= kThreshold && len <= prevLen) {
                    EmitMatch(prevLen, prevDist);
                    pos = pos - 1 + prevLen;
                    havePrev = false;
                    continue;
                }
                EmitLiteral(buf[pos - 1]);
                havePrev = false;
            }
            if (len >= kGoodLength) {
                EmitMatch(len, dist);
                pos += len;
                continue;
            }
            havePrev = true;
            prevLen = len;
            prevDist = dist;
            ++pos;
        }
        if (final && havePrev && !exceeded) {
            if (prevLen >= kThreshold) {
                EmitMatch(prevLen, prevDist);
            } else {
                EmitLiteral(buf[pos - 1]);
            }
            havePrev = false;
        }
    }

    // Keeps the last dictionary's worth of bytes before `pos` and drops the rest.
    void Slide() {
        // One extra byte is kept while a match is pending, since Compress reads buf[pos-1] for it.
        // Example: pos 70000 with nothing pending keeps 8192 bytes and drops 61808.
        uint32_t keep = std::min(pos, kDicSize) + (havePrev ? 1 : 0);
        keep = std::min(keep, pos);
        uint32_t drop = pos - keep;
        if (drop == 0) {
            return;
        }
        std::memmove(buf.get(), buf.get() + drop, avail - drop);
        avail -= drop;
        pos -= drop;
        inserted = inserted > drop ? inserted - drop : 0;
        // bufStart rises by the amount dropped, so absolute positions in head and prev stay valid.
        bufStart += drop;
    }
};

// Example: the first byte gets the absolute position 8193, so a zeroed head entry gives distance
// 8193, beyond kMaxDist (8191), and is rejected.
Lh5Encoder::Lh5Encoder(ByteSink& out, uint64_t limit) : s_(new State) {
    s_->out = &out;
    s_->limit = limit;
    std::fill(s_->head.get(), s_->head.get() + kHashSize, 0u);
    std::fill(s_->prev.get(), s_->prev.get() + kDicSize, 0u);
    std::fill(std::begin(s_->cFreq), std::end(s_->cFreq), 0);
    std::fill(std::begin(s_->pFreq), std::end(s_->pFreq), 0);
    // Absolute positions start high enough that the zero-filled hash never looks valid.
    s_->bufStart = kDicSize + 1;
}

Lh5Encoder::~Lh5Encoder() = default;

// Input only fills the window until it is full. Then everything but the last 256 bytes is encoded
// and the window slides before more is copied. Once the limit is exceeded, the remaining input is
// ignored.
void Lh5Encoder::Write(const uint8_t* data, size_t size) {
    State& s = *s_;
    while (size > 0 && !s.exceeded) {
        if (s.avail == kBufSize) {
            s.Compress(false);
            s.Slide();
        }
        size_t n = std::min<size_t>(size, kBufSize - s.avail);
        std::memcpy(s.buf.get() + s.avail, data, n);
        s.avail += static_cast<uint32_t>(n);
        data += n;
        size -= n;
    }
}

// Call after the last Write. It encodes the rest, sends the final block, pads the last byte with
// zero bits and flushes; after the limit was exceeded it does nothing.
void Lh5Encoder::Finish() {
    State& s = *s_;
    if (s.exceeded) {
        return;
    }
    s.Compress(true);
    s.SendBlock();
    if (s.bitCount > 0) {
        s.PutBits(8 - s.bitCount, 0);
    }
    s.FlushOut();
}

bool Lh5Encoder::Exceeded() const {
    return s_->exceeded;
}

// The bytes counted by FlushOut, including a dropped batch that went over the limit.
uint64_t Lh5Encoder::OutputSize() const {
    return s_->outSize;
}

} // namespace qd::lha
