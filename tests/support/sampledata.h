// Generated test data: every byte value in varying order, random bytes, and text whose
// lines repeat at distances both inside and beyond a compressor's window.
#pragma once

#include <cstddef>
#include <random>
#include <string>

namespace qd::test {

// Every byte value, `rounds` times over, each round in a shifted order.
inline std::string EveryByte(size_t rounds) {
    std::string bytes;
    for (size_t round = 0; round < rounds; ++round)
        for (int b = 0; b < 256; ++b)
            bytes.push_back(static_cast<char>((b * 7 + round) & 0xFF));
    return bytes;
}

// Every byte value, several times over, with lone CR and LF and no final line end.
inline std::string BinarySample() {
    std::string bytes = EveryByte(40);
    bytes += "line\rlone cr\nlone lf\r\n\0tail";
    bytes.push_back('\0');
    bytes += "no end";
    return bytes;
}

// Every byte value, repeated, then text that compresses well.
inline std::string Sample(size_t repeat = 40) {
    std::string bytes = EveryByte(repeat);
    for (int i = 0; i < 2000; ++i)
        bytes += "line " + std::to_string(i) + "\r\n";
    return bytes;
}

inline std::string RandomBytes(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (char& c : s)
        c = static_cast<char>(rng() & 0xFF);
    return s;
}

inline std::string VariedText(size_t n, unsigned seed) {
    std::string s;
    std::mt19937 rng(seed);
    while (s.size() < n) {
        s += "entry " + std::to_string(rng() % 5000) + " value " + std::to_string(rng() % 97) +
             (rng() % 3 == 0 ? " of the long table\n" : "\n");
    }
    s.resize(n);
    return s;
}

// A damaged copy of `bytes`: every `step`th byte from `from` on, up to `end`, has four of
// its bits inverted.
inline std::string Flipped(std::string bytes, size_t from, size_t step,
                           size_t end = std::string::npos) {
    for (size_t i = from; i < bytes.size() && i < end; i += step)
        bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
    return bytes;
}

} // namespace qd::test
