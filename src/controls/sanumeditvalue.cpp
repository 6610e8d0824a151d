/*
 * Implements the numeric edit's value model. The value is kept as a plain number (an optional
 * leading minus, digits, at most one point), and every other text is derived from it. Incoming
 * text passes through SanitizeValue and StripZeros. NumberText and MakeDisplayText add grouping
 * commas, fixed zeros and the marks, while FieldText, WidestText and TypedText give the texts
 * whose widths the layout needs. User edits save the old value for undo, change the value, call
 * Recompute to rebuild the display text, and then raise OnUpdate and OnChange.
 */
#include "controls/sanumeditvalue.h"

#include "controls/fmteditbeep.h"

namespace qd {

namespace {

// Decodes one UTF-8 character at s[i]; returns false for a malformed or cut sequence.
bool DecodeUtf8(const std::string& s, size_t& i, char32_t& out) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        out = b0;
        ++i;
        return true;
    }
    int extra;
    char32_t cp;
    // The lead byte decides the sequence length. 110xxxxx, 1110xxxx and 11110xxx start two-,
    // three- and four-byte sequences, and their payload bits start cp.
    if ((b0 & 0xE0) == 0xC0) {
        extra = 1;
        cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        extra = 2;
        cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        extra = 3;
        cp = b0 & 0x07;
    } else {
        return false; // a trail byte on its own, or not UTF-8 at all
    }
    if (i + extra >= s.size())
        return false; // the sequence is cut off by the end of the text
    // Each trail byte must be 10xxxxxx and adds six bits. For example, 0xEF 0xBC 0x91 gives (0xF
    // << 12) | (0x3C << 6) | 0x11 = 0xFF11.
    for (int k = 1; k <= extra; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80)
            return false;
        cp = (cp << 6) | (b & 0x3F);
    }
    i += extra + 1;
    out = cp;
    return true;
}

// Counts the characters before the point, leaving out a leading minus: "-123.45" gives 3, while ""
// and "-" both give 0.
int IntegerDigits(const std::string& v) {
    const size_t point = v.find('.');
    int n = static_cast<int>(point == std::string::npos ? v.size() : point);
    if (!v.empty() && v[0] == '-')
        --n;
    return n;
}

} // namespace

// Counts every byte that is not a UTF-8 trail byte (10xxxxxx), so each character counts once
// whatever its byte length.
int Utf8Length(const std::string& s) {
    int n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80)
            ++n;
    return n;
}

// For example, U+FF13 gives '0' + 3 = '3'. A character returned unchanged tells SanitizeValue that
// it has no ASCII form.
char32_t TSaNumEditValue::MapInputChar(char32_t ch) {
    if (ch >= 0xFF10 && ch <= 0xFF19)
        return U'0' + (ch - 0xFF10);
    if (ch == 0xFF0D || ch == 0x2212)
        return U'-';
    if (ch == 0xFF0E)
        return U'.';
    return ch;
}

// --- property writers ---

template <class T> bool TSaNumEditValue::SetFormat(T& field, const T& value, bool resanitize) {
    // Equal values return false before anything is touched, so nothing is recomputed and OnUpdate
    // is not raised.
    if (value == field)
        return false;
    field = value;
    // A new limit on digits or sign may leave the value outside it.
    if (resanitize)
        value_ = SanitizeValue(value_);
    // Recompute runs even without resanitize, because commas, fixed zeros and marks all change the
    // display text; any selection is stretched to the new length.
    Recompute();
    Updated();
    return true;
}

// Negative lengths are ignored.
bool TSaNumEditValue::SetIntegerLength(int n) {
    return n >= 0 && SetFormat(integerLength_, n, true);
}

bool TSaNumEditValue::SetDecimalLength(int n) {
    return n >= 0 && SetFormat(decimalLength_, n, true);
}

// With minus off, resanitizing stops at a leading minus, so "-12" becomes "" rather than "12".
bool TSaNumEditValue::SetMinus(bool on) {
    return SetFormat(minus_, on, true);
}

// Commas, fixed zeros and marks change only the display text, so the value is not resanitized.
bool TSaNumEditValue::SetComma(bool on) {
    return SetFormat(comma_, on, false);
}

bool TSaNumEditValue::SetDecimalFixed(bool on) {
    return SetFormat(decimalFixed_, on, false);
}

bool TSaNumEditValue::SetIntegerFixed(bool on) {
    return SetFormat(integerFixed_, on, false);
}

bool TSaNumEditValue::SetLeftMark(const std::string& mark) {
    return SetFormat(leftMark_, mark, false);
}

bool TSaNumEditValue::SetRightMark(const std::string& mark) {
    return SetFormat(rightMark_, mark, false);
}

void TSaNumEditValue::SetText(const std::string& s) {
    // A text that differs from the value but cleans to it still recomputes and raises OnUpdate,
    // for example "007" when the value is "7".
    if (s == value_)
        return;
    value_ = StripZeros(SanitizeValue(s));
    Recompute();
    Updated();
}

// --- text operations ---

std::string TSaNumEditValue::SanitizeValue(const std::string& s) const {
    // 1. Characters: ASCII as it is, the full-width digits, minus and point as their
    // ASCII forms, the full-width comma skipped; anything else ends the text.
    std::string scanned;
    // Decoding stops at the first malformed byte and keeps what was scanned before it.
    for (size_t i = 0; i < s.size();) {
        char32_t ch;
        if (!DecodeUtf8(s, i, ch))
            break;
        if (ch < 0x80) {
            scanned += static_cast<char>(ch);
            continue;
        }
        if (ch == 0xFF0C)
            continue;
        const char32_t mapped = MapInputChar(ch);
        // An unmappable character ends the scan, so "12€3" keeps only "12".
        if (mapped == ch)
            break;
        scanned += static_cast<char>(mapped);
    }
    // 2. Keep digits, one point and a leading minus; drop commas; stop at anything else.
    std::string kept;
    bool pointKept = false;
    // A minus counts only as the very first scanned character, so a comma before it already ends
    // the text. A second point, or any point when no decimals are allowed, also ends it.
    for (size_t i = 0; i < scanned.size(); ++i) {
        const char c = scanned[i];
        if (c == ',')
            continue;
        if (c >= '0' && c <= '9') {
            kept += c;
        } else if (c == '.') {
            if (decimalLength_ <= 0 || pointKept)
                break;
            pointKept = true;
            kept += c;
        } else if (c == '-') {
            if (!minus_ || i != 0)
                break;
            kept += c;
        } else {
            break;
        }
    }
    // 3. Surplus decimals are cut off.
    const size_t point = kept.find('.');
    // With decimalLength_ 2, "1.2345" is cut to "1.23", and "5." keeps its bare point.
    if (point != std::string::npos && kept.size() - point - 1 > static_cast<size_t>(decimalLength_))
        kept.resize(point + 1 + decimalLength_);
    // 4. Too many integer digits empty the value.
    if (IntegerDigits(kept) > integerLength_)
        kept.clear();
    // With integerLength_ 3, "1234" becomes "" rather than "123".
    return kept;
}

// Removes leading zeros but keeps one zero when nothing else, or only a point and decimals,
// follows. "007" gives "7", "000" gives "0" and "-00.5" gives "-0.5"; "" and "-" stay as they are.
std::string TSaNumEditValue::StripZeros(const std::string& s) {
    std::string sign;
    std::string rest = s;
    if (!rest.empty() && rest[0] == '-') {
        sign = "-";
        rest.erase(0, 1);
    }
    size_t zeros = 0;
    while (zeros < rest.size() && rest[zeros] == '0')
        ++zeros;
    rest.erase(0, zeros);
    if ((zeros > 0 && rest.empty()) || (!rest.empty() && rest[0] == '.'))
        rest.insert(0, "0");
    return sign + rest;
}

// Splits at the first point. "-12." gives sign "-", integer "12", point "." and empty decimals; ""
// gives four empty parts.
TNumParts TSaNumEditValue::SplitValue(const std::string& v) {
    TNumParts p;
    size_t i = 0;
    if (!v.empty() && v[0] == '-') {
        p.sign = "-";
        i = 1;
    }
    const size_t point = v.find('.', i);
    if (point == std::string::npos) {
        p.integer = v.substr(i);
    } else {
        p.integer = v.substr(i, point - i);
        p.point = ".";
        p.decimals = v.substr(point + 1);
    }
    return p;
}

std::string TSaNumEditValue::JoinParts(const TNumParts& p) {
    return p.sign + p.integer + p.point + p.decimals;
}

// Takes integer digits only, since sign and decimals are split off first. A comma goes before each
// digit from which a multiple of three digits remain: "1234567" gives "1,234,567" and "123" stays
// unchanged.
std::string TSaNumEditValue::GroupThousands(const std::string& s) {
    std::string out;
    const size_t n = s.size();
    for (size_t i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out += ',';
        out += s[i];
    }
    return out;
}

// With comma_, decimalFixed_ and decimalLength_ 3, "1234.5" gives "1,234.500" and "" gives
// "0.000". With neither fixed flag, "" stays empty.
std::string TSaNumEditValue::NumberText(const std::string& v) const {
    TNumParts p = SplitValue(v);
    if (comma_)
        p.integer = GroupThousands(p.integer);
    if (decimalFixed_) {
        // resize pads with zeros or cuts. With decimalLength_ 0 the point is dropped, so "5."
        // shows as "5".
        p.decimals.resize(static_cast<size_t>(decimalLength_), '0');
        p.point = decimalLength_ > 0 ? "." : "";
    }
    if (p.integer.empty() && (integerFixed_ || decimalFixed_))
        p.integer = "0";
    return JoinParts(p);
}

std::string TSaNumEditValue::MakeDisplayText(const std::string& v) const {
    const std::string number = NumberText(v);
    // An empty number hides the marks as well.
    if (number.empty())
        return std::string();
    return leftMark_ + number + rightMark_;
}

// Unlike NumberText, fixed integers reserve integerLength_ zeros, plus a sign when minus is
// allowed, whatever the value. For example, lengths 4 and 2 with both fixed flags, minus and comma
// give "-0,000.00".
std::string TSaNumEditValue::FieldText() const {
    TNumParts p = SplitValue(value_);
    if (integerFixed_) {
        p.integer.assign(static_cast<size_t>(integerLength_), '0');
        if (minus_)
            p.sign = "-";
    }
    if (p.integer.empty() && (integerFixed_ || decimalFixed_))
        p.integer = "0";
    if (decimalFixed_) {
        p.point = ".";
        p.decimals.assign(static_cast<size_t>(decimalLength_), '0');
    }
    if (comma_)
        p.integer = GroupThousands(p.integer);
    return JoinParts(p);
}

// The point is always included, even with decimalLength_ 0. The defaults (9, 3, minus, comma) give
// "-000,000,000.000".
std::string TSaNumEditValue::WidestText() const {
    std::string integer(static_cast<size_t>(integerLength_), '0');
    if (comma_)
        integer = GroupThousands(integer);
    return (minus_ ? "-" : "") + integer + "." +
           std::string(static_cast<size_t>(decimalLength_), '0');
}

// A trailing point stays as typed, so "12." remains "12." and the caret can follow it.
std::string TSaNumEditValue::TypedText(const std::string& v) const {
    TNumParts p = SplitValue(v);
    if (comma_)
        p.integer = GroupThousands(p.integer);
    if (p.integer.empty() && (integerFixed_ || decimalFixed_))
        p.integer = "0";
    return JoinParts(p);
}

// --- input operations ---

void TSaNumEditValue::Recompute() {
    display_ = MakeDisplayText(value_);
    // The selection is all or nothing: it follows the length of the display text.
    if (selLength_ > 0)
        selLength_ = Utf8Length(display_);
}

// A refusal leaves the value as it is; the beep is its only feedback.
void TSaNumEditValue::Refuse() const {
    if (errorBeep_)
        EditBeep();
}

// The width test applies only with eoORInputStop and a FitsWidth hook; without either, every
// candidate fits.
bool TSaNumEditValue::Fits(const std::string& candidate) const {
    return !options_.Contains(eoORInputStop) || !FitsWidth || FitsWidth(candidate);
}

void TSaNumEditValue::Updated() const {
    if (OnUpdate)
        OnUpdate();
}

void TSaNumEditValue::Changed() const {
    if (OnChange)
        OnChange();
}

// SaveUndo runs before the assignment so that Undo returns to the value before this input.
// OnUpdate is raised before OnChange.
void TSaNumEditValue::Accept(const std::string& candidate) {
    SaveUndo();
    value_ = candidate;
    Recompute();
    Updated();
    Changed();
}

void TSaNumEditValue::KeyPress(char32_t ch) {
    if (readOnly_)
        return;
    // These control characters are consumed here without a beep.
    switch (ch) {
    case 1:  // Ctrl+A
    case 3:  // Ctrl+C
    case 8:  // Backspace
    case 22: // Ctrl+V
    case 24: // Ctrl+X
        return;
    case U'-':
        InputMinus();
        return;
    case U'.':
        InputPoint();
        return;
    default:
        if (ch >= U'0' && ch <= U'9')
            InputDigit(static_cast<char>(ch));
        else
            Refuse();
    }
}

void TSaNumEditValue::InputDigit(char d) {
    // A selection always covers the whole text, so a typed digit replaces it: the value is emptied
    // before the limits are checked.
    if (selLength_ > 0)
        ClearValue();
    const size_t point = value_.find('.');
    bool allowed;
    // Without a point the integer limit applies, and after it the decimal limit. With
    // decimalLength_ 3, "1.234" refuses a fourth decimal.
    if (point == std::string::npos)
        allowed = IntegerDigits(value_) < integerLength_;
    else
        allowed = static_cast<int>(value_.size() - point - 1) < decimalLength_;
    if (!allowed) {
        Refuse();
        return;
    }
    // StripZeros stops leading zeros from piling up: "0" plus '0' stays "0", and "0" plus '5'
    // becomes "5".
    const std::string candidate = StripZeros(value_ + d);
    if (!Fits(candidate)) {
        Refuse();
        return;
    }
    Accept(candidate);
}

void TSaNumEditValue::InputPoint() {
    // The point is refused before the selection is touched, so a selected value survives a point
    // that cannot be typed.
    if (decimalLength_ == 0) {
        Refuse();
        return;
    }
    if (selLength_ > 0)
        ClearValue();
    if (value_.find('.') != std::string::npos) {
        Refuse();
        return;
    }
    // For an empty value the width test sees ".", while StripZeros then stores "0.".
    const std::string candidate = value_ + ".";
    if (!Fits(candidate)) {
        Refuse();
        return;
    }
    Accept(StripZeros(candidate));
}

void TSaNumEditValue::InputMinus() {
    if (!minus_) {
        Refuse();
        return;
    }
    if (selLength_ > 0)
        ClearValue();
    // The minus key toggles. An existing minus is removed, so "-12" becomes "12" without a width
    // test because the text only gets shorter.
    const size_t pos = value_.find('-');
    if (pos != std::string::npos) {
        SaveUndo();
        value_.erase(pos, 1);
        Recompute();
        Updated();
        Changed();
        return;
    }
    const std::string candidate = "-" + value_;
    if (!Fits(candidate)) {
        Refuse();
        return;
    }
    Accept(candidate);
}

// Removes the last character and any point it leaves bare: "12.5" becomes "12" in one step, and
// "-" becomes empty.
void TSaNumEditValue::DeleteLast() {
    if (readOnly_ || value_.empty())
        return;
    if (selLength_ > 0) {
        ClearValue();
        return;
    }
    std::string v = value_;
    v.pop_back();
    if (!v.empty() && v.back() == '.')
        v.pop_back();
    SaveUndo();
    value_ = v;
    Recompute();
    Updated();
    Changed();
}

void TSaNumEditValue::SelectAll() {
    // The selection is stored as a character count of the display text, not a byte count.
    selLength_ = Utf8Length(display_);
    Updated();
}

void TSaNumEditValue::ClearSelection() {
    selLength_ = 0;
    Updated();
}

// ClearValue raises OnUpdate through ClearSelection but not OnChange; Cut raises that itself.
void TSaNumEditValue::ClearValue() {
    SaveUndo();
    value_.clear();
    Recompute();
    ClearSelection();
}

void TSaNumEditValue::SaveUndo() {
    undoText_ = value_;
    canUndo_ = true;
}

// Swapping rather than copying makes a second Undo redo the change, and canUndo_ stays set, so the
// two values alternate.
void TSaNumEditValue::SwapUndo() {
    std::swap(value_, undoText_);
    canUndo_ = true;
}

void TSaNumEditValue::Undo() {
    if (!canUndo_)
        return;
    SwapUndo();
    Recompute();
    // After an undo the whole text is selected.
    SelectAll();
    Changed();
}

std::optional<std::string> TSaNumEditValue::CopyText() const {
    if (selLength_ <= 0)
        return std::nullopt;
    // With imageCopy_ the display text is copied, including marks, commas and fixed zeros;
    // otherwise the bare value is copied.
    return imageCopy_ ? display_ : value_;
}

std::optional<std::string> TSaNumEditValue::Cut() {
    std::optional<std::string> text = CopyText();
    if (!text)
        return std::nullopt;
    ClearValue();
    Changed();
    return text;
}

void TSaNumEditValue::Paste(const std::string& clip) {
    SaveUndo();
    // Without a selection the clip is appended and the whole text is cleaned again. With 3
    // decimals allowed, "12" plus "34.56x" gives "1234.56". No width test is made.
    const std::string candidate =
        selLength_ > 0 ? SanitizeValue(clip) : SanitizeValue(value_ + clip);
    value_ = StripZeros(candidate);
    Recompute();
    ClearSelection();
    Changed();
}

void TSaNumEditValue::DropLoneMinus() {
    // A value of just "-" is removed quietly: OnUpdate is raised, but there is no OnChange and no
    // undo step.
    if (value_ == "-" && !options_.Contains(eoMinusOnly)) {
        value_.clear();
        Recompute();
        Updated();
    }
}

bool TSaNumEditValue::MenuItemEnabled(int tag, bool clipboardHasText) const {
    switch (tag) {
    case mtUndo:
        return !readOnly_ && canUndo_;
    case mtCut:
    case mtDelete:
        return selLength_ > 0 && !readOnly_;
    case mtCopy:
        return selLength_ > 0;
    case mtPaste:
        return clipboardHasText && !readOnly_;
    case mtSelectAll:
        // Select All is offered only when nothing is selected and there is a value. Unknown tags,
        // such as the separators, are enabled.
        return selLength_ == 0 && !value_.empty();
    default:
        return true;
    }
}

} // namespace qd
