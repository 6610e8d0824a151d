// Job cards and their one-line text form in the job list file.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace qd {

struct TJOB_CARD {
    bool Active = false;
    bool Mon = false;
    bool Tue = false;
    bool Wed = false;
    bool Thu = false;
    bool Fri = false;
    bool Sat = false;
    bool Sun = false;
    bool DayCheck = false;
    bool FirstDay = false;
    bool LastDay = false;
    bool ArgCheck = false;
    int32_t DayNo = 0;
    std::string StartTime;
    std::string Program;
    std::string Argument;
    std::string Note;

    bool operator==(const TJOB_CARD&) const = default;
};

constexpr int MaxJobCards = 100;
using TJobCards = std::array<TJOB_CARD, MaxJobCards>;

// Field `index` of a text split at `separator` (no quoting); empty beyond the last one.
std::string ExtractField(const std::string& text, int index, char separator);
std::string CsvField(const std::string& text, int index);

// An empty text is 0; a text that is not a decimal integer is reported
// ("ERROR:Irregular Parameter", CR LF, the text) and gives 0.
int32_t TextToInt(const std::string& text);
std::string IntToText(int32_t number);

// The card's line: twelve 1/0 flags, DayNo, StartTime, Program, Argument, Note.
std::string CardToLine(const TJOB_CARD& card);
// A card read from a line; missing fields are empty (false, 0, "").
TJOB_CARD CardFromLine(const std::string& line);
// The empty card: every flag false, strings empty, DayNo 0, StartTime = now.
TJOB_CARD EmptyCard();

} // namespace qd
