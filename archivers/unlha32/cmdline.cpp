#include "cmdline.h"

#include "unlha32.h"

#include <cctype>
#include <fstream>
#include <sstream>

namespace qd::lha {

namespace {

struct Word {
    std::string text;
    bool quoted = false;
};

std::vector<Word> Split(const std::string& line) {
    std::vector<Word> words;
    size_t i = 0;
    const size_t n = line.size();
    while (i < n) {
        while (i < n && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r' || line[i] == '\n')) {
            ++i;
        }
        if (i >= n) {
            break;
        }
        Word w;
        bool inQuotes = false;
        while (i < n) {
            char c = line[i];
            if (!inQuotes && (c == ' ' || c == '\t' || c == '\r' || c == '\n')) {
                break;
            }
            if (c == '\\') {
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
                    // an even count leaves the quote to the next round
                } else {
                    w.text.append(slashes, '\\');
                }
                continue;
            }
            if (c == '"') {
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

bool StartsWith(const std::string& s, const char* p) {
    return s.rfind(p, 0) == 0;
}

// Switches whose value is text; a quoted word is a switch only when it is one of these.
bool IsTextSwitch(const std::string& body) {
    return StartsWith(body, "w") || StartsWith(body, "jx") || StartsWith(body, "jo") ||
           StartsWith(body, "jz") || StartsWith(body, "gr");
}

void ParseSwitch(const std::string& body, Command& cmd) {
    if (body.empty() || body == "+") {
        return;
    }
    if (body[0] == 'w' || body[0] == 'W') {
        cmd.workDir = body.substr(1);
        return;
    }
    if (StartsWith(body, "jx")) {
        if (body.size() > 2) {
            cmd.exclude.push_back(body.substr(2));
        }
        return;
    }
    if (StartsWith(body, "jo") || StartsWith(body, "jz") || StartsWith(body, "gr")) {
        return; // accepted, not used here
    }
    size_t k = 0;
    while (k < body.size() && std::isalpha(static_cast<unsigned char>(body[k]))) {
        ++k;
    }
    if (k == 0) {
        return;
    }
    std::string name = body.substr(0, k);
    for (char& c : name) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    std::string rest = body.substr(k);
    int value;
    if (rest.empty() || rest == "+") {
        value = 1;
    } else if (rest == "-") {
        value = 0;
    } else {
        value = 0;
        for (char c : rest) {
            if (!std::isdigit(static_cast<unsigned char>(c))) {
                return;
            }
            value = value * 10 + (c - '0');
            if (value > 1000000) {
                value = 1000000;
            }
        }
    }
    cmd.switches[name] = value;
}

bool ReadResponseFile(const std::string& path, std::vector<std::string>& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    std::string line;
    while (std::getline(in, line)) {
        for (const Word& w : Split(line)) {
            if (!w.text.empty()) {
                out.push_back(w.text);
            }
        }
    }
    return !in.bad();
}

bool MatchHere(const char* p, const char* s) {
    // Iterative '*' matching with one backtrack point.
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
    while (*p == '*') {
        ++p;
    }
    return *p == 0;
}

} // namespace

std::vector<std::string> SplitCommandLine(const std::string& line) {
    std::vector<std::string> out;
    for (Word& w : Split(line)) {
        out.push_back(std::move(w.text));
    }
    return out;
}

int Command::Switch(const std::string& name, int fallback) const {
    auto it = switches.find(name);
    return it == switches.end() ? fallback : it->second;
}

bool ParseCommand(const std::string& line, bool hasVerb, Command& cmd, int& error,
                  std::string& message) {
    std::vector<Word> words = Split(line);
    bool verbDone = !hasVerb;
    bool archiveDone = false;
    bool afterArchive = false;
    for (const Word& w : words) {
        const std::string& t = w.text;
        bool isSwitch = t.size() > 1 && t[0] == '-' && (!w.quoted || IsTextSwitch(t.substr(1)));
        if (isSwitch) {
            ParseSwitch(t.substr(1), cmd);
            continue;
        }
        if (!verbDone) {
            cmd.verb = t;
            for (char& c : cmd.verb) {
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            }
            verbDone = true;
            continue;
        }
        if (t.empty()) {
            continue;
        }
        if (!archiveDone) {
            cmd.archive = t;
            archiveDone = true;
            afterArchive = true;
            continue;
        }
        if (afterArchive && t.back() == '/' && cmd.baseDir.empty()) {
            cmd.baseDir = t;
            afterArchive = false;
            continue;
        }
        afterArchive = false;
        if (t[0] == '@' && t.size() > 1) {
            if (!ReadResponseFile(t.substr(1), cmd.files)) {
                error = UNLHA_ERROR_RESPONSE_READ;
                message = "Cannot read the response file " + t.substr(1) + "\n";
                return false;
            }
            continue;
        }
        cmd.files.push_back(t);
    }
    return true;
}

bool MatchName(const std::string& pattern, const std::string& name) {
    if (pattern == "*" || pattern == "*.*") {
        return true;
    }
    if (MatchHere(pattern.c_str(), name.c_str())) {
        return true;
    }
    if (pattern.find('/') == std::string::npos) {
        size_t slash = name.rfind('/');
        if (slash != std::string::npos) {
            return MatchHere(pattern.c_str(), name.c_str() + slash + 1);
        }
    }
    return false;
}

} // namespace qd::lha
