// The plain drivers' mutation of a seed: one to eight edits (a flipped bit, a new byte, a
// cut, an inserted byte and, with `copyRuns`, four bytes copied from elsewhere), none in
// the first `keep` bytes, drawn from `rng` so that a failure repeats.
#pragma once

#include <random>
#include <string>

namespace qd::fuzz {

inline void MutateBytes(std::string& s, std::mt19937& rng, size_t keep, bool copyRuns) {
    const int edits = 1 + static_cast<int>(rng() % 8);
    for (int k = 0; k < edits && s.size() > keep; ++k) {
        const size_t at = keep + rng() % (s.size() - keep);
        switch (rng() % (copyRuns ? 5 : 4)) {
        case 0:
            s[at] = static_cast<char>(s[at] ^ (1 << (rng() % 8)));
            break;
        case 1:
            s[at] = static_cast<char>(rng());
            break;
        case 2:
            s.resize(at);
            break;
        case 3:
            s.insert(at, 1, static_cast<char>(rng()));
            break;
        default: // a run of bytes copied from elsewhere
            s.replace(at, 4, s.substr(keep + rng() % (s.size() - keep), 4));
            break;
        }
    }
}

} // namespace qd::fuzz
