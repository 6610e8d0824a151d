// The value logic of the numeric edit, free of any widget: the value text, its
// formatting, the calculator-style input operations, the all-or-nothing selection and
// the one-step undo. TSaNumEdit adds keys, clipboard, menu and painting on top of it.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/enumset.h"

namespace qd {

enum TSaNumEditOption { eoMinusOnly, eoArrowUp, eoArrowDown, eoAutoWidthSize, eoORInputStop };

using TSaNumEditOptions = EnumSet<TSaNumEditOption>;

// The four pieces of a value: sign, integer part, point and decimals.
struct TNumParts {
    std::string sign;
    std::string integer;
    std::string point;
    std::string decimals;
};

// Tags of the built-in context menu items.
enum TSaNumEditMenuTag {
    mtUndo = 0,
    mtSeparator1 = 1,
    mtCut = 2,
    mtCopy = 3,
    mtPaste = 4,
    mtDelete = 5,
    mtSeparator2 = 6,
    mtSelectAll = 7
};

class TSaNumEditValue {
public:
    TSaNumEditValue() = default;

    // --- formatting properties (the writers follow the control's rules and return
    // true when the value or the display text may have changed) ---
    int IntegerLength() const { return integerLength_; }
    bool SetIntegerLength(int n);
    int DecimalLength() const { return decimalLength_; }
    bool SetDecimalLength(int n);
    bool Minus() const { return minus_; }
    bool SetMinus(bool on);
    bool Comma() const { return comma_; }
    bool SetComma(bool on);
    bool DecimalFixed() const { return decimalFixed_; }
    bool SetDecimalFixed(bool on);
    bool IntegerFixed() const { return integerFixed_; }
    bool SetIntegerFixed(bool on);
    const std::string& LeftMark() const { return leftMark_; }
    bool SetLeftMark(const std::string& mark);
    const std::string& RightMark() const { return rightMark_; }
    bool SetRightMark(const std::string& mark);

    // --- behaviour properties (stored only) ---
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool on) { readOnly_ = on; }
    bool ErrorBeep() const { return errorBeep_; }
    void SetErrorBeep(bool on) { errorBeep_ = on; }
    bool ImageCopy() const { return imageCopy_; }
    void SetImageCopy(bool on) { imageCopy_ = on; }
    TSaNumEditOptions Options() const { return options_; }
    void SetOptions(TSaNumEditOptions o) { options_ = o; }

    // --- the value ---
    const std::string& Text() const { return value_; }
    // Ignored when equal to the value; otherwise the value becomes
    // StripZeros(SanitizeValue(s)). No undo text, no OnChange.
    void SetText(const std::string& s);
    const std::string& DisplayText() const { return display_; }
    int SelLength() const { return selLength_; }
    const std::string& UndoText() const { return undoText_; }
    bool CanUndo() const { return canUndo_; }

    // --- text operations ---
    std::string SanitizeValue(const std::string& s) const;
    static std::string StripZeros(const std::string& s);
    static TNumParts SplitValue(const std::string& v);
    static std::string JoinParts(const TNumParts& p);
    static std::string GroupThousands(const std::string& s);
    std::string NumberText(const std::string& v) const;
    std::string MakeDisplayText(const std::string& v) const;
    // The text that fixes the width of the number's field.
    std::string FieldText() const;
    // The widest number the settings allow.
    std::string WidestText() const;
    // NumberText without the zero padding of DecimalFixed: what the user has typed.
    std::string TypedText(const std::string& v) const;
    // Full-width digits, minus signs and point as their ASCII characters; any other
    // character unchanged.
    static char32_t MapInputChar(char32_t ch);

    // --- input operations ---
    // One typed character (after mapping); everything is consumed.
    void KeyPress(char32_t ch);
    void InputDigit(char d);
    void InputPoint();
    void InputMinus();
    void DeleteLast();
    void SelectAll();
    void ClearSelection();
    void ClearValue();
    void SaveUndo();
    void SwapUndo();
    void Undo();
    // The text that copy puts on the clipboard, when something is selected.
    std::optional<std::string> CopyText() const;
    // Cut: the text for the clipboard and the value emptied, when something is selected.
    std::optional<std::string> Cut();
    // Paste of a clipboard text (the caller checks that the clipboard holds text).
    void Paste(const std::string& clip);
    // Leaving the control: a lone minus goes unless eoMinusOnly is set.
    void DropLoneMinus();
    // Enabled state of a context menu item.
    bool MenuItemEnabled(int tag, bool clipboardHasText) const;

    // --- hooks ---
    // Raised after every change made by the user.
    std::function<void()> OnChange;
    // Called whenever the display text or the selection changed (repaint, caret).
    std::function<void()> OnUpdate;
    // Width test of eoORInputStop: does the display text of this value fit?
    std::function<bool(const std::string& value)> FitsWidth;

private:
    // Stores a formatting property and recomputes the display text; with resanitize the
    // value is first brought within the new limits. False for the value already stored.
    template <class T> bool SetFormat(T& field, const T& value, bool resanitize);
    void Recompute();
    void Refuse() const;
    bool Fits(const std::string& candidate) const;
    void Accept(const std::string& candidate);
    void Updated() const;
    void Changed() const;

    int integerLength_ = 9;
    int decimalLength_ = 3;
    bool minus_ = true;
    bool comma_ = true;
    bool decimalFixed_ = false;
    bool integerFixed_ = false;
    std::string leftMark_;
    std::string rightMark_;
    bool readOnly_ = false;
    bool errorBeep_ = true;
    bool imageCopy_ = false;
    TSaNumEditOptions options_{eoArrowUp, eoArrowDown};

    std::string value_;
    std::string display_;
    int selLength_ = 0;
    std::string undoText_;
    bool canUndo_ = false;
};

// Number of UTF-8 characters in s.
int Utf8Length(const std::string& s);

} // namespace qd
