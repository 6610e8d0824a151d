#include "scheduler/systemdexport.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include "platform/exceptions.h"
#include "platform/linesfile.h"
#include "platform/paths.h"
#include "platform/winexec.h"
#include "scheduler/duetimes.h"
#include "scheduler/joblog.h"

namespace qd {

namespace {

std::string LineNumber(int index) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%03d", index + 1);
    return buf;
}

// The length of the control character at text[i]: 1 for C0 and DEL, 2 for a C1 control
// in its UTF-8 form, 0 for anything else. systemd ends a line at LF, CR or NUL, and a
// terminal that shows the text acts on the others.
size_t ControlAt(const std::string& text, size_t i) {
    const auto u = static_cast<unsigned char>(text[i]);
    if (u < 0x20 || u == 0x7f)
        return 1;
    if (u == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
        static_cast<unsigned char>(text[i + 1]) <= 0x9f)
        return 2;
    return 0;
}

// Appends the bytes text[i, i + n) as C escapes: "\t" for a tab, "\xNN" for the others.
void AppendEscaped(std::string& out, const std::string& text, size_t i, size_t n) {
    for (size_t k = i; k < i + n; ++k) {
        if (text[k] == '\t') {
            out += "\\t";
            continue;
        }
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned char>(text[k]));
        out += buf;
    }
}

// A card's text for a report line, its control characters as C escapes.
std::string Printable(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        if (const size_t n = ControlAt(text, i)) {
            AppendEscaped(out, text, i, n);
            i += n;
        } else {
            out += text[i++];
        }
    }
    return out;
}

// "line N (note): why".
UiText Skipped(const TJOB_CARD& card, int index, const UiText& why) {
    if (card.Note.empty())
        return QD_TR("SystemdExport", "line %1: %2").Arg(LineNumber(index)).Arg(why);
    return QD_TR("SystemdExport", "line %1 (%2): %3")
        .Arg(LineNumber(index))
        .Arg(Printable(card.Note))
        .Arg(why);
}

} // namespace

std::vector<std::string> OnCalendarExpressions(const TJOB_CARD& card) {
    std::vector<std::string> out;
    if (!NeverDueReason(card).Empty())
        return out;
    const std::string& at = card.StartTime; // a valid hh:mm:ss text, or NeverDueReason says so
    std::string days;
    const struct {
        bool on;
        const char* name;
    } weekdays[] = {{card.Mon, "Mon"}, {card.Tue, "Tue"}, {card.Wed, "Wed"}, {card.Thu, "Thu"},
                    {card.Fri, "Fri"}, {card.Sat, "Sat"}, {card.Sun, "Sun"}};
    for (const auto& w : weekdays)
        if (w.on)
            days += (days.empty() ? "" : ",") + std::string(w.name);
    if (!days.empty())
        out.push_back(days + " *-*-* " + at);
    if (card.DayCheck && card.DayNo >= 1 && card.DayNo <= 31) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "*-*-%02d ", static_cast<int>(card.DayNo));
        out.push_back(buf + at);
    }
    if (card.FirstDay)
        out.push_back("*-*-01 " + at);
    if (card.LastDay)
        out.push_back("*-*~01 " + at);
    return out;
}

std::string SystemdText(const std::string& text) {
    // The escapes hold no '%', so doubling after them doubles the text's own.
    std::string out;
    for (char c : Printable(text)) {
        out += c;
        if (c == '%')
            out += '%';
    }
    // systemd pairs backslashes from the left; one left over at the end continues the
    // line on the next one.
    bool open = false;
    for (char c : out)
        open = !open && c == '\\';
    if (open)
        out += '\\';
    return out;
}

std::string SystemdQuoteWord(const std::string& word) {
    std::string out = "\"";
    for (size_t i = 0; i < word.size();) {
        if (const size_t n = ControlAt(word, i)) {
            AppendEscaped(out, word, i, n);
            i += n;
            continue;
        }
        const char c = word[i++];
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '"':
            out += "\\\"";
            break;
        case '%':
            out += "%%";
            break;
        default:
            out += c;
        }
    }
    return out + "\"";
}

CardUnits UnitsOfCard(const TJOB_CARD& card, int index, bool persistent, UiText& error) {
    CardUnits units;
    units.name = "quorin-card-" + LineNumber(index);
    std::string path;
    std::vector<std::string> args;
    const std::string commandLine = CommandLineOf(card);
    if (ResolveCommandLine(commandLine, path, args) != 0) {
        error = QD_TR("SystemdExport", "no program to start in \"%1\"").Arg(Printable(commandLine));
        return units;
    }
    // systemd decodes no "\x00" in a word, and a program's arguments end at a NUL.
    bool nul = path.find('\0') != std::string::npos;
    for (const std::string& arg : args)
        nul = nul || arg.find('\0') != std::string::npos;
    if (nul) {
        error = QD_TR("SystemdExport",
                      "the command line holds a NUL character, which no program can receive");
        return units;
    }
    // "@" gives the program its own argv[0], as Quorin does; ":" turns off systemd's
    // expansion of "$" so that arguments reach the program unchanged.
    std::string exec = SystemdQuoteWord("@:" + ExpandFileName(path));
    for (const std::string& arg : args)
        exec += " " + SystemdQuoteWord(arg);

    const std::string description =
        SystemdText(card.Note.empty() ? "Quorin card, line " + LineNumber(index) : card.Note);
    units.service = "[Unit]\nDescription=" + description +
                    "\n\n[Service]\nType=simple\nExecStart=" + exec + "\n";
    units.timer = "[Unit]\nDescription=" + description + "\n\n[Timer]\n";
    for (const std::string& expr : OnCalendarExpressions(card))
        units.timer += "OnCalendar=" + expr + "\n";
    units.timer += "AccuracySec=1s\n";
    if (persistent)
        units.timer += "Persistent=true\n";
    units.timer += "Unit=" + units.name + ".service\n\n[Install]\nWantedBy=timers.target\n";
    return units;
}

ExportReport ExportSystemdUnits(const TJobCards& cards, bool persistent,
                                const std::string& folder) {
    ExportReport report;
    if (folder.empty()) {
        report.error = QD_TR("SystemdExport", "no folder given");
        return report;
    }
    if (!DirectoryExists(folder) && mkdir(folder.c_str(), 0755) != 0) {
        const std::string why = std::strerror(errno);
        report.error = QD_TR("SystemdExport", "cannot make the folder %1: %2").Arg(folder).Arg(why);
        return report;
    }
    const std::string dir = IncludeTrailingPathDelimiter(folder);
    for (int i = 0; i < MaxJobCards; ++i) {
        const TJOB_CARD& card = cards[i];
        if (!card.Active && card.Program.empty() && card.Note.empty())
            continue;
        const UiText why = NeverDueReason(card);
        if (!why.Empty()) {
            report.skipped.push_back(
                Skipped(card, i, QD_TR("SystemdExport", "never due, %1").Arg(why)));
            continue;
        }
        UiText error;
        const CardUnits units = UnitsOfCard(card, i, persistent, error);
        if (!error.Empty()) {
            report.skipped.push_back(Skipped(card, i, error));
            continue;
        }
        try {
            WriteFileAtomically(dir + units.name + ".service", units.service);
            WriteFileAtomically(dir + units.name + ".timer", units.timer);
        } catch (const Exception& e) {
            report.error = e.Ui();
            return report;
        }
        report.written.push_back(units.name + ".timer");
        report.written.push_back(units.name + ".service");
    }
    return report;
}

} // namespace qd
