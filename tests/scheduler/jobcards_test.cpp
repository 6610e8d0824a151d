/*
 * Tests the job-card text helpers: picking a field out of separated text, turning text into an
 * integer and reporting bad input through the message responder, and converting between a card and
 * its comma-separated line. RecordMessages installs a responder for as long as it lives, keeping
 * each message text and answering OK, so a test can count exactly which inputs were reported.
 */
#include <gtest/gtest.h>

#include "platform/dialogs.h"
#include "scheduler/jobcards.h"

using namespace qd;

namespace {
// The responder is removed in the destructor, so later tests do not write into a destroyed object.
struct RecordMessages {
    std::vector<std::string> texts;
    RecordMessages() {
        SetMessageResponder([this](TMsgDlgType, const std::string& t, unsigned) {
            texts.push_back(t);
            return int(mrOk);
        });
    }
    ~RecordMessages() { SetMessageResponder(nullptr); }
};
} // namespace

TEST(ExtractField, WalksSeparators) {
    struct Case {
        const char* text;
        int index;
        const char* expected;
    } cases[] = {
        {"a,b,c", 0, "a"}, {"a,b,c", 1, "b"}, {"a,b,c", 2, "c"}, {"a,b,c", 3, ""},
        {"", 0, ""},       {",x", 0, ""},     {",x", 1, "x"},    {"a,,c", 1, ""},
        {"a,b,", 2, ""},   {"one", 0, "one"}, {"one", 5, ""},
    };
    // An index past the last field gives an empty string, and an empty field between two
    // separators counts as a field: "a,,c" at 1 is empty, not "c".
    for (const Case& c : cases)
        EXPECT_EQ(CsvField(c.text, c.index), c.expected) << c.text << " #" << c.index;
    // ExtractField takes the separator as an argument; here ';' splits "x;y;z" so index 1 is "y".
    EXPECT_EQ(ExtractField("x;y;z", 1, ';'), "y");
}

TEST(TextToInt, EmptyIsZeroAndGarbageIsReportedOnce) {
    RecordMessages rec;
    EXPECT_EQ(TextToInt(""), 0);
    EXPECT_EQ(TextToInt("31"), 31);
    EXPECT_EQ(TextToInt("-5"), -5);
    EXPECT_TRUE(rec.texts.empty());
    EXPECT_EQ(TextToInt("3x"), 0);
    // The value does not fit an int, so it also gives 0 and a report: two reports in all, one per
    // bad text.
    EXPECT_EQ(TextToInt("99999999999"), 0);
    ASSERT_EQ(rec.texts.size(), 2u);
    EXPECT_EQ(rec.texts[0], "ERROR:Irregular Parameter\r\n3x");
    // The lowest int is written as -2147483647 - 1 because 2147483648 on its own does not fit an
    // int before negation.
    EXPECT_EQ(IntToText(-2147483647 - 1), "-2147483648");
}

TEST(CardLine, ComposesTheDocumentedLine) {
    TJOB_CARD c;
    c.Active = c.Mon = c.Wed = c.Fri = c.LastDay = c.ArgCheck = true;
    c.StartTime = "09:30:00";
    c.Program = "C:\\Tools\\backup.exe";
    c.Argument = "exec exit";
    c.Note = "Nightly backup";
    // Field order: Active, the seven weekdays from Mon, two more flags, LastDay, ArgCheck, DayNo,
    // then StartTime, Program, Argument, Note.
    EXPECT_EQ(CardToLine(c),
              "1,1,0,1,0,1,0,0,0,0,1,1,0,09:30:00,C:\\Tools\\backup.exe,exec exit,Nightly backup");
    EXPECT_EQ(CardFromLine(CardToLine(c)), c);
    // A default card is thirteen zeros followed by four empty strings.
    EXPECT_EQ(CardToLine(TJOB_CARD{}), "0,0,0,0,0,0,0,0,0,0,0,0,0,,,,");
}

TEST(CardLine, ReadsShortOddAndCommaLines) {
    RecordMessages rec;
    // Missing fields leave their defaults: false, 0 and empty strings.
    TJOB_CARD shortCard = CardFromLine("1,0,1");
    EXPECT_TRUE(shortCard.Active);
    EXPECT_TRUE(shortCard.Tue);
    EXPECT_FALSE(shortCard.ArgCheck);
    EXPECT_EQ(shortCard.DayNo, 0);
    EXPECT_EQ(shortCard.StartTime, "");

    // Only the exact text "1" is true.
    TJOB_CARD odd = CardFromLine("1 ,true,1,0,0,0,0,0,0,0,0,0,x,t,p,a,n");
    EXPECT_FALSE(odd.Active);
    EXPECT_FALSE(odd.Mon);
    EXPECT_TRUE(odd.Tue);
    EXPECT_EQ(odd.DayNo, 0);
    // Only the DayNo text "x" is reported; flags that are not exactly "1" are silently false.
    EXPECT_EQ(rec.texts, std::vector<std::string>{"ERROR:Irregular Parameter\r\nx"});

    // A comma in the program moves the rest along; the note loses its tail.
    TJOB_CARD comma = CardFromLine("1,0,0,0,0,0,0,0,0,0,0,1,0,10:00:00,/bin/a,b,arg,note,more");
    EXPECT_EQ(comma.Program, "/bin/a");
    EXPECT_EQ(comma.Argument, "b");
    EXPECT_EQ(comma.Note, "arg");

    // Strings are kept as they are, blanks included.
    TJOB_CARD blanks = CardFromLine("0,0,0,0,0,0,0,0,0,0,0,0, 7 ,1:2:3,  prog , arg , note ");
    EXPECT_EQ(blanks.Program, "  prog ");
    EXPECT_EQ(blanks.Note, " note ");
}
