// The entry names that peer tools list for an archive: unzip, bsdtar, 7z, cabextract
// and lhasa (their own summary lines never reach the test log).
#pragma once

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "archiver/archiver_test_support.h"

namespace qd::libtest {

using Names = std::set<std::string>;
using arctest::Quote;
using arctest::Shell;

// Lines of a tool's output after the first line that begins with `rule` (all lines
// when rule is empty), up to the next such line.
inline std::vector<std::string> LinesAfter(const std::string& text, const std::string& rule) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    bool inside = rule.empty();
    while (std::getline(in, line)) {
        if (!rule.empty() && line.rfind(rule, 0) == 0) {
            if (inside)
                break;
            inside = true;
            continue;
        }
        if (inside && !line.empty())
            out.push_back(line);
    }
    return out;
}

inline Names UnzipNames(const std::string& archive) {
    std::string out;
    Shell("unzip -Z1 " + Quote(archive), out);
    const auto lines = LinesAfter(out, "");
    return Names(lines.begin(), lines.end());
}

inline Names BsdtarNames(const std::string& archive) {
    std::string out;
    Shell("bsdtar -tf " + Quote(archive) + " 2>/dev/null", out);
    const auto lines = LinesAfter(out, "");
    return Names(lines.begin(), lines.end());
}

inline Names SevenZipNames(const std::string& archive) {
    std::string out;
    Shell("7z l -slt " + Quote(archive), out);
    Names names;
    for (const std::string& line : LinesAfter(out, "----------"))
        if (line.rfind("Path = ", 0) == 0)
            names.insert(line.substr(7));
    return names;
}

inline Names CabextractNames(const std::string& archive) {
    std::string out;
    Shell("cabextract -l " + Quote(archive), out);
    Names names;
    for (const std::string& line : LinesAfter(out, "-----------+")) {
        const size_t bar = line.rfind(" | ");
        if (bar != std::string::npos)
            names.insert(line.substr(bar + 3));
    }
    return names;
}

// The last column of `lhasa l`, which starts where the last field of the dashed rule
// above the entries starts.
inline Names LhasaNames(const std::string& archive) {
    std::string out;
    Shell("lhasa l " + Quote(archive), out);
    std::istringstream in(out);
    std::string line;
    size_t column = std::string::npos;
    Names names;
    while (std::getline(in, line)) {
        if (line.rfind("----", 0) == 0) {
            if (column != std::string::npos)
                break;
            column = line.rfind(' ') + 1;
        } else if (column != std::string::npos && line.size() > column) {
            names.insert(line.substr(column));
        }
    }
    return names;
}

} // namespace qd::libtest
