// What became of the programs the cards started: the last runs of each card, how they
// are shown and logged, the file that keeps them across restarts, and the bounded file
// of a card's program output.
#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/uitext.h"

namespace qd {

enum class RunEnd {
    Running,  // started and not ended yet
    Exited,   // ended with an exit status (`code`)
    Signaled, // ended by a signal (`code`)
    Unknown,  // ended while Quorin was not running, or its status was lost
};

struct CardRun {
    int64_t start = 0;    // local wall second of the start (as LocalSecond::wall)
    int64_t end = 0;      // local wall second of the end; 0 while running
    int64_t duration = 0; // seconds it ran, from a steady clock
    RunEnd how = RunEnd::Running;
    int code = 0;
    bool Failed() const { return how == RunEnd::Signaled || (how == RunEnd::Exited && code != 0); }
};

// The runs kept per card, newest last.
constexpr size_t MaxRunsPerCard = 5;
// The bound of a card's output file.
constexpr int64_t MaxOutputBytes = 256 * 1024;

// "12 s", "3 min 20 s", "2 h 5 min": DurationUi for the windows and notices,
// DurationText (its source text) for the job log and the output files.
UiText DurationUi(int64_t seconds);
std::string DurationText(int64_t seconds);
// "exit 3", "killed by SIGKILL", "status unknown"; shown and stored as the durations are.
UiText RunStatusUi(const CardRun& run);
std::string RunStatusText(const CardRun& run);
// The short form beside a job list line, a symbol and words so that no colour is needed:
// "▶ running since 02:00:00", "✔ ok 02:00:12, 12 s", "✘ exit 3 02:00:12",
// "✘ SIGKILL 02:00:12", "? ended while Quorin was not running". A time of another day
// than `today` (a local wall second) carries its date: "Dec/16 02:00:12".
UiText RunShortText(const CardRun& run, int64_t today);
// Shorter forms for a narrow line: "▶ since 02:00:00", "✔ 02:00:12", "✘ exit 3 02:00:12",
// "✘ SIGKILL 02:00:12", "?"; and the symbol alone.
UiText RunCompactText(const CardRun& run, int64_t today);
std::string RunSymbol(const CardRun& run);
// One line of the tooltip and the editor: "2026/12/17 02:00:00  ok after 12 s",
// "2026/12/17 02:00:00  exit 3 after 4 s", "2026/12/17 02:00:00  running".
UiText RunLongText(const CardRun& run);
// The job log's line for an ended run: "Finished <note>: exit 0 after 12 s". Log lines
// are stored, and read by scripts: never translated.
std::string FinishedLogText(const std::string& note, const CardRun& run);

// The runs file: one line per kept run, "card start end duration how code". A run that
// was still going when the file was written is read back as Unknown (Quorin ended before
// it did). Lines that do not parse are skipped.
std::vector<std::string> RunsToLines(const std::deque<CardRun>* runs, int cards);
void RunsFromLines(const std::vector<std::string>& lines, std::deque<CardRun>* runs, int cards);

// A card's output file: each run headed by RunHeader and ended by RunFooter.
std::string RunHeader(const std::string& note, int64_t start);
std::string RunFooter(const CardRun& run);
// Keeps the file within `limit` bytes by dropping its oldest runs whole; when the last
// run alone is larger, its header (`lastHeader`) is kept with a note of what was dropped
// and the end of its output. Reads at most `limit` bytes. Throws EInOutError.
void BoundOutputFile(const std::string& path, int64_t limit, const std::string& lastHeader);
// The last `lines` lines of a file's last `bytes` bytes ("" when it cannot be read).
std::string OutputTail(const std::string& path, int lines, int64_t bytes = 4096);

} // namespace qd
