// TSaNumEdit: a single-line numeric entry that draws itself. Typing works like a
// calculator display (digits are appended, Backspace removes the last character, the
// minus key toggles the sign); the shown text carries thousands commas, fixed zeros
// and marks before and after the number. The value logic is TSaNumEditValue.
#pragma once
#include <QColor>
#include <QRect>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <string>

#include "controls/sanumeditlayout.h"
#include "controls/sanumeditvalue.h"
#include "platform/componentstate.h"

class QMenu;
class QAction;

namespace qd {

enum TBorderStyle { bsNone, bsSingle };
enum TImeMode { imDisable, imClose, imOpen, imDontCare };

class TSaNumEdit : public QWidget, protected TComponentState {
    Q_OBJECT
public:
    explicit TSaNumEdit(QWidget* parent = nullptr);
    ~TSaNumEdit() override;

    // --- published properties ---
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment a);
    bool ArrowFocusMove() const { return arrowFocusMove_; }
    void SetArrowFocusMove(bool on) { arrowFocusMove_ = on; }
    bool AutoSelect() const { return autoSelect_; }
    void SetAutoSelect(bool on);
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool on);
    TBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TBorderStyle b);
    int BottomMargin() const { return bottomMargin_; }
    void SetBottomMargin(int n);
    bool Comma() const { return value_.Comma(); }
    void SetComma(bool on);
    bool DecimalFixed() const { return value_.DecimalFixed(); }
    void SetDecimalFixed(bool on);
    int DecimalLength() const { return value_.DecimalLength(); }
    void SetDecimalLength(int n);
    QColor DisabledColor() const { return disabledColor_; }
    void SetDisabledColor(const QColor& c);
    bool EnterFocusMove() const { return enterFocusMove_; }
    void SetEnterFocusMove(bool on) { enterFocusMove_ = on; }
    bool ErrorBeep() const { return value_.ErrorBeep(); }
    void SetErrorBeep(bool on) { value_.SetErrorBeep(on); }
    bool HideSelection() const { return hideSelection_; }
    void SetHideSelection(bool on) { hideSelection_ = on; }
    bool ImageCopy() const { return value_.ImageCopy(); }
    void SetImageCopy(bool on) { value_.SetImageCopy(on); }
    bool IntegerFixed() const { return value_.IntegerFixed(); }
    void SetIntegerFixed(bool on);
    int IntegerLength() const { return value_.IntegerLength(); }
    void SetIntegerLength(int n);
    int LeftMargin() const { return leftMargin_; }
    void SetLeftMargin(int n);
    std::string LeftMark() const { return value_.LeftMark(); }
    void SetLeftMark(const std::string& mark);
    bool Minus() const { return value_.Minus(); }
    void SetMinus(bool on);
    TSaNumEditOptions Options() const { return value_.Options(); }
    void SetOptions(TSaNumEditOptions o) { value_.SetOptions(o); }
    bool ReadOnly() const { return value_.ReadOnly(); }
    void SetReadOnly(bool on) { value_.SetReadOnly(on); }
    int RightMargin() const { return rightMargin_; }
    void SetRightMargin(int n);
    std::string RightMark() const { return value_.RightMark(); }
    void SetRightMark(const std::string& mark);
    // The value itself (not the shown text).
    std::string Text() const { return GetText(); }
    void SetText(const std::string& s);
    int TopMargin() const { return topMargin_; }
    void SetTopMargin(int n);
    TVertAlignment VertAlignment() const { return vertAlignment_; }
    void SetVertAlignment(TVertAlignment a);
    // The background of the number (default: the system's window colour).
    QColor Color() const { return color_; }
    void SetColor(const QColor& c);
    bool Ctl3D() const { return ctl3D_; }
    void SetCtl3D(bool on);
    TImeMode ImeMode() const { return imeMode_; }
    void SetImeMode(TImeMode m);
    // The context menu; the built-in one unless a form sets its own.
    QMenu* PopupMenu() const { return popupMenu_; }
    void SetPopupMenu(QMenu* menu) { popupMenu_ = menu; }
    QMenu* BuiltInMenu() const { return builtInMenu_; }

    // Design mode: the width adjusts itself, and no caret is shown.
    using TComponentState::Designing;
    using TComponentState::SetDesigning;

    // --- events ---
    std::function<void(TSaNumEdit*)> OnChange;
    std::function<void(TSaNumEdit*)> OnClick;
    std::function<void(TSaNumEdit*)> OnDblClick;
    std::function<void(TSaNumEdit*)> OnEnter;
    std::function<void(TSaNumEdit*)> OnExit;
    // The handler may set the key to 0 to stop the control's own handling.
    std::function<void(TSaNumEdit*, int& key, Qt::KeyboardModifiers shift)> OnKeyDown;
    std::function<void(TSaNumEdit*, int& key, Qt::KeyboardModifiers shift)> OnKeyUp;
    // The handler may set the character to 0 to drop it.
    std::function<void(TSaNumEdit*, char32_t& key)> OnKeyPress;
    std::function<void(TSaNumEdit*, Qt::MouseButton, Qt::KeyboardModifiers, int x, int y)>
        OnMouseDown;
    std::function<void(TSaNumEdit*, Qt::KeyboardModifiers, int x, int y)> OnMouseMove;
    std::function<void(TSaNumEdit*, Qt::MouseButton, Qt::KeyboardModifiers, int x, int y)>
        OnMouseUp;

    // --- value state ---
    const TSaNumEditValue& Value() const { return value_; }
    std::string DisplayText() const { return value_.DisplayText(); }
    int SelLength() const { return value_.SelLength(); }
    bool CanUndo() const { return value_.CanUndo(); }

    // --- operations ---
    std::string GetText() const;
    // The caret exists while the control has the focus; none of the three does anything
    // while designing.
    void CreateEditCaret();
    void UpdateCaretPos();
    void DestroyEditCaret();
    // Automatic height (with AutoSize) and, only while designing, automatic width.
    void AdjustHeight();
    void AdjustWidth();
    // Width measures in the control's font; the overrun test of eoORInputStop is
    // FitsWidth.
    bool FitsWidth(const std::string& v) const;
    int DisplayWidth(const std::string& v) const;
    int TypedWidth(const std::string& v) const;
    int AvailableWidth() const;
    int FieldWidth() const;
    int TextWidth(const std::string& s) const;
    // The current layout (see NumEditLayout); rectangles in client coordinates (inside
    // the border).
    TNumEditLayout Layout() const;
    QRect LeftMarkRect() const;
    QRect FieldRect() const;
    QRect TextRect() const;
    QRect RightMarkRect() const;
    QPoint CaretPoint() const;
    void MenuPopup();
    void MenuClick(int tag);

    void SelectAll();
    void ClearSelection();
    void ClearValue();
    void Undo();
    void CopyToClipboard();
    void CutToClipboard();
    void PasteFromClipboard();

    // --- layout state ---
    int LineHeight() const { return lineHeight_; }
    int CaretWidth() const { return caretWidth_; }
    // The text rectangle of the last paint, in client coordinates.
    QRect PaintedTextRect() const { return paintedTextRect_; }
    // The caret: created while focused, and where it stands (client coordinates).
    bool CaretVisible() const { return caretShown_; }
    QPoint CaretPosition() const { return caretPos_; }
    // The client area: the widget less its border.
    int ClientWidth() const;
    int ClientHeight() const;

    QSize sizeHint() const override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void inputMethodEvent(QInputMethodEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    bool KeyDown(int key, Qt::KeyboardModifiers shift);
    void KeyPressChar(char32_t ch, bool& consumed);
    void PostFocusMove(bool next);
    bool HasParentForm() const;
    void ParentChanged();
    void MeasureFont();
    void ApplyFrame();
    int FrameWidth() const;
    QPoint ClientOrigin() const;
    int MarkWidth(const std::string& mark) const;
    // What a property write brings up to date, done in this order.
    enum TFollowUp : unsigned {
        fuFrame = 1,        // the border's width (contents margins)
        fuHeight = 2,       // AdjustHeight
        fuWidth = 4,        // AdjustWidth
        fuPaint = 8,        // repaint
        fuCaret = 16,       // move the caret
        fuInputMethod = 32, // input method on or off (ImeMode)
        fuRefresh = fuPaint | fuCaret,
    };
    // Stores a property's new value and brings up to date what depends on it; a write of
    // the value already stored does nothing.
    template <class T> void SetProperty(T& field, const T& value, unsigned followUps) {
        if (field == value)
            return;
        field = value;
        FollowUp(followUps);
    }
    void FollowUp(unsigned followUps);
    void Refresh() { FollowUp(fuRefresh); }
    // After a write of a formatting property of the value, which reports whether the
    // value or its shown text may have changed.
    void FormatChanged(bool changed);
    TNumEditMetrics Metrics() const;
    QFont CanvasFont() const { return font(); }

    TSaNumEditValue value_;
    TAlignment alignment_ = taRightJustify;
    TVertAlignment vertAlignment_ = taVCenter;
    TBorderStyle borderStyle_ = bsSingle;
    TImeMode imeMode_ = imDontCare;
    bool arrowFocusMove_ = false;
    bool autoSelect_ = true;
    bool autoSize_ = true;
    bool enterFocusMove_ = false;
    bool hideSelection_ = true;
    bool ctl3D_ = true;
    int topMargin_ = 2;
    int bottomMargin_ = 2;
    int leftMargin_ = 2;
    int rightMargin_ = 2;
    QColor color_;
    QColor disabledColor_;

    int lineHeight_ = 0;
    int caretWidth_ = 1;
    QRect paintedTextRect_;
    bool creating_ = true;
    bool afterDoubleClick_ = false;

    bool caretExists_ = false;
    bool caretShown_ = false;
    bool caretBlinkOn_ = true;
    QPoint caretPos_;
    QTimer caretTimer_;

    QMenu* builtInMenu_ = nullptr;
    QMenu* popupMenu_ = nullptr;
};

} // namespace qd
