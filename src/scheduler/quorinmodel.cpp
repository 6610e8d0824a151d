/*
 * Loads and saves the card table as lines of the job list file, keeps one tick per list line
 * beside the list box, and runs the schedule. Each timer tick asks the second walker which local
 * seconds are new, and every one of them is examined against the ticked, active cards. Due cards
 * are launched and the outcome is logged. The list box is reached only through IJobListView and
 * the log list only through ILogListView, so both stay in step with the model's ticks_ and
 * LogCount.
 */
#include "scheduler/quorinmodel.h"

#include "platform/dialogs.h"
#include "platform/exceptions.h"
#include "platform/linesfile.h"
#include "platform/paths.h"
#include "platform/winexec.h"

namespace qd {

QuorinModel::QuorinModel(IJobListView& jobList, ILogListView& logList)
    : jobList_(jobList), logList_(logList) {}

// A name starting with '/' is used as it is; otherwise it is joined to logDir_, or failing that to
// the job list's folder. For example, "TaskLog" with logDir_ "/var/q" gives "/var/q/TaskLog".
std::string QuorinModel::LogBasePath() const {
    if (!logFileName_.empty() && logFileName_[0] == '/')
        return logFileName_;
    if (!logDir_.empty())
        return IncludeTrailingPathDelimiter(logDir_) + logFileName_;
    const std::string dir = jobListPath_.empty() ? ExtractFilePath(ProgramFilePath(".ini"))
                                                 : ExtractFilePath(jobListPath_);
    return dir + logFileName_;
}

void QuorinModel::CardsFromList(const std::vector<std::string>& lines) {
    // The old lines are removed first, so that line i and its tick belong to card i again.
    ClearLines();
    const size_t n = lines.size() < MaxJobCards ? lines.size() : MaxJobCards;
    for (size_t i = 0; i < n; ++i) {
        JobCards[i] = CardFromLine(lines[i]);
        // A loaded card's line starts ticked exactly when the card is active.
        AddLine(JobCards[i].Note, JobCards[i].Active);
    }
    if (lines.size() > MaxJobCards)
        ShowMessage(QD_TR("QuorinModel", "The job list has %1 lines; only the first 100 were "
                                         "loaded and the rest was ignored.")
                        .Arg(std::to_string(lines.size())));
}

void QuorinModel::CardsToList(std::vector<std::string>& lines) const {
    for (const TJOB_CARD& card : JobCards)
        lines.push_back(CardToLine(card));
}

bool QuorinModel::LoadJobList() {
    const std::string path = jobListPath_.empty() ? ProgramFilePath(".Dat") : jobListPath_;
    // A missing file is not an error: the cards and lines stay as they are.
    if (!FileExists(path))
        return true;
    std::vector<std::string> lines;
    try {
        lines = LoadLinesFromFile(path);
    } catch (const Exception&) {
        ShowMessage(QD_TR("QuorinModel", "Cant File Open\r\n%1").Arg(path));
        return false;
    }
    // An empty file also leaves the current table and lines in place.
    if (!lines.empty())
        CardsFromList(lines);
    return true;
}

bool QuorinModel::SaveJobList() {
    const std::string path = jobListPath_.empty() ? ProgramFilePath(".Dat") : jobListPath_;
    std::vector<std::string> lines;
    // Every card in the table is written, empty ones included, so line positions survive a save
    // and a later load.
    CardsToList(lines);
    try {
        SaveLinesToFile(path, lines);
    } catch (const Exception& e) {
        ShowMessage(e.Ui());
        return false;
    }
    return true;
}

void QuorinModel::ClearCard(int index) {
    if (index >= 0 && index < MaxJobCards)
        JobCards[index] = EmptyCard();
}

bool QuorinModel::Ticked(int index) const {
    return index >= 0 && index < LineCount() && ticks_[index];
}

void QuorinModel::SetTicked(int index, bool ticked) {
    // The list box reports the ticks it shows itself as changes too; an unchanged tick
    // is left alone, so that showing a tick never comes back here.
    if (index < 0 || index >= LineCount() || ticks_[index] == ticked)
        return;
    ticks_[index] = ticked;
    jobList_.SetTicked(index, ticked);
}

void QuorinModel::AddLine(const std::string& text, bool ticked) {
    ticks_.push_back(ticked);
    jobList_.Add(text, ticked);
}

void QuorinModel::SetLine(int index, const std::string& text, bool ticked) {
    if (index < 0 || index >= LineCount())
        return;
    // The text is set before the tick; SetTicked skips an unchanged tick, so the view is not told
    // of it again.
    jobList_.SetText(index, text);
    SetTicked(index, ticked);
}

void QuorinModel::ClearLines() {
    ticks_.clear();
    jobList_.Clear();
}

bool QuorinModel::IsActive(int index) const {
    return JobCards[index].Active;
}

bool QuorinModel::IsDueDay(int index, const LocalSecond& at) const {
    return IsDueDayOn(JobCards[index], at.year, at.month, at.day);
}

bool QuorinModel::IsDueTime(int index, const LocalSecond& at) const {
    return IsDueTimeAt(JobCards[index], at.TimeText());
}

void QuorinModel::Tick() {
    // The walker records the seconds before any of them is examined.
    const SecondWalker::Step step = walker_.Advance(LocalSecondOf(clock::Now()));
    if (step.jump != 0)
        AddLog("Clock moved by " + std::to_string(step.jump) +
               " seconds; the seconds in between were not examined");
    // The walker has already recorded these seconds, so a tick handled while a message
    // box of this pass is open goes on with later seconds and repeats none.
    const int launchesBefore = launches_;
    // Programs with no pidfd are reaped first, so SkipRunning sees their ends in this pass.
    ReapUnwatched();
    // passDepth_ counts nested passes: a message box opened during a pass can run another Tick
    // inside it, and only the outermost one may save runs or show the deferred report.
    ++passDepth_;
    for (const LocalSecond& second : step.seconds)
        ExamineSecond(second);
    --passDepth_;
    // The state is written after a launch, when nothing was written yet, when a minute has passed,
    // or when the clock went back. Saved 1000, last 1059: no write; last 1060: written.
    if (RunMissed && walker_.Last() &&
        (launches_ != launchesBefore || !savedWall_ || *walker_.Last() - *savedWall_ >= 60 ||
         *walker_.Last() < *savedWall_))
        SaveState();
    if (runsDirty_ && passDepth_ == 0)
        SaveRuns();
    if (passDepth_ == 0 && !pendingLogReport_.Empty()) {
        const UiText report = std::move(pendingLogReport_);
        pendingLogReport_ = {};
        ShowMessage(report);
    }
}

void QuorinModel::ExamineSecond(const LocalSecond& at) {
    if (!JOBEnable)
        return;
    // Only as many lines as there are cards are looked at, because ticks_ may hold more lines than
    // JobCards.
    const int n = LineCount() < MaxJobCards ? LineCount() : MaxJobCards;
    // The second's time text once for the pass; the day rule only for a card due at it.
    const std::string timeText = at.TimeText();
    for (int i = 0; i < n; ++i) {
        // The time test comes before the day test, so the day rule is worked out only for a card
        // whose StartTime matches this second.
        if (!ticks_[i] || !IsActive(i) || !IsDueTimeAt(JobCards[i], timeText) || !IsDueDay(i, at))
            continue;
        int64_t since = 0;
        if (SkipRunning && IsRunning(i, &since)) {
            AddLog("Skipped " + JobCards[i].Note + ": still running since " +
                   LocalSecondFromWall(since).TimeText());
            continue;
        }
        // Counted before launching, so a failed launch still forces the state file to be written
        // at the end of the tick.
        ++launches_;
        if (LaunchCard(i)) {
            AddLog("Executed " + JobCards[i].Note);
        } else {
            AddLog("Failure " + JobCards[i].Note);
            NoticeFailure(i);
        }
    }
}

bool QuorinModel::LaunchCard(int index) {
    if (index < 0 || index >= MaxJobCards || !JobCards[index].Active)
        return false;
    try {
        // A set Starter takes the command-line route, so the start is not watched; any exception
        // counts as a failed launch.
        if (Starter)
            return LaunchCommand(CommandLineOf(JobCards[index]));
        return StartCard(index);
    } catch (const std::exception&) {
        return false;
    }
}

bool QuorinModel::LaunchCommand(const std::string& commandLine) {
    // A result above 31 is success, as WinExec defines it; 31 and below are error codes.
    return (Starter ? Starter(commandLine) : WinExec(commandLine, SW_SHOW)) > 31;
}

void QuorinModel::AddLog(const std::string& message) {
    const std::string line = LogLine(Now(), message);
    // The oldest list line is dropped before adding once LogCount exceeds MaxLogLines, so the list
    // stops growing after that.
    TrimLogList(LogCount);
    logList_.Add(line);
    ++LogCount;
    logList_.SelectLast();
    if (!Logging)
        return;
    try {
        WriteLogFile(LogBasePath(), line);
        // A successful write arms the report again, so a later failure is shown once more.
        logFailureReported_ = false;
    } catch (const Exception& e) {
        if (logFailureReported_)
            return;
        logFailureReported_ = true;
        // Inside a pass the report is held in pendingLogReport_, and Tick shows it after the
        // outermost pass.
        if (passDepth_ > 0)
            pendingLogReport_ = e.Ui();
        else
            ShowMessage(e.Ui());
    }
}

void QuorinModel::TrimLogList(int count) {
    if (count > MaxLogLines && logList_.Count() > 0)
        logList_.DeleteFirst();
}

void QuorinModel::LaunchSelected() {
    const int index = jobList_.SelectedIndex();
    if (index < 0 || index >= MaxJobCards)
        return;
    if (LaunchCard(index))
        AddLog("<Executed> " + JobCards[index].Note);
    else
        AddLog("<Failure> " + JobCards[index].Note);
}

void QuorinModel::ClearAll() {
    ClearLines();
    // One empty, unticked line per card keeps each line index equal to its card index.
    for (int i = 0; i < MaxJobCards; ++i) {
        ClearCard(i);
        AddLine("", false);
    }
    AddLog("New File Create");
}

void QuorinModel::DeleteSelected() {
    const int index = jobList_.SelectedIndex();
    if (index >= 0 && index < MaxJobCards)
        ClearCard(index);
}

} // namespace qd
