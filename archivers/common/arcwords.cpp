/*
 * Turns command-line text into words, reads response files into names, and matches names against
 * '*' and '?' wildcards. SplitWords is the base, and ReadResponseFile runs it over each line of a
 * file. MatchName relies on MatchHere, a backtracking matcher that remembers only the latest star.
 * No state is kept between calls.
 */
#include "arcwords.h"

#include <fstream>

namespace qd::arc {

std::vector<Word> SplitWords(const std::string& line) {
    std::vector<Word> words;
    size_t i = 0;
    const size_t n = line.size();
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (i < n) {
        while (i < n && blank(line[i]))
            ++i;
        if (i >= n)
            break;
        // Quoting can switch on and off inside one word, so a"b c"d is the single word "ab cd".
        Word w;
        bool inQuotes = false;
        while (i < n) {
            const char c = line[i];
            if (!inQuotes && blank(c))
                break;
            if (c == '\\') {
                // Example: three backslashes and then a quote give one backslash and a literal
                // quote (3 / 2 = 1, and 3 is odd). Two backslashes and then a quote give one
                // backslash and leave the quote to toggle quoting.
                size_t slashes = 0;
                while (i < n && line[i] == '\\') {
                    ++slashes;
                    ++i;
                }
                if (i < n && line[i] == '"') {
                    w.text.append(slashes / 2, '\\');
                    if (slashes % 2 == 1) {
                        w.text.push_back('"');
                        ++i;
                    }
                } else {
                    w.text.append(slashes, '\\');
                }
                continue;
            }
            if (c == '"') {
                // The word is marked quoted even if its text ends up empty, so "" still produces a
                // word.
                w.quoted = true;
                if (inQuotes && i + 1 < n && line[i + 1] == '"') {
                    w.text.push_back('"');
                    i += 2;
                    continue;
                }
                inQuotes = !inQuotes;
                ++i;
                continue;
            }
            w.text.push_back(c);
            ++i;
        }
        words.push_back(std::move(w));
    }
    return words;
}

bool ReadResponseFile(const std::string& path, std::vector<std::string>& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::string line;
    // Empty words are dropped, so a line holding only "" adds nothing. Only bad() counts as
    // failure, because getline sets failbit when it reaches the end of the file.
    while (std::getline(in, line))
        for (const Word& w : SplitWords(line))
            if (!w.text.empty())
                out.push_back(w.text);
    return !in.bad();
}

namespace {

bool MatchHere(const char* p, const char* s) {
    const char* star = nullptr;
    const char* retry = nullptr;
    // After a mismatch, the latest star takes one more character and the match restarts from
    // there. Example: with a*c against abbc, the star takes b, then bb, and then c matches.
    while (*s) {
        if (*p == '*') {
            star = p++;
            retry = s;
        } else if (*p == '?' || *p == *s) {
            ++p;
            ++s;
        } else if (star) {
            p = star + 1;
            s = ++retry;
        } else {
            return false;
        }
    }
    while (*p == '*')
        ++p;
    return *p == 0;
}

} // namespace

bool MatchName(const std::string& pattern, const std::string& name) {
    // This shortcut lets "*.*" match names without a dot as well.
    if (pattern == "*" || pattern == "*.*")
        return true;
    if (MatchHere(pattern.c_str(), name.c_str()))
        return true;
    // A second try runs against the part after the last '/', so the pattern a.txt also matches
    // dir/a.txt.
    if (pattern.find('/') == std::string::npos) {
        const size_t slash = name.rfind('/');
        if (slash != std::string::npos)
            return MatchHere(pattern.c_str(), name.c_str() + slash + 1);
    }
    return false;
}

} // namespace qd::arc
