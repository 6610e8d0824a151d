// Command-line words, response files and wildcard names: shared by every archiver
// library, the LHA one included (nothing here needs libarchive).
#pragma once

#include <string>
#include <vector>

namespace qd::arc {

struct Word {
    std::string text;
    bool quoted = false;
};

// Splits by the Windows rules: blanks and tabs separate words outside double quotes;
// 2n backslashes before a quote give n backslashes and the quote toggles quoting, 2n+1
// give n backslashes and a literal quote; "" inside quotes is a literal quote; other
// backslashes are literal. An empty quoted word ("") is kept.
std::vector<Word> SplitWords(const std::string& line);

// One double-quoted (or bare) name per line, CR LF or LF; false when unreadable.
bool ReadResponseFile(const std::string& path, std::vector<std::string>& out);

// Wildcard match with '*' and '?'; "*" and "*.*" match every name. A pattern without
// '/' also matches the last component of the name.
bool MatchName(const std::string& pattern, const std::string& name);

} // namespace qd::arc
