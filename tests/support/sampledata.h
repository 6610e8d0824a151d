// Generated test data for the encoders: random bytes, and text whose lines repeat at
// distances both inside and beyond a compressor's window.
#pragma once

#include <cstddef>
#include <random>
#include <string>

namespace qd::test {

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

} // namespace qd::test
