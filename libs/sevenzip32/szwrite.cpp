#include "szwrite.h"

#include "arccommon.h"
#include "lzmaenc.h"
#include "parallel.h"
#include "x86filter.h"

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <utility>

namespace qd::sevenzip {

using qd::arc::Failure;

namespace {

constexpr uint8_t kSignature[6] = {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C};
// Match-finder search depth and the length that ends a search: with the far matcher
// finding the long repeats, a deeper search or a longer nice length costs more time than
// it saves in size (nice 64 and depth 24: 10 % more time for 1 % less size).
constexpr uint32_t kDepth = 16;
constexpr uint32_t kNiceLen = 48;
// The search depth while a chunk's history is entered: half the depth saves time, and
// less than that costs size.
constexpr uint32_t kPrimeDepth = 8;
// The x86 converter looks up to four bytes past an instruction's first byte, so a chunk
// is handed over only once the four bytes after it have arrived.
constexpr size_t kLookahead = 4;
#if defined(__x86_64__) || defined(__i386__)
constexpr bool kX86Code = true;
#else
constexpr bool kX86Code = false;
#endif
constexpr uint8_t kX86CoderId[4] = {0x03, 0x03, 0x01, 0x03};

// Property ids of the header.
enum : uint8_t {
    kEnd = 0x00,
    kHeader = 0x01,
    kMainStreamsInfo = 0x04,
    kFilesInfo = 0x05,
    kPackInfo = 0x06,
    kUnPackInfo = 0x07,
    kSubStreamsInfo = 0x08,
    kSize = 0x09,
    kCRC = 0x0A,
    kFolder = 0x0B,
    kCodersUnPackSize = 0x0C,
    kNumUnPackStream = 0x0D,
    kEmptyStream = 0x0E,
    kEmptyFile = 0x0F,
    kName = 0x11,
    kMTime = 0x14,
    kWinAttributes = 0x15,
};

Lzma2Encoder::Options EncoderOptions(uint32_t dictSize, uint32_t reach) {
    Lzma2Encoder::Options o;
    o.dictSize = dictSize;
    o.niceLen = kNiceLen;
    o.depth = kDepth;
    o.primeDepth = kPrimeDepth;
    o.reach = reach;
    return o;
}

// What the chunk jobs borrow and hand back: the encoders, whose tables are the bulk of
// the writer's memory. At most `limit` exist, made when first needed; Take waits for one
// to come back when all are out, so that the memory stays at one per thread, reused from
// chunk to chunk.
template <class T> class Shelf {
public:
    Shelf(int limit, std::function<T()> make) : limit_(limit), make_(std::move(make)) {}

    T Take() {
        std::unique_lock<std::mutex> lock(m_);
        back_.wait(lock, [&] { return !free_.empty() || made_ < limit_; });
        if (!free_.empty()) {
            T t = std::move(free_.back());
            free_.pop_back();
            return t;
        }
        ++made_;
        lock.unlock();
        return make_();
    }

    // Makes up to `n` of them now, on the caller's thread.
    void Stock(int n) {
        std::vector<T> made;
        for (int i = 0; i < n; ++i) {
            made.push_back(Take());
        }
        for (T& t : made) {
            Give(std::move(t));
        }
    }

    void Give(T t) {
        {
            std::lock_guard<std::mutex> lock(m_);
            free_.push_back(std::move(t));
        }
        back_.notify_one();
    }

private:
    const int limit_;
    const std::function<T()> make_;
    std::mutex m_;
    std::condition_variable back_;
    std::vector<T> free_;
    int made_ = 0;
};

using EncoderShelf = Shelf<std::unique_ptr<Lzma2Encoder>>;

// The stream's data in one stretch of address space, filled chunk after chunk, so that
// every chunk finds the data before it (its history and the far data its long matches
// reach) right before it. Pages that no job needs any more are given back to the system:
// the memory in use is the reach and the chunks in flight, whatever the size of the data.
// The space is reserved, not used; where the system counts reserved space (an
// address-space limit, no overcommit) a smaller window does, the data moving back to
// its start more often.
class Window {
public:
    Window() = default;
    ~Window() { Free(); }
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Reserves `size` bytes (rounded up to whole pages) in place of the present window;
    // false, the present one kept, when the system refuses.
    bool Reserve(size_t size) {
        const size_t rounded = RoundUp(size);
        void* p = mmap(nullptr, rounded, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (p == MAP_FAILED) {
            return false;
        }
        Free();
        data_ = static_cast<uint8_t*>(p);
        size_ = rounded;
        return true;
    }
    void Swap(Window& other) {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
    }

    uint8_t* Data() const { return data_; }
    size_t Size() const { return size_; }
    // Gives back the whole pages inside [from, to); they read as zeros after.
    void Release(size_t from, size_t to) {
        const size_t a = RoundUp(from);
        const size_t b = to & ~(Page() - 1);
        if (a < b) {
            madvise(data_ + a, b - a, MADV_DONTNEED);
        }
    }

private:
    static size_t Page() { return static_cast<size_t>(sysconf(_SC_PAGESIZE)); }
    static size_t RoundUp(size_t n) { return (n + Page() - 1) & ~(Page() - 1); }
    void Free() {
        if (data_ != nullptr) {
            munmap(data_, size_);
        }
        data_ = nullptr;
        size_ = 0;
    }

    size_t size_ = 0;
    uint8_t* data_ = nullptr;
};

// The address space the process may still take under its limit (RLIMIT_AS), or the
// largest size_t when it has none.
size_t AddressSpaceLeft() {
    rlimit lim{};
    if (getrlimit(RLIMIT_AS, &lim) != 0 || lim.rlim_cur == RLIM_INFINITY) {
        return std::numeric_limits<size_t>::max();
    }
    std::ifstream statm("/proc/self/statm");
    size_t pages = 0;
    if (!(statm >> pages)) {
        return std::numeric_limits<size_t>::max();
    }
    const size_t used = pages * static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return lim.rlim_cur > used ? static_cast<size_t>(lim.rlim_cur) - used : 0;
}

// The address space a new thread's stack takes (glibc: the stack limit, 32 MiB without).
size_t ThreadStackSize() {
    rlimit lim{};
    if (getrlimit(RLIMIT_STACK, &lim) != 0 || lim.rlim_cur == RLIM_INFINITY) {
        return size_t{32} << 20;
    }
    return static_cast<size_t>(lim.rlim_cur);
}

// Already compressed or encrypted stretches (packed files, media) are stored in LZMA2
// uncompressed chunks: the encoder would spend as much time on them as on any data and
// gain nothing. A block counts as incompressible when its byte values are spread almost
// evenly and hardly any of it repeats data before it.
constexpr size_t kProbeBlock = size_t{1} << 16;
// A stored stretch costs the encoder after it a new start over its history, which a
// shorter stretch does not pay back.
constexpr size_t kMinStoredRun = size_t{1} << 18;
constexpr double kFlatBits = 7.98; // bits per byte of the block's byte frequencies
constexpr size_t kMaxRepeats = 32; // 8-byte strings of the block seen before it
constexpr size_t kStoredChunk = size_t{1} << 16;

// Order-0 entropy of a block, in bits per byte.
double ByteEntropy(const uint8_t* p, size_t n) {
    uint32_t count[256] = {};
    for (size_t i = 0; i < n; ++i) {
        ++count[p[i]];
    }
    double bits = 0;
    for (uint32_t c : count) {
        if (c > 0) {
            const double q = static_cast<double>(c) / static_cast<double>(n);
            bits -= q * std::log2(q);
        }
    }
    return bits;
}

// Counts the positions of a block whose next 8 bytes occur earlier in the buffer. The
// positions on a 16-byte grid are kept by the hash of their 8 bytes and every position
// of the block is looked up, so a repeat from any distance meets the grid.
class RepeatProbe {
public:
    // `span`: the bytes of the buffer the probe will see. The table holds twice the grid's
    // positions, up to 2^18 slots (1 MiB), so a small buffer clears and touches little.
    RepeatProbe(const uint8_t* base, size_t span)
        : base_(base), bits_(TableBits(span)), table_(size_t{1} << bits_, 0) {}

    size_t Repeats(size_t from, size_t to) {
        for (; grid_ < from && grid_ + 8 <= to; grid_ += 16) {
            table_[Hash(grid_)] = static_cast<uint32_t>(grid_ + 1);
        }
        size_t hits = 0;
        for (size_t p = from; p + 8 <= to; ++p) {
            const uint32_t h = Hash(p);
            const uint32_t seen = table_[h];
            if (seen != 0 && std::memcmp(base_ + seen - 1, base_ + p, 8) == 0) {
                ++hits;
            }
            if (p == grid_) {
                table_[h] = static_cast<uint32_t>(p + 1);
                grid_ += 16;
            }
        }
        return hits;
    }

private:
    static int TableBits(size_t span) {
        int bits = 10;
        while (bits < 18 && (size_t{1} << bits) < span / 8) {
            ++bits;
        }
        return bits;
    }
    uint32_t Hash(size_t p) const {
        uint64_t v;
        std::memcpy(&v, base_ + p, 8);
        return static_cast<uint32_t>((v * 0x9E3779B97F4A7C15ull) >> (64 - bits_));
    }

    const uint8_t* base_;
    int bits_;
    std::vector<uint32_t> table_;
    size_t grid_ = 0;
};

} // namespace

std::vector<std::pair<size_t, size_t>> StoredRuns(const uint8_t* data, size_t from, size_t to) {
    std::vector<std::pair<size_t, size_t>> runs;
    std::unique_ptr<RepeatProbe> probe; // built at the first block that needs it
    size_t runStart = to;
    auto endRun = [&](size_t end) {
        if (runStart < end &&
            (end - runStart >= kMinStoredRun || (runStart == from && end == to))) {
            runs.emplace_back(runStart, end);
        }
        runStart = to;
    };
    for (size_t a = from; a < to; a += kProbeBlock) {
        const size_t b = std::min(to, a + kProbeBlock);
        bool flat = ByteEntropy(data + a, b - a) >= kFlatBits;
        if (flat) {
            if (!probe) {
                probe = std::make_unique<RepeatProbe>(data, to);
            }
            flat = probe->Repeats(a, b) <= kMaxRepeats;
        }
        if (flat && runStart == to) {
            runStart = a;
        } else if (!flat) {
            endRun(a);
        }
    }
    endRun(to);
    return runs;
}

namespace {

// Appends `n` bytes as LZMA2 uncompressed chunks; the first resets the dictionary when
// the stream starts with them.
void PutStored(std::vector<uint8_t>& out, const uint8_t* p, size_t n, bool streamStart) {
    for (size_t at = 0; at < n; at += kStoredChunk) {
        const size_t k = std::min(kStoredChunk, n - at);
        out.push_back(streamStart && at == 0 ? 0x01 : 0x02);
        out.push_back(static_cast<uint8_t>((k - 1) >> 8));
        out.push_back(static_cast<uint8_t>((k - 1) & 0xFF));
        out.insert(out.end(), p + at, p + at + k);
    }
}

// One chunk with the history before it, encoded by whichever thread runs it. The
// stream's end marker is left off: the chunks' streams are joined and one marker ends
// the whole.
struct LzmaChunk {
    const uint8_t* data = nullptr; // history, then the chunk
    size_t dict = 0;               // bytes of history
    size_t size = 0;               // history and chunk
    size_t far = 0;                // readable bytes of the stream before the history
    std::vector<uint8_t> out;
    const std::atomic<bool>* stop = nullptr; // set when the archive is abandoned
    EncoderShelf* encoders = nullptr;

    void Run() {
        out.clear();
        out.reserve((size - dict) / 4 + 65536);
        size_t at = dict;
        // A stretch that repeats the far data is no longer incompressible.
        for (auto [a, b] : StoredRuns(data - far, far + dict, far + size)) {
            a -= far;
            b -= far;
            if (at < a) {
                Encode(at, a);
            }
            CheckStop();
            PutStored(out, data + a, b - a, a == 0);
            at = b;
        }
        if (at < size) {
            Encode(at, size);
        }
    }

private:
    void CheckStop() const {
        if (stop != nullptr && stop->load()) {
            throw std::runtime_error("stopped");
        }
    }

    // Encodes data[from, to) with up to kHistorySize bytes before it as what the
    // encoder's match finder starts from, and the far data for its long matches,
    // appending the LZMA2 chunks without their end marker. The history starts on a
    // multiple of four bytes of the stream (chunks and stored stretches start on whole
    // blocks), as the encoder counts its position contexts from there.
    void Encode(size_t from, size_t to) {
        const size_t history = std::min(from, SevenZipWriter::kHistorySize);
        struct Lease {
            EncoderShelf* shelf;
            std::unique_ptr<Lzma2Encoder> e;
            ~Lease() { shelf->Give(std::move(e)); }
        } lease{encoders, encoders->Take()};
        lease.e->Encode(data + from, history, to - from, from == 0, out, stop, far + from);
    }
};

void PutNumber(std::vector<uint8_t>& b, uint64_t v) {
    int n = 0; // bytes after the first
    while (n < 8 && v >= (uint64_t{1} << (7 * (n + 1)))) {
        ++n;
    }
    uint8_t first = static_cast<uint8_t>((0xFF00u >> n) & 0xFF);
    if (n < 8) {
        first |= static_cast<uint8_t>(v >> (8 * n));
    }
    b.push_back(first);
    for (int i = 0; i < n; ++i) {
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
}

void PutLe(std::vector<uint8_t>& b, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
}

void PutBits(std::vector<uint8_t>& b, const std::vector<bool>& bits) {
    const size_t at = b.size();
    b.resize(at + (bits.size() + 7) / 8, 0);
    for (size_t i = 0; i < bits.size(); ++i) {
        if (bits[i]) {
            b[at + i / 8] |= static_cast<uint8_t>(0x80 >> (i % 8));
        }
    }
}

// UTF-8 to UTF-16LE with a terminating zero; a byte that does not start a valid
// sequence stands for itself.
void PutUtf16(std::vector<uint8_t>& b, const std::string& s) {
    auto unit = [&](uint32_t u) { PutLe(b, u, 2); };
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        const int extra = c >= 0xF0 && c < 0xF8   ? 3
                          : c >= 0xE0 && c < 0xF0 ? 2
                          : c >= 0xC0 && c < 0xE0 ? 1
                                                  : 0;
        uint32_t cp = c;
        size_t used = 1;
        if (extra > 0 && i + extra < s.size()) {
            uint32_t v = c & (0x3Fu >> extra);
            bool ok = true;
            for (int k = 1; k <= extra; ++k) {
                const auto b = static_cast<unsigned char>(s[i + k]);
                if ((b & 0xC0) != 0x80) {
                    ok = false;
                    break;
                }
                v = (v << 6) | (b & 0x3F);
            }
            if (ok) {
                cp = v;
                used = static_cast<size_t>(extra) + 1;
            }
        }
        i += used;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            unit(0xD800 | (cp >> 10));
            unit(0xDC00 | (cp & 0x3FF));
        } else {
            unit(cp);
        }
    }
    unit(0);
}

} // namespace

struct SevenZipWriter::State {
    State(int threadCount, const Layout& layout, uint64_t sizeHint)
        : threads(threadCount > 0 ? threadCount : qd::arc::UsableCpus()),
          chunk(layout.chunk > 0 ? (layout.chunk + 15) & ~size_t{15} : kChunkSize),
          reach(layout.reach), dict(layout.dict), history(std::min<size_t>(kHistorySize, dict)),
          keep(std::max<size_t>(reach, history)),
          fullWindow(keep + std::max<size_t>(layout.windowChunks, 1) * chunk + kLookahead),
          encoders(threads,
                   [this] { return std::make_unique<Lzma2Encoder>(EncoderOptions(dict, reach)); }),
          pool(threads) {
        // The encoders the data keeps busy are made first, on this thread, so that the
        // window is reserved from what they leave of an address-space limit (and the
        // workers' own allocator arenas, which come later, make do with the rest).
        const uint64_t chunks = sizeHint == 0 ? threads : (sizeHint + chunk - 1) / chunk;
        encoders.Stock(
            static_cast<int>(std::min<uint64_t>(threads, std::max<uint64_t>(chunks, 1))));
        // Room for the whole input when it is known and smaller than the full window; the
        // window grows when more comes.
        size_t want = fullWindow;
        if (sizeHint > 0 && sizeHint < fullWindow) {
            want = std::min(fullWindow, std::max(chunk, RoundUpTo(sizeHint, chunk)) + kLookahead);
        }
        if (!ReserveWindow(window, want, std::min(want, keep + chunk + kLookahead))) {
            throw std::bad_alloc();
        }
    }
    ~State() { stop = true; } // before the pool waits for its workers

    struct Item {
        SzEntry e;
        uint64_t size = 0;
        uint32_t crc = 0;
    };

    // Address space left under a limit for what the writer allocates besides the window
    // and the encoders (the chunks' outputs and probes) and for the caller.
    static constexpr size_t kSpare = size_t{32} << 20;

    static size_t RoundUpTo(uint64_t n, size_t unit) {
        return static_cast<size_t>((n + unit - 1) / unit * unit);
    }

    const int threads;
    int fd = -1;
    const size_t chunk;
    const uint32_t reach; // how far back long matches look
    const uint32_t dict;  // the encoders' match-finder window
    const size_t history; // the data before a chunk that its match finder starts from
    // The data kept before a chunk, its history and far data: the whole reach, so that
    // every byte of the chunk finds repeats as far back as the header's dictionary.
    const size_t keep;
    const size_t fullWindow; // the window's size when the system allows
    bool x86 = kX86Code;
    X86Encoder converter;
    // Offsets in the window: the chunk being filled starts at `start`; `filled` bytes
    // are in, of which `converted` are final (passed by the converter). The stream's
    // offset of the window's first byte is `base`; bytes before `released` are given back.
    size_t start = 0;
    size_t filled = 0;
    size_t converted = 0;
    size_t released = 0;
    uint64_t base = 0;
    // Where the data each chunk in the pool reads begins, in the order they were handed.
    std::deque<size_t> reading;
    std::atomic<bool> stop{false};
    // Declared before the pool, so that they outlive its workers, which use them.
    EncoderShelf encoders;
    Window window;
    qd::arc::OrderedPool<LzmaChunk> pool;
    std::vector<Item> items;
    bool open = false; // the last item takes data
    uint64_t unpacked = 0;
    uint64_t packed = 0;
    bool finished = false;

    void Put(const uint8_t* p, size_t n) {
        while (n > 0) {
            const ssize_t w = write(fd, p, n);
            if (w < 0 && errno == EINTR) {
                continue;
            }
            if (w < 0) {
                throw Failure{ARC_ERROR_CANNOT_WRITE,
                              "Cannot write the archive: " + qd::arc::Errno() + "\n"};
            }
            p += w;
            n -= static_cast<size_t>(w);
        }
    }

    void Take() {
        std::unique_ptr<LzmaChunk> c;
        try {
            c = pool.Take();
        } catch (const Failure&) {
            throw;
        } catch (const std::exception& e) {
            throw Failure{ARC_ERROR_CANNOT_WRITE,
                          std::string("Cannot compress the data: ") + e.what() + "\n"};
        }
        reading.pop_front();
        Put(c->out.data(), c->out.size());
        packed += c->out.size();
    }

    // Where the chunk starting at window offset `at` begins to read: its far data.
    size_t ReadFrom(size_t at) const { return at - std::min(at, keep); }

    // Copies data into the window and converts what is final; hands each full chunk over.
    void Fill(const uint8_t* data, size_t size) {
        while (size > 0) {
            if (start + chunk + kLookahead > window.Size()) {
                MoveBack();
            }
            const size_t end = start + chunk;
            const size_t n = std::min(size, end + kLookahead - filled);
            std::memcpy(window.Data() + filled, data, n);
            filled += n;
            data += n;
            size -= n;
            if (x86) {
                converted += converter.Encode(window.Data() + converted, filled - converted,
                                              static_cast<uint32_t>(base + converted));
            } else {
                converted = filled;
            }
            if (converted >= end) {
                Submit(end);
            }
        }
    }

    // Hands window[start, end) over as a chunk, with the history and far data before it,
    // writes out what is done when the pool holds one chunk more than it has threads,
    // and gives back what no chunk reads any more. `last`: the stream ends there.
    void Submit(size_t end, bool last = false) {
        auto c = std::make_unique<LzmaChunk>();
        c->dict = std::min(start, history);
        c->data = window.Data() + start - c->dict;
        c->size = c->dict + (end - start);
        c->far = start - c->dict - ReadFrom(start);
        c->stop = &stop;
        c->encoders = &encoders;
        reading.push_back(ReadFrom(start));
        const bool hasHistory = c->dict > 0;
        if (last) {
            pool.SubmitLast(std::move(c), hasHistory);
        } else {
            pool.Submit(std::move(c));
        }
        start = end;
        while (pool.Full()) {
            Take();
        }
        const size_t needed = reading.empty() ? ReadFrom(start) : reading.front();
        if (needed > released) {
            window.Release(released, needed);
            released = needed;
        }
    }

    // Reserves a window of `want` bytes in `w`, or, when the system refuses, of less,
    // halving down to `least`. The window takes no more than an address-space limit
    // leaves for the worker threads' stacks and the spare. False when even `least` fails.
    bool ReserveWindow(Window& w, size_t want, size_t least) const {
        const size_t stacks = threads > 1 ? static_cast<size_t>(threads) * ThreadStackSize() : 0;
        const size_t left = AddressSpaceLeft();
        const size_t room = left > stacks + kSpare ? left - stacks - kSpare : 0;
        size_t size = std::max(least, std::min(want, room));
        for (;;) {
            if (w.Reserve(size)) {
                return true;
            }
            if (size <= least) {
                return false;
            }
            size = std::max(least, size / 2);
        }
    }

    // At the end of the window: once every chunk in flight is done, the reach before the
    // chunk being filled moves to the start of a larger window when the present one is
    // smaller than wanted and the system now gives one, else to the present window's
    // start, a piece at a time, each piece given back after it is copied, so the memory
    // in use does not grow meanwhile.
    void MoveBack() {
        while (!pool.Empty()) {
            Take();
        }
        const size_t from = ReadFrom(start);
        const size_t n = filled - from;
        const size_t need = (start - from) + chunk + kLookahead;
        if (window.Size() < fullWindow) {
            Window larger;
            const size_t want = std::min(fullWindow, std::max(2 * window.Size(), need));
            if (ReserveWindow(larger, want,
                              std::min(want, std::max(need, window.Size() + chunk)))) {
                std::memcpy(larger.Data(), window.Data() + from, n);
                window.Swap(larger);
                Moved(from);
                return;
            }
        }
        if (need > window.Size()) {
            throw std::bad_alloc();
        }
        constexpr size_t kPiece = size_t{1} << 20;
        for (size_t at = 0; at < n; at += kPiece) {
            const size_t k = std::min(kPiece, n - at);
            std::memmove(window.Data() + at, window.Data() + from + at, k);
            window.Release(std::max(from + at, n), from + at + k);
        }
        window.Release(n, window.Size());
        Moved(from);
    }

    // The data from window offset `from` on now starts the window.
    void Moved(size_t from) {
        base += from;
        start -= from;
        filled -= from;
        converted -= from;
        released = 0;
    }

    std::vector<uint8_t> Header() const {
        std::vector<uint8_t> h;
        h.push_back(kHeader);
        std::vector<const Item*> streams;
        for (const Item& it : items) {
            if (it.size > 0) {
                streams.push_back(&it);
            }
        }
        if (!streams.empty()) {
            h.push_back(kMainStreamsInfo);
            h.push_back(kPackInfo);
            PutNumber(h, 0); // the packed stream right after the start header
            PutNumber(h, 1);
            h.push_back(kSize);
            PutNumber(h, packed);
            h.push_back(kEnd);

            h.push_back(kUnPackInfo);
            h.push_back(kFolder);
            PutNumber(h, 1);
            h.push_back(0); // not external
            PutNumber(h, x86 ? 2 : 1);
            h.push_back(0x21); // id of one byte, with properties
            h.push_back(0x21); // LZMA2
            PutNumber(h, 1);   // the dictionary size
            h.push_back(Lzma2Encoder::DictionaryByte(std::max(dict, reach)));
            if (x86) {
                // The converter takes LZMA2's output (the packed stream feeds LZMA2);
                // its own output is the folder's.
                h.push_back(sizeof(kX86CoderId)); // simple coder, no properties
                h.insert(h.end(), kX86CoderId, kX86CoderId + sizeof(kX86CoderId));
                PutNumber(h, 1); // bound: the converter's input...
                PutNumber(h, 0); // ...is LZMA2's output
            }
            h.push_back(kCodersUnPackSize);
            PutNumber(h, unpacked);
            if (x86) {
                PutNumber(h, unpacked);
            }
            h.push_back(kEnd);

            h.push_back(kSubStreamsInfo);
            if (streams.size() != 1) {
                h.push_back(kNumUnPackStream);
                PutNumber(h, streams.size());
                h.push_back(kSize);
                for (size_t i = 0; i + 1 < streams.size(); ++i) {
                    PutNumber(h, streams[i]->size);
                }
            }
            h.push_back(kCRC);
            h.push_back(1); // all defined
            for (const Item* it : streams) {
                PutLe(h, it->crc, 4);
            }
            h.push_back(kEnd);
            h.push_back(kEnd);
        }

        h.push_back(kFilesInfo);
        PutNumber(h, items.size());
        std::vector<bool> emptyStream, emptyFile;
        for (const Item& it : items) {
            emptyStream.push_back(it.size == 0);
            if (it.size == 0) {
                emptyFile.push_back(!it.e.isDir);
            }
        }
        if (!emptyFile.empty()) {
            h.push_back(kEmptyStream);
            PutNumber(h, (emptyStream.size() + 7) / 8);
            PutBits(h, emptyStream);
            if (std::find(emptyFile.begin(), emptyFile.end(), true) != emptyFile.end()) {
                h.push_back(kEmptyFile);
                PutNumber(h, (emptyFile.size() + 7) / 8);
                PutBits(h, emptyFile);
            }
        }
        std::vector<uint8_t> names;
        names.push_back(0); // not external
        for (const Item& it : items) {
            PutUtf16(names, it.e.name);
        }
        h.push_back(kName);
        PutNumber(h, names.size());
        h.insert(h.end(), names.begin(), names.end());

        std::vector<bool> timed;
        bool allTimed = true;
        for (const Item& it : items) {
            timed.push_back(it.e.hasMtime);
            allTimed = allTimed && it.e.hasMtime;
        }
        if (std::find(timed.begin(), timed.end(), true) != timed.end()) {
            std::vector<uint8_t> t;
            t.push_back(allTimed ? 1 : 0);
            if (!allTimed) {
                PutBits(t, timed);
            }
            t.push_back(0); // not external
            for (const Item& it : items) {
                if (it.e.hasMtime) {
                    const int64_t ticks = (it.e.mtime + 11644473600LL) * 10000000LL +
                                          static_cast<int64_t>(it.e.mtimeNs / 100);
                    PutLe(t, static_cast<uint64_t>(std::max<int64_t>(ticks, 0)), 8);
                }
            }
            h.push_back(kMTime);
            PutNumber(h, t.size());
            h.insert(h.end(), t.begin(), t.end());
        }

        std::vector<uint8_t> a;
        a.push_back(1); // all defined
        a.push_back(0); // not external
        for (const Item& it : items) {
            uint32_t attrib = 0x8000u | ((it.e.mode & 0xFFFFu) << 16);
            attrib |= it.e.isDir ? 0x10u : 0x20u;
            if ((it.e.mode & 0222) == 0) {
                attrib |= 0x01u;
            }
            PutLe(a, attrib, 4);
        }
        h.push_back(kWinAttributes);
        PutNumber(h, a.size());
        h.insert(h.end(), a.begin(), a.end());
        h.push_back(kEnd);
        h.push_back(kEnd);
        return h;
    }
};

SevenZipWriter::SevenZipWriter(int fd, int threads, size_t chunkSize, uint32_t reach,
                               uint64_t sizeHint)
    : SevenZipWriter(fd, threads, Layout{chunkSize, reach}, sizeHint) {}

SevenZipWriter::SevenZipWriter(int fd, int threads, const Layout& layout, uint64_t sizeHint)
    : s_(new State(threads, layout, sizeHint)) {
    s_->fd = fd;
    const uint8_t placeholder[32] = {};
    s_->Put(placeholder, sizeof(placeholder));
}

SevenZipWriter::~SevenZipWriter() = default;

void SevenZipWriter::Add(const SzEntry& entry) {
    State::Item it;
    it.e = entry;
    s_->items.push_back(std::move(it));
    s_->open = !entry.isDir;
}

void SevenZipWriter::Write(const uint8_t* data, size_t size) {
    State& s = *s_;
    if (!s.open || size == 0) {
        return;
    }
    State::Item& it = s.items.back();
    it.crc = static_cast<uint32_t>(crc32(it.crc, data, static_cast<uInt>(size)));
    it.size += size;
    s.unpacked += size;
    s.Fill(data, size);
}

void SevenZipWriter::Finish() {
    State& s = *s_;
    if (s.finished) {
        return;
    }
    s.finished = true;
    // The last bytes of the stream, too few for an instruction, stay as they are.
    if (s.filled > s.start) {
        s.Submit(s.filled, true);
    }
    while (!s.pool.Empty()) {
        s.Take();
    }
    if (s.unpacked > 0) {
        const uint8_t end = 0; // the end of the LZMA2 stream
        s.Put(&end, 1);
        s.packed += 1;
    }
    const std::vector<uint8_t> header = s.Header();
    s.Put(header.data(), header.size());

    uint8_t start[32];
    std::memcpy(start, kSignature, 6);
    start[6] = 0;
    start[7] = 4;
    std::vector<uint8_t> tail;
    PutLe(tail, s.packed, 8);
    PutLe(tail, header.size(), 8);
    PutLe(tail, crc32(0, header.data(), static_cast<uInt>(header.size())), 4);
    std::memcpy(start + 12, tail.data(), 20);
    const uint32_t startCrc = static_cast<uint32_t>(crc32(0, start + 12, 20));
    for (int i = 0; i < 4; ++i) {
        start[8 + i] = static_cast<uint8_t>(startCrc >> (8 * i));
    }
    if (lseek(s.fd, 0, SEEK_SET) != 0) {
        throw Failure{ARC_ERROR_CANNOT_WRITE,
                      "Cannot write the archive: " + qd::arc::Errno() + "\n"};
    }
    s.Put(start, sizeof(start));
}

int SevenZipWriter::Threads() const {
    return s_->pool.Threads();
}

} // namespace qd::sevenzip
