// Where the numeric edit puts its number, the number's two marks and the caret inside
// its client area. Pure arithmetic on pixel widths that the widget measures in its font,
// so that the geometry can be computed and checked without a widget or a font.
#pragma once

namespace qd {

enum TAlignment { taLeftJustify, taRightJustify, taCenter };
enum TVertAlignment { taTopJustify, taBottomJustify, taVCenter };

// A rectangle in client pixels. The right edge is left + width, the bottom edge
// top + height.
struct TNumEditRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    constexpr bool operator==(const TNumEditRect&) const = default;
};

// What the layout depends on, all in pixels.
struct TNumEditMetrics {
    // The client area (the control less its border) and the height of a line of text.
    int clientWidth = 0;
    int clientHeight = 0;
    int lineHeight = 0;
    // The field is the room kept for the number: as wide as the widest number the
    // fixed-length settings allow, or as the shown number without them. The number is
    // drawn right-aligned inside it, so that digits stay in place while the user types.
    int fieldWidth = 0;
    // The shown number (with padding zeros) and what the user has typed (without them).
    int textWidth = 0;
    int typedWidth = 0;
    // The marks before and after the number; 0 while the marks are hidden (an empty
    // value without fixed zeros shows no marks and keeps no room for them).
    int leftMarkWidth = 0;
    int rightMarkWidth = 0;
    int leftMargin = 2;
    int rightMargin = 2;
    int topMargin = 2;
    int bottomMargin = 2;
    TAlignment alignment = taRightJustify;
    TVertAlignment vertAlignment = taVCenter;
};

struct TNumEditLayout {
    TNumEditRect leftMark;
    TNumEditRect field;
    TNumEditRect text;
    TNumEditRect rightMark;
    // The caret's top-left corner: just after the typed characters, before any padding
    // zeros of fixed decimals.
    int caretX = 0;
    int caretY = 0;
};

// The group of left mark, field and right mark sits at the left margin, ends one pixel
// before the right margin, or is centred between the margins. All four rectangles share
// the top edge of the line. Halving rounds toward zero (C++ integer division), also for
// the negative sizes of a control narrower than its margins.
constexpr TNumEditLayout NumEditLayout(const TNumEditMetrics& m) {
    const int L = m.leftMarkWidth, R = m.rightMarkWidth, W = m.fieldWidth, T = m.textWidth;
    const int H = m.lineHeight;

    int top = 0;
    switch (m.vertAlignment) {
    case taTopJustify:
        top = m.topMargin;
        break;
    case taBottomJustify:
        top = m.clientHeight - H - m.bottomMargin;
        break;
    case taVCenter:
    default:
        top = (m.clientHeight - H - m.topMargin - m.bottomMargin) / 2 + m.topMargin;
        break;
    }

    // The left edges of the field and of the right mark. The left mark ends where the
    // field begins and the number ends where the field ends.
    int field = 0;
    int rightMark = 0;
    switch (m.alignment) {
    case taLeftJustify:
        field = m.leftMargin + L;
        rightMark = field + W;
        break;
    case taRightJustify:
        // The right mark ends one pixel before the right margin.
        field = m.clientWidth - (R + m.rightMargin) - 1 - W;
        rightMark = field + W;
        break;
    case taCenter:
    default: {
        // C is the middle between the margins, S half the group's width. The right mark
        // is placed from the middle as well, so with an odd group width it overlaps the
        // field's last pixel.
        const int C = (m.clientWidth - (m.leftMargin + m.rightMargin)) / 2 + m.leftMargin;
        const int S = (W + L + R) / 2;
        field = L + C - S;
        rightMark = C + S - R;
        break;
    }
    }

    TNumEditLayout l;
    l.leftMark = {field - L, top, L, H};
    l.field = {field, top, W, H};
    l.text = {field + W - T, top, T, H};
    l.rightMark = {rightMark, top, R, H};
    l.caretX = l.text.left + m.typedWidth - 1;
    l.caretY = top;
    return l;
}

} // namespace qd
