// The model's record of the last examined second, the run of missed cards at start, and
// the failure notices of unattended launches.
#include <cstdio>

#include "platform/clock.h"
#include "platform/datetime.h"
#include "platform/exceptions.h"
#include "platform/linesfile.h"
#include "platform/paths.h"
#include "scheduler/duetimes.h"
#include "scheduler/quorinmodel.h"

namespace qd {

namespace {

// The state file holds one line: the local date and time "yyyy/mm/dd hh:mm:ss".
std::optional<int64_t> ParseStateLine(const std::string& line) {
    int y, mo, d, h, mi, s;
    char tail;
    if (std::sscanf(line.c_str(), "%4d/%2d/%2d %2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &s, &tail) !=
        6)
        return std::nullopt;
    TDateTime date;
    if (!TryEncodeDate(y, mo, d, date) || h > 23 || mi > 59 || s > 59 || h < 0 || mi < 0 || s < 0)
        return std::nullopt;
    const int64_t days = static_cast<int64_t>(date) - UnixDateDelta;
    return days * 86400 + h * 3600 + mi * 60 + s;
}

} // namespace

std::string QuorinModel::StatePath() const {
    const std::string list = jobListPath_.empty() ? ProgramFilePath(".Dat") : jobListPath_;
    return ChangeFileExt(list, ".State");
}

std::optional<int64_t> QuorinModel::ReadState() const {
    try {
        const std::vector<std::string> lines = LoadLinesFromFile(StatePath());
        if (lines.empty())
            return std::nullopt;
        return ParseStateLine(lines.front());
    } catch (const Exception&) {
        return std::nullopt; // no state file, or one that cannot be read: nothing missed
    }
}

void QuorinModel::SaveState() {
    if (!RunMissed || !walker_.Last())
        return;
    try {
        SaveLinesToFile(StatePath(), {LocalSecondFromWall(*walker_.Last()).DateTimeText()});
        savedWall_ = walker_.Last();
        stateError_ = false;
    } catch (const Exception& e) {
        // Logged once until a write succeeds again; the schedule goes on.
        if (!stateError_)
            AddLog("State file not written: " + e.Message());
        stateError_ = true;
    }
}

void QuorinModel::RunMissedCards() {
    if (!RunMissed)
        return;
    const LocalSecond now = LocalSecondOf(clock::Now());
    const std::optional<int64_t> last = ReadState();
    // The timer examines the current second itself; the gap ends just before it.
    const int64_t gapEnd = now.wall - 1;
    if (last && JOBEnable) {
        const int n = LineCount() < MaxJobCards ? LineCount() : MaxJobCards;
        for (int i = 0; i < n; ++i) {
            if (!Ticked(i) || !IsActive(i))
                continue;
            const std::optional<LocalSecond> missed = LastDueBetween(JobCards[i], *last, gapEnd);
            if (!missed)
                continue;
            const std::string suffix = " (missed " + SecondText(*missed) + ")";
            if (LaunchCard(i)) {
                AddLog("Executed " + JobCards[i].Note + suffix);
            } else {
                AddLog("Failure " + JobCards[i].Note + suffix);
                NoticeFailure(i);
            }
        }
    }
    // Seconds up to the recorded one were examined before (the clock may have gone back
    // a little since); later ones up to now were handled above.
    int64_t from = gapEnd;
    if (last && *last > gapEnd && *last - gapEnd <= SecondWalker::MaxReplay)
        from = *last;
    walker_.Seed(from);
    SaveState();
}

UiText QuorinModel::CardName(int index) const {
    const std::string& note = JobCards[index].Note;
    if (note.empty())
        return QD_TR("QuorinModel", "line %1").Arg(std::to_string(index + 1));
    return UiText::Value(note);
}

void QuorinModel::NoticeFailure(int index) {
    if (!NotifyFailures || !Notifier)
        return;
    const TJOB_CARD& card = JobCards[index];
    const UiText name = CardName(index);
    Notifier(QD_TR("QuorinModel", "Quorin: %1 failed").Arg(name),
             QD_TR("QuorinModel", "The card \"%1\" could not be started: %2")
                 .Arg(name)
                 .Arg(CommandLineOf(card)));
}

} // namespace qd
