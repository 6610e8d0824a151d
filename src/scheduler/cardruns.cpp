/*
 * Formats a card's program runs for the interface and for logs, saves run history as text lines,
 * and keeps the output file in which each run's output sits between a header line and a footer
 * line. RunsToLines and RunsFromLines turn the per-card deques into lines of card, start, end,
 * duration, how number and code, and back. RunsFromLines caps each card's history at
 * MaxRunsPerCard. BoundOutputFile shrinks the output file to a byte limit by keeping only whole
 * runs from its tail, and OutputTail returns the last lines of the newest run's output.
 */
#include "scheduler/cardruns.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "platform/exceptions.h"
#include "platform/linesfile.h"
#include "platform/winexec.h"
#include "scheduler/duetimes.h"
#include "scheduler/schedule.h"

namespace qd {

namespace {

// "02:00:12" on `today`, "Dec/16 02:00:12" on another day.
std::string When(int64_t wall, int64_t today) {
    // Days are compared as wall / 86400, so 90000 and 100000 both fall on day 1 and show the time
    // only; substr(5) drops the year and its blank.
    const LocalSecond s = LocalSecondFromWall(wall);
    // SecondText is "yyyy mmm/dd hh:mm:ss".
    return wall / 86400 == today / 86400 ? s.TimeText() : SecondText(s).substr(5);
}

std::string FullTime(int64_t wall) {
    return LocalSecondFromWall(wall).DateTimeText();
}

// The saved number is the enum's underlying value, so the order of RunEnd is part of the file
// format, and RunsFromLines accepts up to Unknown's number.
int HowNumber(RunEnd how) {
    return static_cast<int>(how);
}

// Reads `size` bytes at `offset`; fewer at the end of the file.
std::string ReadAt(int fd, int64_t offset, int64_t size) {
    std::string s(static_cast<size_t>(size), '\0');
    size_t got = 0;
    while (got < s.size()) {
        const ssize_t n =
            pread(fd, s.data() + got, s.size() - got, offset + static_cast<off_t>(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    // pread leaves the file offset alone; a read error or end of file stops the loop, and the
    // string is cut to what was read.
    s.resize(got);
    return s;
}

// RunHeader writes this text, and BoundOutputFile and OutputTail find run boundaries by searching
// for it after a newline.
constexpr const char* kHeaderStart = "==== Run of ";

} // namespace

// Negative durations show as 0 s; above an hour the seconds are dropped: 3725 gives 1 h, then 125
// / 60 = 2 min.
UiText DurationUi(int64_t seconds) {
    if (seconds < 0)
        seconds = 0;
    if (seconds < 60)
        return QD_TR("CardRuns", "%1 s").Arg(std::to_string(seconds));
    if (seconds < 3600)
        return QD_TR("CardRuns", "%1 min %2 s")
            .Arg(std::to_string(seconds / 60))
            .Arg(std::to_string(seconds % 60));
    return QD_TR("CardRuns", "%1 h %2 min")
        .Arg(std::to_string(seconds / 3600))
        .Arg(std::to_string(seconds % 3600 / 60));
}

std::string DurationText(int64_t seconds) {
    return DurationUi(seconds).Text();
}

UiText RunStatusUi(const CardRun& run) {
    switch (run.how) {
    case RunEnd::Exited:
        return QD_TR("CardRuns", "exit %1").Arg(std::to_string(run.code));
    case RunEnd::Signaled:
        return QD_TR("CardRuns", "killed by %1").Arg(SignalName(run.code));
    case RunEnd::Running:
        return QD_TR("CardRuns", "running");
    case RunEnd::Unknown:
        break;
    }
    return QD_TR("CardRuns", "status unknown");
}

std::string RunStatusText(const CardRun& run) {
    return RunStatusUi(run).Text();
}

UiText RunShortText(const CardRun& run, int64_t today) {
    switch (run.how) {
    case RunEnd::Running:
        return QD_TR("CardRuns", "▶ running since %1").Arg(When(run.start, today));
    case RunEnd::Exited:
        if (run.code == 0)
            return QD_TR("CardRuns", "✔ ok %1, %2")
                .Arg(When(run.end, today))
                .Arg(DurationUi(run.duration));
        return QD_TR("CardRuns", "✘ exit %1 %2")
            .Arg(std::to_string(run.code))
            .Arg(When(run.end, today));
    case RunEnd::Signaled:
        //: A program ended by a signal: the signal's name (SIGKILL) and the time it ended.
        return QD_TR("CardRuns", "✘ %1 %2").Arg(SignalName(run.code)).Arg(When(run.end, today));
    case RunEnd::Unknown:
        break;
    }
    return QD_TR("CardRuns", "? ended while Quorin was not running");
}

std::string RunSymbol(const CardRun& run) {
    switch (run.how) {
    case RunEnd::Running:
        return "\u25B6";
    case RunEnd::Exited:
        return run.code == 0 ? "\u2714" : "\u2718";
    case RunEnd::Signaled:
        return "\u2718";
    case RunEnd::Unknown:
        break;
    }
    return "?";
}

UiText RunCompactText(const CardRun& run, int64_t today) {
    switch (run.how) {
    case RunEnd::Running:
        return QD_TR("CardRuns", "▶ since %1").Arg(When(run.start, today));
    case RunEnd::Exited:
        if (run.code == 0)
            return QD_TR("CardRuns", "✔ %1").Arg(When(run.end, today));
        return QD_TR("CardRuns", "✘ exit %1 %2")
            .Arg(std::to_string(run.code))
            .Arg(When(run.end, today));
    case RunEnd::Signaled:
        //: A program ended by a signal: the signal's name (SIGKILL) and the time it ended.
        return QD_TR("CardRuns", "✘ %1 %2").Arg(SignalName(run.code)).Arg(When(run.end, today));
    case RunEnd::Unknown:
        break;
    }
    // An unknown end shows only its symbol, "?".
    return UiText::Value(RunSymbol(run));
}

UiText RunLongText(const CardRun& run) {
    // %1 of each is the date and time the run started.
    const std::string start = FullTime(run.start);
    switch (run.how) {
    case RunEnd::Running:
        return QD_TR("CardRuns", "%1  running").Arg(start);
    case RunEnd::Unknown:
        return QD_TR("CardRuns", "%1  ended while Quorin was not running").Arg(start);
    case RunEnd::Exited:
        if (run.code == 0)
            return QD_TR("CardRuns", "%1  ok after %2").Arg(start).Arg(DurationUi(run.duration));
        // A non-zero exit and a signal both fall through to the general form, which includes the
        // status text.
        break;
    case RunEnd::Signaled:
        break;
    }
    //: The run's start, how it ended (exit 3, killed by SIGTERM) and how long it ran.
    return QD_TR("CardRuns", "%1  %2 after %3")
        .Arg(start)
        .Arg(RunStatusUi(run))
        .Arg(DurationUi(run.duration));
}

std::string FinishedLogText(const std::string& note, const CardRun& run) {
    return "Finished " + note + ": " + RunStatusText(run) + " after " + DurationText(run.duration);
}

// runs points to an array of `cards` deques; card numbers are written from 1, and six numbers fit
// the 128-byte buffer.
std::vector<std::string> RunsToLines(const std::deque<CardRun>* runs, int cards) {
    std::vector<std::string> lines;
    for (int c = 0; c < cards; ++c) {
        for (const CardRun& r : runs[c]) {
            char buf[128];
            std::snprintf(buf, sizeof buf, "%d %" PRId64 " %" PRId64 " %" PRId64 " %d %d", c + 1,
                          r.start, r.end, r.duration, HowNumber(r.how), r.code);
            lines.emplace_back(buf);
        }
    }
    return lines;
}

void RunsFromLines(const std::vector<std::string>& lines, std::deque<CardRun>* runs, int cards) {
    for (const std::string& line : lines) {
        int card = 0, how = 0, code = 0;
        int64_t start = 0, end = 0, duration = 0;
        char tail;
        // The trailing %c makes any text after the code count as a seventh match, so "1 100 160 60
        // 1 0" (6 matches) is kept and "1 100 160 60 1 0x" (7) is skipped, as are unknown cards
        // and how numbers.
        if (std::sscanf(line.c_str(), "%d %" SCNd64 " %" SCNd64 " %" SCNd64 " %d %d%c", &card,
                        &start, &end, &duration, &how, &code, &tail) != 6 ||
            card < 1 || card > cards || how < 0 || how > HowNumber(RunEnd::Unknown))
            continue;
        CardRun r;
        r.start = start;
        r.end = end;
        r.duration = duration;
        r.how = static_cast<RunEnd>(how);
        r.code = code;
        if (r.how == RunEnd::Running)
            r.how = RunEnd::Unknown; // it was going when Quorin ended: its end is not known
        std::deque<CardRun>& list = runs[card - 1];
        list.push_back(r);
        // Lines are read oldest first, so dropping the front keeps the newest MaxRunsPerCard runs.
        if (list.size() > MaxRunsPerCard)
            list.pop_front();
    }
}

std::string RunHeader(const std::string& note, int64_t start) {
    return std::string(kHeaderStart) + note + " started " + FullTime(start) + " ====\n";
}

std::string RunFooter(const CardRun& run) {
    return "==== Ended " + FullTime(run.end) + ": " + RunStatusText(run) + " after " +
           DurationText(run.duration) + " ====\n";
}

// Throws EInOutError when the file cannot be opened, and returns without writing when the file is
// no larger than the limit.
void BoundOutputFile(const std::string& path, int64_t limit, const std::string& lastHeader) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw EInOutError("Cannot read " + path + ": " + std::strerror(errno), errno);
    struct stat st {};
    if (fstat(fd, &st) != 0 || st.st_size <= limit) {
        close(fd);
        return;
    }
    const int64_t size = st.st_size;
    // Room for the header and the note of what was dropped, when they are needed.
    const int64_t room = std::max<int64_t>(limit - static_cast<int64_t>(lastHeader.size()) - 64, 0);
    const std::string tail = ReadAt(fd, size - room, room);
    close(fd);
    std::string kept;
    const std::string marker = std::string("\n") + kHeaderStart;
    const size_t at = tail.find(marker);
    if (at != std::string::npos) {
        // Kept from the first header in the tail on, so the result begins with a header and holds
        // no partial run.
        kept = tail.substr(at + 1); // whole runs only
    } else {
        // The last run alone is longer than the bound: its start, then its end.
        const size_t line = tail.find('\n');
        // The tail's first line is dropped because it may be cut; with a 5000-byte file and 850
        // bytes kept, the note reads "[4150 earlier bytes dropped]".
        const std::string end = line == std::string::npos ? tail : tail.substr(line + 1);
        kept = lastHeader + "[" + std::to_string(size - static_cast<int64_t>(end.size())) +
               " earlier bytes dropped]\n" + end;
    }
    WriteFileAtomically(path, kept);
}

std::string OutputTail(const std::string& path, int lines, int64_t bytes) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // A missing or unreadable file gives empty text, and only the last `bytes` bytes are read.
    if (fd < 0)
        return "";
    struct stat st {};
    std::string text;
    if (fstat(fd, &st) == 0) {
        const int64_t from = std::max<int64_t>(st.st_size - bytes, 0);
        text = ReadAt(fd, from, st.st_size - from);
    }
    close(fd);
    // The run that just ended: after its header, before its footer.
    const size_t footer = text.rfind("\n==== Ended ");
    if (footer != std::string::npos)
        text.resize(footer);
    const size_t header = text.rfind(std::string("\n") + kHeaderStart);
    const size_t headerEnd = header != std::string::npos        ? text.find('\n', header + 1)
                             : text.rfind(kHeaderStart, 0) == 0 ? text.find('\n')
                                                                : std::string::npos;
    // The header is also matched at offset 0, where no newline precedes it; a header line with no
    // newline after it clears the text.
    if (header != std::string::npos || text.rfind(kHeaderStart, 0) == 0)
        text.erase(0, headerEnd == std::string::npos ? text.size() : headerEnd + 1);
    // Trailing newlines go, so the last counted line holds text.
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    size_t begin = text.size();
    // For "a\nb\nc" with lines = 2, begin moves 5 → 3 → 1 and the result is "b\nc".
    for (int n = 0; n < lines && begin > 0; ++n) {
        const size_t nl = text.rfind('\n', begin - 1);
        begin = nl == std::string::npos ? 0 : nl;
    }
    return text.substr(begin == 0 ? 0 : begin + 1);
}

} // namespace qd
