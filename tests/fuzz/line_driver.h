// The plain driver shared by the command-line fuzz targets: feeds `exercise` random lines
// over `alphabet` and mutated copies of `seeds`, with a fixed seed so that a failure
// repeats. `<program> <iterations>`.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace qd::fuzz {

template <typename Exercise>
int RunLineDriver(int argc, char** argv, const char* name, const std::vector<std::string>& seeds,
                  const std::string& alphabet, Exercise exercise) {
    const long iterations = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 10000;
    std::mt19937 rng(20261216);
    for (long i = 0; i < iterations; ++i) {
        std::string line;
        if (i % 3 == 0) {
            const size_t len = rng() % 80;
            for (size_t k = 0; k < len; ++k)
                line.push_back(alphabet[rng() % alphabet.size()]);
        } else {
            line = seeds[rng() % seeds.size()];
            const int edits = 1 + static_cast<int>(rng() % 6);
            for (int e = 0; e < edits && !line.empty(); ++e) {
                const size_t at = rng() % line.size();
                switch (rng() % 3) {
                case 0:
                    line[at] = alphabet[rng() % alphabet.size()];
                    break;
                case 1:
                    line.insert(at, 1, static_cast<char>(rng() % 256));
                    break;
                default:
                    line.erase(at, 1 + rng() % 4);
                }
            }
        }
        exercise(line);
    }
    std::printf("%s: %ld lines\n", name, iterations);
    return 0;
}

} // namespace qd::fuzz
