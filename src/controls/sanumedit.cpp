/*
 * Implements the self-drawn numeric edit on top of a TSaNumEditValue, which holds the number,
 * selection and undo. The widget turns keys, committed input-method text, clipboard commands and
 * menu clicks into calls on that value. The value calls back through OnUpdate (repaint and caret
 * move), OnChange (accessibility event, then the user's handler) and FitsWidth (the room test).
 * Every rectangle comes from NumEditLayout fed with Metrics measured in the widget's font.
 * Property writers go through SetProperty or FormatChanged, whose FollowUp steps always run in the
 * order frame, height, width, paint, caret, input method. The creating_ flag keeps parent and font
 * changes from reacting until the constructor has finished.
 */
#include "controls/sanumedit.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <cctype>
#include <qdrawutil.h>

#include "controls/fmteditbeep.h"

namespace qd {

namespace {

// The explicit length keeps the conversion from stopping at an embedded NUL byte.
QString Q(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

bool ClipboardHasText() {
    const QClipboard* clip = QGuiApplication::clipboard();
    const QMimeData* data = clip ? clip->mimeData() : nullptr;
    // A clipboard holding only empty text counts as having none, so Paste and the menu's paste
    // item both treat it as nothing to paste.
    return data && data->hasText() && !data->text().isEmpty();
}

// Captions of the built-in menu, by tag, for the user's language; nullptr is a separator.
const char* const MenuCaptions[8] = {
    QT_TRANSLATE_NOOP("qd::TSaNumEdit", "元に戻す(&U)"),
    nullptr,
    QT_TRANSLATE_NOOP("qd::TSaNumEdit", "切り取り(&T)"),
    QT_TRANSLATE_NOOP("qd::TSaNumEdit", "コピー(&C)"),
    QT_TRANSLATE_NOOP("qd::TSaNumEdit", "貼り付け(&P)"),
    QT_TRANSLATE_NOOP("qd::TSaNumEdit", "削除(&D)"),
    nullptr,
    QT_TRANSLATE_NOOP("qd::TSaNumEdit", "すべて選択(&A)"),
};

// What screen readers see of the edit: an editable text whose value is the edit's text,
// named by its accessible name or by the label whose buddy it is.
class SaNumEditAccessible : public QAccessibleWidget {
public:
    // Reported to screen readers with the EditableText role; the other texts, such as the name,
    // come from the base class.
    explicit SaNumEditAccessible(TSaNumEdit* edit)
        : QAccessibleWidget(edit, QAccessible::EditableText), edit_(edit) {}
    // The Value text is the stored value from Text(), not the formatted display text with commas
    // and marks.
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value)
            return Q(edit_->Text());
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        // ReadOnly is read at each query, so a later SetReadOnly shows up in the next state report
        // without any event.
        QAccessible::State s = QAccessibleWidget::state();
        s.editable = !edit_->ReadOnly();
        s.readOnly = edit_->ReadOnly();
        return s;
    }

private:
    TSaNumEdit* edit_;
};

// Only a key equal to TSaNumEdit's class name is answered, and the cast keeps any other object
// out; every other request gets nullptr.
QAccessibleInterface* SaNumEditAccessibleFactory(const QString& key, QObject* object) {
    if (key == QLatin1String(TSaNumEdit::staticMetaObject.className()))
        if (auto* edit = qobject_cast<TSaNumEdit*>(object))
            return new SaNumEditAccessible(edit);
    return nullptr;
}

} // namespace

TSaNumEdit::TSaNumEdit(QWidget* parent) : QWidget(parent) {
    // The function-local static runs its initializer once per process, so the factory is installed
    // a single time however many edits are created.
    static const bool accessible = [] {
        QAccessible::installFactory(SaNumEditAccessibleFactory);
        return true;
    }();
    (void)accessible;
    SetDefaultEditBeep([] { QApplication::beep(); });
    setAttribute(Qt::WA_InputMethodEnabled, true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::IBeamCursor);
    // The background starts as the palette's active Base colour and the disabled text as its
    // disabled Text colour; ParentChanged re-reads the background later.
    color_ = palette().color(QPalette::Active, QPalette::Base);
    disabledColor_ = palette().color(QPalette::Disabled, QPalette::Text);

    // Any change the value reports, including selection-only ones, repaints and moves the caret.
    value_.OnUpdate = [this] { Refresh(); };
    value_.OnChange = [this] {
        // The accessibility event is built only when a screen reader is listening, which avoids
        // the text conversion otherwise.
        if (QAccessible::isActive()) {
            QAccessibleValueChangeEvent changed(this, Q(Text()));
            QAccessible::updateAccessibility(&changed);
        }
        if (OnChange)
            OnChange(this);
    };
    // The value asks the widget whether a candidate value's display text still fits, since only
    // the widget knows the font and margins.
    value_.FitsWidth = [this](const std::string& v) { return FitsWidth(v); };

    // Each tick flips the caret, so one tick is half the flash period, with a 100 ms floor: a 1000
    // ms flash time gives 500 ms, and 0 gives 100 ms.
    caretTimer_.setInterval(qMax(QApplication::cursorFlashTime() / 2, 100));
    connect(&caretTimer_, &QTimer::timeout, this, [this] {
        caretBlinkOn_ = !caretBlinkOn_;
        update();
    });

    // The menu is a child of the widget and is deleted with it.
    builtInMenu_ = new QMenu(this);
    // Each action's data holds its index into MenuCaptions; MenuPopup reads it back and MenuClick
    // receives it.
    for (int tag = 0; tag < 8; ++tag) {
        QAction* action;
        if (!MenuCaptions[tag]) {
            action = builtInMenu_->addSeparator();
        } else {
            action = builtInMenu_->addAction(
                QCoreApplication::translate("qd::TSaNumEdit", MenuCaptions[tag]));
            connect(action, &QAction::triggered, this, [this, tag] { MenuClick(tag); });
        }
        // Separators get a tag too, so every action in the menu carries data.
        action->setData(tag);
    }
    connect(builtInMenu_, &QMenu::aboutToShow, this, [this] { MenuPopup(); });
    // The built-in menu is the default context menu.
    if (!popupMenu_)
        popupMenu_ = builtInMenu_;

    // The frame is set before anything is measured. With a parent present, ParentChanged sizes the
    // control now; only after creating_ is cleared do ParentChange and FontChange events start to
    // react.
    ApplyFrame();
    resize(121, 20);
    MeasureFont();
    if (parentWidget())
        ParentChanged();
    creating_ = false;
}

TSaNumEdit::~TSaNumEdit() = default;

// --- geometry helpers ---

int TSaNumEdit::FrameWidth() const {
    // A missing border gives no frame even when Ctl3D is on; a 3-D border is 2 pixels, a flat one
    // 1.
    if (borderStyle_ == bsNone)
        return 0;
    return ctl3D_ ? 2 : 1;
}

void TSaNumEdit::ApplyFrame() {
    // The contents margins equal the frame, so contentsRect is the client area: a 121 x 20 widget
    // with a 3-D border has a 117 x 16 client.
    const int f = FrameWidth();
    setContentsMargins(f, f, f, f);
}

QPoint TSaNumEdit::ClientOrigin() const {
    return contentsRect().topLeft();
}

int TSaNumEdit::ClientWidth() const {
    return contentsRect().width();
}

int TSaNumEdit::ClientHeight() const {
    return contentsRect().height();
}

void TSaNumEdit::MeasureFont() {
    lineHeight_ = QFontMetrics(CanvasFont()).height();
    // Bold fonts get a 2-pixel caret, other fonts 1 pixel.
    caretWidth_ = font().bold() ? 2 : 1;
}

// A control made without a parent measures its font and sizes itself when it gets one,
// and takes the window colour of its new surroundings.
void TSaNumEdit::ParentChanged() {
    MeasureFont();
    AdjustHeight();
    AdjustWidth();
    color_ = palette().color(QPalette::Active, QPalette::Base);
}

void TSaNumEdit::FollowUp(unsigned followUps) {
    // The steps run in this fixed order whatever bits are set, so the caret is placed only after
    // any resize has changed the layout.
    if (followUps & fuFrame)
        ApplyFrame();
    if (followUps & fuHeight)
        AdjustHeight();
    if (followUps & fuWidth)
        AdjustWidth();
    if (followUps & fuPaint)
        update();
    if (followUps & fuCaret)
        UpdateCaretPos();
    if (followUps & fuInputMethod)
        setAttribute(Qt::WA_InputMethodEnabled, imeMode_ != imDisable);
}

void TSaNumEdit::FormatChanged(bool changed) {
    // A format change may alter the widest text and the shown text, so the width (while
    // designing), the paint and the caret are all updated.
    if (changed)
        FollowUp(fuWidth | fuRefresh);
}

// One pixel more than the text's advance, as the platform's calculated text rectangle
// was; every layout formula counts on it.
int TSaNumEdit::TextWidth(const std::string& s) const {
    // Empty text measures 0 rather than 1, so an absent mark or number takes no room.
    if (s.empty())
        return 0;
    return QFontMetrics(CanvasFont()).horizontalAdvance(Q(s)) + 1;
}

// The marks are shown, and take room, only with something to show: a value, or the
// zeros of IntegerFixed or DecimalFixed.
int TSaNumEdit::MarkWidth(const std::string& mark) const {
    // A mark set on an empty value with neither fixed option measures 0, so the layout leaves no
    // gap for it.
    const bool shown = !value_.Text().empty() || value_.IntegerFixed() || value_.DecimalFixed();
    return shown ? TextWidth(mark) : 0;
}

int TSaNumEdit::FieldWidth() const {
    return TextWidth(value_.FieldText());
}

int TSaNumEdit::TypedWidth(const std::string& v) const {
    return TextWidth(value_.TypedText(v));
}

int TSaNumEdit::DisplayWidth(const std::string& v) const {
    return TextWidth(value_.MakeDisplayText(v));
}

// The client width already excludes the border; the room for a 3-D border (4) or a
// flat one (2) is taken off once more, so that a number never touches the edge.
int TSaNumEdit::AvailableWidth() const {
    // Only a single 3-D border takes 4; no border also takes 2. A 117-pixel client with margins 2
    // and 2 and a 3-D border leaves 117 - 2 - 2 - 4 = 109.
    const int border = borderStyle_ == bsSingle && ctl3D_ ? 4 : 2;
    return ClientWidth() - leftMargin_ - rightMargin_ - border;
}

bool TSaNumEdit::FitsWidth(const std::string& v) const {
    return AvailableWidth() >= DisplayWidth(v);
}

// A snapshot of every measure NumEditLayout needs: the number as shown, the text as typed, the
// field, the marks and the margins.
TNumEditMetrics TSaNumEdit::Metrics() const {
    TNumEditMetrics m;
    m.clientWidth = ClientWidth();
    m.clientHeight = ClientHeight();
    m.lineHeight = lineHeight_;
    m.fieldWidth = FieldWidth();
    m.textWidth = TextWidth(value_.NumberText(value_.Text()));
    m.typedWidth = TypedWidth(value_.Text());
    m.leftMarkWidth = MarkWidth(LeftMark());
    m.rightMarkWidth = MarkWidth(RightMark());
    m.leftMargin = leftMargin_;
    m.rightMargin = rightMargin_;
    m.topMargin = topMargin_;
    m.bottomMargin = bottomMargin_;
    m.alignment = alignment_;
    m.vertAlignment = vertAlignment_;
    return m;
}

// The layout is computed again on every call, so each rectangle accessor repeats the whole
// measurement.
TNumEditLayout TSaNumEdit::Layout() const {
    return NumEditLayout(Metrics());
}

namespace {
QRect ToQRect(const TNumEditRect& r) {
    return QRect(r.left, r.top, r.width, r.height);
}
} // namespace

QRect TSaNumEdit::LeftMarkRect() const {
    return ToQRect(Layout().leftMark);
}

QRect TSaNumEdit::FieldRect() const {
    return ToQRect(Layout().field);
}

QRect TSaNumEdit::TextRect() const {
    return ToQRect(Layout().text);
}

QRect TSaNumEdit::RightMarkRect() const {
    return ToQRect(Layout().rightMark);
}

QPoint TSaNumEdit::CaretPoint() const {
    const TNumEditLayout l = Layout();
    // The point is in client coordinates; inputMethodQuery adds the client origin for the widget
    // rectangle.
    return QPoint(l.caretX, l.caretY);
}

// --- sizing ---

void TSaNumEdit::AdjustHeight() {
    if (!autoSize_)
        return;
    const int f = FrameWidth();
    resize(width(), lineHeight_ + topMargin_ + bottomMargin_ + 2 * f);
}

void TSaNumEdit::AdjustWidth() {
    // Only while designing, with eoAutoWidthSize and AutoSize. Marks are measured here even when
    // MarkWidth would hide them: widest text 60, no marks, margins 2 and 2 gives a client of 66
    // and a width of 70 with a 3-D frame.
    if (!designing_ || !value_.Options().Contains(eoAutoWidthSize) || !autoSize_)
        return;
    const int client = TextWidth(value_.WidestText()) + TextWidth(LeftMark()) +
                       TextWidth(RightMark()) + leftMargin_ + rightMargin_ + 2;
    resize(client + 2 * FrameWidth(), height());
}

QSize TSaNumEdit::sizeHint() const {
    // The preferred width is always 121; the preferred height follows the same formula as
    // AdjustHeight.
    return QSize(121, lineHeight_ + topMargin_ + bottomMargin_ + 2 * FrameWidth());
}

// --- caret ---

void TSaNumEdit::CreateEditCaret() {
    if (designing_)
        return;
    // The caret starts in its visible blink phase, and the timer starts toggling it.
    caretExists_ = true;
    caretBlinkOn_ = true;
    caretTimer_.start();
    UpdateCaretPos();
}

void TSaNumEdit::UpdateCaretPos() {
    // Nothing happens unless the control has the focus and a caret exists. Blink is reset to on so
    // the caret shows at once at its new place, and the input method is told the new cursor
    // rectangle and font.
    if (designing_ || !hasFocus() || !caretExists_)
        return;
    caretShown_ = true;
    caretPos_ = CaretPoint();
    caretBlinkOn_ = true;
    update();
    if (QInputMethod* im = QGuiApplication::inputMethod())
        im->update(Qt::ImCursorRectangle | Qt::ImFont);
}

void TSaNumEdit::DestroyEditCaret() {
    if (designing_)
        return;
    // The caret is hidden and the timer stopped; the repaint erases it.
    caretExists_ = false;
    caretShown_ = false;
    caretTimer_.stop();
    update();
}

// --- painting ---

void TSaNumEdit::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Border and the erased client area.
    if (borderStyle_ == bsSingle) {
        if (ctl3D_)
            qDrawShadePanel(&p, rect(), palette(), true, 2);
        else
            qDrawPlainRect(&p, rect(), palette().color(QPalette::WindowText), 1);
    }
    const QPoint origin = ClientOrigin();
    p.fillRect(contentsRect(), color_);

    QColor background, text;
    // Disabled wins over selection. A selection, which is always the whole number, uses the
    // highlight colours over the number and marks.
    if (!isEnabled()) {
        background = color_;
        text = disabledColor_;
    } else if (value_.SelLength() > 0) {
        background = palette().color(QPalette::Active, QPalette::Highlight);
        text = palette().color(QPalette::Active, QPalette::HighlightedText);
    } else {
        background = color_;
        text = palette().color(QPalette::Active, QPalette::Text);
    }

    const QRect leftRect = LeftMarkRect();
    const QRect textRect = TextRect();
    const QRect rightRect = RightMarkRect();
    // Remembered for mouseMoveEvent, which hit-tests drags against the number as it was last
    // drawn.
    paintedTextRect_ = textRect;

    // The background spans from the left mark to the right mark when they are set, so a highlight
    // covers the marks as well.
    QRect fill = textRect;
    if (!LeftMark().empty())
        fill.setLeft(leftRect.left());
    if (!RightMark().empty())
        fill.setRight(rightRect.right());
    // Clipping to the client area, then translating by its origin, lets the layout's
    // client-coordinate rectangles be drawn as they are.
    p.setClipRect(contentsRect());
    p.translate(origin);
    if (fill.width() > 0)
        p.fillRect(fill, background);

    p.setFont(CanvasFont());
    p.setPen(text);
    const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine;
    const std::string number = value_.NumberText(value_.Text());
    // Marks are drawn only beside a non-empty number text.
    if (!LeftMark().empty() && !number.empty())
        p.drawText(leftRect, flags, Q(LeftMark()));
    p.drawText(textRect, flags, Q(number));
    if (!RightMark().empty() && !number.empty())
        p.drawText(rightRect, flags, Q(RightMark()));

    // The caret is a filled bar in the current text colour, drawn only in the on phase of the
    // blink and while focused.
    if (caretShown_ && caretBlinkOn_ && hasFocus())
        p.fillRect(QRect(caretPos_, QSize(caretWidth_, lineHeight_)), text);
}

// --- keys ---

// A control inside a window has a form to move the focus in; a control that is its own
// window has none.
bool TSaNumEdit::HasParentForm() const {
    return window() != this;
}

// The move is queued, as a posted dialog message would be: the key's own handling
// finishes first, and a control deleted meanwhile moves nothing.
void TSaNumEdit::PostFocusMove(bool next) {
    QPointer<TSaNumEdit> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, next] {
            if (self)
                self->focusNextPrevChild(next);
        },
        Qt::QueuedConnection);
}

bool TSaNumEdit::KeyDown(int key, Qt::KeyboardModifiers shift) {
    // Modifier tests are exact equalities, so for example Ctrl+Shift+A matches no entry of the
    // table and the key stays unhandled here.
    const bool none = shift == Qt::NoModifier;
    const bool ctrl = shift == Qt::ControlModifier;
    // Shift with Left or Right selects everything, since the selection is all or nothing.
    if (shift == Qt::ShiftModifier && (key == Qt::Key_Left || key == Qt::Key_Right)) {
        SelectAll();
        return true;
    }
    if (ctrl && key == Qt::Key_A) {
        SelectAll();
        return true;
    }
    // Copy is allowed on a read-only control; Paste, Cut and deletion are not.
    if (ctrl && key == Qt::Key_C) {
        CopyToClipboard();
        return true;
    }
    if (none && (key == Qt::Key_PageUp || key == Qt::Key_PageDown || key == Qt::Key_End ||
                 key == Qt::Key_Home || key == Qt::Key_Left || key == Qt::Key_Right)) {
        ClearSelection();
        return true;
    }
    // Up and Down are always consumed. With ArrowFocusMove and the option for that direction set,
    // Up moves the focus to the previous control and Down to the next.
    if (none && (key == Qt::Key_Up || key == Qt::Key_Down)) {
        ClearSelection();
        const bool up = key == Qt::Key_Up;
        if (arrowFocusMove_ && value_.Options().Contains(up ? eoArrowUp : eoArrowDown) &&
            HasParentForm())
            PostFocusMove(!up);
        return true;
    }
    if (ctrl && !ReadOnly() && key == Qt::Key_V) {
        PasteFromClipboard();
        return true;
    }
    if (ctrl && !ReadOnly() && key == Qt::Key_X) {
        CutToClipboard();
        return true;
    }
    if (none && !ReadOnly() && (key == Qt::Key_Backspace || key == Qt::Key_Delete)) {
        // Backspace and Delete both remove the last character.
        value_.DeleteLast();
        return true;
    }
    return false;
}

void TSaNumEdit::KeyPressChar(char32_t ch, bool& consumed) {
    // A handler that sets the character to 0 consumes the key without the value seeing it.
    if (OnKeyPress) {
        OnKeyPress(this, ch);
        if (ch == 0) {
            consumed = true;
            return;
        }
    }
    // Enter with EnterFocusMove on a writable control moves the focus and never reaches the value;
    // on a read-only control, or with the switch off, it goes on to the value's KeyPress.
    if (ch == 13 && !ReadOnly()) {
        if (enterFocusMove_) {
            if (HasParentForm()) {
                PostFocusMove(true);
                consumed = true;
            }
            return; // without a form the key is left alone
        }
    }
    value_.KeyPress(ch);
    consumed = true;
}

void TSaNumEdit::keyPressEvent(QKeyEvent* e) {
    // Only Shift, Ctrl and Alt are kept, so flags such as the keypad one do not spoil the exact
    // comparisons in KeyDown.
    const Qt::KeyboardModifiers shift =
        e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    int key = e->key();
    bool consumed = false;
    // A handler that zeroes the key marks it consumed and skips both the key-down table and the
    // character handling below.
    if (OnKeyDown) {
        OnKeyDown(this, key, shift);
        if (key == 0)
            consumed = true;
    }
    if (key != 0)
        consumed = KeyDown(key, shift);

    // The character of the key. Delete has none, and Alt combinations are menu keys.
    if (!(shift & Qt::AltModifier) && key != 0) {
        // Each character of the key's text is handled on its own; DEL (127) and NUL are skipped.
        for (char32_t ch : e->text().toUcs4()) {
            if (ch == 127 || ch == 0)
                continue;
            // Ctrl+letter arrives as its control character (Ctrl+A is 1), which the value
            // takes without effect: the key-down table already did the work.
            if ((shift & Qt::ControlModifier) && ch < 128 && std::isalpha(static_cast<int>(ch)))
                ch = static_cast<char32_t>(std::toupper(static_cast<int>(ch)) - 'A' + 1);
            KeyPressChar(TSaNumEditValue::MapInputChar(ch), consumed);
        }
    }
    if (consumed)
        e->accept();
    else
        e->ignore();
}

void TSaNumEdit::keyReleaseEvent(QKeyEvent* e) {
    int key = e->key();
    // Changes the handler makes to the key have no effect, and the release is always ignored so
    // that it propagates to the parent.
    if (OnKeyUp)
        OnKeyUp(this, key,
                e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier));
    e->ignore();
}

void TSaNumEdit::inputMethodEvent(QInputMethodEvent* e) {
    bool consumed = false;
    // Only committed text is used; preedit text is never shown. The event is accepted even when
    // the value rejected every character.
    for (char32_t ch : e->commitString().toUcs4())
        KeyPressChar(TSaNumEditValue::MapInputChar(ch), consumed);
    e->accept();
}

QVariant TSaNumEdit::inputMethodQuery(Qt::InputMethodQuery query) const {
    switch (query) {
    case Qt::ImEnabled:
        // Input methods are reported enabled unless ImeMode is imDisable, and they are asked for
        // formatted numbers only.
        return imeMode_ != imDisable;
    case Qt::ImCursorRectangle:
        return QRect(ClientOrigin() + CaretPoint(), QSize(caretWidth_, lineHeight_));
    case Qt::ImFont:
        return font();
    case Qt::ImHints:
        return static_cast<int>(Qt::ImhFormattedNumbersOnly);
    default:
        return QWidget::inputMethodQuery(query);
    }
}

// --- commands ---

void TSaNumEdit::SelectAll() {
    value_.SelectAll();
}

void TSaNumEdit::ClearSelection() {
    value_.ClearSelection();
}

void TSaNumEdit::ClearValue() {
    value_.ClearValue();
}

void TSaNumEdit::Undo() {
    value_.Undo();
}

void TSaNumEdit::CopyToClipboard() {
    // When the value gives no copy text the clipboard is left as it was.
    if (const auto text = value_.CopyText())
        QGuiApplication::clipboard()->setText(Q(*text));
}

// The clipboard gets the text before the value is emptied, so that an OnChange handler
// finds it there.
void TSaNumEdit::CutToClipboard() {
    if (!value_.CopyText())
        return;
    QGuiApplication::clipboard()->setText(Q(*value_.CopyText()));
    value_.Cut();
}

void TSaNumEdit::PasteFromClipboard() {
    if (!ClipboardHasText())
        return;
    // The clipboard text reaches the value as UTF-8.
    value_.Paste(QGuiApplication::clipboard()->text().toStdString());
}

void TSaNumEdit::MenuPopup() {
    // Opening the menu focuses the control first, as a click would. Only the built-in menu's items
    // are enabled or disabled here; a form's own popup menu is shown unchanged.
    if (!hasFocus())
        setFocus(Qt::OtherFocusReason);
    const bool clip = ClipboardHasText();
    for (QAction* action : builtInMenu_->actions()) {
        const int tag = action->data().toInt();
        if (!action->isSeparator())
            action->setEnabled(value_.MenuItemEnabled(tag, clip));
    }
}

void TSaNumEdit::MenuClick(int tag) {
    // The Delete item empties the whole value; separator tags fall to the default and do nothing.
    switch (tag) {
    case mtUndo:
        Undo();
        break;
    case mtCut:
        CutToClipboard();
        break;
    case mtCopy:
        CopyToClipboard();
        break;
    case mtPaste:
        PasteFromClipboard();
        break;
    case mtDelete:
        ClearValue();
        break;
    case mtSelectAll:
        SelectAll();
        break;
    default:
        break;
    }
}

void TSaNumEdit::contextMenuEvent(QContextMenuEvent* e) {
    // Without any menu the event is ignored, so a parent widget may handle it.
    if (!popupMenu_) {
        e->ignore();
        return;
    }
    popupMenu_->exec(e->globalPos());
    e->accept();
}

// --- mouse and focus ---

void TSaNumEdit::mousePressEvent(QMouseEvent* e) {
    // Designing keeps the focus where it is. A left press clears the selection unless it is the
    // press replayed from a double click.
    if (!designing_ && !hasFocus())
        setFocus(Qt::MouseFocusReason);
    if (e->button() == Qt::LeftButton && !afterDoubleClick_)
        ClearSelection();
    const QPoint pos = e->position().toPoint();
    if (OnMouseDown)
        OnMouseDown(this, e->button(), e->modifiers(), pos.x(), pos.y());
    afterDoubleClick_ = false;
}

void TSaNumEdit::mouseMoveEvent(QMouseEvent* e) {
    const QPoint pos = e->position().toPoint();
    // Dragging over the number as last painted selects all of it (there is no partial
    // selection).
    if (e->buttons() & Qt::LeftButton) {
        // The range is in client coordinates and includes both ends, left through left plus width.
        const int x = pos.x() - ClientOrigin().x();
        if (x >= paintedTextRect_.left() && x <= paintedTextRect_.left() + paintedTextRect_.width())
            SelectAll();
    }
    if (OnMouseMove)
        OnMouseMove(this, e->modifiers(), pos.x(), pos.y());
}

void TSaNumEdit::mouseReleaseEvent(QMouseEvent* e) {
    const QPoint pos = e->position().toPoint();
    // OnClick fires only for a left release inside the widget; OnMouseUp fires for every release.
    if (e->button() == Qt::LeftButton && rect().contains(pos) && OnClick)
        OnClick(this);
    if (OnMouseUp)
        OnMouseUp(this, e->button(), e->modifiers(), pos.x(), pos.y());
}

void TSaNumEdit::mouseDoubleClickEvent(QMouseEvent* e) {
    // A double click with another button is handled as a plain press.
    if (e->button() != Qt::LeftButton) {
        mousePressEvent(e);
        return;
    }
    SelectAll();
    if (OnDblClick)
        OnDblClick(this);
    afterDoubleClick_ = true;
    // Qt delivers the double click's second button-down only as this event, with no
    // press of its own: it runs the press steps here, which keep the selection and clear
    // the flag, so that the next single click clears the selection again.
    mousePressEvent(e);
}

// A context menu or another window taking the focus is not a move to another control:
// the selection and the value stay as they are.
static bool MovesWithinForm(Qt::FocusReason reason) {
    return reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason;
}

void TSaNumEdit::focusInEvent(QFocusEvent* e) {
    QWidget::focusInEvent(e);
    // The caret is made for every focus gain; OnEnter and AutoSelect act only on moves within the
    // form.
    CreateEditCaret();
    if (!MovesWithinForm(e->reason()))
        return;
    if (OnEnter)
        OnEnter(this);
    if (autoSelect_)
        SelectAll();
}

void TSaNumEdit::focusOutEvent(QFocusEvent* e) {
    QWidget::focusOutEvent(e);
    DestroyEditCaret();
    if (!MovesWithinForm(e->reason()))
        return;
    // OnExit runs before DropLoneMinus and the selection clear, so its handler sees the value as
    // typed.
    if (OnExit)
        OnExit(this);
    value_.DropLoneMinus();
    if (hideSelection_)
        ClearSelection();
}

void TSaNumEdit::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // The layout depends on the client size, so a resize repaints and moves the caret.
    update();
    if (hasFocus())
        UpdateCaretPos();
}

bool TSaNumEdit::event(QEvent* e) {
    // A ParentChange during construction is skipped because the constructor calls ParentChanged
    // itself; removal from a parent does nothing.
    if (e->type() == QEvent::ParentChange && parentWidget() && !creating_)
        ParentChanged();
    return QWidget::event(e);
}

void TSaNumEdit::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    switch (e->type()) {
    case QEvent::FontChange:
        if (creating_)
            break;
        // The caret is taken down around the re-measure and made again, so it restarts at the new
        // place with the new width.
        if (hasFocus())
            DestroyEditCaret();
        MeasureFont();
        AdjustHeight();
        AdjustWidth();
        if (hasFocus())
            CreateEditCaret();
        break;
    case QEvent::EnabledChange:
        // Enabling or disabling only changes the colours paintEvent picks.
        update();
        break;
    default:
        break;
    }
}

// --- property writers ---

std::string TSaNumEdit::GetText() const {
    return value_.Text();
}

void TSaNumEdit::SetText(const std::string& s) {
    // The value's OnUpdate and OnChange callbacks take care of the repaint and notification.
    value_.SetText(s);
}

void TSaNumEdit::SetIntegerLength(int n) {
    // The value reports whether the write changed anything, and only then are width, paint and
    // caret updated.
    FormatChanged(value_.SetIntegerLength(n));
}

void TSaNumEdit::SetDecimalLength(int n) {
    FormatChanged(value_.SetDecimalLength(n));
}

void TSaNumEdit::SetMinus(bool on) {
    FormatChanged(value_.SetMinus(on));
}

void TSaNumEdit::SetComma(bool on) {
    FormatChanged(value_.SetComma(on));
}

void TSaNumEdit::SetDecimalFixed(bool on) {
    FormatChanged(value_.SetDecimalFixed(on));
}

void TSaNumEdit::SetIntegerFixed(bool on) {
    FormatChanged(value_.SetIntegerFixed(on));
}

void TSaNumEdit::SetLeftMark(const std::string& mark) {
    FormatChanged(value_.SetLeftMark(mark));
}

void TSaNumEdit::SetRightMark(const std::string& mark) {
    FormatChanged(value_.SetRightMark(mark));
}

// Negative margins are ignored.
void TSaNumEdit::SetTopMargin(int n) {
    // An equal value changes nothing, since SetProperty returns before the follow-ups.
    if (n >= 0)
        SetProperty(topMargin_, n, fuHeight | fuRefresh);
}

void TSaNumEdit::SetBottomMargin(int n) {
    if (n >= 0)
        SetProperty(bottomMargin_, n, fuHeight | fuRefresh);
}

void TSaNumEdit::SetLeftMargin(int n) {
    if (n >= 0)
        SetProperty(leftMargin_, n, fuWidth | fuRefresh);
}

void TSaNumEdit::SetRightMargin(int n) {
    if (n >= 0)
        SetProperty(rightMargin_, n, fuWidth | fuRefresh);
}

void TSaNumEdit::SetAlignment(TAlignment a) {
    SetProperty(alignment_, a, fuRefresh);
}

void TSaNumEdit::SetVertAlignment(TVertAlignment a) {
    SetProperty(vertAlignment_, a, fuRefresh);
}

void TSaNumEdit::SetAutoSize(bool on) {
    // Height and width both depend on AutoSize, so both are recomputed.
    SetProperty(autoSize_, on, fuHeight | fuWidth | fuRefresh);
}

void TSaNumEdit::SetBorderStyle(TBorderStyle b) {
    // The frame width changes with the border style, so the margins are reset before the size is
    // adjusted.
    SetProperty(borderStyle_, b, fuFrame | fuHeight | fuWidth | fuRefresh);
}

// While the constructor runs only the flag is stored. Without a border the 3-D look
// leaves the frame alone; the control is repainted, the caret is not moved.
void TSaNumEdit::SetCtl3D(bool on) {
    unsigned followUps = 0;
    if (!creating_)
        followUps = (borderStyle_ == bsSingle ? fuFrame : 0u) | fuHeight | fuWidth | fuPaint;
    SetProperty(ctl3D_, on, followUps);
}

void TSaNumEdit::SetAutoSelect(bool on) {
    SetProperty(autoSelect_, on, fuPaint);
}

void TSaNumEdit::SetDisabledColor(const QColor& c) {
    SetProperty(disabledColor_, c, fuPaint);
}

void TSaNumEdit::SetColor(const QColor& c) {
    SetProperty(color_, c, fuPaint);
}

void TSaNumEdit::SetImeMode(TImeMode m) {
    // Only the widget's input-method attribute follows ImeMode; ImEnabled in inputMethodQuery
    // reads the same field.
    SetProperty(imeMode_, m, fuInputMethod);
}

} // namespace qd
