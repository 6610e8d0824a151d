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

// Splits a command line: blanks and tabs separate words outside double quotes, and
// every double quote opens or closes quoting. A backslash is always an ordinary
// character, so a quoted name that ends in one ("C:\dir\") closes its quoting like any
// other; no word ever holds a double quote (the command builders refuse such names).
// An empty quoted word ("") is kept.
std::vector<Word> SplitWords(const std::string& line);

// True when a file, folder or link of exactly this name exists (resolved against
// `base` when the name is relative and `base` is not empty).
bool NameExists(const std::string& name, const std::string& base = "");

// How a name word is read: a quoted word is always a name, except that a quoted word
// "@list" reads the response file "list" when no file named "@list" exists; an unquoted
// "@list" is always a response file.
bool IsResponseWord(const Word& w, const std::string& base = "");

// One double-quoted (or bare) name per line, CR LF or LF; false when unreadable.
bool ReadResponseFile(const std::string& path, std::vector<std::string>& out);

// The word right after the archive's name names the base folder when it ends in '/'
// and none is named yet: true when `word` was taken into `baseDir`. Either way the word
// after it is no longer right after the archive's name.
bool TakeBaseFolder(const std::string& word, bool& afterArchive, std::string& baseDir);

// Wildcard match with '*' and '?'; "*" and "*.*" match every name. A pattern without
// '/' also matches the last component of the name.
bool MatchName(const std::string& pattern, const std::string& name);

} // namespace qd::arc
