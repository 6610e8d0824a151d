/*
 * Copies archiver switch sets between objects, turns mixed file arguments into plain UTF-8 names,
 * and builds an archiver command line piece by piece. TArchiverOptions::AssignTo copies every
 * switch listed by QD_ARCHIVER_SWITCHES plus the fields outside that list. ExpandFileArgs flattens
 * text, C strings, wide text, C string arrays, string lists and variants into names, with the help
 * of VarToStr and WideToUtf8. TCmdOpt's AddFiles and AddResponseFile pass those names through
 * FileNameFilter and write them into Text, either inline or through a response file named as
 * "@file". Every quoted value goes through RefuseQuote before its piece is appended, so a double
 * quote raises EArchiver instead.
 */
#include "archiver/options.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "archiver/errors.h"

namespace qd {

void TArchiverOptions::AssignTo(TPersistent& dest) const {
    // A null result means the destination is some other class, and the base class handles it.
    auto* d = dynamic_cast<TArchiverOptions*>(&dest);
    if (!d) {
        TPersistent::AssignTo(dest);
        return;
    }
    // Assigning to itself returns at once, so the list copy never reads from the vector it is
    // overwriting.
    if (d == this)
        return;
// Numeric and text switches are both plain member copies, so one macro serves both kinds.
#define QD_COPY(name) d->name##_ = name##_;
// The list is refilled element by element inside the destination's own vector.
#define QD_COPY_LIST(name) d->name##_.assign(name##_.begin(), name##_.end());
    QD_ARCHIVER_SWITCHES(QD_COPY, QD_COPY, QD_COPY_LIST)
#undef QD_COPY
#undef QD_COPY_LIST
    d->UserOptions_ = UserOptions_;
    d->UserFileList_ = UserFileList_;
    d->PackFilter_ = PackFilter_;
    d->ResFileName_ = ResFileName_;
    d->ResFileUsage_ = ResFileUsage_;
}

// ---- File arguments -------------------------------------------------------------------

namespace {

std::string FormatFloat(double v) {
    char buf[64];
    // %.15g keeps up to 15 significant digits and drops trailing zeros: 2.5 gives "2.5", 0.1 gives
    // "0.1" and 1e20 gives "1e+20".
    std::snprintf(buf, sizeof buf, "%.15g", v);
    return buf;
}

// Encodes one code point as 1 to 4 UTF-8 bytes. For example, U+00E9 is below 0x800, so it becomes
// 0xC0|(0xE9>>6) = 0xC3 followed by 0x80|(0xE9&0x3F) = 0xA9. Anything at or above 0x110000 becomes
// '?'.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x110000) {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += '?';
    }
}

std::string WideToUtf8(const std::wstring& w) {
    std::string out;
    for (size_t i = 0; i < w.size(); ++i) {
        char32_t c = static_cast<char32_t>(w[i]);
        // A 2-byte wchar_t holds UTF-16, so pairs must be joined. A 4-byte wchar_t already holds
        // whole code points.
        if constexpr (sizeof(wchar_t) == 2) {
            // UTF-16 surrogate pairs.
            if (c >= 0xD800 && c < 0xDC00 && i + 1 < w.size()) {
                const char32_t lo = static_cast<char32_t>(w[i + 1]);
                if (lo >= 0xDC00 && lo < 0xE000) {
                    // For example, 0xD83D followed by 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200
                    // = 0x1F600, and the low half is skipped.
                    c = 0x10000 + ((c - 0xD800) << 10) + (lo - 0xDC00);
                    ++i;
                }
            }
        }
        // A surrogate left unpaired (a lone low half, or a high half at the end or without a low
        // half) is not a valid code point and is written as '?'.
        if (c >= 0xD800 && c < 0xE000)
            c = U'?';
        AppendUtf8(out, c);
    }
    return out;
}

} // namespace

std::string VarToStr(const TVarValue& v) {
    struct Visitor {
        // Unassigned and null give an empty text, which ExpandFileArgs drops unless keepEmpty is
        // set.
        std::string operator()(std::monostate) const { return ""; }
        std::string operator()(TVarNull) const { return ""; }
        std::string operator()(bool b) const { return b ? "True" : "False"; }
        std::string operator()(int64_t i) const { return std::to_string(i); }
        std::string operator()(double d) const { return FormatFloat(d); }
        std::string operator()(const std::string& s) const { return s; }
    };
    return std::visit(Visitor{}, v);
}

std::vector<std::string> ExpandFileArgs(const TFileArgs& files, bool keepEmpty) {
    std::vector<std::string> names;
    // Every name of every argument kind goes through this one check, so the empty-name rule is the
    // same for all kinds.
    auto put = [&](std::string s) {
        if (keepEmpty || !s.empty())
            names.push_back(std::move(s));
    };
    for (const TFileArg& arg : files) {
        if (auto* s = std::get_if<std::string>(&arg)) {
            put(*s);
        } else if (auto* c = std::get_if<const char*>(&arg)) {
            // A null C string counts as an empty name.
            put(*c ? std::string(*c) : std::string());
        } else if (auto* w = std::get_if<std::wstring>(&arg)) {
            put(WideToUtf8(*w));
        } else if (auto* a = std::get_if<TCStringArray>(&arg)) {
            // The walk stops at the first null entry, and a null array gives nothing.
            if (a->items)
                for (const char* const* p = a->items; *p; ++p)
                    put(*p);
        } else if (auto* list = std::get_if<std::vector<std::string>>(&arg)) {
            for (const std::string& line : *list)
                put(line);
        } else if (auto* v = std::get_if<TVariant>(&arg)) {
            // For an array variant, only the elements are used, and the single value is ignored.
            if (v->isArray) {
                for (const TVarValue& e : v->array)
                    put(VarToStr(e));
            } else {
                put(VarToStr(v->value));
            }
        }
        // Numbers, characters and Booleans name no file.
    }
    return names;
}

// ---- Command-line builder -------------------------------------------------------------

namespace {

// A double quote inside a quoted piece would end the quoting early and let the rest of
// the name be read as further switches or names, so such a value is never sent.
void RefuseQuote(const std::string& value) {
    if (value.find('"') != std::string::npos)
        throw EArchiver(
            QD_TR("Archiver", "二重引用符を含む名前はコマンドラインに渡せません: %1").Arg(value));
}

} // namespace

void TCmdOpt::Add(const std::string& piece) {
    Text += ' ';
    Text += piece;
}

// A negative value means not given. For example, name "m" with 2 writes " -m2", while -1 writes
// nothing.
void TCmdOpt::AddSwitch(const std::string& name, int value) {
    if (value >= 0)
        Add("-" + name + std::to_string(value));
}

void TCmdOpt::AddFlag(const std::string& name, bool value) {
    if (value)
        Add("-" + name);
}

void TCmdOpt::AddString(const std::string& name, const std::string& value) {
    if (IsNotGiven(value))
        return;
    RefuseQuote(value);
    // An empty but given value with an empty name still writes a pair of quotes.
    if (name.empty()) {
        Add("\"" + value + "\"");
        return;
    }
    // Name " x" gives the switch "x" and name "w" gives "-w". With value "a.txt", this writes
    // "-wa.txt" in one pair of quotes, or -w "a.txt" when SeparateValue is set.
    const std::string sw = name[0] == ' ' ? name.substr(1) : "-" + name;
    if (!SeparateValue)
        Add("\"" + sw + value + "\"");
    else
        Add(sw + " \"" + value + "\"");
}

void TCmdOpt::AddFileName(const std::string& name, const std::string& value) {
    AddString(name, value);
}

void TCmdOpt::AddDir(const std::string& name, const std::string& dir) {
    // Unlike AddString, an empty directory writes nothing, so no bare "-name" appears. "tmp"
    // becomes "tmp/".
    if (dir.empty() || IsNotGiven(dir))
        return;
    // '/' never occurs inside a multi-byte UTF-8 character, so the last byte decides.
    AddFileName(name, dir.back() == '/' ? dir : dir + "/");
}

std::string TCmdOpt::Filtered(const std::string& fileName) const {
    // An unset std::function tests false, so names then pass through unchanged.
    return FileNameFilter ? FileNameFilter(fileName) : fileName;
}

void TCmdOpt::AddFile(const std::string& name, const std::string& fileName) {
    AddFileName(name, Filtered(fileName));
}

int TCmdOpt::AddFiles(const std::string& name, const TFileArgs& files) {
    // The count returned is taken after empty names are dropped. If a later name is refused, the
    // earlier ones are already in Text.
    const std::vector<std::string> names = ExpandFileArgs(files);
    for (const std::string& n : names)
        AddFile(name, n);
    return static_cast<int>(names.size());
}

int TCmdOpt::AddResponseFile(const TFileArgs& files, const std::string& resFileName) {
    const std::vector<std::string> names = ExpandFileArgs(files);
    std::string content;
    // Every name is checked and the whole content is built before the file is opened, so a refused
    // name leaves any existing response file untouched.
    for (const std::string& n : names) {
        const std::string f = Filtered(n);
        RefuseQuote(f);
        // A line end inside a name would split it into two names in the response file.
        if (f.find_first_of("\r\n") != std::string::npos)
            throw EArchiver(
                QD_TR("Archiver", "改行を含む名前はレスポンスファイルに書けません: %1").Arg(f));
        content += '"';
        content += f;
        content += "\"\r\n";
    }
    // Checked before writing, so the final AddFileName cannot throw after the file has been
    // written.
    RefuseQuote(resFileName);
    // O_TRUNC replaces earlier contents; a new file gets mode 0600; O_CLOEXEC keeps the descriptor
    // out of started child processes.
    const int fd = ::open(resFileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        // errno is saved at once, because later calls may change it.
        const int err = errno;
        throw EFCreateError(QD_TR("Archiver", "Cannot create file \"%1\". %2")
                                .Arg(resFileName)
                                .Arg(std::strerror(err)),
                            err);
    }
    size_t done = 0;
    // write may store fewer bytes than asked, so the loop continues from the offset reached. An
    // interrupted call is retried.
    while (done < content.size()) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int err = errno;
            ::close(fd);
            throw EFCreateError(QD_TR("Archiver", "Cannot write file \"%1\". %2")
                                    .Arg(resFileName)
                                    .Arg(std::strerror(err)),
                                err);
        }
        done += static_cast<size_t>(n);
    }
    // A failing close is reported too, because a write error may only show up here.
    if (::close(fd) != 0) {
        const int err = errno;
        throw EFCreateError(QD_TR("Archiver", "Cannot write file \"%1\". %2")
                                .Arg(resFileName)
                                .Arg(std::strerror(err)),
                            err);
    }
    // The empty name writes the value alone in quotes, for example a blank and then "@list.txt" in
    // quotes. With zero names, the file is still created empty.
    AddFileName("", "@" + resFileName);
    return static_cast<int>(names.size());
}

} // namespace qd
