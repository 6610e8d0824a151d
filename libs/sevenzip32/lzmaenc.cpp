#include "lzmaenc.h"

#include "hotloop.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qd::sevenzip {

namespace {

constexpr uint32_t kHash2Size = 1u << 10;
constexpr uint32_t kMaxHash3Size = 1u << 16;
constexpr uint32_t kMaxHash4Size = 1u << 18; // 1 MiB: a bigger table gains next to nothing

constexpr uint32_t kNumStates = 12;
constexpr uint32_t kMaxPosStates = 16;
constexpr uint32_t kMatchMinLen = 2;
constexpr uint32_t kMatchMaxLen = 273;
constexpr uint32_t kLenSymbols = kMatchMaxLen - kMatchMinLen + 1;
constexpr uint32_t kNumLenStates = 4;
constexpr uint32_t kEndSlotModel = 14; // slots from here code their low bits directly
constexpr uint32_t kNumFullDistances = 128;
constexpr uint32_t kAlignBits = 4;
constexpr uint32_t kNumOpts = 4096; // how far ahead the parser looks
constexpr uint32_t kInfinity = 1u << 30;
constexpr uint32_t kLiteral = 0xFFFFFFFFu; // a step or a back-link that is one literal

// The format's chunk limits.
constexpr uint32_t kMaxChunkUnpacked = 1u << 21;
constexpr uint32_t kMaxChunkPacked = 1u << 16;
constexpr uint32_t kMaxRawChunk = 1u << 16;
// Room for the range coder's flush and the longest symbol (well under 32 bytes).
constexpr uint32_t kPackedMargin = 48;
constexpr size_t kStopCheck = 256u << 10;

// The far matcher: positions where a rolling hash of the 32 bytes up to them has its top
// kAnchorBits bits clear (one in 8) are anchors, kept by hash in a table of
// 2^kLongTableBits entries (fewer for a short reach), the latest one winning. An entry holds the
// position and, in the bits the position leaves free, more bits of the hash, so that most anchors
// that only share the slot are told apart without reading their bytes. A repeat found at an anchor
// is extended both ways and kept when it is at least kMinLong bytes long.
constexpr uint32_t kAnchorBits = 3;
constexpr uint32_t kLongTableBits = 19;
constexpr uint32_t kMinLong = 32;

// Random values for the rolling hash (splitmix64), one per byte value.
struct GearTable {
    uint32_t v[256];
    GearTable() {
        uint64_t x = 0x5DEECE66DULL;
        for (uint32_t& g : v) {
            x += 0x9E3779B97F4A7C15ULL;
            uint64_t z = x;
            z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
            z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
            g = static_cast<uint32_t>((z ^ (z >> 31)) >> 16);
        }
    }
};
const GearTable kGear;

// CRC-32 table, used only to spread bytes over the hash heads.
struct CrcTable {
    uint32_t v[256];
    CrcTable() {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) {
                c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
            }
            v[i] = c;
        }
    }
};
const CrcTable kCrc;

// Price of one bit in 1/16 bits, by probability of that bit (in 2048ths) divided by 16.
struct PriceTable {
    uint32_t v[128];
    PriceTable() {
        for (int i = 0; i < 128; ++i) {
            const double p = (i * 16 + 8) / 2048.0;
            v[i] = static_cast<uint32_t>(std::lround(-std::log2(p) * 16));
        }
    }
};
const PriceTable kPrice;

inline uint32_t Price0(uint16_t p) {
    return kPrice.v[p >> 4];
}
inline uint32_t Price1(uint16_t p) {
    return kPrice.v[(2048 - p) >> 4];
}
// 2048 - p for a 1 (p stays within 1..2047), p for a 0, without a branch.
inline uint32_t PriceBit(uint16_t p, uint32_t bit) {
    return kPrice.v[(((p ^ (0u - bit)) + bit) & 2047) >> 4];
}

// The number of equal bytes of a and b from `start`, at most `limit`.
QD_HOT_LOOP inline uint32_t MatchLen(const uint8_t* a, const uint8_t* b, uint32_t start,
                                     uint32_t limit) {
    uint32_t i = start;
#if defined(__SSE2__)
    while (i + 16 <= limit) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        const uint32_t same = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y)));
        if (same != 0xFFFF) {
            return i + static_cast<uint32_t>(__builtin_ctz(~same));
        }
        i += 16;
    }
#endif
    while (i + 8 <= limit) {
        uint64_t x;
        uint64_t y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        const uint64_t d = x ^ y;
        if (d != 0) {
            return i + static_cast<uint32_t>(__builtin_ctzll(d) >> 3);
        }
        i += 8;
    }
    while (i < limit && a[i] == b[i]) {
        ++i;
    }
    return i;
}

inline uint32_t DistSlot(uint32_t dist) {
    if (dist < 4) {
        return dist;
    }
    const uint32_t n = 31 - static_cast<uint32_t>(__builtin_clz(dist));
    return 2 * n + ((dist >> (n - 1)) & 1);
}

inline uint32_t LitNext(uint32_t s) {
    return s < 4 ? 0 : s < 10 ? s - 3 : s - 6;
}
inline uint32_t MatchNext(uint32_t s) {
    return s < 7 ? 7 : 10;
}
inline uint32_t RepNext(uint32_t s) {
    return s < 7 ? 8 : 11;
}
inline uint32_t ShortRepNext(uint32_t s) {
    return s < 7 ? 9 : 11;
}
inline uint32_t LenState(uint32_t len) {
    return std::min(len - kMatchMinLen, kNumLenStates - 1);
}

class RangeEncoder {
public:
    void Start(uint8_t* out) {
        out_ = out;
        n_ = 0;
        low_ = 0;
        range_ = 0xFFFFFFFFu;
        cache_ = 0;
        cacheSize_ = 1;
    }
    // Bytes the chunk will take once flushed.
    size_t Pending() const { return n_ + cacheSize_ + 4; }
    size_t Flush() {
        for (int i = 0; i < 5; ++i) {
            ShiftLow();
        }
        return n_;
    }
    QD_HOT_LOOP void Bit(uint16_t& p, uint32_t bit) {
        const uint32_t bound = (range_ >> 11) * p;
        if (bit == 0) {
            range_ = bound;
            p = static_cast<uint16_t>(p + ((2048 - p) >> 5));
        } else {
            low_ += bound;
            range_ -= bound;
            p = static_cast<uint16_t>(p - (p >> 5));
        }
        while (range_ < (1u << 24)) {
            range_ <<= 8;
            ShiftLow();
        }
    }
    void Direct(uint32_t value, uint32_t bits) {
        while (bits-- > 0) {
            range_ >>= 1;
            if ((value >> bits) & 1) {
                low_ += range_;
            }
            while (range_ < (1u << 24)) {
                range_ <<= 8;
                ShiftLow();
            }
        }
    }
    void Tree(uint16_t* probs, uint32_t bits, uint32_t sym) {
        uint32_t m = 1;
        while (bits-- > 0) {
            const uint32_t bit = (sym >> bits) & 1;
            Bit(probs[m], bit);
            m = (m << 1) | bit;
        }
    }
    void ReverseTree(uint16_t* probs, uint32_t bits, uint32_t sym) {
        uint32_t m = 1;
        while (bits-- > 0) {
            const uint32_t bit = sym & 1;
            sym >>= 1;
            Bit(probs[m], bit);
            m = (m << 1) | bit;
        }
    }

private:
    void ShiftLow() {
        if (static_cast<uint32_t>(low_) < 0xFF000000u || (low_ >> 32) != 0) {
            const uint8_t carry = static_cast<uint8_t>(low_ >> 32);
            uint8_t b = cache_;
            do {
                out_[n_++] = static_cast<uint8_t>(b + carry);
                b = 0xFF;
            } while (--cacheSize_ != 0);
            cache_ = static_cast<uint8_t>(low_ >> 24);
        }
        ++cacheSize_;
        low_ = (low_ & 0x00FFFFFFu) << 8;
    }

    uint8_t* out_ = nullptr;
    size_t n_ = 0;
    uint64_t low_ = 0;
    uint32_t range_ = 0;
    uint8_t cache_ = 0;
    uint64_t cacheSize_ = 1;
};

// The prices of all 2^bits symbols of a bit tree, each `base` more, into out: every node's
// price is worked out once, on the way down.
void TreePrices(const uint16_t* probs, uint32_t bits, uint32_t base, uint32_t* out) {
    uint32_t acc[512];
    acc[1] = base;
    const uint32_t leaves = 1u << bits;
    for (uint32_t m = 1; m < leaves; ++m) {
        acc[2 * m] = acc[m] + Price0(probs[m]);
        acc[2 * m + 1] = acc[m] + Price1(probs[m]);
    }
    std::copy(acc + leaves, acc + 2 * leaves, out);
}

uint32_t ReverseTreePrice(const uint16_t* probs, uint32_t bits, uint32_t sym) {
    uint32_t price = 0;
    uint32_t m = 1;
    while (bits-- > 0) {
        const uint32_t bit = sym & 1;
        sym >>= 1;
        price += PriceBit(probs[m], bit);
        m = (m << 1) | bit;
    }
    return price;
}

struct LenCoder {
    uint16_t choice;
    uint16_t choice2;
    uint16_t low[kMaxPosStates][8];
    uint16_t mid[kMaxPosStates][8];
    uint16_t high[256];
    uint32_t prices[kMaxPosStates][kLenSymbols];
    uint32_t uses; // symbols coded since the prices were last worked out

    void Reset() {
        choice = choice2 = 1024;
        std::fill(&low[0][0], &low[0][0] + sizeof(low) / 2, uint16_t{1024});
        std::fill(&mid[0][0], &mid[0][0] + sizeof(mid) / 2, uint16_t{1024});
        std::fill(high, high + 256, uint16_t{1024});
    }
    void Encode(RangeEncoder& rc, uint32_t len, uint32_t posState) {
        len -= kMatchMinLen;
        if (len < 8) {
            rc.Bit(choice, 0);
            rc.Tree(low[posState], 3, len);
        } else if (len < 16) {
            rc.Bit(choice, 1);
            rc.Bit(choice2, 0);
            rc.Tree(mid[posState], 3, len - 8);
        } else {
            rc.Bit(choice, 1);
            rc.Bit(choice2, 1);
            rc.Tree(high, 8, len - 16);
        }
        ++uses;
    }
    void UpdatePrices(uint32_t numPosStates) {
        const uint32_t a0 = Price0(choice);
        const uint32_t a1 = Price1(choice);
        const uint32_t b0 = a1 + Price0(choice2);
        const uint32_t b1 = a1 + Price1(choice2);
        uint32_t highPrices[256];
        TreePrices(high, 8, b1, highPrices);
        for (uint32_t ps = 0; ps < numPosStates; ++ps) {
            uint32_t* p = prices[ps];
            TreePrices(low[ps], 3, a0, p);
            TreePrices(mid[ps], 3, b0, p + 8);
            std::copy(highPrices, highPrices + (kLenSymbols - 16), p + 16);
        }
        uses = 0;
    }
};

// Walks the eight bits of a literal, highest first, handing `visit` each bit with the
// probability it is coded with. After a match (`matched`) the bits take the contexts of
// the byte at rep0 for as long as they agree with it.
template <class Prob, class Visit>
QD_HOT_LOOP inline void LiteralBits(Prob* probs, uint32_t byte, bool matched, uint32_t matchByte,
                                    Visit&& visit) {
    uint32_t m = 1;
    int i = 7;
    if (matched) {
        for (; i >= 0; --i) {
            const uint32_t bit = (byte >> i) & 1;
            const uint32_t mb = (matchByte >> i) & 1;
            visit(probs[0x100 + (mb << 8) + m], bit);
            m = (m << 1) | bit;
            if (mb != bit) {
                --i;
                break;
            }
        }
    }
    for (; i >= 0; --i) {
        const uint32_t bit = (byte >> i) & 1;
        visit(probs[m], bit);
        m = (m << 1) | bit;
    }
}

// A node of the parser's lattice: how the cheapest way found to a position reaches it,
// and the coder state there. The prices are kept apart, where the comparisons run fast.
struct Node {
    uint32_t posPrev;
    uint32_t backPrev; // kLiteral, a rep index (0..3) or 4 + distance - 1
    uint32_t posPrev2; // with prev2: where the step before the literal started
    uint32_t backPrev2;
    bool prev1IsChar; // reached by a rep0 that follows a literal at posPrev - 1
    bool prev2;       // ... and that literal follows a match from posPrev2
    uint32_t state;
    uint32_t reps[4];
};

// One coding step: a literal, or `len` bytes copied from `dist` + 1 back.
struct Step {
    uint32_t len;
    uint32_t dist; // kLiteral for a literal
};

// Offers each node cur + l, for l in [from, to], the price base + lenPrices[l - 2]; the
// nodes it makes cheaper are reached from `cur` by the copy with back code `back`. Four
// lengths are compared at a time: most offers are refused.
QD_HOT_LOOP inline void Offer(uint32_t* cost, Node* opt, uint32_t cur, uint32_t from, uint32_t to,
                              uint32_t base, const uint32_t* lenPrices, uint32_t back) {
    uint32_t l = from;
#if defined(__SSE2__)
    const __m128i vbase = _mm_set1_epi32(static_cast<int>(base));
    for (; l + 3 <= to; l += 4) {
        const __m128i cand = _mm_add_epi32(
            vbase, _mm_loadu_si128(reinterpret_cast<const __m128i*>(lenPrices + l - kMatchMinLen)));
        const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cost + cur + l));
        // Prices stay below 2^31, so the signed comparison is the right one.
        const int better = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmplt_epi32(cand, old)));
        if (better == 0) {
            continue;
        }
        for (uint32_t k = 0; k < 4; ++k) {
            if ((better >> k) & 1) {
                cost[cur + l + k] = base + lenPrices[l + k - kMatchMinLen];
                Node& o = opt[cur + l + k];
                o.posPrev = cur;
                o.backPrev = back;
                o.prev1IsChar = false;
            }
        }
    }
#endif
    for (; l <= to; ++l) {
        const uint32_t p = base + lenPrices[l - kMatchMinLen];
        if (p < cost[cur + l]) {
            cost[cur + l] = p;
            Node& o = opt[cur + l];
            o.posPrev = cur;
            o.backPrev = back;
            o.prev1IsChar = false;
        }
    }
}

} // namespace

// ---------------------------------------------------------------------------------------
// Match finder

Bt4MatchFinder::Bt4MatchFinder(uint32_t dictSize, uint32_t niceLen, uint32_t depth)
    : dict_(dictSize), nice_(std::clamp(niceLen, 4u, kMatchMaxLen)), depth_(depth),
      cycSize_(dictSize + 1) {
    // Windows under the format's smallest dictionary (4 KiB, which the header then names)
    // are for tests that want the window's edge often.
    if (dictSize < 1024 || dictSize > (1u << 30)) {
        throw std::invalid_argument("LZMA dictionary size out of range");
    }
    // Half the dictionary, rounded up to a power of two, from 4 Ki to 256 Ki heads: a small
    // dictionary keeps the table it clears for every segment small.
    uint32_t h4 = 1u << 12;
    while (h4 < dictSize / 2 && h4 < kMaxHash4Size) {
        h4 <<= 1;
    }
    hash4Mask_ = h4 - 1;
    // The three-byte heads: as many as the four-byte ones, up to 64 Ki.
    hash3Size_ = std::min(h4, kMaxHash3Size);
    son_.reset(new uint32_t[size_t{cycSize_} * 2]);
    hash_.reset(new uint32_t[kHash2Size + hash3Size_ + h4]);
}

Bt4MatchFinder::~Bt4MatchFinder() = default;

size_t Bt4MatchFinder::MemoryUsage() const {
    return (size_t{cycSize_} * 2 + kHash2Size + hash3Size_ + hash4Mask_ + 1) * 4;
}

void Bt4MatchFinder::Reset(const uint8_t* data, size_t size) {
    if (size >= (1u << 31)) {
        throw std::invalid_argument("LZMA segment too large");
    }
    data_ = data;
    size_ = static_cast<uint32_t>(size);
    pos_ = 0;
    cyc_ = 0;
    std::memset(hash_.get(), 0, sizeof(uint32_t) * (kHash2Size + hash3Size_ + hash4Mask_ + 1));
}

// Walks the tree of the four-byte hash from `curMatch` (a position + 1, 0 for none),
// inserting the current position as the new root: nodes that sort before it go to its
// left, the others to its right. With kRecord, matches longer than `best` are appended.
template <bool kRecord>
QD_HOT_LOOP uint32_t Bt4MatchFinder::Tree(uint32_t curMatch, uint32_t lenLimit, uint32_t best,
                                          Match* out, uint32_t n) {
    // Members in locals: the stores through the links could otherwise be taken to change
    // them, and they would be loaded again at every step.
    uint32_t* const son = son_.get();
    const uint32_t dict = dict_;
    const uint32_t cyc = cyc_;
    const uint32_t cycSize = cycSize_;
    const uint8_t* cur = data_ + pos_;
    const uint32_t key = pos_ + 1;
    uint32_t* ptr0 = son + size_t{cyc} * 2 + 1;
    uint32_t* ptr1 = son + size_t{cyc} * 2;
    uint32_t len0 = 0;
    uint32_t len1 = 0;
    uint32_t depth = depth_;
    for (;;) {
        const uint32_t delta = key - curMatch;
        if (curMatch == 0 || delta > dict || depth-- == 0) {
            *ptr0 = 0;
            *ptr1 = 0;
            break;
        }
        uint32_t* pair = son + size_t{cyc - delta + (cyc >= delta ? 0 : cycSize)} * 2;
        const uint8_t* pb = cur - delta;
        uint32_t len = std::min(len0, len1);
        if (pb[len] == cur[len]) {
            len = MatchLen(cur, pb, len + 1, lenLimit);
            if (kRecord && len > best) {
                best = len;
                out[n++] = Match{len, delta};
            }
            if (len == lenLimit) {
                *ptr1 = pair[0];
                *ptr0 = pair[1];
                break;
            }
        }
        if (pb[len] < cur[len]) {
            *ptr1 = curMatch;
            ptr1 = pair + 1;
            curMatch = *ptr1;
            len1 = len;
        } else {
            *ptr0 = curMatch;
            ptr0 = pair;
            curMatch = *ptr0;
            len0 = len;
        }
    }
    return n;
}

QD_HOT_LOOP Bt4MatchFinder::HashSet Bt4MatchFinder::Hashes(const uint8_t* cur) const {
    uint32_t t = kCrc.v[cur[0]] ^ cur[1];
    const uint32_t h2 = t & (kHash2Size - 1);
    t ^= uint32_t{cur[2]} << 8;
    return {h2, t & (hash3Size_ - 1), (t ^ (kCrc.v[cur[3]] << 5)) & hash4Mask_};
}

QD_HOT_LOOP uint32_t Bt4MatchFinder::Find(Match* out) {
    const uint32_t avail = size_ - pos_;
    if (avail < 4) {
        Advance();
        return 0;
    }
    const uint32_t lenLimit = std::min(nice_, avail);
    const uint8_t* cur = data_ + pos_;
    const auto [h2, h3, h4] = Hashes(cur);
    uint32_t* head2 = hash_.get();
    uint32_t* head3 = head2 + kHash2Size;
    uint32_t* head4 = head3 + hash3Size_;
    const uint32_t key = pos_ + 1;
    const uint32_t m2 = head2[h2];
    const uint32_t m3 = head3[h3];
    const uint32_t m4 = head4[h4];
    head2[h2] = key;
    head3[h3] = key;
    head4[h4] = key;
    if (avail > 4) {
        // The next position's head, which the parser's work on this one gives time to load.
        const uint32_t t1 = kCrc.v[cur[1]] ^ cur[2] ^ (uint32_t{cur[3]} << 8);
        __builtin_prefetch(head4 + ((t1 ^ (kCrc.v[cur[4]] << 5)) & hash4Mask_));
    }
    if (m4 != 0) {
        const uint32_t d = key - m4;
        __builtin_prefetch(son_.get() + size_t{cyc_ >= d ? cyc_ - d : cyc_ - d + cycSize_} * 2);
        __builtin_prefetch(cur - d);
    }

    uint32_t n = 0;
    uint32_t best = 1;
    if (m2 != 0) {
        const uint32_t d = key - m2;
        if (d <= dict_ && cur[-static_cast<ptrdiff_t>(d)] == cur[0]) {
            const uint32_t len = MatchLen(cur, cur - d, 1, lenLimit);
            if (len >= 2) {
                best = len;
                out[n++] = Match{len, d};
            }
        }
    }
    if (m3 != 0 && m3 != m2) {
        const uint32_t d = key - m3;
        if (d <= dict_ && cur[-static_cast<ptrdiff_t>(d)] == cur[0]) {
            const uint32_t len = MatchLen(cur, cur - d, 1, lenLimit);
            if (len >= 3 && len > best) {
                best = len;
                if (n > 0 && out[n - 1].dist > d) {
                    out[n - 1] = Match{len, d};
                } else {
                    out[n++] = Match{len, d};
                }
            }
        }
    }
    if (best == lenLimit) {
        Tree<false>(m4, lenLimit, best, out, n);
    } else {
        n = Tree<true>(m4, lenLimit, best, out, n);
    }
    Advance();
    return n;
}

QD_HOT_LOOP void Bt4MatchFinder::Skip(size_t count) {
    uint32_t* head2 = hash_.get();
    uint32_t* head3 = head2 + kHash2Size;
    uint32_t* head4 = head3 + hash3Size_;
    while (count-- > 0) {
        const uint32_t avail = size_ - pos_;
        if (avail >= 4) {
            const uint8_t* cur = data_ + pos_;
            const auto [h2, h3, h4] = Hashes(cur);
            const uint32_t key = pos_ + 1;
            const uint32_t m4 = head4[h4];
            head2[h2] = key;
            head3[h3] = key;
            head4[h4] = key;
            Tree<false>(m4, std::min(nice_, avail), 0, nullptr, 0);
        }
        Advance();
    }
}

// ---------------------------------------------------------------------------------------
// Encoder

struct Lzma2Encoder::Impl {
    explicit Impl(const Options& o);

    // Model: probabilities, state and reps, as the decoder keeps them.
    void ResetModel();
    void UpdateDistPrices();
    void UpdateAlignPrices();

    uint16_t* LitProbs(uint32_t pos, uint32_t prevByte) {
        const uint32_t ctx = (((pos)&lpMask_) << lc_) + (prevByte >> (8 - lc_));
        return literal_.data() + size_t{ctx} * 0x300;
    }
    uint32_t LitPrice(const uint16_t* probs, uint32_t byte) const {
        uint32_t price = 0;
        LiteralBits(probs, byte, false, 0,
                    [&](const uint16_t& p, uint32_t bit) { price += PriceBit(p, bit); });
        return price;
    }
    uint32_t MatchedLitPrice(const uint16_t* probs, uint32_t byte, uint32_t matchByte) const {
        uint32_t price = 0;
        LiteralBits(probs, byte, true, matchByte,
                    [&](const uint16_t& p, uint32_t bit) { price += PriceBit(p, bit); });
        return price;
    }
    // A long rep (length 2 or more) by index, after is_match and is_rep.
    QD_HOT_LOOP uint32_t RepPrice(uint32_t i, uint32_t state, uint32_t posState) const {
        if (i == 0) {
            return Price0(isRepG0_[state]) + Price1(isRep0Long_[state][posState]);
        }
        uint32_t price = Price1(isRepG0_[state]);
        if (i == 1) {
            return price + Price0(isRepG1_[state]);
        }
        price += Price1(isRepG1_[state]);
        return price + PriceBit(isRepG2_[state], i - 2);
    }
    uint32_t ShortRepPrice(uint32_t state, uint32_t posState) const {
        return Price0(isRepG0_[state]) + Price0(isRep0Long_[state][posState]);
    }
    // The price of `dist` after each length state.
    void DistPrices(uint32_t dist, uint32_t* out) const {
        if (dist < kNumFullDistances) {
            for (uint32_t ls = 0; ls < kNumLenStates; ++ls) {
                out[ls] = fullDistPrices_[ls][dist];
            }
            return;
        }
        const uint32_t slot = DistSlot(dist);
        const uint32_t align = alignPrices_[dist & 15];
        for (uint32_t ls = 0; ls < kNumLenStates; ++ls) {
            out[ls] = slotPrices_[ls][slot] + align;
        }
    }

    // Offers the way on from `cur` that copies `len` bytes from `m` (priced `price` up to
    // there, leaving state `st2`; back code `back`), codes a literal, then takes rep0 over
    // what matches again after it, up to `limit` bytes from `cur`.
    void OfferCopyLitRep0(uint32_t* cost, Node* opt, uint32_t& lenEnd, uint32_t cur,
                          uint32_t curPos, const uint8_t* c, const uint8_t* m, uint32_t len,
                          uint32_t limit, uint32_t st2, uint32_t price, uint32_t back) {
        if (len + 1 >= limit) {
            return;
        }
        const uint32_t len2 = MatchLen(c, m, len + 1, limit) - (len + 1);
        if (len2 < 2) {
            return;
        }
        uint32_t psn = (curPos + len) & pbMask_;
        uint32_t p = price + Price0(isMatch_[st2][psn]) +
                     MatchedLitPrice(LitProbs(curPos + len, c[len - 1]), c[len], m[len]);
        st2 = LitNext(st2);
        psn = (curPos + len + 1) & pbMask_;
        p += Price1(isMatch_[st2][psn]) + Price1(isRep_[st2]) + RepPrice(0, st2, psn) +
             repLen_.prices[psn][len2 - kMatchMinLen];
        const uint32_t offset = cur + len + 1 + len2;
        while (lenEnd < offset) {
            cost[++lenEnd] = kInfinity;
        }
        if (p < cost[offset]) {
            Node& o = opt[offset];
            cost[offset] = p;
            o.posPrev = cur + len + 1;
            o.backPrev = 0;
            o.prev1IsChar = true;
            o.prev2 = true;
            o.posPrev2 = cur;
            o.backPrev2 = back;
        }
    }

    // Parsing.
    void ReadMatches(uint32_t pos);
    void Optimum(uint32_t pos);
    void Backward(uint32_t cur);
    void PushStep(uint32_t len, uint32_t dist) {
        steps_[0] = Step{len, dist};
        numSteps_ = 1;
        stepIndex_ = 0;
    }
    // Drops what the parser planned before `pos` and makes the match finder catch up.
    void JumpTo(uint32_t pos, uint32_t from);

    // Coding.
    void EncodeStep(uint32_t pos, const Step& s);
    void FlushChunk(uint32_t pos, bool cutByPacked, std::vector<uint8_t>& out);
    void Segment(const uint8_t* base, uint32_t far, uint32_t history, uint32_t total, bool first,
                 std::vector<uint8_t>& out, const std::atomic<bool>* stop);

    Options options_;
    uint32_t lc_;
    uint32_t lpMask_;
    uint32_t pbMask_;
    uint32_t numPosStates_;
    uint32_t nice_;
    uint32_t numDistSlots_;
    uint8_t props_;

    Bt4MatchFinder mf_;

    // Model.
    uint16_t isMatch_[kNumStates][kMaxPosStates];
    uint16_t isRep_[kNumStates];
    uint16_t isRepG0_[kNumStates];
    uint16_t isRepG1_[kNumStates];
    uint16_t isRepG2_[kNumStates];
    uint16_t isRep0Long_[kNumStates][kMaxPosStates];
    uint16_t slot_[kNumLenStates][64];
    uint16_t special_[1 + kNumFullDistances - kEndSlotModel];
    uint16_t align_[1u << kAlignBits];
    LenCoder len_;
    LenCoder repLen_;
    std::vector<uint16_t> literal_;
    uint32_t state_ = 0;
    uint32_t reps_[4] = {0, 0, 0, 0};

    // Prices.
    uint32_t slotPrices_[kNumLenStates][64];
    uint32_t fullDistPrices_[kNumLenStates][kNumFullDistances];
    uint32_t alignPrices_[1u << kAlignBits];
    uint32_t matchesSinceDistPrices_ = 0;
    uint32_t alignsSinceAlignPrices_ = 0;
    // The literal probabilities, length coders and prices of a model just reset, kept from
    // the first reset: a reset (every segment, every stored chunk) copies them.
    struct FreshModel {
        std::vector<uint16_t> literal;
        LenCoder len;
        LenCoder repLen;
        uint32_t slotPrices[kNumLenStates][64];
        uint32_t fullDistPrices[kNumLenStates][kNumFullDistances];
        uint32_t alignPrices[1u << kAlignBits];
    };
    std::unique_ptr<FreshModel> fresh_;

    // Parser.
    // Left uninitialised: the parser writes each entry before it reads it, and a segment
    // of a few bytes then touches only a few of them.
    std::unique_ptr<Node[]> opt_;
    std::unique_ptr<uint32_t[]> price_;
    std::unique_ptr<Step[]> steps_;
    uint32_t numSteps_ = 0;
    uint32_t stepIndex_ = 0;
    Bt4MatchFinder::Match matches_[Bt4MatchFinder::kMaxMatches]; // dist 1 = the byte before
    uint32_t numMatches_ = 0;
    uint32_t longest_ = 0;
    bool haveMatches_ = false; // matches_ belong to the match finder's position - 1

    // Segment.
    const uint8_t* buf_ = nullptr;
    uint32_t end_ = 0;
    uint32_t far_ = 0; // readable bytes before buf_ that the decoder holds too

    // Far matcher: the long repeats of the segment, by position, and the anchor table.
    struct LongMatch {
        uint32_t start, end, dist;
    };
    void FindLongMatches(uint32_t from);
    uint32_t reach_;
    std::vector<LongMatch> long_;
    size_t longAt_ = 0;
    std::unique_ptr<uint32_t[]> anchors_;
    uint32_t longBits_ = kLongTableBits; // the anchor table has 2^longBits_ entries

    // Chunk.
    uint32_t maxPacked_;
    uint32_t maxUnpacked_;
    uint32_t maxStored_;
    RangeEncoder rc_;
    std::unique_ptr<uint8_t[]> packed_; // twice the largest packed chunk
    uint32_t chunkStart_ = 0;
    bool needDictReset_ = false;
    bool needProps_ = true;
    bool needStateReset_ = true;
};

Lzma2Encoder::Impl::Impl(const Options& o)
    : options_(o), lc_(static_cast<uint32_t>(o.lc)), lpMask_((1u << o.lp) - 1),
      pbMask_((1u << o.pb) - 1), numPosStates_(1u << o.pb),
      nice_(std::clamp(o.niceLen, 8u, kMatchMaxLen)), mf_(o.dictSize, nice_, o.depth) {
    if (o.lc < 0 || o.lp < 0 || o.pb < 0 || o.lc + o.lp > 4 || o.pb > 4) {
        throw std::invalid_argument("LZMA2 lc/lp/pb out of range");
    }
    if (o.chunkPacked < 256 || o.chunkPacked > kMaxChunkPacked || o.chunkUnpacked < kMatchMaxLen ||
        o.chunkUnpacked > kMaxChunkUnpacked || o.chunkStored < 1 || o.chunkStored > kMaxRawChunk) {
        throw std::invalid_argument("LZMA2 chunk limits out of range");
    }
    maxPacked_ = o.chunkPacked;
    maxUnpacked_ = o.chunkUnpacked;
    maxStored_ = o.chunkStored;
    props_ = static_cast<uint8_t>((o.pb * 5 + o.lp) * 9 + o.lc);
    reach_ = std::max(o.dictSize, o.reach);
    if (reach_ >= (1u << 30)) {
        throw std::invalid_argument("LZMA reach out of range");
    }
    if (reach_ > o.dictSize) {
        // A reach above 512 KiB takes the whole table; a shorter one, whose anchors fit in
        // less, a smaller one, cleared for every segment.
        const uint32_t reachBits = 32 - static_cast<uint32_t>(__builtin_clz(reach_ - 1));
        longBits_ = std::clamp(reachBits - 1, 12u, kLongTableBits);
        anchors_.reset(new uint32_t[size_t{1} << longBits_]);
    }
    numDistSlots_ = DistSlot(reach_ - 1) + 1;
    literal_.resize(size_t{0x300} << (o.lc + o.lp));
    opt_.reset(new Node[kNumOpts + 1]);
    price_.reset(new uint32_t[kNumOpts + 1]);
    steps_.reset(new Step[kNumOpts + 1]);
    packed_.reset(new uint8_t[2 * kMaxChunkPacked]);
}

void Lzma2Encoder::Impl::ResetModel() {
    auto fill = [](auto& a) {
        std::fill(reinterpret_cast<uint16_t*>(&a),
                  reinterpret_cast<uint16_t*>(&a) + sizeof(a) / sizeof(uint16_t), uint16_t{1024});
    };
    fill(isMatch_);
    fill(isRep_);
    fill(isRepG0_);
    fill(isRepG1_);
    fill(isRepG2_);
    fill(isRep0Long_);
    fill(slot_);
    fill(special_);
    fill(align_);
    state_ = 0;
    std::fill(reps_, reps_ + 4, 0u);
    if (fresh_) {
        // The prices of a fresh model are always the same: copied, not worked out again.
        std::memcpy(literal_.data(), fresh_->literal.data(), literal_.size() * sizeof(uint16_t));
        len_ = fresh_->len;
        repLen_ = fresh_->repLen;
        std::memcpy(slotPrices_, fresh_->slotPrices, sizeof(slotPrices_));
        std::memcpy(fullDistPrices_, fresh_->fullDistPrices, sizeof(fullDistPrices_));
        std::memcpy(alignPrices_, fresh_->alignPrices, sizeof(alignPrices_));
        matchesSinceDistPrices_ = 0;
        alignsSinceAlignPrices_ = 0;
        return;
    }
    std::fill(literal_.begin(), literal_.end(), uint16_t{1024});
    len_.Reset();
    repLen_.Reset();
    len_.UpdatePrices(numPosStates_);
    repLen_.UpdatePrices(numPosStates_);
    UpdateDistPrices();
    UpdateAlignPrices();
    fresh_ = std::make_unique<FreshModel>();
    fresh_->literal = literal_;
    fresh_->len = len_;
    fresh_->repLen = repLen_;
    std::memcpy(fresh_->slotPrices, slotPrices_, sizeof(slotPrices_));
    std::memcpy(fresh_->fullDistPrices, fullDistPrices_, sizeof(fullDistPrices_));
    std::memcpy(fresh_->alignPrices, alignPrices_, sizeof(alignPrices_));
}

void Lzma2Encoder::Impl::UpdateDistPrices() {
    for (uint32_t ls = 0; ls < kNumLenStates; ++ls) {
        TreePrices(slot_[ls], 6, 0, slotPrices_[ls]);
        for (uint32_t s = kEndSlotModel; s < numDistSlots_; ++s) {
            slotPrices_[ls][s] += ((s >> 1) - 1 - kAlignBits) << 4;
        }
        for (uint32_t d = 0; d < 4; ++d) {
            fullDistPrices_[ls][d] = slotPrices_[ls][d];
        }
    }
    for (uint32_t d = 4; d < kNumFullDistances; ++d) {
        const uint32_t s = DistSlot(d);
        const uint32_t footer = (s >> 1) - 1;
        const uint32_t base = (2 | (s & 1)) << footer;
        const uint32_t extra = ReverseTreePrice(special_ + base - s, footer, d - base);
        for (uint32_t ls = 0; ls < kNumLenStates; ++ls) {
            fullDistPrices_[ls][d] = slotPrices_[ls][s] + extra;
        }
    }
    matchesSinceDistPrices_ = 0;
}

void Lzma2Encoder::Impl::UpdateAlignPrices() {
    for (uint32_t i = 0; i < (1u << kAlignBits); ++i) {
        alignPrices_[i] = ReverseTreePrice(align_, kAlignBits, i);
    }
    alignsSinceAlignPrices_ = 0;
}

void Lzma2Encoder::Impl::ReadMatches(uint32_t pos) {
    const uint32_t n = mf_.Find(matches_);
    numMatches_ = n;
    longest_ = 0;
    if (n > 0) {
        longest_ = matches_[n - 1].len;
        if (longest_ == nice_) {
            // The finder stops at the nice length; a longer match is worth its bytes.
            const uint32_t limit = std::min(end_ - pos, kMatchMaxLen);
            const uint8_t* cur = buf_ + pos;
            longest_ = MatchLen(cur, cur - matches_[n - 1].dist, longest_, limit);
            matches_[n - 1].len = longest_;
        }
    }
    // A long repeat from the far matcher, when it is longer than what the tree found.
    while (longAt_ < long_.size() && long_[longAt_].end <= pos) {
        ++longAt_;
    }
    if (longAt_ < long_.size() && long_[longAt_].start <= pos) {
        const LongMatch& m = long_[longAt_];
        const uint32_t len = std::min({m.end - pos, end_ - pos, kMatchMaxLen});
        if (len > longest_ && len >= kMatchMinLen) {
            matches_[numMatches_++] = Bt4MatchFinder::Match{len, m.dist};
            longest_ = len;
        }
    }
}

// Looks for long repeats of buf_[from, end_) in everything before them, far_ included,
// at the anchors of a rolling hash, and lists them in long_.
void Lzma2Encoder::Impl::FindLongMatches(uint32_t from) {
    long_.clear();
    longAt_ = 0;
    if (!anchors_) {
        return;
    }
    const uint8_t* const base = buf_ - far_;
    const uint32_t n = far_ + end_;
    const uint32_t start = far_ + from;
    uint32_t* const table = anchors_.get();
    const uint32_t bits = longBits_;
    std::memset(table, 0, sizeof(uint32_t) << bits);
    // Entries: position + 1 in the low posBits, hash bits above.
    const uint32_t posBits = 32 - static_cast<uint32_t>(__builtin_clz(n));
    const uint32_t tagBits = std::min(32 - posBits, 32 - bits - kAnchorBits);
    const uint32_t posMask = posBits == 32 ? ~0u : (1u << posBits) - 1;
    const uint32_t tagMask = ~posMask;
    uint32_t done = start; // no repeat starts before this: the segment, or the last repeat
    uint32_t h = 0;
    for (uint32_t i = 0; i < n; ++i) {
        h = (h << 1) + kGear.v[base[i]];
        if ((h >> (32 - kAnchorBits)) != 0) {
            continue;
        }
        const uint32_t m = h * 0x9E3779B1u;
        const uint32_t key = m >> (32 - bits);
        const uint32_t tag = tagBits == 0 ? 0 : (m << bits) >> (32 - tagBits) << posBits;
        const uint32_t seen = table[key];
        table[key] = (i + 1) | tag;
        if (seen == 0 || i < done || (seen & tagMask) != tag) {
            continue;
        }
        const uint32_t c = (seen & posMask) - 1;
        const uint32_t dist = i - c;
        if (dist > reach_) {
            continue;
        }
        const uint32_t fwd = MatchLen(base + i, base + c, 0, n - i);
        uint32_t back = 0;
        while (i - back > done && c > back && base[i - back - 1] == base[c - back - 1]) {
            ++back;
        }
        if (back + fwd >= kMinLong) {
            long_.push_back(LongMatch{i - back - far_, i + fwd - far_, dist});
            done = i + fwd;
        }
    }
}

// Finds the cheapest coding of the bytes from `pos`, looking up to kNumOpts ahead, and
// leaves it in steps_.
void Lzma2Encoder::Impl::Optimum(uint32_t pos) {
    // Members in locals, which the stores into the lattice cannot be taken to change.
    const uint8_t* const buf = buf_;
    const uint32_t end = end_;
    const uint32_t nice = nice_;
    const uint32_t pbMask = pbMask_;
    Node* const opt = opt_.get();
    uint32_t* const cost = price_.get();
    if (!haveMatches_) {
        ReadMatches(pos);
    }
    haveMatches_ = false;
    const uint8_t* const cur0 = buf + pos;
    const uint32_t avail0 = std::min(end - pos, kMatchMaxLen);
    if (avail0 < 2) {
        PushStep(1, kLiteral);
        return;
    }
    uint32_t repLens[4];
    uint32_t repMax = 0;
    for (uint32_t i = 0; i < 4; ++i) {
        repLens[i] = 0;
        if (pos + far_ <= reps_[i]) {
            continue;
        }
        const uint8_t* m = cur0 - reps_[i] - 1;
        if (m[0] != cur0[0] || m[1] != cur0[1]) {
            continue;
        }
        repLens[i] = MatchLen(cur0, m, 2, avail0);
        if (repLens[i] > repLens[repMax]) {
            repMax = i;
        }
    }
    if (repLens[repMax] >= nice) {
        PushStep(repLens[repMax], reps_[repMax]);
        mf_.Skip(repLens[repMax] - 1);
        return;
    }
    const uint32_t mainLen = longest_;
    const uint32_t numPairs = numMatches_;
    if (mainLen >= nice) {
        PushStep(mainLen, matches_[numPairs - 1].dist - 1);
        mf_.Skip(mainLen - 1);
        return;
    }
    const uint32_t curByte = cur0[0];
    const uint32_t matchByte =
        pos + far_ > reps_[0] ? cur0[-static_cast<ptrdiff_t>(reps_[0]) - 1] : (curByte ^ 0xFF);
    if (mainLen < 2 && curByte != matchByte && repLens[repMax] < 2) {
        PushStep(1, kLiteral);
        return;
    }

    Node& start = opt[0];
    start.state = state_;
    std::copy(reps_, reps_ + 4, start.reps);
    const uint32_t posState = (pos)&pbMask;
    const uint16_t* lit = LitProbs(pos, pos > 0 ? cur0[-1] : 0);
    Node& one = opt[1];
    cost[1] = Price0(isMatch_[state_][posState]) +
              (state_ < 7 ? LitPrice(lit, curByte) : MatchedLitPrice(lit, curByte, matchByte));
    one.posPrev = 0;
    one.backPrev = kLiteral;
    one.prev1IsChar = false;
    const uint32_t matchPrice = Price1(isMatch_[state_][posState]);
    const uint32_t repMatchPrice = matchPrice + Price1(isRep_[state_]);
    if (matchByte == curByte) {
        const uint32_t shortRep = repMatchPrice + ShortRepPrice(state_, posState);
        if (shortRep < cost[1]) {
            cost[1] = shortRep;
            one.backPrev = 0;
        }
    }
    uint32_t lenEnd = std::max(mainLen, repLens[repMax]);
    if (lenEnd < 2) {
        PushStep(1, one.backPrev == kLiteral ? kLiteral : reps_[0]);
        return;
    }
    for (uint32_t len = 2; len <= lenEnd; ++len) {
        cost[len] = kInfinity;
    }
    for (uint32_t i = 0; i < 4; ++i) {
        if (repLens[i] < 2) {
            continue;
        }
        const uint32_t price = repMatchPrice + RepPrice(i, state_, posState);
        for (uint32_t len = repLens[i]; len >= 2; --len) {
            const uint32_t p = price + repLen_.prices[posState][len - kMatchMinLen];
            if (p < cost[len]) {
                Node& o = opt[len];
                cost[len] = p;
                o.posPrev = 0;
                o.backPrev = i;
                o.prev1IsChar = false;
            }
        }
    }
    const uint32_t normalMatchPrice = matchPrice + Price0(isRep_[state_]);
    uint32_t len = repLens[0] >= 2 ? repLens[0] + 1 : 2;
    if (len <= mainLen) {
        uint32_t offs = 0;
        while (len > matches_[offs].len) {
            ++offs;
        }
        uint32_t distPrices[kNumLenStates];
        DistPrices(matches_[offs].dist - 1, distPrices);
        for (;; ++len) {
            const uint32_t dist = matches_[offs].dist - 1;
            const uint32_t p = normalMatchPrice + len_.prices[posState][len - kMatchMinLen] +
                               distPrices[LenState(len)];
            if (p < cost[len]) {
                Node& o = opt[len];
                cost[len] = p;
                o.posPrev = 0;
                o.backPrev = dist + 4;
                o.prev1IsChar = false;
            }
            if (len == matches_[offs].len) {
                if (++offs == numPairs) {
                    break;
                }
                DistPrices(matches_[offs].dist - 1, distPrices);
            }
        }
    }

    uint32_t cur = 0;
    for (;;) {
        ++cur;
        if (cur == lenEnd) {
            Backward(cur);
            return;
        }
        const uint32_t curPos = pos + cur;
        ReadMatches(curPos);
        uint32_t newLen = longest_;
        if (newLen >= nice) {
            haveMatches_ = true;
            Backward(cur);
            return;
        }
        Node& node = opt[cur];
        uint32_t posPrev = node.posPrev;
        uint32_t state;
        if (node.prev1IsChar) {
            --posPrev;
            if (node.prev2) {
                state = opt[node.posPrev2].state;
                state = node.backPrev2 < 4 ? RepNext(state) : MatchNext(state);
            } else {
                state = opt[posPrev].state;
            }
            state = LitNext(state);
        } else {
            state = opt[posPrev].state;
        }
        if (posPrev == cur - 1) {
            state = node.backPrev == 0 ? ShortRepNext(state) : LitNext(state);
            std::copy(opt[posPrev].reps, opt[posPrev].reps + 4, node.reps);
        } else {
            uint32_t back;
            uint32_t from;
            if (node.prev1IsChar && node.prev2) {
                from = node.posPrev2;
                back = node.backPrev2;
                state = RepNext(state);
            } else {
                from = posPrev;
                back = node.backPrev;
                state = back < 4 ? RepNext(state) : MatchNext(state);
            }
            const uint32_t* pr = opt[from].reps;
            if (back < 4) {
                node.reps[0] = pr[back];
                uint32_t k = 1;
                for (uint32_t j = 0; j < 4; ++j) {
                    if (j != back) {
                        node.reps[k++] = pr[j];
                    }
                }
            } else {
                node.reps[0] = back - 4;
                node.reps[1] = pr[0];
                node.reps[2] = pr[1];
                node.reps[3] = pr[2];
            }
        }
        node.state = state;
        const uint32_t* reps = node.reps;

        const uint8_t* const c = buf + curPos;
        const uint32_t cb = c[0];
        const bool rep0Valid = curPos + far_ > reps[0];
        const uint32_t mb = rep0Valid ? c[-static_cast<ptrdiff_t>(reps[0]) - 1] : (cb ^ 0xFF);
        const uint32_t ps = (curPos)&pbMask;
        const uint32_t curPrice = cost[cur];
        const uint16_t* lp = LitProbs(curPos, c[-1]);
        const uint32_t curAnd1Price = curPrice + Price0(isMatch_[state][ps]) +
                                      (state < 7 ? LitPrice(lp, cb) : MatchedLitPrice(lp, cb, mb));
        Node& next = opt[cur + 1];
        bool nextIsChar = false;
        if (curAnd1Price < cost[cur + 1]) {
            cost[cur + 1] = curAnd1Price;
            next.posPrev = cur;
            next.backPrev = kLiteral;
            next.prev1IsChar = false;
            nextIsChar = true;
        }
        const uint32_t curMatchPrice = curPrice + Price1(isMatch_[state][ps]);
        const uint32_t curRepMatchPrice = curMatchPrice + Price1(isRep_[state]);
        if (mb == cb && !(next.posPrev < cur && next.backPrev == 0)) {
            const uint32_t p = curRepMatchPrice + ShortRepPrice(state, ps);
            if (p <= cost[cur + 1]) {
                cost[cur + 1] = p;
                next.posPrev = cur;
                next.backPrev = 0;
                next.prev1IsChar = false;
                nextIsChar = true;
            }
        }
        const uint32_t availFull = std::min(end - curPos, kNumOpts - 1 - cur);
        if (availFull < 2) {
            continue;
        }
        const uint32_t avail = std::min(availFull, nice);

        if (!nextIsChar && mb != cb && rep0Valid) {
            // A literal, then rep0.
            const uint8_t* m = c - reps[0] - 1;
            const uint32_t limit = std::min(availFull, nice + 1);
            const uint32_t len2 = MatchLen(c, m, 1, limit) - 1;
            if (len2 >= 2) {
                const uint32_t st2 = LitNext(state);
                const uint32_t psn = (curPos + 1) & pbMask;
                const uint32_t offset = cur + 1 + len2;
                while (lenEnd < offset) {
                    cost[++lenEnd] = kInfinity;
                }
                const uint32_t p = curAnd1Price + Price1(isMatch_[st2][psn]) + Price1(isRep_[st2]) +
                                   RepPrice(0, st2, psn) + repLen_.prices[psn][len2 - kMatchMinLen];
                if (p < cost[offset]) {
                    Node& o = opt[offset];
                    cost[offset] = p;
                    o.posPrev = cur + 1;
                    o.backPrev = 0;
                    o.prev1IsChar = true;
                    o.prev2 = false;
                }
            }
        }

        uint32_t startLen = 2;
        for (uint32_t ri = 0; ri < 4; ++ri) {
            if (curPos + far_ <= reps[ri]) {
                continue;
            }
            const uint8_t* m = c - reps[ri] - 1;
            if (m[0] != c[0] || m[1] != c[1]) {
                continue;
            }
            const uint32_t lenTest = MatchLen(c, m, 2, avail);
            while (lenEnd < cur + lenTest) {
                cost[++lenEnd] = kInfinity;
            }
            const uint32_t price = curRepMatchPrice + RepPrice(ri, state, ps);
            Offer(cost, opt, cur, 2, lenTest, price, repLen_.prices[ps], ri);
            if (ri == 0) {
                startLen = lenTest + 1;
            }
            // The rep, a literal, then rep0 again.
            OfferCopyLitRep0(cost, opt, lenEnd, cur, curPos, c, m, lenTest,
                             std::min(availFull, lenTest + 1 + nice), RepNext(state),
                             price + repLen_.prices[ps][lenTest - kMatchMinLen], ri);
        }

        uint32_t numPairs2 = numMatches_;
        if (newLen > avail) {
            newLen = avail;
            uint32_t k = 0;
            while (newLen > matches_[k].len) {
                ++k;
            }
            matches_[k].len = newLen;
            numPairs2 = k + 1;
        }
        if (newLen < startLen) {
            continue;
        }
        const uint32_t curNormalPrice = curMatchPrice + Price0(isRep_[state]);
        while (lenEnd < cur + newLen) {
            cost[++lenEnd] = kInfinity;
        }
        uint32_t offs = 0;
        while (startLen > matches_[offs].len) {
            ++offs;
        }
        const uint32_t* lenPrices = len_.prices[ps];
        for (uint32_t lt = startLen;;) {
            const uint32_t dist = matches_[offs].dist - 1;
            const uint32_t pl = matches_[offs].len;
            uint32_t distPrices[kNumLenStates];
            DistPrices(dist, distPrices);
            // Lengths 2 to 4 have distance prices of their own; the longer ones share one.
            for (; lt <= pl && lt < kMatchMinLen + kNumLenStates - 1; ++lt) {
                Offer(cost, opt, cur, lt, lt, curNormalPrice + distPrices[LenState(lt)], lenPrices,
                      dist + 4);
            }
            if (lt <= pl) {
                Offer(cost, opt, cur, lt, pl, curNormalPrice + distPrices[kNumLenStates - 1],
                      lenPrices, dist + 4);
                lt = pl + 1;
            }
            // The match, a literal, then rep0.
            const uint8_t* m = c - dist - 1;
            OfferCopyLitRep0(
                cost, opt, lenEnd, cur, curPos, c, m, pl, std::min(availFull, pl + 1 + nice),
                MatchNext(state),
                curNormalPrice + lenPrices[pl - kMatchMinLen] + distPrices[LenState(pl)], dist + 4);
            if (++offs == numPairs2) {
                break;
            }
        }
    }
}

// Follows the back-links from `cur` to 0 and turns them into steps with distances.
void Lzma2Encoder::Impl::Backward(uint32_t cur) {
    // Collected last first, as (length, back code).
    Step* tmp = steps_.get();
    uint32_t n = 0;
    uint32_t x = cur;
    while (x > 0) {
        const Node& o = opt_[x];
        if (o.prev1IsChar) {
            const uint32_t p = o.posPrev;
            tmp[n++] = Step{x - p, 0};
            tmp[n++] = Step{1, kLiteral};
            if (o.prev2) {
                tmp[n++] = Step{p - 1 - o.posPrev2, o.backPrev2};
                x = o.posPrev2;
            } else {
                x = p - 1;
            }
        } else {
            tmp[n++] = Step{x - o.posPrev, o.backPrev};
            x = o.posPrev;
        }
    }
    std::reverse(tmp, tmp + n);
    uint32_t reps[4];
    std::copy(reps_, reps_ + 4, reps);
    for (uint32_t i = 0; i < n; ++i) {
        Step& s = tmp[i];
        if (s.dist == kLiteral) {
            continue;
        }
        if (s.len == 1) {
            s.dist = reps[0]; // short rep
            continue;
        }
        if (s.dist < 4) {
            const uint32_t k = s.dist;
            const uint32_t d = reps[k];
            for (uint32_t j = k; j > 0; --j) {
                reps[j] = reps[j - 1];
            }
            reps[0] = d;
            s.dist = d;
        } else {
            const uint32_t d = s.dist - 4;
            reps[3] = reps[2];
            reps[2] = reps[1];
            reps[1] = reps[0];
            reps[0] = d;
            s.dist = d;
        }
    }
    numSteps_ = n;
    stepIndex_ = 0;
}

void Lzma2Encoder::Impl::JumpTo(uint32_t pos, uint32_t from) {
    // The planned steps cover [from, covered); cut them at pos.
    uint32_t at = from;
    while (stepIndex_ < numSteps_ && at + steps_[stepIndex_].len <= pos) {
        at += steps_[stepIndex_].len;
        ++stepIndex_;
    }
    if (stepIndex_ < numSteps_) {
        Step& s = steps_[stepIndex_];
        if (at < pos) {
            s.len -= pos - at; // what is left of a copy is still a copy, or a literal
            if (s.len == 1) {
                s.dist = kLiteral;
            }
        }
        return;
    }
    // Nothing planned reaches pos: the match finder moves there. It stands at the plan's
    // end, or one past it when the plan ended at a long match and matches_ hold that
    // position's matches. The finder cannot step back: when the plan ends at pos itself,
    // those matches are pos's and are kept; when pos lies further on, they are dropped and
    // the finder skips the rest of the way.
    const uint32_t next = static_cast<uint32_t>(mf_.Position());
    if (haveMatches_ && next - 1 != pos) {
        haveMatches_ = false;
    }
    if (pos > next) {
        mf_.Skip(pos - next);
    }
}

void Lzma2Encoder::Impl::EncodeStep(uint32_t pos, const Step& s) {
    const uint32_t posState = (pos)&pbMask_;
    const uint8_t* cur = buf_ + pos;
    if (s.dist == kLiteral || (s.len == 1 && s.dist != reps_[0])) {
        rc_.Bit(isMatch_[state_][posState], 0);
        uint16_t* probs = LitProbs(pos, pos > 0 ? cur[-1] : 0);
        const bool matched = state_ >= 7;
        const uint32_t matchByte = matched ? cur[-static_cast<ptrdiff_t>(reps_[0]) - 1] : 0;
        LiteralBits(probs, cur[0], matched, matchByte,
                    [&](uint16_t& p, uint32_t bit) { rc_.Bit(p, bit); });
        state_ = LitNext(state_);
        return;
    }
    rc_.Bit(isMatch_[state_][posState], 1);
    if (s.len == 1) {
        rc_.Bit(isRep_[state_], 1);
        rc_.Bit(isRepG0_[state_], 0);
        rc_.Bit(isRep0Long_[state_][posState], 0);
        state_ = ShortRepNext(state_);
        return;
    }
    uint32_t k = 0;
    while (k < 4 && reps_[k] != s.dist) {
        ++k;
    }
    if (k < 4) {
        rc_.Bit(isRep_[state_], 1);
        if (k == 0) {
            rc_.Bit(isRepG0_[state_], 0);
            rc_.Bit(isRep0Long_[state_][posState], 1);
        } else {
            rc_.Bit(isRepG0_[state_], 1);
            if (k == 1) {
                rc_.Bit(isRepG1_[state_], 0);
            } else {
                rc_.Bit(isRepG1_[state_], 1);
                rc_.Bit(isRepG2_[state_], k - 2);
            }
            for (uint32_t j = k; j > 0; --j) {
                reps_[j] = reps_[j - 1];
            }
            reps_[0] = s.dist;
        }
        repLen_.Encode(rc_, s.len, posState);
        if (repLen_.uses >= 64) {
            repLen_.UpdatePrices(numPosStates_);
        }
        state_ = RepNext(state_);
        return;
    }
    rc_.Bit(isRep_[state_], 0);
    len_.Encode(rc_, s.len, posState);
    if (len_.uses >= 64) {
        len_.UpdatePrices(numPosStates_);
    }
    const uint32_t dist = s.dist;
    const uint32_t slot = DistSlot(dist);
    rc_.Tree(slot_[LenState(s.len)], 6, slot);
    if (slot >= 4) {
        const uint32_t footer = (slot >> 1) - 1;
        const uint32_t base = (2 | (slot & 1)) << footer;
        const uint32_t reduced = dist - base;
        if (slot < kEndSlotModel) {
            rc_.ReverseTree(special_ + base - slot, footer, reduced);
        } else {
            rc_.Direct(reduced >> kAlignBits, footer - kAlignBits);
            rc_.ReverseTree(align_, kAlignBits, reduced & 15);
            if (++alignsSinceAlignPrices_ >= 16) {
                UpdateAlignPrices();
            }
        }
    }
    reps_[3] = reps_[2];
    reps_[2] = reps_[1];
    reps_[1] = reps_[0];
    reps_[0] = dist;
    state_ = MatchNext(state_);
    if (++matchesSinceDistPrices_ >= 128) {
        UpdateDistPrices();
    }
}

// Ends the chunk that runs from chunkStart_ to `pos`: as LZMA if that is smaller, else as
// stored bytes (which resets the model for the next LZMA chunk). `cutByPacked`: the chunk
// ended because its packed size reached the limit.
void Lzma2Encoder::Impl::FlushChunk(uint32_t pos, bool cutByPacked, std::vector<uint8_t>& out) {
    if (pos == chunkStart_) {
        return;
    }
    const size_t packed = rc_.Flush();
    uint32_t unpacked = pos - chunkStart_;
    const size_t header = needProps_ ? 6 : 5;
    const size_t rawCost = unpacked + 3 * ((unpacked + maxStored_ - 1) / maxStored_);
    if (packed + header < rawCost) {
        const uint32_t reset = needDictReset_ ? 3 : needProps_ ? 2 : needStateReset_ ? 1 : 0;
        const uint32_t u = unpacked - 1;
        const uint32_t p = static_cast<uint32_t>(packed - 1);
        out.push_back(static_cast<uint8_t>(0x80 | (reset << 5) | (u >> 16)));
        out.push_back(static_cast<uint8_t>(u >> 8));
        out.push_back(static_cast<uint8_t>(u));
        out.push_back(static_cast<uint8_t>(p >> 8));
        out.push_back(static_cast<uint8_t>(p));
        if (reset >= 2) {
            out.push_back(props_);
        }
        out.insert(out.end(), packed_.get(), packed_.get() + packed);
        needDictReset_ = needProps_ = needStateReset_ = false;
        chunkStart_ = pos;
    } else {
        // Incompressible: when the packed limit cut it short, the stored chunk takes a
        // full 64 KiB, and the parser's plan is trimmed to where the stored bytes end.
        uint32_t stop = pos;
        if (cutByPacked && unpacked < maxStored_) {
            stop = std::min(end_, chunkStart_ + maxStored_);
            JumpTo(stop, pos);
            unpacked = stop - chunkStart_;
        }
        for (uint32_t at = chunkStart_; at < stop;) {
            const uint32_t n = std::min(stop - at, maxStored_);
            out.push_back(needDictReset_ ? 0x01 : 0x02);
            out.push_back(static_cast<uint8_t>((n - 1) >> 8));
            out.push_back(static_cast<uint8_t>(n - 1));
            out.insert(out.end(), buf_ + at, buf_ + at + n);
            needDictReset_ = false;
            at += n;
        }
        needStateReset_ = true;
        ResetModel();
        chunkStart_ = stop;
    }
    rc_.Start(packed_.get());
}

void Lzma2Encoder::Impl::Segment(const uint8_t* base, uint32_t far, uint32_t history,
                                 uint32_t total, bool first, std::vector<uint8_t>& out,
                                 const std::atomic<bool>* stop) {
    buf_ = base;
    end_ = total;
    far_ = far;
    FindLongMatches(history);
    mf_.Reset(base, total);
    if (history > 0) {
        const uint32_t depth = mf_.Depth();
        mf_.SetDepth(options_.primeDepth);
        mf_.Skip(history);
        mf_.SetDepth(depth);
    }
    ResetModel();
    numSteps_ = stepIndex_ = 0;
    haveMatches_ = false;
    needDictReset_ = first;
    needProps_ = true;
    needStateReset_ = true;
    chunkStart_ = history;
    rc_.Start(packed_.get());
    uint32_t pos = history;
    uint32_t nextCheck = pos + kStopCheck;
    while (pos < end_) {
        if (stepIndex_ == numSteps_) {
            Optimum(pos);
        }
        const Step s = steps_[stepIndex_];
        const bool full = rc_.Pending() + kPackedMargin > maxPacked_;
        if (full || pos - chunkStart_ + s.len > maxUnpacked_) {
            FlushChunk(pos, full, out);
            if (chunkStart_ != pos) {
                pos = chunkStart_; // stored bytes went past pos
                continue;
            }
        }
        EncodeStep(pos, s);
        pos += s.len;
        ++stepIndex_;
        if (pos >= nextCheck) {
            if (stop != nullptr && stop->load(std::memory_order_relaxed)) {
                throw std::runtime_error("stopped");
            }
            nextCheck = pos + kStopCheck;
        }
    }
    FlushChunk(pos, false, out);
}

Lzma2Encoder::Lzma2Encoder(const Options& o) : impl_(std::make_unique<Impl>(o)) {}

Lzma2Encoder::~Lzma2Encoder() = default;

void Lzma2Encoder::Encode(const uint8_t* in, size_t history, size_t size, bool first,
                          std::vector<uint8_t>& out, const std::atomic<bool>* stop, size_t far) {
    if (size == 0) {
        return;
    }
    if (!first && history == 0) {
        throw std::invalid_argument("LZMA2 segment needs the byte before it");
    }
    const size_t hist = first ? 0 : std::min<size_t>(history, impl_->options_.dictSize);
    const size_t before = first ? 0 : std::clamp<size_t>(far, hist, impl_->reach_) - hist;
    if (before + hist + size >= (1u << 31)) {
        throw std::invalid_argument("LZMA2 segment too large");
    }
    impl_->Segment(in - hist, static_cast<uint32_t>(before), static_cast<uint32_t>(hist),
                   static_cast<uint32_t>(hist + size), first, out, stop);
}

uint8_t Lzma2Encoder::DictionaryByte() const {
    return DictionaryByte(impl_->reach_);
}

uint8_t Lzma2Encoder::DictionaryByte(uint32_t d) {
    for (uint8_t b = 0; b < 40; ++b) {
        const uint64_t size = uint64_t{2 | (b & 1u)} << (b / 2 + 11);
        if (size >= d) {
            return b;
        }
    }
    return 40;
}

size_t Lzma2Encoder::MemoryUsage() const {
    return impl_->mf_.MemoryUsage() + sizeof(Impl) + impl_->literal_.size() * 4 +
           sizeof(Impl::FreshModel) +
           (kNumOpts + 1) * (sizeof(Node) + sizeof(uint32_t) + sizeof(Step)) + 2 * kMaxChunkPacked +
           (impl_->anchors_ ? size_t{4} << impl_->longBits_ : 0);
}

} // namespace qd::sevenzip
