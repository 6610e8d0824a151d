// The scheduler without its window: the card table, the job list file, the schedule
// pass, launching, and the job log. The window shows it through two small view
// interfaces (the job list box and the log list) and the settings flags.
#pragma once
#include <array>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/uitext.h"
#include "platform/winexec.h"
#include "platform/wintypes.h"
#include "scheduler/cardruns.h"
#include "scheduler/jobcards.h"
#include "scheduler/joblog.h"
#include "scheduler/schedule.h"

namespace qd {

// The job list box: one line per card, a text and a tick. It shows the ticks the model
// keeps; a tick the user clicks is handed to QuorinModel::SetTicked.
class IJobListView {
public:
    virtual ~IJobListView() = default;
    virtual void Clear() = 0;
    virtual void Add(const std::string& text, bool ticked) = 0;
    virtual void SetText(int index, const std::string& text) = 0;
    virtual void SetTicked(int index, bool ticked) = 0;
    // The first selected line from the top, or -1.
    virtual int SelectedIndex() const = 0;
};

// The log list on the "JOB Log" page.
class ILogListView {
public:
    virtual ~ILogListView() = default;
    virtual int Count() const = 0;
    virtual void Add(const std::string& line) = 0;
    virtual void DeleteFirst() = 0;
    virtual void SelectLast() = 0;
};

class QuorinModel {
public:
    QuorinModel(IJobListView& jobList, ILogListView& logList);

    // Files. The job list and settings live where ProgramFilePath puts them unless set.
    void SetJobListPath(std::string path) { jobListPath_ = std::move(path); }
    const std::string& JobListPath() const { return jobListPath_; }
    void SetLogFileName(std::string base) { logFileName_ = std::move(base); }
    const std::string& LogFileName() const { return logFileName_; }
    // The folder a bare log name is resolved against; empty: the job list's folder.
    void SetLogDir(std::string dir) { logDir_ = std::move(dir); }
    // The log base with a bare name resolved against the log folder.
    std::string LogBasePath() const;

    // Settings flags shown on the "Setting" page.
    bool Logging = true;   // write log lines to the log file
    bool DayOption = true; // kept and written back; changes nothing
    bool JOBEnable = true; // examine cards at all
    int LogCount = 0;
    bool RunMissed = false;     // at start, run once each card missed while not running
    bool NotifyFailures = true; // tell the desktop when an unattended launch fails

    // How each run ended (off by default, each switched on the "Setting" page).
    bool LogResults = false;  // a log line per ended run
    bool KeepOutput = false;  // each card's program output in a bounded file of its own
    bool SkipRunning = false; // a card still running when it is due again is not started

    // Shows a desktop notice (summary, body) in the user's language; unset: no notices.
    std::function<void(const UiText&, const UiText&)> Notifier;

    TJobCards JobCards{};

    // Job list file.
    void CardsFromList(const std::vector<std::string>& lines);
    void CardsToList(std::vector<std::string>& lines) const;
    bool LoadJobList(); // "Job List Open"; false when reported
    bool SaveJobList(); // "Save for File"; false when reported
    void ClearCard(int index);

    // The job list's lines, one per card from the top, each with a tick; the schedule
    // examines only the cards of ticked lines. The ticks are not stored in the job list
    // file: loading it ticks each line whose card is active.
    int LineCount() const { return static_cast<int>(ticks_.size()); }
    bool Ticked(int index) const; // false for a line that does not exist
    // Also how a tick clicked in the list box reaches the schedule. No such line: nothing.
    void SetTicked(int index, bool ticked);
    void AddLine(const std::string& text, bool ticked);
    // Line `index` shows `text` with the tick `ticked`; no such line: nothing.
    void SetLine(int index, const std::string& text, bool ticked);
    void ClearLines();

    // Schedule.
    bool IsActive(int index) const;
    bool IsDueDay(int index, const LocalSecond& at) const;
    bool IsDueTime(int index, const LocalSecond& at) const;
    void Tick();                               // one tick at the clock's current time
    void ExamineSecond(const LocalSecond& at); // one pass over the job list

    // Missed cards. The state file beside the job list records the last examined
    // second; with RunMissed it is written at least once a minute, after every tick that
    // launched a card, and by SaveState at exit.
    std::string StatePath() const;
    std::optional<int64_t> ReadState() const;
    void SaveState();
    // At start, before the first tick: with RunMissed, launch once (in line order) every
    // ticked, active card that was due after the recorded second and before now, and
    // let the timer go on from there.
    void RunMissedCards();

    // Runs. A card's program started while WatchFd is set is watched: WatchFd is given
    // its pidfd, which becomes readable when the program ends, and the window then calls
    // RunEnded with it. Nothing polls and nothing waits for a program.
    std::function<void(int fd)> WatchFd;
    // True when the program has ended and been reaped (the fd is then closed).
    bool RunEnded(int fd);
    // Called after a card's runs changed (a start or an end), with the card's index.
    std::function<void(int index)> RunsChanged;
    // The last runs of a card, newest last (empty for no such card).
    const std::deque<CardRun>& Runs(int index) const;
    // Whether a program the card started is still running, and since when.
    bool IsRunning(int index, int64_t* since = nullptr) const;
    // The runs file beside the job list, and the card's output file in the log folder.
    std::string RunsPath() const;
    std::string OutputPath(int index) const;
    // Reads the runs kept by the last session (a run still going then is shown as ended
    // while Quorin was not running); SaveRuns writes them.
    void LoadRuns();
    void SaveRuns();
    // Reaps watched programs that have no pidfd (none was left for them); each tick.
    void ReapUnwatched();

    // Launch and log.
    bool LaunchCard(int index);
    bool LaunchCommand(const std::string& commandLine);
    // Lists the line and appends it to the log file. A log file that cannot be written
    // is reported once, and again only after a line has been written in between; during
    // a schedule pass the report waits until the pass is over, so that no due card
    // waits for it.
    void AddLog(const std::string& message);
    void TrimLogList(int count);
    // Launches the selected line's card by hand ("TEST Launch") and logs the outcome.
    void LaunchSelected();

    // Commands of the window that work on the table.
    // Empties all cards, shows 100 empty, unticked lines and logs it ("Delete ALL").
    void ClearAll();
    // Empties the selected line's card; the line keeps its text and tick ("Item Delete").
    void DeleteSelected();

    // Tests replace the start of a command line (unset: the program is started, and
    // watched when WatchFd is set); a replaced start is not watched.
    std::function<UINT(const std::string&)> Starter;

private:
    IJobListView& jobList_;
    ILogListView& logList_;
    std::vector<bool> ticks_; // one per line of the job list
    std::string jobListPath_;
    std::string logDir_;
    std::string logFileName_ = "TaskLog";
    SecondWalker walker_;
    int launches_ = 0;                 // scheduled launches so far
    std::optional<int64_t> savedWall_; // the second last written to the state file
    bool stateError_ = false;
    // The card's note, or "line N" for a card without one.
    UiText CardName(int index) const;
    void NoticeFailure(int index);
    // A started program still running.
    struct LiveRun {
        int card = -1;
        WatchedChild child;
        int64_t start = 0; // local wall second
        std::chrono::steady_clock::time_point began;
        std::string header; // its output file's header; "" without one
    };
    bool StartCard(int index);
    void EndRun(LiveRun& live, const ChildEnd& end);
    std::map<int, LiveRun> live_;    // by pidfd
    std::vector<LiveRun> unwatched_; // no pidfd: reaped each tick
    std::array<std::deque<CardRun>, MaxJobCards> runs_{};
    bool runsDirty_ = false;
    bool runsError_ = false;
    int passDepth_ = 0;
    bool logFailureReported_ = false;
    UiText pendingLogReport_;
};

} // namespace qd
