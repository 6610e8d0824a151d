// Our own LZMA2 encoder for the 7z writer: a binary-tree match finder over the caller's
// buffer (no copy of the window), a sparse matcher for long repeats beyond the tree's
// window (when a reach is set), and the price-based optimal parser of LZMA's "normal"
// mode. One encoder keeps its tables across segments, so a worker thread pays for them
// once.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace qd::sevenzip {

// Binary-tree match finder hashing four bytes (with two- and three-byte hashes for the
// short matches). Positions count from the start of the buffer given to Reset; the tree
// lives in a cyclic array of two links per dictionary position.
class Bt4MatchFinder {
public:
    struct Match {
        uint32_t len;
        uint32_t dist; // 1 = the byte before
    };
    // The most matches Find can report: their lengths rise strictly from 2 to niceLen.
    static constexpr uint32_t kMaxMatches = 273;

    Bt4MatchFinder(uint32_t dictSize, uint32_t niceLen, uint32_t depth);
    ~Bt4MatchFinder();
    Bt4MatchFinder(const Bt4MatchFinder&) = delete;
    Bt4MatchFinder& operator=(const Bt4MatchFinder&) = delete;

    // Starts over on `data[0, size)` (size below 2^31); the next position is 0.
    void Reset(const uint8_t* data, size_t size);
    // Reports the matches at the current position, longer ones further back, each the
    // longest found so far (at most niceLen and the bytes left), then moves on by one.
    uint32_t Find(Match* out);
    // Moves on by `n` positions, entering them into the tree.
    void Skip(size_t n);
    size_t Position() const { return pos_; }
    uint32_t Depth() const { return depth_; }
    void SetDepth(uint32_t depth) { depth_ = depth; }
    // Bytes held by the tables.
    size_t MemoryUsage() const;

private:
    template <bool kRecord>
    uint32_t Tree(uint32_t curMatch, uint32_t lenLimit, uint32_t best, Match* out, uint32_t n);
    struct HashSet {
        uint32_t h2, h3, h4;
    };
    // The two-, three- and four-byte hashes of the bytes at `cur`.
    HashSet Hashes(const uint8_t* cur) const;
    void Advance() {
        ++pos_;
        if (++cyc_ == cycSize_) {
            cyc_ = 0;
        }
    }

    uint32_t dict_;
    uint32_t nice_;
    uint32_t depth_;
    uint32_t cycSize_;
    uint32_t hash3Size_;
    uint32_t hash4Mask_;
    std::unique_ptr<uint32_t[]> son_;
    std::unique_ptr<uint32_t[]> hash_; // two-, three- and four-byte heads, one after another
    const uint8_t* data_ = nullptr;
    uint32_t size_ = 0;
    uint32_t pos_ = 0;
    uint32_t cyc_ = 0;
};

class Lzma2Encoder {
public:
    struct Options {
        uint32_t dictSize = 3u << 20;
        uint32_t niceLen = 64; // 8..273: a match this long is taken without looking further
        uint32_t depth = 24;   // tree nodes visited per position
        // Tree nodes visited per position while the history is entered: on the 7z
        // writer's data, 8 instead of 24 saves about 3 % of the time for 0.2 % in size.
        uint32_t primeDepth = 8;
        // The farthest a match may reach back, for the long matches of the far matcher
        // (0: dictSize). Above dictSize, a segment's `far` bytes are searched for long
        // repeats, which the tree's window cannot see. The header names the larger size.
        uint32_t reach = 0;
        int lc = 3, lp = 0, pb = 2;
        // The LZMA2 chunk limits, smaller only where chunk ends are wanted often (tests):
        // an LZMA chunk's packed size (256..64 KiB) and unpacked size (273..2 MiB), and a
        // stored chunk's size (1..64 KiB).
        uint32_t chunkPacked = 1u << 16;
        uint32_t chunkUnpacked = 1u << 21;
        uint32_t chunkStored = 1u << 16;
    };

    explicit Lzma2Encoder(const Options& o);
    ~Lzma2Encoder();
    Lzma2Encoder(const Lzma2Encoder&) = delete;
    Lzma2Encoder& operator=(const Lzma2Encoder&) = delete;

    // Appends LZMA2 chunks (no 0x00 end byte) for in[0, size) to `out`. The `history`
    // bytes before `in` are already in the decoder's dictionary and matches may reach into
    // them (up to dictSize back). `first`: the stream starts here, with a dictionary reset
    // (the history is then not used); any other segment needs at least one byte of history,
    // the literal context of its first byte. Every segment starts with a state reset, so
    // the position contexts may count from the buffer's start.
    // Throws std::runtime_error when *stop becomes true (checked every 256 KiB).
    // `far`: the readable bytes before `in`, history included, that are in the decoder's
    // dictionary too (at most `history` counts unless Options::reach is set); only long
    // repeats are looked for beyond the history.
    void Encode(const uint8_t* in, size_t history, size_t size, bool first,
                std::vector<uint8_t>& out, const std::atomic<bool>* stop = nullptr, size_t far = 0);

    // The LZMA2 properties byte that names the dictionary (dictSize, or reach when larger)
    // in a 7z header or for a decoder.
    uint8_t DictionaryByte() const;
    static uint8_t DictionaryByte(uint32_t dictSize);
    // Bytes held by the encoder's tables.
    size_t MemoryUsage() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace qd::sevenzip
