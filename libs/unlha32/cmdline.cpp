/*
 * Parses archiver command lines into a Command. ParseCommand splits the line into words and takes,
 * in order of appearance, switches, the verb, the archive name, a base folder, response files and
 * entry names. ParseSwitch records each switch as it is met: a work folder, an exclusion, a date
 * bound or a numeric value. Once every word is read, CheckSwitchesForVerb refuses any switch the
 * verb does not act on. Each failure sets an UNLHA error code and a one-line message.
 */
#include "cmdline.h"

#include "unlha32.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <map>
#include <set>
#include <sstream>

namespace qd::lha {

using arc::ReadResponseFile;
using arc::Word;

namespace {

// rfind starting at position 0 can match only at the start, which makes this a prefix test.
bool StartsWith(const std::string& s, const char* p) {
    return s.rfind(p, 0) == 0;
}

// The quoted switches a driver writes before the archive name.
bool IsQuotedSwitch(const std::string& body) {
    // A quoted -w counts only when it ends in '/', so a quoted archive name beginning "-w" is not
    // taken for a switch.
    if (!body.empty() && (body[0] == 'w' || body[0] == 'W'))
        return body.size() > 1 && body.back() == '/';
    return StartsWith(body, "jx") || StartsWith(body, "jo") || StartsWith(body, "jz") ||
           StartsWith(body, "gr");
}

// Numeric switches acted on: a (hidden files when walking folders), c and jso (overwrite
// on extraction), n (no progress window: none is ever shown), p (keep the folders of the
// names given), r (recurse), x (folders in names). "-+" (no outside settings) is
// accepted as this library reads none.
bool IsNumericSwitch(const std::string& name) {
    return name == "a" || name == "c" || name == "jso" || name == "n" || name == "p" ||
           name == "r" || name == "x";
}

// A date bound of -jo/-job: YYMMDD, YYYYMMDD, YYMMDDhhmmss or YYYYMMDDhhmmss, optionally
// after an "l"; two-digit years 80..99 are 1980..1999, the others 2000..2079. Without a
// time the lower bound starts at 00:00:00, the upper one ends at 23:59:59.
bool ParseDateBound(std::string text, bool upper, long long& out) {
    // A leading 'l' is dropped only when something follows it.
    if (text.size() > 1 && text[0] == 'l')
        text.erase(0, 1);
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    const size_t n = text.size();
    // Any other length is refused; 7 digits, for example, returns false.
    if (n != 6 && n != 8 && n != 12 && n != 14)
        return false;
    // 6 and 12 digits carry a two-digit year, 8 and 14 a four-digit one; year 85 becomes 1985 and
    // 05 becomes 2005.
    const size_t yearDigits = (n == 6 || n == 12) ? 2 : 4;
    auto num = [&](size_t at, size_t len) { return std::stoi(text.substr(at, len)); };
    int year = num(0, yearDigits);
    if (yearDigits == 2)
        year += year >= 80 ? 1900 : 2000;
    struct tm tm {};
    tm.tm_year = year - 1900;
    tm.tm_mon = num(yearDigits, 2) - 1;
    tm.tm_mday = num(yearDigits + 2, 2);
    const bool withTime = n == 12 || n == 14;
    tm.tm_hour = withTime ? num(yearDigits + 4, 2) : (upper ? 23 : 0);
    tm.tm_min = withTime ? num(yearDigits + 6, 2) : (upper ? 59 : 0);
    tm.tm_sec = withTime ? num(yearDigits + 8, 2) : (upper ? 59 : 0);
    tm.tm_isdst = -1;
    // Kept because mktime rewrites `tm`, and the copy is compared against it below.
    const struct tm want = tm;
    const time_t t = mktime(&tm);
    // mktime normalises impossible dates (month 13, 31 February): refuse them.
    if (t == static_cast<time_t>(-1) || tm.tm_mday != want.tm_mday || tm.tm_mon != want.tm_mon ||
        tm.tm_hour != want.tm_hour || tm.tm_min != want.tm_min || tm.tm_sec != want.tm_sec)
        return false;
    out = static_cast<long long>(t);
    return true;
}

// false with `why` set when the switch is refused.
bool ParseSwitch(const std::string& body, Command& cmd, std::string& why) {
    // "-+" is accepted with no effect.
    if (body == "+")
        return true;
    if (!body.empty() && (body[0] == 'w' || body[0] == 'W')) {
        // The rest of the word, possibly empty, becomes the work folder; 'W' is accepted too.
        cmd.workDir = body.substr(1);
        return true;
    }
    if (StartsWith(body, "jx")) {
        // A bare -jx adds nothing; each -jx with text adds one pattern.
        if (body.size() > 2)
            cmd.exclude.push_back(body.substr(2));
        return true;
    }
    if (StartsWith(body, "jo")) {
        // "job" also begins with "jo", so the third letter decides which bound this is.
        const bool upper = StartsWith(body, "job");
        const std::string value = body.substr(upper ? 3 : 2);
        if (value.empty())
            return true; // an empty bound sets none
        long long t = 0;
        if (!ParseDateBound(value, upper, t)) {
            why = "Bad date for -" + std::string(upper ? "job" : "jo") + ": " + value;
            return false;
        }
        (upper ? cmd.newest : cmd.oldest) = t;
        (upper ? cmd.hasNewest : cmd.hasOldest) = true;
        return true;
    }
    size_t k = 0;
    // The name is the leading letters, lower-cased, and the rest is the value: "-C1" gives name
    // "c" with value 1, and "-jso1" gives "jso".
    while (k < body.size() && std::isalpha(static_cast<unsigned char>(body[k])))
        ++k;
    std::string name = body.substr(0, k);
    for (char& c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (!IsNumericSwitch(name)) {
        why = "Switch not supported: -" + body;
        return false;
    }
    const std::string rest = body.substr(k);
    int value = 0;
    // A bare switch or a trailing '+' means 1, and '-' means 0.
    if (rest.empty() || rest == "+") {
        value = 1;
    } else if (rest == "-") {
        value = 0;
    } else {
        for (char c : rest) {
            if (!std::isdigit(static_cast<unsigned char>(c))) {
                why = "Bad switch value: -" + body;
                return false;
            }
            // Capped at 1000000 so that a long run of digits cannot overflow int.
            value = std::min(value * 10 + (c - '0'), 1000000);
        }
    }
    // A later occurrence of the same switch replaces the earlier value.
    cmd.switches[name] = value;
    return true;
}

// The switches each verb acts on ("" is the memory extraction); any other switch given
// with that verb is refused. Verbs not listed are refused elsewhere.
bool SwitchFitsVerb(const std::string& verb, const std::string& sw) {
    static const std::map<std::string, std::set<std::string>> acted = {
        {"u", {"a", "c", "jso", "n", "p", "r", "x", "w", "jx", "jo", "job"}},
        {"a", {"a", "c", "jso", "n", "p", "r", "x", "w", "jx", "jo", "job"}},
        {"f", {"a", "c", "jso", "n", "p", "r", "x", "w", "jx", "jo", "job"}},
        {"d", {"n", "w"}},
        {"x", {"c", "jso", "n", "x"}},
        {"e", {"c", "jso", "n", "x"}},
        {"", {"c", "jso", "n", "x"}},
        {"l", {"n"}},
        {"v", {"n"}},
        {"t", {"n"}},
    };
    const auto it = acted.find(verb);
    // Verbs missing from the table pass here.
    return it == acted.end() || it->second.count(sw) != 0;
}

bool CheckSwitchesForVerb(const Command& cmd, std::string& why) {
    // Collects every switch given, including those stored outside the map.
    std::vector<std::string> given;
    for (const auto& [name, value] : cmd.switches)
        given.push_back(name);
    if (!cmd.workDir.empty())
        given.push_back("w");
    if (!cmd.exclude.empty())
        given.push_back("jx");
    if (cmd.hasOldest)
        given.push_back("jo");
    if (cmd.hasNewest)
        given.push_back("job");
    for (const std::string& sw : given)
        if (!SwitchFitsVerb(cmd.verb, sw)) {
            why = "Switch not supported with " + (cmd.verb.empty() ? "this command" : cmd.verb) +
                  ": -" + sw;
            return false;
        }
    return true;
}

} // namespace

std::vector<std::string> SplitCommandLine(const std::string& line) {
    std::vector<std::string> out;
    // Keeps only each word's text and drops its quoted flag.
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
    // Without a verb, the first non-switch word is taken as the archive.
    bool verbDone = !hasVerb;
    bool archiveDone = false;
    bool afterArchive = false;
    for (const Word& w : words) {
        const std::string& t = w.text;
        // An unquoted word of '-' plus more characters is a switch; a quoted one counts only
        // before the archive name and only in IsQuotedSwitch's forms, so quoted names may begin
        // with '-'.
        const bool isSwitch = t.size() > 1 && t[0] == '-' &&
                              (!w.quoted || (!archiveDone && IsQuotedSwitch(t.substr(1))));
        if (isSwitch) {
            std::string why;
            if (!ParseSwitch(t.substr(1), cmd, why)) {
                error = UNLHA_ERROR_COMMAND_NAME;
                message = why + "\n";
                return false;
            }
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
        // Empty words (a quoted "") are skipped once the verb is taken.
        if (t.empty()) {
            continue;
        }
        if (!archiveDone) {
            cmd.archive = t;
            archiveDone = true;
            afterArchive = true;
            continue;
        }
        // TakeBaseFolder may claim the word as the base folder; if not, it is a response file or
        // an entry name.
        if (arc::TakeBaseFolder(t, afterArchive, cmd.baseDir)) {
            continue;
        }
        if (arc::IsResponseWord(w, cmd.baseDir)) {
            if (!ReadResponseFile(t.substr(1), cmd.files)) {
                error = UNLHA_ERROR_RESPONSE_READ;
                message = "Cannot read the response file " + t.substr(1) + "\n";
                return false;
            }
            continue;
        }
        cmd.files.push_back(t);
    }
    std::string why;
    // This runs after all words are read because a switch may come before the verb.
    if (!CheckSwitchesForVerb(cmd, why)) {
        error = UNLHA_ERROR_COMMAND_NAME;
        message = why + "\n";
        return false;
    }
    return true;
}

} // namespace qd::lha
