// The model's watch over the programs it started: each run's start and end, the output
// files, the results in the log and in notices, and the runs file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "platform/clock.h"
#include "platform/exceptions.h"
#include "platform/linesfile.h"
#include "platform/paths.h"
#include "scheduler/quorinmodel.h"

namespace qd {

namespace {

// Appends a line of ours to an output file, on a line of its own after whatever the
// program printed last.
void AppendLine(const std::string& path, const std::string& line) {
    const int fd = open(path.c_str(), O_RDWR | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return;
    struct stat st {};
    char last = '\n';
    if (fstat(fd, &st) == 0 && st.st_size > 0 && pread(fd, &last, 1, st.st_size - 1) != 1)
        last = '\n';
    const std::string text = (last == '\n' ? "" : "\n") + line;
    WriteAll(fd, text.data(), text.size());
    close(fd);
}

} // namespace

const std::deque<CardRun>& QuorinModel::Runs(int index) const {
    static const std::deque<CardRun> none;
    return index >= 0 && index < MaxJobCards ? runs_[static_cast<size_t>(index)] : none;
}

bool QuorinModel::IsRunning(int index, int64_t* since) const {
    bool running = false;
    int64_t first = 0;
    auto see = [&](const LiveRun& live) {
        if (live.card == index && (!running || live.start < first)) {
            first = live.start;
            running = true;
        }
    };
    for (const auto& [fd, live] : live_)
        see(live);
    for (const LiveRun& live : unwatched_)
        see(live);
    if (running && since != nullptr)
        *since = first;
    return running;
}

std::string QuorinModel::RunsPath() const {
    const std::string list = jobListPath_.empty() ? ProgramFilePath(".Dat") : jobListPath_;
    return ChangeFileExt(list, ".Runs");
}

std::string QuorinModel::OutputPath(int index) const {
    char name[32];
    std::snprintf(name, sizeof name, "card-%03d.log", index + 1);
    return ExtractFilePath(LogBasePath()) + "output/" + name;
}

void QuorinModel::LoadRuns() {
    for (auto& runs : runs_)
        runs.clear();
    try {
        RunsFromLines(LoadLinesFromFile(RunsPath()), runs_.data(), MaxJobCards);
    } catch (const Exception&) {
        // No runs file yet, or one that cannot be read: no results to show.
    }
    runsDirty_ = false;
}

void QuorinModel::SaveRuns() {
    runsDirty_ = false;
    const std::vector<std::string> lines = RunsToLines(runs_.data(), MaxJobCards);
    if (lines.empty() && !FileExists(RunsPath()))
        return; // nothing ever ran: no file
    try {
        SaveLinesToFile(RunsPath(), lines);
        runsError_ = false;
    } catch (const Exception& e) {
        // Logged once until a write succeeds again.
        if (!runsError_)
            AddLog("Runs file not written: " + e.Message());
        runsError_ = true;
    }
}

bool QuorinModel::StartCard(int index) {
    const TJOB_CARD& card = JobCards[static_cast<size_t>(index)];
    const std::string commandLine = CommandLineOf(card);
    if (!WatchFd)
        return WinExec(commandLine, SW_SHOW) > 31;
    const LocalSecond now = LocalSecondOf(clock::Now());
    int outFd = -1;
    std::string header;
    if (KeepOutput) {
        const std::string path = OutputPath(index);
        if (ForceDirectories(ExtractFileDir(path)))
            outFd =
                open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (outFd >= 0) {
            header = RunHeader(card.Note, now.wall);
            WriteAll(outFd, header.data(), header.size());
        }
    }
    WatchedChild child;
    const UINT rc = StartWatched(commandLine, outFd, child);
    if (outFd >= 0) {
        if (rc <= 31) {
            const std::string failed = "==== Not started ====\n";
            WriteAll(outFd, failed.data(), failed.size());
        }
        close(outFd);
    }
    if (rc <= 31)
        return false;
    if (child.pid <= 0)
        return true; // started, but this system cannot watch it
    LiveRun live;
    live.card = index;
    live.child = child;
    live.start = now.wall;
    live.began = std::chrono::steady_clock::now();
    live.header = header;
    std::deque<CardRun>& runs = runs_[static_cast<size_t>(index)];
    CardRun run;
    run.start = now.wall;
    runs.push_back(run);
    if (runs.size() > MaxRunsPerCard)
        runs.pop_front();
    runsDirty_ = true;
    if (child.pidfd >= 0) {
        live_[child.pidfd] = live;
        WatchFd(child.pidfd);
    } else {
        unwatched_.push_back(live);
    }
    if (RunsChanged)
        RunsChanged(index);
    return true;
}

bool QuorinModel::RunEnded(int fd) {
    const auto it = live_.find(fd);
    if (it == live_.end())
        return true; // not ours (any more): nothing to watch
    ChildEnd end;
    if (!ReapChild(it->second.child, end))
        return false;
    LiveRun live = std::move(it->second);
    live_.erase(it);
    EndRun(live, end);
    return true;
}

void QuorinModel::ReapUnwatched() {
    for (size_t i = 0; i < unwatched_.size();) {
        ChildEnd end;
        if (ReapChild(unwatched_[i].child, end)) {
            LiveRun live = std::move(unwatched_[i]);
            unwatched_.erase(unwatched_.begin() + static_cast<std::ptrdiff_t>(i));
            EndRun(live, end);
        } else {
            ++i;
        }
    }
}

void QuorinModel::EndRun(LiveRun& live, const ChildEnd& end) {
    const int index = live.card;
    CardRun ended;
    ended.start = live.start;
    ended.end = LocalSecondOf(clock::Now()).wall;
    ended.duration = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::steady_clock::now() - live.began)
                         .count();
    ended.how = end.lost ? RunEnd::Unknown : end.signaled ? RunEnd::Signaled : RunEnd::Exited;
    ended.code = end.code;
    // Its record, unless five newer runs have pushed it out.
    std::deque<CardRun>& runs = runs_[static_cast<size_t>(index)];
    const auto record = std::find_if(runs.begin(), runs.end(), [&](const CardRun& r) {
        return r.how == RunEnd::Running && r.start == live.start;
    });
    if (record != runs.end())
        *record = ended;
    runsDirty_ = true;

    const TJOB_CARD& card = JobCards[static_cast<size_t>(index)];
    const std::string path = OutputPath(index);
    if (!live.header.empty()) {
        AppendLine(path, RunFooter(ended));
        // Another run of the card may still be writing to the file: it is bounded when
        // the last one ends.
        if (!IsRunning(index)) {
            try {
                BoundOutputFile(path, MaxOutputBytes, live.header);
            } catch (const Exception& e) {
                AddLog("Output of " + card.Note + " not bounded: " + e.Message());
            }
        }
    }
    if (LogResults)
        AddLog(FinishedLogText(card.Note, ended));
    if (ended.Failed() && NotifyFailures && Notifier) {
        const UiText name = CardName(index);
        const std::string tail = live.header.empty() ? std::string() : OutputTail(path, 5);
        //: A desktop notice: the card's note, how its program ended (exit 3, killed by
        //: SIGTERM) and how long it ran; the second form ends with the program's last lines.
        UiText body = tail.empty()
                          ? QD_TR("QuorinModel", "The card \"%1\" ended: %2 after %3.")
                          : QD_TR("QuorinModel", "The card \"%1\" ended: %2 after %3.\n%4");
        body.Arg(name).Arg(RunStatusUi(ended)).Arg(DurationUi(ended.duration));
        if (!tail.empty())
            body.Arg(tail);
        Notifier(QD_TR("QuorinModel", "Quorin: %1 failed").Arg(name), body);
    }
    // Written by the next tick (at most once a second, however many end together) and
    // at exit.
    if (RunsChanged)
        RunsChanged(index);
}

} // namespace qd
