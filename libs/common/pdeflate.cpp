#include "pdeflate.h"

#include "parallel.h"

#include <endian.h>
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace qd::arc {

namespace {

// Reads a raw deflate stream bit by bit, least significant bit first.
class BitReader {
public:
    BitReader(const uint8_t* data, size_t size) : p_(data), size_(size) {}

    // The next `count` (at most 32) bits without taking them; zeros past the end.
    uint32_t Peek(int count) const {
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
    void Skip(uint64_t count) {
        pos_ += count;
        if (pos_ > static_cast<uint64_t>(size_) * 8) {
            throw std::runtime_error("deflate stream ends early");
        }
    }
    uint32_t Take(int count) {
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

// A canonical Huffman code as a table indexed by the next `bits` bits of the stream; an
// entry is symbol << 4 | code length, 0 where no code starts with those bits.
class HuffmanTable {
public:
    void Build(const uint8_t* lengths, int count) {
        int perLength[16] = {};
        bits_ = 1;
        for (int i = 0; i < count; ++i) {
            ++perLength[lengths[i]];
            bits_ = std::max<int>(bits_, lengths[i]);
        }
        perLength[0] = 0;
        int next[16] = {};
        int code = 0;
        for (int len = 1; len < 16; ++len) {
            code = (code + perLength[len - 1]) << 1;
            next[len] = code;
            if (perLength[len] > (1 << len) - code) {
                throw std::runtime_error("deflate code over-subscribed");
            }
        }
        table_.assign(size_t{1} << bits_, 0);
        for (int sym = 0; sym < count; ++sym) {
            const int len = lengths[sym];
            if (len == 0) {
                continue;
            }
            const int c = next[len]++;
            int reversed = 0;
            for (int i = 0; i < len; ++i) {
                reversed |= ((c >> i) & 1) << (len - 1 - i);
            }
            for (size_t at = static_cast<size_t>(reversed); at < table_.size();
                 at += size_t{1} << len) {
                table_[at] = static_cast<uint16_t>(sym << 4 | len);
            }
        }
    }
    int Decode(BitReader& in) const {
        const uint16_t e = table_[in.Peek(bits_)];
        if (e == 0) {
            throw std::runtime_error("deflate code not in the table");
        }
        in.Skip(e & 15);
        return e >> 4;
    }

private:
    std::vector<uint16_t> table_;
    int bits_ = 1;
};

// Where a whole raw deflate stream's final block starts and where the stream ends, in
// bits, found by walking every block and symbol. Throws if the stream is malformed or
// anything follows it beyond the last byte's padding.
struct StreamEnds {
    uint64_t lastHeader = 0;
    uint64_t end = 0;
};

StreamEnds WalkDeflate(const uint8_t* data, size_t size) {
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
        struct Compressor {
            libdeflate_compressor* c = nullptr;
            int level = -1;
            ~Compressor() { libdeflate_free_compressor(c); }
        };
        thread_local Compressor st;
        if (st.level != level) {
            libdeflate_free_compressor(st.c);
            st.level = -1;
            st.c = libdeflate_alloc_compressor(level);
            if (st.c == nullptr) {
                throw std::bad_alloc();
            }
            st.level = level;
        }
        crc = libdeflate_crc32(0, data.data(), size);
        out.resize(libdeflate_deflate_compress_bound(st.c, size));
        const size_t n =
            libdeflate_deflate_compress(st.c, data.data(), size, out.data(), out.size());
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
