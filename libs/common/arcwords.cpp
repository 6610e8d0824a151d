/*
 * Splits command lines into words that remember whether they held quotes, and reads response files
 * with the same splitter. It decides whether an '@' word names a response file by checking the
 * file system, and it takes a base folder only from the word right after the archive's name. It
 * matches '*' and '?' wildcards with single-star backtracking, then retries against the name's
 * last component when the pattern has no '/'.
 */
#include "arcwords.h"

#include <fstream>
#include <sys/stat.h>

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
        Word w;
        bool inQuotes = false;
        // Blanks end a word only outside quotes, and each quote toggles quoting and is dropped, so
        // a"b c"d gives one quoted word "ab cd". Since '\r' counts as a blank, CR LF lines lose
        // their CR.
        for (; i < n && (inQuotes || !blank(line[i])); ++i) {
            if (line[i] == '"') {
                w.quoted = true;
                inQuotes = !inQuotes;
            } else {
                w.text.push_back(line[i]);
            }
        }
        words.push_back(std::move(w));
    }
    return words;
}

bool NameExists(const std::string& name, const std::string& base) {
    if (name.empty())
        return false;
    std::string path = name;
    if (name[0] != '/' && !base.empty())
        path = base + (base.back() == '/' ? "" : "/") + name;
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

bool IsResponseWord(const Word& w, const std::string& base) {
    if (w.text.size() < 2 || w.text[0] != '@')
        return false;
    // Uses lstat, so a dangling link named "@list" still counts as a file and keeps the quoted
    // word a name.
    return !w.quoted || !NameExists(w.text, base);
}

bool TakeBaseFolder(const std::string& word, bool& afterArchive, std::string& baseDir) {
    bool take = afterArchive && !word.empty() && word.back() == '/' && baseDir.empty();
    // Cleared whatever the word is, so only the very next word can be taken.
    afterArchive = false;
    if (take)
        baseDir = word;
    return take;
}

bool ReadResponseFile(const std::string& path, std::vector<std::string>& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::string line;
    while (std::getline(in, line))
        for (const Word& w : SplitWords(line))
            if (!w.text.empty())
                out.push_back(w.text);
    // getline sets failbit at end of file, so only badbit marks a failed read.
    return !in.bad();
}

namespace {

bool MatchHere(const char* p, const char* s) {
    const char* star = nullptr;
    const char* retry = nullptr;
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
    if (pattern == "*" || pattern == "*.*")
        return true;
    if (MatchHere(pattern.c_str(), name.c_str()))
        return true;
    // '*' also matches '/', so this retry matters only for patterns that do not start with '*'.
    // For example, "a?.txt" fails on "d/ab.txt" as a whole but matches its last component
    // "ab.txt".
    if (pattern.find('/') == std::string::npos) {
        const size_t slash = name.rfind('/');
        if (slash != std::string::npos)
            return MatchHere(pattern.c_str(), name.c_str() + slash + 1);
    }
    return false;
}

} // namespace qd::arc
