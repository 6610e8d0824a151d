/*
 * Parses the lines of the LHA command entry into a Command. ParseCommand walks the words from
 * SplitWords once. Dash words count as switches wherever they appear, and the other words fill the
 * verb, archive, base directory and names in that order; @ words are read as response files.
 * ParseSwitch puts text switches in their own fields and stores the rest in the switches map as a
 * lowercase letter name with a number. Command::Switch reads that map back with a fallback.
 */
#include "cmdline.h"

#include "unlha32.h"

#include <cctype>
#include <sstream>

namespace qd::lha {

using arc::ReadResponseFile;
using arc::Word;

namespace {

bool StartsWith(const std::string& s, const char* p) {
    return s.rfind(p, 0) == 0;
}

// Switches whose value is text; a quoted word is a switch only when it is one of these.
bool IsTextSwitch(const std::string& body) {
    return StartsWith(body, "w") || StartsWith(body, "jx") || StartsWith(body, "jo") ||
           StartsWith(body, "jz") || StartsWith(body, "gr");
}

void ParseSwitch(const std::string& body, Command& cmd) {
    // A bare "-" or "-+" carries nothing and is ignored.
    if (body.empty() || body == "+") {
        return;
    }
    // Uppercase W also sets the work folder, but the jx, jo, jz and gr switches match only in
    // lowercase.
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
    // The name is the run of leading letters, so -jso2 gives the name "jso" with the value 2. A
    // body that starts with a non-letter is ignored.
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
    // No suffix or "+" means 1 and "-" means 0. Digits give their number, capped at 1000000. Any
    // other character drops the whole switch, so "x1a" stores nothing.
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

} // namespace

std::vector<std::string> SplitCommandLine(const std::string& line) {
    std::vector<std::string> out;
    for (Word& w : arc::SplitWords(line)) {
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
    std::vector<Word> words = arc::SplitWords(line);
    bool verbDone = !hasVerb;
    bool archiveDone = false;
    bool afterArchive = false;
    for (const Word& w : words) {
        const std::string& t = w.text;
        // A quoted word such as "-abc" is a name, not a switch, unless it starts like a text
        // switch. This way -w"my dir" still sets the work folder.
        bool isSwitch = t.size() > 1 && t[0] == '-' && (!w.quoted || IsTextSwitch(t.substr(1)));
        if (isSwitch) {
            ParseSwitch(t.substr(1), cmd);
            continue;
        }
        // The verb is taken even when empty and is lowercased. Empty words after it are skipped.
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
        // Only the word right after the archive can be the base directory, and it keeps its
        // trailing '/'.
        if (afterArchive && t.back() == '/' && cmd.baseDir.empty()) {
            cmd.baseDir = t;
            afterArchive = false;
            continue;
        }
        afterArchive = false;
        // "@name" appends the file's names, while a lone "@" is an ordinary name. An unreadable
        // file stops the parse, with error and message set and `cmd` holding what was parsed up to
        // that point.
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

} // namespace qd::lha
