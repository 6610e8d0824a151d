// The value logic of the numeric edit: sanitizing, formatting and the input operations.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "controls/fmteditbeep.h"
#include "controls/sanumeditlayout.h"
#include "controls/sanumeditvalue.h"

namespace qd {
namespace {

// Counts beeps and changes of one value object.
class NumEditValue : public ::testing::Test {
protected:
    // Refused input is counted through the beep hook; OnChange counts changes made by the input
    // operations.
    void SetUp() override {
        previousHook_ = SetEditBeepHook([this] { ++beeps; });
        v.OnChange = [this] { ++changes; };
    }
    void TearDown() override { SetEditBeepHook(previousHook_); }

    // Types the characters one by one.
    void Type(const std::u32string& keys) {
        for (char32_t k : keys)
            v.KeyPress(TSaNumEditValue::MapInputChar(k));
    }

    // A fresh value allows nine integer digits, three decimals, a minus and comma grouping, as
    // WidestText of a fresh object shows.
    TSaNumEditValue v;
    int beeps = 0;
    int changes = 0;

private:
    std::function<void()> previousHook_;
};

// One SetText input, the settings it is written under, and the value Text must return.
struct SanitizeCase {
    std::string input;
    std::string expected;
    int integerLength = 9;
    int decimalLength = 3;
    bool minus = true;
};

class NumEditSanitize : public ::testing::TestWithParam<SanitizeCase> {};

TEST_P(NumEditSanitize, TextWriteGivesValue) {
    const SanitizeCase& c = GetParam();
    TSaNumEditValue v;
    v.SetIntegerLength(c.integerLength);
    v.SetDecimalLength(c.decimalLength);
    v.SetMinus(c.minus);
    v.SetText(c.input);
    EXPECT_EQ(v.Text(), c.expected) << "input: " << c.input;
}

INSTANTIATE_TEST_SUITE_P(
    NumEdit, NumEditSanitize,
    ::testing::Values(SanitizeCase{"\xEF\xBC\x91\xEF\xBC\x92\xEF\xBC\x93", "123"}, // full-width 123
                      SanitizeCase{"12,345", "12345"}, SanitizeCase{"12a34", "12"},
                      SanitizeCase{"1.2.3", "1.2"}, SanitizeCase{"0012", "12"},
                      SanitizeCase{"1.23456", "1.234"}, SanitizeCase{"1234567890", ""},
                      SanitizeCase{"123456789", "123456789"}, SanitizeCase{"-5", "", 9, 3, false},
                      SanitizeCase{"-5", "-5"}, SanitizeCase{"5-", "5"}, SanitizeCase{",-5", ""},
                      // full-width minus, U+2212 minus, full-width point and comma
                      SanitizeCase{"\xEF\xBC\x8D"
                                   "7",
                                   "-7"},
                      SanitizeCase{"\xE2\x88\x92"
                                   "7",
                                   "-7"},
                      SanitizeCase{"1\xEF\xBC\x8E"
                                   "5",
                                   "1.5"},
                      SanitizeCase{"1\xEF\xBC\x8C"
                                   "234",
                                   "1234"},
                      // another wide character or broken UTF-8 ends the text
                      SanitizeCase{"12\xE3\x81\x82"
                                   "34",
                                   "12"},
                      SanitizeCase{"12\x80"
                                   "3",
                                   "12"},
                      SanitizeCase{"12\xEF\xBC", "12"}, SanitizeCase{"1.5", "1", 9, 0},
                      SanitizeCase{".5", "0.5"}, SanitizeCase{"000", "0"},
                      SanitizeCase{"-05", "-5"}, SanitizeCase{"-", "-"}, SanitizeCase{"", ""},
                      SanitizeCase{"123", "", 2}));

// One zero is kept before the point or when the value is all zeros; trailing decimal zeros stay,
// and a lone minus is left as it is.
TEST(NumEditText, StripZerosExamples) {
    EXPECT_EQ(TSaNumEditValue::StripZeros("007"), "7");
    EXPECT_EQ(TSaNumEditValue::StripZeros("000"), "0");
    EXPECT_EQ(TSaNumEditValue::StripZeros(".5"), "0.5");
    EXPECT_EQ(TSaNumEditValue::StripZeros("-05"), "-5");
    EXPECT_EQ(TSaNumEditValue::StripZeros("-"), "-");
    EXPECT_EQ(TSaNumEditValue::StripZeros("-.5"), "-0.5");
    EXPECT_EQ(TSaNumEditValue::StripZeros("00.50"), "0.50");
    EXPECT_EQ(TSaNumEditValue::StripZeros(""), "");
}

TEST(NumEditText, GroupThousandsAndSplit) {
    // Commas go between groups of three, counted from the right.
    EXPECT_EQ(TSaNumEditValue::GroupThousands("1234567"), "1,234,567");
    EXPECT_EQ(TSaNumEditValue::GroupThousands("123"), "123");
    EXPECT_EQ(TSaNumEditValue::GroupThousands("1234"), "1,234");
    EXPECT_EQ(TSaNumEditValue::GroupThousands(""), "");
    // SplitValue cuts the text into sign, integer, point and decimals; JoinParts puts them back in
    // that order.
    const TNumParts p = TSaNumEditValue::SplitValue("-12.50");
    EXPECT_EQ(p.sign, "-");
    EXPECT_EQ(p.integer, "12");
    EXPECT_EQ(p.point, ".");
    EXPECT_EQ(p.decimals, "50");
    EXPECT_EQ(TSaNumEditValue::JoinParts(p), "-12.50");
}

// One display setting and value, with the display and typed texts they must give.
struct DisplayCase {
    std::string value;
    bool comma, integerFixed, decimalFixed;
    int decimalLength;
    std::string left, right;
    std::string display; // MakeDisplayText
    std::string typed;   // TypedText
};

class NumEditDisplay : public ::testing::TestWithParam<DisplayCase> {};

TEST_P(NumEditDisplay, Formats) {
    const DisplayCase& c = GetParam();
    TSaNumEditValue v;
    v.SetComma(c.comma);
    v.SetIntegerFixed(c.integerFixed);
    v.SetDecimalFixed(c.decimalFixed);
    v.SetDecimalLength(c.decimalLength);
    v.SetLeftMark(c.left);
    v.SetRightMark(c.right);
    v.SetText(c.value);
    EXPECT_EQ(v.DisplayText(), c.display);
    EXPECT_EQ(v.TypedText(v.Text()), c.typed);
}

// A fixed integer part shows 0 for an empty value, and fixed decimals pad it to the decimal
// length. An empty value shows nothing at all, marks included, unless a fixed part fills it. The
// typed text keeps sign and grouping but drops marks and padding zeros, so 5.00 is typed as 5.
// 5.123 under two decimals is already cut to 5.12 when written.
INSTANTIATE_TEST_SUITE_P(
    NumEdit, NumEditDisplay,
    ::testing::Values(DisplayCase{"1234567", true, false, false, 3, "", "", "1,234,567",
                                  "1,234,567"},
                      DisplayCase{"1234567", false, false, false, 3, "", "", "1234567", "1234567"},
                      DisplayCase{"", false, true, false, 3, "", "", "0", "0"},
                      DisplayCase{"", false, false, true, 3, "", "", "0.000", "0"},
                      DisplayCase{"", true, false, false, 3, "$", "yen", "", ""},
                      DisplayCase{"5", true, false, true, 2, "", "", "5.00", "5"},
                      DisplayCase{"5.1", true, false, true, 2, "", "", "5.10", "5.1"},
                      DisplayCase{"5.123", true, false, true, 2, "", "", "5.12", "5.12"},
                      DisplayCase{"-1234.5", true, false, false, 3, "\xEF\xBF\xA5", " kg",
                                  "\xEF\xBF\xA5-1,234.5 kg", "-1,234.5"}));

TEST(NumEditText, FieldAndWidestText) {
    TSaNumEditValue v;
    v.SetIntegerLength(2);
    v.SetIntegerFixed(true);
    v.SetText("5");
    // A fixed two-digit integer part makes the field "-00"; the minus slot is there while a minus
    // is allowed.
    EXPECT_EQ(v.FieldText(), "-00");
    v.SetMinus(false);
    EXPECT_EQ(v.FieldText(), "00");
    v.SetDecimalFixed(true);
    v.SetDecimalLength(2);
    // Fixed decimals add the point and two zeros.
    EXPECT_EQ(v.FieldText(), "00.00");

    TSaNumEditValue w;
    // WidestText fills every allowed place: nine grouped digits, three decimals and the sign.
    EXPECT_EQ(w.WidestText(), "-000,000,000.000");
    w.SetComma(false);
    w.SetDecimalLength(0);
    // With no decimals allowed, the point still appears.
    EXPECT_EQ(w.WidestText(), "-000000000.");
    TSaNumEditValue plain;
    plain.SetText("1234.5");
    // With nothing fixed, the field text is just the number text of the value.
    EXPECT_EQ(plain.FieldText(), plain.NumberText(plain.Text()));
}

// Typing sequences: keys, settings, resulting value, beeps, OnChange count.
struct TypeCase {
    std::string start;
    std::u32string keys;
    std::string expected;
    int beeps;
    int changes;
    int integerLength = 9;
    int decimalLength = 3;
    bool minus = true;
};

class NumEditTyping : public NumEditValue, public ::testing::WithParamInterface<TypeCase> {};

TEST_P(NumEditTyping, Typing) {
    const TypeCase& c = GetParam();
    v.SetIntegerLength(c.integerLength);
    v.SetDecimalLength(c.decimalLength);
    v.SetMinus(c.minus);
    v.SetText(c.start);
    Type(c.keys);
    EXPECT_EQ(v.Text(), c.expected);
    EXPECT_EQ(beeps, c.beeps);
    EXPECT_EQ(changes, c.changes);
}

// Each accepted key raises OnChange once, and each refused key beeps once. Under two integer
// digits, "123" takes 1 and 2 and refuses 3. A 5 after a lone 0 replaces it, but with a one-digit
// integer part it is refused. A point on empty text gives "0."; with no decimals, or as a second
// point, it is refused. A minus toggles the sign wherever it is typed, and beeps when minus is
// off. Letters and Enter beep.
INSTANTIATE_TEST_SUITE_P(
    NumEdit, NumEditTyping,
    ::testing::Values(TypeCase{"", U"123", "12", 1, 2, 2}, TypeCase{"0", U"5", "5", 0, 1},
                      TypeCase{"0", U"5", "0", 1, 0, 1}, TypeCase{"", U"1.2345", "1.234", 1, 5},
                      TypeCase{"", U".", "0.", 0, 1}, TypeCase{"", U"1.", "1", 1, 1, 9, 0},
                      TypeCase{"1.5", U".", "1.5", 1, 0}, TypeCase{"12", U"-", "-12", 0, 1},
                      TypeCase{"12", U"--", "12", 0, 2},
                      TypeCase{"12", U"-", "12", 1, 0, 9, 3, false},
                      TypeCase{"", U"-0.5", "-0.5", 0, 4}, TypeCase{"", U"a", "", 1, 0},
                      TypeCase{"", U"\r", "", 1, 0},
                      // full-width digits through the input mapping
                      TypeCase{"", U"\uFF14\uFF12", "42", 0, 2},
                      // control characters handled by the key-down table do nothing here
                      TypeCase{"12", U"\x01\x03\x08\x16\x18", "12", 0, 0}));

// A read-only value ignores characters and DeleteLast silently: no beep and no change.
TEST_F(NumEditValue, ReadOnlyTakesNoCharacters) {
    v.SetText("12");
    v.SetReadOnly(true);
    Type(U"3x-");
    v.DeleteLast();
    EXPECT_EQ(v.Text(), "12");
    EXPECT_EQ(beeps, 0);
    EXPECT_EQ(changes, 0);
}

TEST_F(NumEditValue, BackspaceRemovesPointWithLastDecimal) {
    v.SetText("1.5");
    // The point goes with the last decimal, leaving "1" rather than "1."; the text before is kept
    // for undo.
    v.DeleteLast();
    EXPECT_EQ(v.Text(), "1");
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(v.UndoText(), "1.5");
    v.DeleteLast();
    EXPECT_EQ(v.Text(), "");
    // Nothing changes on empty text, so the count stays at two.
    v.DeleteLast(); // empty: nothing
    EXPECT_EQ(changes, 2);
}

TEST_F(NumEditValue, BackspaceOnSelectionEmptiesWithoutChange) {
    v.SetText("123");
    v.SelectAll();
    EXPECT_EQ(v.SelLength(), 3);
    // Deleting a selection empties the value and saves undo, but raises no OnChange.
    v.DeleteLast();
    EXPECT_EQ(v.Text(), "");
    EXPECT_EQ(v.SelLength(), 0);
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(v.CanUndo());
    EXPECT_EQ(v.UndoText(), "123");
}

TEST_F(NumEditValue, DigitReplacesSelection) {
    v.SetText("1,234");
    v.SelectAll();
    // SetText had already stored 1234; a digit typed over the full selection replaces it.
    Type(U"7");
    EXPECT_EQ(v.Text(), "7");
    EXPECT_EQ(v.SelLength(), 0);
}

TEST_F(NumEditValue, UndoTwiceRedoes) {
    v.SetText("12");
    Type(U"3");
    EXPECT_EQ(v.Text(), "123");
    // Undo restores the saved text and selects it; a second Undo swaps back. Each swap raises
    // OnChange, giving three changes with the typed key.
    v.Undo();
    EXPECT_EQ(v.Text(), "12");
    EXPECT_EQ(v.SelLength(), 2);
    v.Undo();
    EXPECT_EQ(v.Text(), "123");
    EXPECT_EQ(changes, 3);
}

TEST_F(NumEditValue, UndoWithoutHistoryDoesNothing) {
    v.SetText("5");
    // SetText saved no undo text, so Undo has nothing to swap.
    v.Undo();
    EXPECT_EQ(v.Text(), "5");
    EXPECT_EQ(changes, 0);
}

TEST_F(NumEditValue, TextWriteKeepsNoUndoAndRaisesNothing) {
    int updates = 0;
    v.OnUpdate = [&] { ++updates; };
    v.SetText("12");
    // Writing the same text again raises no second OnUpdate.
    v.SetText("12");
    EXPECT_EQ(updates, 1);
    EXPECT_FALSE(v.CanUndo());
    EXPECT_EQ(changes, 0);
}

TEST_F(NumEditValue, PasteAppendsOrReplaces) {
    v.SetText("12");
    // With no selection, pasted text is appended; over a full selection it replaces the value.
    v.Paste("34");
    EXPECT_EQ(v.Text(), "1234");
    EXPECT_EQ(changes, 1);
    v.SelectAll();
    v.Paste("34");
    EXPECT_EQ(v.Text(), "34");
    EXPECT_EQ(v.SelLength(), 0);
    // A paste that sanitizes to nothing leaves the value as it was.
    v.Paste("x9");
    EXPECT_EQ(v.Text(), "34");
    // Undo after the refused paste still gives 34.
    v.Undo();
    EXPECT_EQ(v.Text(), "34");
}

TEST_F(NumEditValue, CopyAndCut) {
    v.SetLeftMark("<");
    v.SetRightMark(">");
    v.SetText("1234567");
    EXPECT_EQ(v.DisplayText(), "<1,234,567>");
    EXPECT_FALSE(v.CopyText().has_value()); // nothing selected
    v.SelectAll();
    EXPECT_EQ(v.CopyText().value(), "1234567");
    // With image copy, the display text, marks and grouping included, is copied instead of the
    // value.
    v.SetImageCopy(true);
    EXPECT_EQ(v.CopyText().value(), "<1,234,567>");
    // Cut returns what CopyText gives, empties the value and counts one change. It also clears the
    // selection, so a second Cut returns nothing.
    const auto cut = v.Cut();
    ASSERT_TRUE(cut.has_value());
    EXPECT_EQ(*cut, "<1,234,567>");
    EXPECT_EQ(v.Text(), "");
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(v.Cut().has_value());
}

TEST_F(NumEditValue, LoneMinusDroppedUnlessMinusOnly) {
    v.SetText("-");
    // A value that is only a minus is cleared unless eoMinusOnly is set; either way no OnChange is
    // raised.
    v.DropLoneMinus();
    EXPECT_EQ(v.Text(), "");
    v.SetText("-");
    v.SetOptions({eoMinusOnly});
    v.DropLoneMinus();
    EXPECT_EQ(v.Text(), "-");
    EXPECT_EQ(changes, 0);
}

TEST_F(NumEditValue, WidthStopRefusesWhatDoesNotFit) {
    // A candidate fits while it is at most three characters long.
    v.FitsWidth = [](const std::string& candidate) { return candidate.size() <= 3; };
    Type(U"1234");
    EXPECT_EQ(v.Text(), "1234"); // without eoORInputStop no width test
    v.SetText("");
    v.SetOptions({eoORInputStop});
    // The fourth digit would make four characters, so it is refused with a beep.
    Type(U"1234");
    EXPECT_EQ(v.Text(), "123");
    EXPECT_EQ(beeps, 1);
    // With error beeps off, refused input is silent.
    v.SetErrorBeep(false);
    Type(U"5");
    EXPECT_EQ(beeps, 1);
}

TEST_F(NumEditValue, SelectionFollowsDisplayLength) {
    v.SetText("");
    v.SelectAll();
    // SelectAll covers the display text, not the stored value.
    EXPECT_EQ(v.SelLength(), 0); // an empty display text selects nothing
    v.SetIntegerFixed(true);
    v.SelectAll();
    EXPECT_EQ(v.SelLength(), 1); // shows "0"
    v.SetText("1234");
    // 1234 shows as 1,234, so the selection is five characters long.
    EXPECT_EQ(v.SelLength(), 5); // "1,234"
    v.ClearSelection();
    EXPECT_EQ(v.SelLength(), 0);
}

TEST_F(NumEditValue, LengthWritersResanitize) {
    v.SetText("12345.678");
    // SetIntegerLength returns false both for -1 and for the length already set.
    EXPECT_FALSE(v.SetIntegerLength(-1));
    EXPECT_FALSE(v.SetIntegerLength(9));
    // Shortening the decimals re-sanitizes the held value, cutting .678 to .6.
    v.SetDecimalLength(1);
    EXPECT_EQ(v.Text(), "12345.6");
    // A five-digit integer part against a four-digit limit empties the value.
    v.SetIntegerLength(4);
    EXPECT_EQ(v.Text(), "");
    v.SetText("-3");
    // Turning minus off empties a negative value.
    v.SetMinus(false);
    EXPECT_EQ(v.Text(), "");
}

// The layout for given sizes: the widths the widget would measure in its font, the
// settings, and where the four rectangles and the caret go (left edges and top; each
// rectangle is a line high and as wide as its part).
struct LayoutCase {
    const char* name;
    TNumEditMetrics m;
    int leftMark, field, text, rightMark, top, caretX;
};

class NumEditLayoutTable : public ::testing::TestWithParam<LayoutCase> {};

// Each rectangle is compared as left, top, width and height: the width comes from the metrics, the
// height is one line.
TEST_P(NumEditLayoutTable, Places) {
    const LayoutCase& c = GetParam();
    const TNumEditLayout l = NumEditLayout(c.m);
    const int H = c.m.lineHeight;
    EXPECT_EQ(l.leftMark, (TNumEditRect{c.leftMark, c.top, c.m.leftMarkWidth, H}));
    EXPECT_EQ(l.field, (TNumEditRect{c.field, c.top, c.m.fieldWidth, H}));
    EXPECT_EQ(l.text, (TNumEditRect{c.text, c.top, c.m.textWidth, H}));
    EXPECT_EQ(l.rightMark, (TNumEditRect{c.rightMark, c.top, c.m.rightMarkWidth, H}));
    EXPECT_EQ(l.caretX, c.caretX);
    EXPECT_EQ(l.caretY, c.top);
}

// Metrics: client width and height, line height, field, text and typed widths, left and
// right mark widths, margins (left, right, top, bottom), alignments.
constexpr TNumEditMetrics Sizes(int cw, int ch, int h, int w, int t, int typed, int l, int r,
                                TAlignment a, TVertAlignment v, int lm = 2, int rm = 2, int tm = 2,
                                int bm = 2) {
    return TNumEditMetrics{cw, ch, h, w, t, typed, l, r, lm, rm, tm, bm, a, v};
}

// RightNoMarks: the width 117 less the right margin leaves 115, and the number ends one pixel
// before, at 114. Its 20 pixels start at 94, and the caret sits on its last pixel, 113. The top is
// 2 + (16 − 2 − 2 − 12) / 2 = 2. CentreEven: the group is 8 + 20 + 14 = 42, so its left is 2 +
// (113 − 42) / 2 = 37. RightBottomPadding: the top is 30 − 2 − 12 = 16, and the caret is 59 + 30 −
// 1 = 88. TooSmall: the top is 2 + (−11) / 2 = −3.
INSTANTIATE_TEST_SUITE_P(
    NumEdit, NumEditLayoutTable,
    ::testing::Values(
        // The plain control: the number ends one pixel before the right margin.
        LayoutCase{"RightNoMarks", Sizes(117, 16, 12, 20, 20, 20, 0, 0, taRightJustify, taVCenter),
                   94, 94, 94, 114, 2, 113},
        // An empty value: nothing to draw, the caret just left of the right edge.
        LayoutCase{"RightEmpty", Sizes(117, 16, 12, 0, 0, 0, 0, 0, taRightJustify, taVCenter), 114,
                   114, 114, 114, 2, 113},
        // A fixed field wider than the number: the digit sits at the field's right end.
        LayoutCase{"LeftTopFixedField",
                   Sizes(117, 30, 12, 30, 10, 10, 8, 15, taLeftJustify, taTopJustify), 2, 10, 30,
                   40, 2, 39},
        // Padding zeros: the caret stands after the typed part, inside the number.
        LayoutCase{"RightBottomPadding",
                   Sizes(117, 30, 12, 40, 40, 30, 8, 15, taRightJustify, taBottomJustify), 51, 59,
                   59, 99, 16, 88},
        // Centred with an even group width: the marks hug the field.
        LayoutCase{"CentreEven", Sizes(117, 16, 12, 20, 20, 20, 8, 14, taCenter, taVCenter), 37, 45,
                   45, 65, 2, 64},
        // Centred with an odd group width: the right mark overlaps the field by a pixel.
        LayoutCase{"CentreOdd", Sizes(117, 16, 12, 20, 20, 20, 8, 15, taCenter, taVCenter), 37, 45,
                   45, 64, 2, 64},
        // Own margins.
        LayoutCase{"LeftMargins",
                   Sizes(117, 30, 12, 20, 20, 20, 0, 0, taLeftJustify, taVCenter, 5, 2, 5, 3), 5, 5,
                   5, 25, 10, 24},
        // Narrower and lower than the margins and the line: halving rounds toward zero.
        LayoutCase{"TooSmall", Sizes(3, 5, 12, 9, 9, 9, 0, 0, taCenter, taVCenter), -2, -2, -2, 6,
                   -3, 6}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

// One menu state and which of the six items must be enabled.
struct MenuCase {
    std::string value;
    bool selected, readOnly, canUndo, clip;
    bool undo, cut, copy, paste, del, selectAll;
};

class NumEditMenu : public ::testing::TestWithParam<MenuCase> {};

TEST_P(NumEditMenu, EnabledItems) {
    const MenuCase& c = GetParam();
    TSaNumEditValue v;
    v.SetText(c.value);
    // SaveUndo gives the value an undo text, enabling Undo.
    if (c.canUndo)
        v.SaveUndo();
    if (c.selected)
        v.SelectAll();
    v.SetReadOnly(c.readOnly);
    EXPECT_EQ(v.MenuItemEnabled(mtUndo, c.clip), c.undo);
    EXPECT_EQ(v.MenuItemEnabled(mtCut, c.clip), c.cut);
    EXPECT_EQ(v.MenuItemEnabled(mtCopy, c.clip), c.copy);
    EXPECT_EQ(v.MenuItemEnabled(mtPaste, c.clip), c.paste);
    EXPECT_EQ(v.MenuItemEnabled(mtDelete, c.clip), c.del);
    EXPECT_EQ(v.MenuItemEnabled(mtSelectAll, c.clip), c.selectAll);
}

// Nothing selected enables only Select All. A selection with undo and clipboard text enables all
// but Select All. Read-only leaves only Copy. An empty value with clipboard text allows only
// Paste.
INSTANTIATE_TEST_SUITE_P(
    NumEdit, NumEditMenu,
    ::testing::Values(
        MenuCase{"12", false, false, false, false, false, false, false, false, false, true},
        MenuCase{"12", true, false, true, true, true, true, true, true, true, false},
        MenuCase{"12", true, true, true, true, false, false, true, false, false, false},
        MenuCase{"", false, false, false, true, false, false, false, true, false, false}));

} // namespace
} // namespace qd
