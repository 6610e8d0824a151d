#include "platform/inifile.h"

#include <cerrno>
#include <optional>
#include <strings.h>

#include "platform/exceptions.h"
#include "platform/intconv.h"
#include "platform/linesfile.h"

namespace qd {
namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b]))
        ++b;
    while (e > b && IsBlank(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

bool SameText(const std::string& a, const std::string& b) {
    return a.size() == b.size() && strcasecmp(a.c_str(), b.c_str()) == 0;
}

enum class LineKind { Other, Section, Entry };

struct ParsedLine {
    LineKind kind = LineKind::Other;
    std::string name;  // section name or key
    std::string value; // entry value, trimmed and unquoted
};

ParsedLine Parse(std::string line, bool first) {
    ParsedLine p;
    if (first && line.compare(0, 3, "\xEF\xBB\xBF") == 0)
        line.erase(0, 3); // a UTF-8 byte order mark before the first line
    const std::string t = Trim(line);
    if (t.empty() || t[0] == ';')
        return p;
    if (t[0] == '[') {
        const size_t close = t.find(']');
        p.kind = LineKind::Section;
        p.name = Trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
        return p;
    }
    const size_t eq = t.find('=');
    if (eq == std::string::npos)
        return p;
    p.name = Trim(t.substr(0, eq));
    if (p.name.empty())
        return p;
    p.kind = LineKind::Entry;
    p.value = Trim(t.substr(eq + 1));
    if (p.value.size() >= 2 && (p.value[0] == '"' || p.value[0] == '\'') &&
        p.value.back() == p.value[0])
        p.value = p.value.substr(1, p.value.size() - 2);
    return p;
}

// The file as lines with their parse; a missing file is empty.
struct Document {
    std::vector<std::string> lines;
    std::vector<ParsedLine> parsed;

    // [begin, end) of the first section of this name: begin is the header line.
    std::optional<std::pair<size_t, size_t>> FindSection(const std::string& section) const {
        for (size_t i = 0; i < parsed.size(); ++i) {
            if (parsed[i].kind == LineKind::Section && SameText(parsed[i].name, section)) {
                size_t end = i + 1;
                while (end < parsed.size() && parsed[end].kind != LineKind::Section)
                    ++end;
                return std::make_pair(i, end);
            }
        }
        return std::nullopt;
    }

    // The first line of the key inside the first section of this name.
    std::optional<size_t> FindKey(const std::string& section, const std::string& key) const {
        const auto range = FindSection(section);
        if (!range)
            return std::nullopt;
        for (size_t i = range->first + 1; i < range->second; ++i)
            if (parsed[i].kind == LineKind::Entry && SameText(parsed[i].name, key))
                return i;
        return std::nullopt;
    }

    void Reparse() {
        parsed.clear();
        for (size_t i = 0; i < lines.size(); ++i)
            parsed.push_back(Parse(lines[i], i == 0));
    }
};

// Reading: a file that is missing or cannot be read reads as empty.
Document LoadForRead(const std::string& fileName) {
    Document d;
    try {
        d.lines = LoadLinesFromFile(fileName);
    } catch (const EInOutError&) {
        d.lines.clear();
    }
    d.Reparse();
    return d;
}

// Writing: only a missing file counts as empty; a file that exists but cannot be read
// must not be replaced by a file holding nothing but the new key.
Document LoadForWrite(const std::string& fileName) {
    Document d;
    try {
        d.lines = LoadLinesFromFile(fileName);
    } catch (const EInOutError& e) {
        if (e.Code() != ENOENT)
            throw EIniFileException(
                QD_TR("IniFile", "Unable to write to %1: %2").Arg(fileName).Arg(e.Ui()), e.Code());
    }
    d.Reparse();
    return d;
}

void Save(const std::string& fileName, const Document& d) {
    try {
        SaveLinesToFile(fileName, d.lines);
    } catch (const EInOutError& e) {
        throw EIniFileException(
            QD_TR("IniFile", "Unable to write to %1: %2").Arg(fileName).Arg(e.Ui()), e.Code());
    }
}

// A line break inside a name or value would split the line and plant other keys or
// sections in the file; such a write is refused.
// `refusal` names the file as %1.
void CheckText(const std::string& fileName, UiText refusal, const std::string& text,
               const char* forbidden) {
    if (text.find_first_of(forbidden) != std::string::npos)
        throw EIniFileException(refusal.Arg(fileName), EINVAL);
}

} // namespace

TIniFile::TIniFile(std::string fileName) : fileName_(std::move(fileName)) {}

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& defaultValue) const {
    const Document d = LoadForRead(fileName_);
    const auto line = d.FindKey(section, key);
    return line ? d.parsed[*line].value : defaultValue;
}

int TIniFile::ReadInteger(const std::string& section, const std::string& key,
                          int defaultValue) const {
    const Document d = LoadForRead(fileName_);
    const auto line = d.FindKey(section, key);
    if (!line)
        return defaultValue;
    int32_t v;
    return TryStrToInt(d.parsed[*line].value, v) ? v : defaultValue;
}

bool TIniFile::ReadBool(const std::string& section, const std::string& key,
                        bool defaultValue) const {
    // A value that is not a number reads as the default, like a missing one.
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

bool TIniFile::SectionExists(const std::string& section) const {
    return LoadForRead(fileName_).FindSection(section).has_value();
}

bool TIniFile::ValueExists(const std::string& section, const std::string& key) const {
    return LoadForRead(fileName_).FindKey(section, key).has_value();
}

std::vector<std::string> TIniFile::ReadSection(const std::string& section) const {
    const Document d = LoadForRead(fileName_);
    std::vector<std::string> keys;
    const auto range = d.FindSection(section);
    if (!range)
        return keys;
    for (size_t i = range->first + 1; i < range->second; ++i) {
        if (d.parsed[i].kind != LineKind::Entry)
            continue;
        bool seen = false;
        for (const auto& k : keys)
            seen = seen || SameText(k, d.parsed[i].name);
        if (!seen)
            keys.push_back(d.parsed[i].name);
    }
    return keys;
}

void TIniFile::WriteString(const std::string& section, const std::string& key,
                           const std::string& value) {
    CheckText(fileName_,
              QD_TR("IniFile", "Unable to write to %1: the section name contains a line break "
                               "or a reserved character"),
              section, "\r\n]");
    CheckText(fileName_,
              QD_TR("IniFile",
                    "Unable to write to %1: the key contains a line break or a reserved character"),
              key, "\r\n=");
    CheckText(fileName_,
              QD_TR("IniFile", "Unable to write to %1: the value contains a line break or a "
                               "reserved character"),
              value, "\r\n");
    const std::string name = Trim(section);
    const std::string k = Trim(key);
    if (name.empty() || k.empty() || k[0] == ';' || k[0] == '[')
        throw EIniFileException(
            QD_TR("IniFile", "Unable to write to %1: empty or invalid name").Arg(fileName_),
            EINVAL);

    Document d = LoadForWrite(fileName_);
    if (const auto line = d.FindKey(name, k)) {
        // Keep the key as it is spelled in the file.
        const std::string newLine = d.parsed[*line].name + "=" + value;
        if (d.lines[*line] == newLine)
            return;
        d.lines[*line] = newLine;
    } else if (const auto range = d.FindSection(name)) {
        // After the last non-blank line of the section, so that a blank line before
        // the next section stays where it is.
        size_t at = range->first + 1;
        for (size_t i = range->first + 1; i < range->second; ++i)
            if (!Trim(d.lines[i]).empty())
                at = i + 1;
        d.lines.insert(d.lines.begin() + static_cast<std::ptrdiff_t>(at), k + "=" + value);
    } else {
        d.lines.push_back("[" + name + "]");
        d.lines.push_back(k + "=" + value);
    }
    Save(fileName_, d);
}

void TIniFile::WriteInteger(const std::string& section, const std::string& key, int value) {
    WriteString(section, key, IntToStr(value));
}

void TIniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
    WriteString(section, key, value ? "1" : "0");
}

void TIniFile::DeleteKey(const std::string& section, const std::string& key) {
    Document d = LoadForWrite(fileName_);
    const auto range = d.FindSection(section);
    if (!range)
        return;
    bool changed = false;
    for (size_t i = range->second; i-- > range->first + 1;) {
        if (d.parsed[i].kind == LineKind::Entry && SameText(d.parsed[i].name, key)) {
            d.lines.erase(d.lines.begin() + static_cast<std::ptrdiff_t>(i));
            changed = true;
        }
    }
    if (changed)
        Save(fileName_, d);
}

void TIniFile::EraseSection(const std::string& section) {
    Document d = LoadForWrite(fileName_);
    bool changed = false;
    while (const auto range = d.FindSection(section)) {
        d.lines.erase(d.lines.begin() + static_cast<std::ptrdiff_t>(range->first),
                      d.lines.begin() + static_cast<std::ptrdiff_t>(range->second));
        d.Reparse();
        changed = true;
    }
    if (changed)
        Save(fileName_, d);
}

} // namespace qd
