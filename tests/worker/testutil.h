// Small file helpers shared by the worker tests.
#pragma once
#include "support/files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace qd::test {

inline bool Exists(const std::string& name) {
    struct stat st {};
    return ::lstat(name.c_str(), &st) == 0;
}

// Every byte value, several times over, with lone CR and LF and no final line end.
inline std::string BinarySample() {
    std::string bytes;
    for (int round = 0; round < 40; ++round)
        for (int b = 0; b < 256; ++b)
            bytes.push_back(static_cast<char>((b * 7 + round) & 0xFF));
    bytes += "line\rlone cr\nlone lf\r\n\0tail";
    bytes.push_back('\0');
    bytes += "no end";
    return bytes;
}

} // namespace qd::test
