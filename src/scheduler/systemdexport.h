// Writes a systemd timer and service for each card, so that a server without a desktop
// session runs the cards as Quorin would: the timer fires at the card's due seconds and
// the service starts the very program and arguments that Quorin starts.
#pragma once
#include <string>
#include <vector>

#include "platform/uitext.h"
#include "scheduler/jobcards.h"

namespace qd {

// The OnCalendar= expressions whose union is the card's due seconds (weekday set, day
// number, first day, last day, each at the start time). Empty when the card can never
// be due.
std::vector<std::string> OnCalendarExpressions(const TJOB_CARD& card);

// One word of an ExecStart= line in systemd's quoting: double quotes, C escapes for
// backslash, quote and control characters (C0, DEL and C1 in UTF-8), "%%" for "%".
// systemd decodes them all but "\x00": a word with a NUL is no word it accepts.
std::string SystemdQuoteWord(const std::string& word);
// A free text value (Description=) that stays on its line: "%" written as "%%", control
// characters (C0, DEL and C1 in UTF-8) as C escapes, which systemd shows as written, and
// a backslash that would continue the line doubled.
std::string SystemdText(const std::string& text);

struct CardUnits {
    std::string name; // quorin-card-LLL, LLL the line number from 001
    std::string timer;
    std::string service;
};

// The two unit files of card `index`; `error` is set (and the units empty) when the
// card's command line names no program that can be started or holds a NUL. `persistent` adds
// Persistent=true (run a missed firing when the machine comes back).
CardUnits UnitsOfCard(const TJOB_CARD& card, int index, bool persistent, UiText& error);

// What the export did, its reports for the user's language.
struct ExportReport {
    std::vector<std::string> written; // file names
    std::vector<UiText> skipped;      // "line N (note): why"
    UiText error;                     // not empty: the folder could not be written
};

// Writes the units of every card that is active and can be due into `folder` (made when
// missing). Cards that are blank (no program, no note, not active) are passed silently.
ExportReport ExportSystemdUnits(const TJobCards& cards, bool persistent, const std::string& folder);

} // namespace qd
