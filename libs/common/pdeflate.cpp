#include "pdeflate.h"

#include "hotloop.h"
#include "parallel.h"

#include <endian.h>
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace qd::arc {

namespace {

// Reads a raw deflate stream bit by bit, least significant bit first. The walk over a
// finished stream runs for every block and every symbol, driven by libdeflate's output
// rather than by the input, so its routines are marked as hot loops.
class BitReader {
public:
    BitReader(const uint8_t* data, size_t size) : p_(data), size_(size) {}

    // The next `count` (at most 32) bits without taking them; zeros past the end.
    QD_HOT_LOOP uint32_t Peek(int count) const {
        const size_t at = static_cast<size_t>(pos_ >> 3);
        uint64_t v = 0;
        if (at + 8 <= size_) {
            std::memcpy(&v, p_ + at, 8);
            v = le64toh(v);
        } else {
            for (size_t i = 0; at + i < size_ && i < 8; ++i) {
                v |= static_cast<uint64_t>(p_[at + i]) << (8 * i);
            }
        }
        return static_cast<uint32_t>((v >> (pos_ & 7)) & ((uint64_t{1} << count) - 1));
    }
    QD_HOT_LOOP void Skip(uint64_t count) {
        pos_ += count;
        if (pos_ > static_cast<uint64_t>(size_) * 8) {
            throw std::runtime_error("deflate stream ends early");
        }
    }
    QD_HOT_LOOP uint32_t Take(int count) {
        const uint32_t v = Peek(count);
        Skip(static_cast<uint64_t>(count));
        return v;
    }
    uint64_t Pos() const { return pos_; }

private:
    const uint8_t* p_;
    size_t size_;
    uint64_t pos_ = 0;
};

// A canonical Huffman code. Codes of up to kFastBits bits are found in a table indexed by
// the next kFastBits bits of the stream (an entry is symbol << 4 | code length, 0 where
// no short code starts with those bits); longer codes, which are rare, are found by
// walking the code lengths one bit at a time. The table stays small, as this runs for
// every block of every stream and a full 15-bit table would cost 32K entries a block.
class HuffmanTable {
public:
    static constexpr int kFastBits = 10;

    QD_HOT_LOOP void Build(const uint8_t* lengths, int count) {
        int perLength[16] = {};
        for (int i = 0; i < count; ++i) {
            ++perLength[lengths[i]];
        }
        // The symbols in code order (by length, then by symbol), those without a code
        // first.
        int offset[16] = {};
        for (int len = 1; len < 16; ++len) {
            offset[len] = offset[len - 1] + perLength[len - 1];
        }
        const int firstCoded = offset[1];
        for (int sym = 0; sym < count; ++sym) {
            sorted_[offset[lengths[sym]]++] = static_cast<uint16_t>(sym);
        }
        perLength[0] = 0;
        int maxLength = 0;
        int next[16] = {};
        int code = 0;
        for (int len = 1; len < 16; ++len) {
            code = (code + perLength[len - 1]) << 1;
            next[len] = code;
            if (perLength[len] > (1 << len) - code) {
                throw std::runtime_error("deflate code over-subscribed");
            }
            if (perLength[len] != 0) {
                maxLength = len;
            }
        }
        std::copy(perLength, perLength + 16, count_);
        first_ = firstCoded;
        bits_ = std::clamp(maxLength, 1, kFastBits);
        long_ = maxLength > kFastBits;
        // The table for codes of up to `len` bits is the one for len - 1 bits twice over
        // (a shorter code fills every entry its bits start) with each code of `len` bits
        // at its own entry: the code's bits in stream order, first bit lowest.
        table_[0] = 0;
        const uint16_t* sym = sorted_ + firstCoded;
        for (int len = 1; len <= bits_; ++len) {
            const size_t half = size_t{1} << (len - 1);
            std::memcpy(table_ + half, table_, half * sizeof(uint16_t));
            for (int k = 0; k < perLength[len]; ++k, ++sym) {
                const int c = next[len] + k;
                const int reversed = (kReversed[c & 255] << 8 | kReversed[c >> 8]) >> (16 - len);
                table_[reversed] = static_cast<uint16_t>(*sym << 4 | len);
            }
        }
    }
    QD_HOT_LOOP int Decode(BitReader& in) const {
        const uint16_t e = table_[in.Peek(bits_)];
        if (e != 0) {
            in.Skip(e & 15);
            return e >> 4;
        }
        if (!long_) {
            throw std::runtime_error("deflate code not in the table");
        }
        // The code's bits come first bit first; canonical codes of one length are
        // consecutive numbers, so the code is found by its distance from the first code
        // of its length.
        const uint32_t bits = in.Peek(15);
        int code = 0;
        int first = 0;
        int index = 0;
        for (int len = 1; len < 16; ++len) {
            code |= static_cast<int>((bits >> (len - 1)) & 1);
            if (code - first < count_[len]) {
                in.Skip(static_cast<uint64_t>(len));
                return sorted_[first_ + index + code - first];
            }
            index += count_[len];
            first = (first + count_[len]) << 1;
            code <<= 1;
        }
        throw std::runtime_error("deflate code not in the table");
    }

private:
    // The bits of a byte in the other order.
    static constexpr auto kReversed = [] {
        std::array<uint8_t, 256> r{};
        for (int b = 0; b < 256; ++b) {
            for (int i = 0; i < 8; ++i) {
                r[b] |= static_cast<uint8_t>(((b >> i) & 1) << (7 - i));
            }
        }
        return r;
    }();

    uint16_t table_[size_t{1} << kFastBits] = {};
    uint16_t sorted_[288] = {};
    int first_ = 0; // where the symbols with a code start in sorted_
    int count_[16] = {};
    int bits_ = 1;
    bool long_ = false;
};

// Where a whole raw deflate stream's final block starts and where the stream ends, in
// bits, found by walking every block and symbol. Throws if the stream is malformed or
// anything follows it beyond the last byte's padding.
struct StreamEnds {
    uint64_t lastHeader = 0;
    uint64_t end = 0;
};

QD_HOT_LOOP StreamEnds WalkDeflate(const uint8_t* data, size_t size) {
    BitReader in(data, size);
    HuffmanTable lit;
    HuffmanTable dist;
    StreamEnds ends;
    for (bool final = false; !final;) {
        ends.lastHeader = in.Pos();
        final = in.Take(1) != 0;
        const uint32_t type = in.Take(2);
        if (type == 0) {
            in.Skip((8 - (in.Pos() & 7)) & 7);
            const uint32_t len = in.Take(16);
            if ((in.Take(16) ^ len) != 0xffff) {
                throw std::runtime_error("deflate stored length damaged");
            }
            in.Skip(uint64_t{len} * 8);
            continue;
        }
        uint8_t lengths[288 + 32] = {};
        int nlit = 288;
        int ndist = 32;
        if (type == 1) {
            std::fill(lengths, lengths + 144, 8);
            std::fill(lengths + 144, lengths + 256, 9);
            std::fill(lengths + 256, lengths + 280, 7);
            std::fill(lengths + 280, lengths + 288, 8);
            std::fill(lengths + 288, lengths + 320, 5);
        } else if (type == 2) {
            nlit = static_cast<int>(in.Take(5)) + 257;
            ndist = static_cast<int>(in.Take(5)) + 1;
            const int ncode = static_cast<int>(in.Take(4)) + 4;
            static constexpr uint8_t kOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                   11, 4,  12, 3, 13, 2, 14, 1, 15};
            uint8_t codeLengths[19] = {};
            for (int i = 0; i < ncode; ++i) {
                codeLengths[kOrder[i]] = static_cast<uint8_t>(in.Take(3));
            }
            HuffmanTable codes;
            codes.Build(codeLengths, 19);
            for (int i = 0; i < nlit + ndist;) {
                const int sym = codes.Decode(in);
                int repeat = 1;
                uint8_t value = static_cast<uint8_t>(sym);
                if (sym == 16) {
                    if (i == 0) {
                        throw std::runtime_error("deflate repeat with nothing before");
                    }
                    value = lengths[i - 1 < nlit ? i - 1 : 288 + i - 1 - nlit];
                    repeat = 3 + static_cast<int>(in.Take(2));
                } else if (sym == 17) {
                    value = 0;
                    repeat = 3 + static_cast<int>(in.Take(3));
                } else if (sym == 18) {
                    value = 0;
                    repeat = 11 + static_cast<int>(in.Take(7));
                }
                if (i + repeat > nlit + ndist) {
                    throw std::runtime_error("deflate code lengths overrun");
                }
                for (; repeat > 0; --repeat, ++i) {
                    lengths[i < nlit ? i : 288 + i - nlit] = value;
                }
            }
        } else {
            throw std::runtime_error("deflate block type 3");
        }
        lit.Build(lengths, nlit);
        dist.Build(lengths + 288, ndist);
        for (;;) {
            const int sym = lit.Decode(in);
            if (sym < 256) {
                continue;
            }
            if (sym == 256) {
                break;
            }
            if (sym > 285) {
                throw std::runtime_error("deflate length symbol out of range");
            }
            if (sym >= 265 && sym < 285) {
                in.Skip(static_cast<uint64_t>(sym - 261) / 4);
            }
            const int d = dist.Decode(in);
            if (d > 29) {
                throw std::runtime_error("deflate distance symbol out of range");
            }
            if (d >= 4) {
                in.Skip(static_cast<uint64_t>(d - 2) / 2);
            }
        }
    }
    ends.end = in.Pos();
    if ((ends.end + 7) / 8 != size) {
        throw std::runtime_error("bytes after the deflate stream");
    }
    return ends;
}

// Turns a whole deflate stream into one that more blocks may follow: its final block is
// marked as not final, and an empty stored block brings it to a byte boundary (the join a
// zlib sync flush leaves).
void LeaveOpen(std::vector<uint8_t>& out) {
    const StreamEnds ends = WalkDeflate(out.data(), out.size());
    out[ends.lastHeader >> 3] &= static_cast<uint8_t>(~(1u << (ends.lastHeader & 7)));
    if ((ends.end & 7) != 0) {
        out[ends.end >> 3] &= static_cast<uint8_t>((1u << (ends.end & 7)) - 1);
    }
    // Three zero header bits (not final, stored), zeros to the byte boundary, LEN 0, NLEN.
    out.resize(static_cast<size_t>((ends.end + 3 + 7) / 8), 0);
    for (const uint8_t b : {0x00, 0x00, 0xff, 0xff}) {
        out.push_back(b);
    }
}

// libdeflate compressors kept for the next block: each holds hash tables of hundreds of
// KiB, and a stream's workers are threads of its own, so a compressor per block or per
// thread would be allocated again for every stream. A compressor keeps no state between
// calls, so which one packs a block does not change its bytes. A few are kept, the
// number a pool of every CPU needs.
class Compressor {
public:
    explicit Compressor(int level) : level_(level) {
        {
            std::lock_guard<std::mutex> lock(Cache().m);
            std::vector<Kept>& kept = Cache().kept;
            for (auto it = kept.begin(); it != kept.end(); ++it) {
                if (it->level == level) {
                    c_ = it->c;
                    kept.erase(it);
                    return;
                }
            }
        }
        c_ = libdeflate_alloc_compressor(level);
        if (c_ == nullptr) {
            throw std::bad_alloc();
        }
    }
    ~Compressor() {
        std::lock_guard<std::mutex> lock(Cache().m);
        std::vector<Kept>& kept = Cache().kept;
        if (kept.size() >= Cache().most) {
            libdeflate_free_compressor(kept.front().c); // the one kept longest
            kept.erase(kept.begin());
        }
        kept.push_back({level_, c_});
    }
    Compressor(const Compressor&) = delete;
    Compressor& operator=(const Compressor&) = delete;

    libdeflate_compressor* get() const { return c_; }

private:
    struct Kept {
        int level;
        libdeflate_compressor* c;
    };
    struct Store {
        std::mutex m;
        std::vector<Kept> kept;
        size_t most = static_cast<size_t>(UsableCpus()) + 1;
        // Freed when the library is unloaded or the process ends; every stream's workers
        // have been joined by then, so no compressor comes back later.
        ~Store() {
            for (const Kept& k : kept) {
                libdeflate_free_compressor(k.c);
            }
        }
    };
    static Store& Cache() {
        static Store cache;
        return cache;
    }

    int level_;
    libdeflate_compressor* c_ = nullptr;
};

// One block, compressed by whichever thread runs it with libdeflate: the whole block in
// one call, without the bytes before it (libdeflate takes no preset dictionary; with
// blocks of 1 MiB that costs about 0.3 % in size and libdeflate's parse wins it back).
struct DeflateBlock {
    int level = 6;
    bool last = false;
    std::vector<uint8_t> data;
    size_t size = 0;
    std::vector<uint8_t> out;
    uint32_t crc = 0;

    void Run() {
        const Compressor c(level);
        crc = libdeflate_crc32(0, data.data(), size);
        out.resize(libdeflate_deflate_compress_bound(c.get(), size));
        const size_t n =
            libdeflate_deflate_compress(c.get(), data.data(), size, out.data(), out.size());
        if (n == 0) {
            throw std::runtime_error("deflate failed");
        }
        out.resize(n);
        if (!last) {
            LeaveOpen(out);
        }
    }
};

} // namespace

struct ParallelDeflate::State {
    State(int level_, int threads, Sink sink_, size_t blockSize_)
        : level(level_), blockSize(std::max<size_t>(blockSize_, 1)), sink(std::move(sink_)),
          pool(threads > 0 ? threads : UsableCpus()) {}

    int level;
    size_t blockSize;
    Sink sink;
    OrderedPool<DeflateBlock> pool;
    std::unique_ptr<DeflateBlock> filling;
    SpareBuffers<DeflateBlock> spare;
    uint32_t crc = 0;
    uint64_t in = 0;
    uint64_t out = 0;
    bool finished = false;
    bool submitted = false; // a block went to the pool before the one being filled

    std::unique_ptr<DeflateBlock> NewBlock() {
        std::unique_ptr<DeflateBlock> b = spare.Get(blockSize);
        b->level = level;
        b->last = false;
        b->size = 0;
        return b;
    }

    void Join(std::unique_ptr<DeflateBlock> b) {
        crc = static_cast<uint32_t>(crc32_combine(crc, b->crc, static_cast<z_off_t>(b->size)));
        out += b->out.size();
        sink(b->out.data(), b->out.size());
        spare.Keep(std::move(b));
    }

    void Submit(bool last) {
        filling->last = last;
        if (last) {
            pool.SubmitLast(std::move(filling), submitted);
        } else {
            pool.Submit(std::move(filling));
            submitted = true;
            filling = NewBlock();
        }
        while (pool.Full()) {
            Join(pool.Take());
        }
    }
};

ParallelDeflate::ParallelDeflate(int level, int threads, Sink sink, size_t blockSize)
    : s_(new State(std::clamp(level, 0, 9), threads, std::move(sink), blockSize)) {
    s_->filling = s_->NewBlock();
}

ParallelDeflate::~ParallelDeflate() = default;

void ParallelDeflate::Write(const uint8_t* data, size_t size) {
    State& s = *s_;
    s.in += size;
    while (size > 0) {
        DeflateBlock& b = *s.filling;
        if (b.size == s.blockSize) {
            s.Submit(false); // more data follows, so this block is not the last
            continue;
        }
        const size_t n = std::min(size, s.blockSize - b.size);
        std::memcpy(b.data.data() + b.size, data, n);
        b.size += n;
        data += n;
        size -= n;
    }
}

void ParallelDeflate::Finish() {
    State& s = *s_;
    if (s.finished) {
        return;
    }
    s.finished = true;
    s.Submit(true);
    while (!s.pool.Empty()) {
        s.Join(s.pool.Take());
    }
}

uint32_t ParallelDeflate::Crc32() const {
    return s_->crc;
}

uint64_t ParallelDeflate::InSize() const {
    return s_->in;
}

uint64_t ParallelDeflate::OutSize() const {
    return s_->out;
}

int ParallelDeflate::Threads() const {
    return s_->pool.Threads();
}

ParallelGzip::ParallelGzip(int level, int threads, ParallelDeflate::Sink sink, size_t blockSize)
    : sink_(sink), deflate_(level, threads, sink, blockSize) {
    const int lv = std::clamp(level, 0, 9);
    // ID, deflate, no flags, no time; XFL 2 for the slowest levels, 4 for the fastest;
    // OS Unix.
    const uint8_t header[10] = {
        0x1f, 0x8b, 8, 0, 0, 0, 0, 0, static_cast<uint8_t>(lv == 9 ? 2 : lv == 1 ? 4 : 0), 3};
    sink_(header, sizeof(header));
}

void ParallelGzip::Finish() {
    deflate_.Finish();
    uint8_t trailer[8];
    const uint32_t crc = deflate_.Crc32();
    const uint32_t size = static_cast<uint32_t>(deflate_.InSize());
    for (int i = 0; i < 4; ++i) {
        trailer[i] = static_cast<uint8_t>(crc >> (8 * i));
        trailer[4 + i] = static_cast<uint8_t>(size >> (8 * i));
    }
    sink_(trailer, sizeof(trailer));
}

} // namespace qd::arc
