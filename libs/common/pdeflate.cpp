#include "pdeflate.h"

#include "parallel.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace qd::arc {

namespace {

constexpr size_t kDictSize = 32 * 1024;

// One block with the dictionary before it, compressed by whichever thread runs it.
struct DeflateBlock {
    int level = 6;
    bool last = false;
    std::vector<uint8_t> data; // dictionary, then the block
    size_t dict = 0;
    size_t size = 0; // dictionary + block
    std::vector<uint8_t> out;
    uint32_t crc = 0;

    void Run() {
        struct Stream {
            z_stream z{};
            int level = -1;
            ~Stream() {
                if (level >= 0) {
                    deflateEnd(&z);
                }
            }
        };
        thread_local Stream st;
        if (st.level != level) {
            if (st.level >= 0) {
                deflateEnd(&st.z);
                st.level = -1;
            }
            st.z = z_stream{};
            if (deflateInit2(&st.z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
                throw std::runtime_error("deflate cannot start");
            }
            st.level = level;
        } else {
            deflateReset(&st.z);
        }
        z_stream& z = st.z;
        if (dict > 0) {
            deflateSetDictionary(&z, data.data(), static_cast<uInt>(dict));
        }
        const size_t n = size - dict;
        crc = static_cast<uint32_t>(crc32(0L, data.data() + dict, static_cast<uInt>(n)));
        out.resize(deflateBound(&z, static_cast<uLong>(n)) + 16);
        z.next_in = data.data() + dict;
        z.avail_in = static_cast<uInt>(n);
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        const int rc = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
        if ((last && rc != Z_STREAM_END) || (!last && rc != Z_OK) || z.avail_in != 0) {
            throw std::runtime_error("deflate failed");
        }
        out.resize(out.size() - z.avail_out);
    }
};

} // namespace

struct ParallelDeflate::State {
    State(int level_, int threads, Sink sink_)
        : level(level_), sink(std::move(sink_)), pool(threads > 0 ? threads : UsableCpus()) {}

    int level;
    Sink sink;
    OrderedPool<DeflateBlock> pool;
    std::unique_ptr<DeflateBlock> filling;
    SpareBuffers<DeflateBlock> spare;
    uint32_t crc = 0;
    uint64_t in = 0;
    uint64_t out = 0;
    bool finished = false;

    std::unique_ptr<DeflateBlock> NewBlock() {
        std::unique_ptr<DeflateBlock> b = spare.Get(kDictSize + kBlockSize);
        b->level = level;
        b->last = false;
        b->dict = 0;
        b->size = 0;
        return b;
    }

    void Join(std::unique_ptr<DeflateBlock> b) {
        crc = static_cast<uint32_t>(
            crc32_combine(crc, b->crc, static_cast<z_off_t>(b->size - b->dict)));
        out += b->out.size();
        sink(b->out.data(), b->out.size());
        spare.Keep(std::move(b));
    }

    void Submit(bool last) {
        std::unique_ptr<DeflateBlock> next = NewBlock();
        const size_t keep = std::min(filling->size, kDictSize);
        std::memcpy(next->data.data(), filling->data.data() + filling->size - keep, keep);
        next->dict = keep;
        next->size = keep;
        filling->last = last;
        if (last) {
            const bool hasHistory = filling->dict > 0;
            pool.SubmitLast(std::move(filling), hasHistory);
        } else {
            pool.Submit(std::move(filling));
        }
        filling = std::move(next);
        while (pool.Full()) {
            Join(pool.Take());
        }
    }
};

ParallelDeflate::ParallelDeflate(int level, int threads, Sink sink)
    : s_(new State(std::clamp(level, 0, 9), threads, std::move(sink))) {
    s_->filling = s_->NewBlock();
}

ParallelDeflate::~ParallelDeflate() = default;

void ParallelDeflate::Write(const uint8_t* data, size_t size) {
    State& s = *s_;
    s.in += size;
    while (size > 0) {
        DeflateBlock& b = *s.filling;
        if (b.size - b.dict == kBlockSize) {
            s.Submit(false); // more data follows, so this block is not the last
            continue;
        }
        const size_t n = std::min(size, kBlockSize - (b.size - b.dict));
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

ParallelGzip::ParallelGzip(int level, int threads, ParallelDeflate::Sink sink)
    : sink_(sink), deflate_(level, threads, sink) {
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
