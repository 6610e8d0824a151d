/*
 * Converts job cards to and from their comma-separated line form and converts integers to and from
 * text, reporting bad numbers. CardToLine and CardFromLine both walk FlagFields, so the twelve
 * flags keep one order in both directions, followed by DayNo, StartTime, Program, Argument and
 * Note at fields 12 to 16.
 */
#include "scheduler/jobcards.h"

#include "platform/datetime.h"
#include "platform/dialogs.h"
#include "platform/intconv.h"

namespace qd {

std::string ExtractField(const std::string& text, int index, char separator) {
    std::string result;
    int seen = 0;
    for (char c : text) {
        // Characters are skipped until `index` separators have passed; "a,b,c" with index 1 gives
        // "b".
        if (seen < index) {
            if (c == separator)
                ++seen;
            continue;
        }
        if (c == separator)
            break;
        result += c;
    }
    // With fewer separators than `index`, seen stays short: "a,b" with index 5 ends at seen 1 and
    // gives "".
    return seen == index ? result : std::string();
}

std::string CsvField(const std::string& text, int index) {
    return ExtractField(text, index, ',');
}

int32_t TextToInt(const std::string& text) {
    if (text.empty())
        return 0;
    int32_t value = 0;
    if (!TryStrToInt(text, value)) {
        ShowMessage(QD_TR("JobCards", "ERROR:Irregular Parameter\r\n%1").Arg(text));
        return 0;
    }
    return value;
}

std::string IntToText(int32_t number) {
    return IntToStr(number);
}

namespace {
// The twelve flags in the order of the line's first twelve fields.
std::array<bool TJOB_CARD::*, 12> FlagFields() {
    return {&TJOB_CARD::Active,   &TJOB_CARD::Mon,      &TJOB_CARD::Tue,     &TJOB_CARD::Wed,
            &TJOB_CARD::Thu,      &TJOB_CARD::Fri,      &TJOB_CARD::Sat,     &TJOB_CARD::Sun,
            &TJOB_CARD::DayCheck, &TJOB_CARD::FirstDay, &TJOB_CARD::LastDay, &TJOB_CARD::ArgCheck};
}
} // namespace

std::string CardToLine(const TJOB_CARD& card) {
    std::string line;
    for (auto flag : FlagFields())
        line += card.*flag ? "1," : "0,";
    line += IntToText(card.DayNo) + ",";
    line += card.StartTime + ",";
    line += card.Program + ",";
    line += card.Argument + ",";
    line += card.Note;
    return line;
}

TJOB_CARD CardFromLine(const std::string& line) {
    TJOB_CARD card;
    int i = 0;
    // Only a field of exactly "1" sets a flag, so "", "0" or "yes" give false.
    for (auto flag : FlagFields())
        card.*flag = CsvField(line, i++) == "1";
    card.DayNo = TextToInt(CsvField(line, 12));
    card.StartTime = CsvField(line, 13);
    card.Program = CsvField(line, 14);
    card.Argument = CsvField(line, 15);
    // Any comma inside Note ends it there.
    card.Note = CsvField(line, 16);
    return card;
}

TJOB_CARD EmptyCard() {
    TJOB_CARD card;
    card.StartTime = TimeToStr(Now());
    return card;
}

} // namespace qd
