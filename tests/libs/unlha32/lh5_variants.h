// Inputs for the lh5 encoder that reach its hard places: repeats at chosen distances (the
// 8 KiB window's edge above all), incompressible stretches, long runs and data of few
// distinct bytes. Lh5Variant reads a byte string as a short program of such pieces (the
// fuzz target's structured inputs); the lhasa test builds its table with the same
// pieces.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

namespace qd::lhatest {

// Distances worth a repeat: tiny ones (overlapping copies), powers of two and their
// neighbours, and the window's edge (8191 is the farthest an lh5 match may reach).
inline constexpr uint32_t kLh5Distances[] = {1,    2,    3,    4,    7,    8,    255,  256,
                                             257,  1023, 1024, 4095, 4096, 4097, 8000, 8188,
                                             8189, 8190, 8191, 8192, 8193, 8200, 16384};

class Lh5Builder {
public:
    explicit Lh5Builder(size_t cap) : cap_(cap) {}

    const std::string& Data() const { return s_; }
    bool Full() const { return s_.size() >= cap_; }

    void Bytes(const uint8_t* p, size_t n) {
        s_.append(reinterpret_cast<const char*>(p), std::min(n, Room()));
    }
    void Bytes(const std::string& text) {
        Bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    }

    // Repeats `length` bytes from `distance` back (overlapping when the distance is
    // shorter), every `flipEvery`-th byte changed when that is not 0, so that the match
    // breaks where chosen. With nothing that far back yet, the copy starts at the front.
    void Copy(uint32_t distance, size_t length, uint32_t flipEvery = 0) {
        if (s_.empty()) {
            s_.push_back('\x5a');
        }
        const size_t from =
            s_.size() - std::min<size_t>(std::max<uint32_t>(distance, 1), s_.size());
        length = std::min(length, Room());
        for (size_t k = 0; k < length; ++k) {
            char c = s_[from + k];
            if (flipEvery != 0 && (k + 1) % flipEvery == 0) {
                c = static_cast<char>(c ^ 0x55);
            }
            s_.push_back(c);
        }
    }

    // `n` bytes that do not compress (xorshift from `seed`).
    void Noise(uint32_t seed, size_t n) {
        uint32_t x = seed | 1;
        n = std::min(n, Room());
        for (size_t k = 0; k < n; ++k) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            s_.push_back(static_cast<char>(x >> 24));
        }
    }

    void Run(uint8_t b, size_t n) { s_.append(std::min(n, Room()), static_cast<char>(b)); }

    // Lengthens the data to `size` bytes with a run of `b`, outside the cap (which grows
    // by as much): cheap to pack, it lets a short program reach a distance as far as the
    // window's edge.
    void Pad(size_t size, uint8_t b) {
        if (s_.size() < size) {
            cap_ += size - s_.size();
            s_.append(size - s_.size(), static_cast<char>(b));
        }
    }

    // `n` bytes drawn from the first `k` (at most 4) bytes of `alphabet`.
    void Few(const uint8_t* alphabet, int k, uint32_t seed, size_t n) {
        uint32_t x = seed | 1;
        k = std::clamp(k, 1, 4);
        n = std::min(n, Room());
        for (size_t i = 0; i < n; ++i) {
            x = x * 1103515245u + 12345u;
            s_.push_back(static_cast<char>(alphabet[(x >> 16) % static_cast<uint32_t>(k)]));
        }
    }

private:
    size_t Room() const { return s_.size() < cap_ ? cap_ - s_.size() : 0; }

    std::string s_;
    size_t cap_;
};

// Reads `p` as a program of pieces and returns the data it makes (at most `cap` bytes,
// and the padding). Each piece is an operation byte and its arguments; a program that
// ends in the middle of a piece ends there. With `padToEdge` a repeat at a chosen distance
// up to just past the window's edge that finds too little data before it first pads the
// data with a run, so that it repeats the data's first bytes from exactly that far back.
inline std::string Lh5Variant(const uint8_t* p, size_t n, size_t cap, bool padToEdge = false) {
    Lh5Builder b(cap);
    size_t at = 0;
    auto next = [&](uint32_t& v) {
        if (at >= n) {
            return false;
        }
        v = p[at++];
        return true;
    };
    uint32_t op = 0, a = 0, c = 0, d = 0;
    while (!b.Full() && next(op)) {
        switch (op % 8) {
        case 0: // literal bytes from the program
            if (!next(a)) {
                return b.Data();
            }
            a = std::min<uint32_t>(a + 1, static_cast<uint32_t>(n - at));
            b.Bytes(p + at, a);
            at += a;
            break;
        case 1: // a repeat at one of the chosen distances
        case 2: {
            if (!next(a) || !next(c) || !next(d)) {
                return b.Data();
            }
            const uint32_t distance = kLh5Distances[a % std::size(kLh5Distances)];
            if (padToEdge && distance <= 8200) {
                b.Pad(distance, static_cast<uint8_t>(c));
            }
            b.Copy(distance, 1 + ((c << 8 | d) % 1200), op % 8 == 2 ? 1 + (d % 300) : 0);
            break;
        }
        case 3: // a repeat at any distance up to 64 KiB
            if (!next(a) || !next(c) || !next(d)) {
                return b.Data();
            }
            b.Copy(1 + (a << 8 | c), 1 + d * 3);
            break;
        case 4: // an incompressible stretch
            if (!next(a) || !next(c)) {
                return b.Data();
            }
            b.Noise(a << 8 | c | op << 16, 16 * (1 + (a ^ c)));
            break;
        case 5: // a long run, longer than the longest match
            if (!next(a) || !next(c)) {
                return b.Data();
            }
            b.Run(static_cast<uint8_t>(a), 1 + c * 5);
            break;
        case 6: { // few distinct bytes
            if (!next(a) || !next(c)) {
                return b.Data();
            }
            const uint8_t alphabet[4] = {static_cast<uint8_t>(a), static_cast<uint8_t>(a + 1),
                                         static_cast<uint8_t>(c), 0};
            b.Few(alphabet, 2 + static_cast<int>(op / 8 % 3), a << 8 | c, 32 * (1 + c));
            break;
        }
        default: // a repeat just around the window's edge, broken now and then
            if (!next(a) || !next(c)) {
                return b.Data();
            }
            if (padToEdge) {
                b.Pad(8189 + a % 5, static_cast<uint8_t>(c));
            }
            b.Copy(8189 + a % 5, 64 * (1 + c % 64), c < 128 ? 0 : 1 + a);
            break;
        }
    }
    return b.Data();
}

} // namespace qd::lhatest
