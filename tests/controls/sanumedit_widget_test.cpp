// The numeric edit as a widget, driven with real key, mouse and input-method events.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QImage>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <functional>
#include <memory>

#include "controls/fmteditbeep.h"
#include "controls/sanumedit.h"
#include "support/qtwait.h"

namespace qd {
namespace {

using test::WaitFor;
using test::WaitForPostedEvents;

// Fixture that puts the numeric edit between two line edits on a shown, active form, so focus
// moves have a field before and after it. It counts refusal beeps through the beep hook and value
// changes through OnChange.
class NumEditWidget : public ::testing::Test {
protected:
    void SetUp() override {
        // SetEditBeepHook hands back the hook it replaces. That hook is kept so TearDown can put
        // it back after this test's lambda, which captures the fixture, is no longer wanted.
        previousHook_ = SetEditBeepHook([this] { ++beeps; });
        form = std::make_unique<QWidget>();
        form->resize(300, 200);
        before = new QLineEdit(form.get());
        edit = new TSaNumEdit(form.get());
        after = new QLineEdit(form.get());
        before->move(0, 0);
        edit->move(0, 40);
        after->move(0, 80);
        // Each accepted edit raises OnChange once. For example, two accepted digits give changes
        // == 2.
        edit->OnChange = [this](TSaNumEdit*) { ++changes; };
        form->show();
        // Key events from QTest and the focus checks need the form to be the active window. The
        // ASSERT stops the test at once if activation times out.
        QApplication::setActiveWindow(form.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        edit->setFocus();
        // Delivers the pending focus-in and show events, so every test starts with the edit
        // focused and laid out.
        QApplication::processEvents();
    }
    void TearDown() override {
        // Destroying the form deletes the three child widgets, which it owns as their parent. The
        // earlier beep hook goes back only after that.
        form.reset();
        SetEditBeepHook(previousHook_);
    }

    // Pixel advance of the string in the edit's current font, plus one. Every expected width below
    // uses this extra pixel, so Width("5") is the advance of one digit plus 1.
    int Width(const QString& s) const {
        return QFontMetrics(edit->font()).horizontalAdvance(s) + 1;
    }

    // Owns the form and, through Qt parenting, before, edit and after. The raw pointers die with
    // it.
    std::unique_ptr<QWidget> form;
    QLineEdit* before = nullptr;
    TSaNumEdit* edit = nullptr;
    QLineEdit* after = nullptr;
    // Refusal beeps counted through the hook since SetUp.
    int beeps = 0;
    // OnChange calls counted since SetUp.
    int changes = 0;

private:
    // The hook in force before SetUp, restored in TearDown.
    std::function<void()> previousHook_;
};

TEST_F(NumEditWidget, Defaults) {
    // A separate edit with no parent, not the fixture's focused one, so only freshly constructed
    // values are seen.
    TSaNumEdit e;
    EXPECT_EQ(e.Alignment(), taRightJustify);
    EXPECT_FALSE(e.ArrowFocusMove());
    EXPECT_TRUE(e.AutoSelect());
    EXPECT_TRUE(e.AutoSize());
    EXPECT_EQ(e.BorderStyle(), bsSingle);
    EXPECT_EQ(e.BottomMargin(), 2);
    EXPECT_TRUE(e.Comma());
    EXPECT_FALSE(e.DecimalFixed());
    EXPECT_EQ(e.DecimalLength(), 3);
    EXPECT_FALSE(e.EnterFocusMove());
    EXPECT_TRUE(e.ErrorBeep());
    EXPECT_TRUE(e.HideSelection());
    EXPECT_FALSE(e.ImageCopy());
    EXPECT_FALSE(e.IntegerFixed());
    EXPECT_EQ(e.IntegerLength(), 9);
    EXPECT_EQ(e.LeftMargin(), 2);
    EXPECT_EQ(e.LeftMark(), "");
    EXPECT_TRUE(e.Minus());
    EXPECT_TRUE((e.Options() == TSaNumEditOptions{eoArrowUp, eoArrowDown}));
    EXPECT_FALSE(e.ReadOnly());
    EXPECT_EQ(e.RightMargin(), 2);
    EXPECT_EQ(e.RightMark(), "");
    EXPECT_EQ(e.Text(), "");
    EXPECT_EQ(e.TopMargin(), 2);
    EXPECT_EQ(e.VertAlignment(), taVCenter);
    EXPECT_TRUE(e.Ctl3D());
    EXPECT_EQ(e.ImeMode(), imDontCare);
    EXPECT_EQ(e.CaretWidth(), 1);
    // Without a parent the size is 121 by 20. BordersParentAndDesignWidth shows the height
    // changing once a parent is set.
    EXPECT_EQ(e.width(), 121);
    EXPECT_EQ(e.height(), 20);
    EXPECT_EQ(e.PopupMenu(), e.BuiltInMenu());
    EXPECT_EQ(e.cursor().shape(), Qt::IBeamCursor);
    EXPECT_FALSE(e.CanUndo());
}

TEST_F(NumEditWidget, TypingWithIntegerLengthTwo) {
    // With two integer digits, the third typed digit is refused. That gives one beep and only two
    // changes, one for each accepted digit.
    edit->SetIntegerLength(2);
    QTest::keyClicks(edit, "123");
    EXPECT_EQ(edit->Text(), "12");
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(changes, 2);
    edit->SetText("");
    // An empty value with a fixed integer part still displays a single zero.
    edit->SetIntegerFixed(true);
    EXPECT_EQ(edit->DisplayText(), "0");
}

TEST_F(NumEditWidget, CaretStandsAfterTypedDigits) {
    ASSERT_TRUE(edit->hasFocus());
    QTest::keyClicks(edit, "12");
    ASSERT_TRUE(edit->CaretVisible());
    // Right alignment: the number ends at CW - RightMargin - 1, the caret just before.
    EXPECT_EQ(edit->CaretPosition().x(), edit->ClientWidth() - edit->RightMargin() - 2);
    // Vertical centering of the caret. By default ClientHeight is LineHeight + 4, so (4 - 4) / 2 +
    // 2 gives 2, the top margin.
    const int top = (edit->ClientHeight() - edit->LineHeight() - 4) / 2 + 2;
    EXPECT_EQ(edit->CaretPosition().y(), top);

    // A fixed field on the left: the digit is drawn right-aligned in "-00".
    edit->SetText("");
    edit->SetAlignment(taLeftJustify);
    edit->SetIntegerLength(2);
    // A fixed field of two integer digits is as wide as "-00". The lone digit is right-aligned in
    // it: text left = left margin 2 + Width("-00") - Width("5"). The caret stands one pixel inside
    // the field's right end.
    edit->SetIntegerFixed(true);
    QTest::keyClicks(edit, "5");
    EXPECT_EQ(edit->FieldRect().width(), Width("-00"));
    EXPECT_EQ(edit->TextRect().left(), 2 + Width("-00") - Width("5"));
    EXPECT_EQ(edit->CaretPosition().x(), 2 + Width("-00") - 1);

    // Padding zeros: 5.1 shows 5.10 and the caret stands after 5.1.
    edit->SetIntegerFixed(false);
    edit->SetAlignment(taRightJustify);
    // With two fixed decimals, "5.1" is displayed as "5.10". The padding zero is drawn but lies
    // right of the caret.
    edit->SetDecimalFixed(true);
    edit->SetDecimalLength(2);
    edit->SetText("");
    QTest::keyClicks(edit, "5.1");
    EXPECT_EQ(edit->DisplayText(), "5.10");
    const QRect text = edit->TextRect();
    // The right-aligned number ends at ClientWidth - right margin 2 - 1, so its left edge is that
    // minus Width("5.10").
    EXPECT_EQ(text.left(), edit->ClientWidth() - 2 - 1 - Width("5.10"));
    EXPECT_EQ(edit->CaretPosition().x(), text.left() + Width("5.1") - 1);
}

TEST_F(NumEditWidget, MarksFollowTheNumber) {
    edit->SetRightMark(" kg");
    edit->SetLeftMark("$");
    // An empty value reserves no room for the marks.
    EXPECT_EQ(edit->RightMarkRect().width(), 0);
    // Once there is a value, the marks get rectangles. The right mark starts where the number ends
    // and takes over the right edge at ClientWidth - 3. The left mark ends where the number
    // starts.
    edit->SetText("42");
    const QRect text = edit->TextRect();
    const QRect right = edit->RightMarkRect();
    const QRect left = edit->LeftMarkRect();
    EXPECT_EQ(right.left(), text.left() + text.width());
    EXPECT_EQ(right.left() + right.width(), edit->ClientWidth() - 2 - 1);
    EXPECT_EQ(left.left() + left.width(), text.left());
    // DisplayText joins the left mark, the number and the right mark: "$42" + " kg".
    EXPECT_EQ(edit->DisplayText(), "$42 kg");
}

TEST_F(NumEditWidget, SizingAndWidthStop) {
    EXPECT_EQ(edit->ClientHeight(), edit->LineHeight() + 4); // automatic height
    // The default margins give 2 + 2 = 4 extra pixels. A top margin of 5 makes it 5 + 2 = 7.
    edit->SetTopMargin(5);
    EXPECT_EQ(edit->ClientHeight(), edit->LineHeight() + 7);
    // With the single border the available width is ClientWidth - 8. Without a border, below, it
    // is ClientWidth - 6.
    EXPECT_EQ(edit->AvailableWidth(), edit->ClientWidth() - 8);
    QFont bold = edit->font();
    bold.setBold(true);
    edit->setFont(bold);
    // A bold font widens the caret from 1 to 2. The line height follows the new font's metrics.
    EXPECT_EQ(edit->CaretWidth(), 2);
    EXPECT_EQ(edit->LineHeight(), QFontMetrics(bold).height());

    // A control only wide enough for a few digits refuses the next one.
    edit->resize(Width("1,23") + 8 + 4, edit->height());
    // The option set is replaced, not added to. The arrow options of the default set are gone
    // here.
    edit->SetOptions({eoORInputStop});
    QTest::keyClicks(edit, "12345");
    EXPECT_EQ(edit->Text(), "123");
    EXPECT_EQ(beeps, 2);
}

TEST_F(NumEditWidget, BordersParentAndDesignWidth) {
    edit->SetBorderStyle(bsNone);
    // Without a border the client area is the whole widget.
    EXPECT_EQ(edit->ClientWidth(), edit->width());
    EXPECT_EQ(edit->AvailableWidth(), edit->ClientWidth() - 6);
    EXPECT_EQ(edit->height(), edit->LineHeight() + 4); // automatic height without border
    // With AutoSize off, a margin change no longer resizes. The height stays at LineHeight + 4.
    edit->SetAutoSize(false);
    edit->SetBottomMargin(10);
    EXPECT_EQ(edit->height(), edit->LineHeight() + 4);

    // A control made without a parent sizes itself when it gets one.
    TSaNumEdit* late = new TSaNumEdit();
    // Still the parentless default of 20. The client height only follows the line height after
    // setParent.
    EXPECT_EQ(late->height(), 20);
    late->setParent(form.get());
    EXPECT_EQ(late->ClientHeight(), late->LineHeight() + 4);

    // Only while designing does the width follow the widest number.
    const int before = late->width();
    late->SetOptions({eoAutoWidthSize});
    late->SetIntegerLength(3);
    // eoAutoWidthSize alone does not resize outside design mode.
    EXPECT_EQ(late->width(), before);
    late->SetDesigning(true);
    late->SetIntegerLength(4);
    // In design mode the widest number for four integer and three decimal digits, with comma and
    // minus, is "-0,000.000". The client width becomes its Width plus 6.
    EXPECT_EQ(late->ClientWidth(), Width("-0,000.000") + 2 + 2 + 2);
}

TEST_F(NumEditWidget, SelectionKeys) {
    edit->SetText("1234");
    QTest::keyClick(edit, Qt::Key_Home);
    EXPECT_EQ(edit->SelLength(), 0);
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    // Select-all reports 5 for the value "1234", the length of the displayed "1,234".
    EXPECT_EQ(edit->SelLength(), 5);
    QTest::keyClick(edit, Qt::Key_Left);
    EXPECT_EQ(edit->SelLength(), 0);
    QTest::keyClick(edit, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(edit->SelLength(), 5);
    QTest::keyClick(edit, Qt::Key_End);
    EXPECT_EQ(edit->SelLength(), 0);
    // None of the navigation or selection keys is refused, and the value is untouched.
    EXPECT_EQ(beeps, 0);
    EXPECT_EQ(edit->Text(), "1234");
}

TEST_F(NumEditWidget, ClipboardKeys) {
    edit->SetText("1234567");
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier);
    // Without ImageCopy the clipboard gets the bare value, with no grouping commas.
    EXPECT_EQ(QApplication::clipboard()->text(), "1234567");
    edit->SetImageCopy(true);
    edit->SetRightMark("円");
    QTest::keyClick(edit, Qt::Key_X, Qt::ControlModifier);
    // With ImageCopy the clipboard gets the value as displayed, commas and right mark included.
    // Cut then empties the value, raising OnChange once.
    EXPECT_EQ(QApplication::clipboard()->text(), QString::fromUtf8("1,234,567円"));
    EXPECT_EQ(edit->Text(), "");
    EXPECT_EQ(changes, 1);
    QApplication::clipboard()->setText("34");
    edit->SetText("12");
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    // The pasted "34" goes in after "12", giving "1234" with no beep.
    EXPECT_EQ(edit->Text(), "1234");
    EXPECT_EQ(beeps, 0);
    // Read-only: paste and cut do nothing, copy still works.
    edit->SetReadOnly(true);
    // In read-only mode, paste, typing and Backspace all leave the value as it was.
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClicks(edit, "9");
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(edit->Text(), "1234");
}

TEST_F(NumEditWidget, BackspaceDeleteAndMinus) {
    QTest::keyClicks(edit, "1.5");
    QTest::keyClick(edit, Qt::Key_Backspace);
    // Removing the 5 leaves "1.", which reads back as "1".
    EXPECT_EQ(edit->Text(), "1");
    QTest::keyClicks(edit, "2-");
    // A typed minus puts the sign in front of the number, even with the caret after the digits. A
    // second minus, below, removes it.
    EXPECT_EQ(edit->Text(), "-12");
    QTest::keyClick(edit, Qt::Key_Delete);
    EXPECT_EQ(edit->Text(), "-1");
    QTest::keyClick(edit, Qt::Key_Minus);
    EXPECT_EQ(edit->Text(), "1");
    EXPECT_EQ(beeps, 0);
    // A letter is refused with one beep.
    QTest::keyClicks(edit, "x");
    EXPECT_EQ(beeps, 1);
}

TEST_F(NumEditWidget, EnterMovesFocusOnlyWhenAsked) {
    QTest::keyClick(edit, Qt::Key_Return);
    // Without EnterFocusMove, Return is treated as a typed character and refused.
    EXPECT_EQ(beeps, 1);   // a refused character
    WaitForPostedEvents(); // a focus move would be a queued call
    EXPECT_TRUE(edit->hasFocus());
    edit->SetEnterFocusMove(true);
    QTest::keyClick(edit, Qt::Key_Return);
    // With the option set, Return moves focus to the next field and does not beep.
    EXPECT_TRUE(WaitFor([&] { return after->hasFocus(); }));
    EXPECT_EQ(beeps, 1);
}

TEST_F(NumEditWidget, ArrowsMoveFocusWithArrowFocusMove) {
    QTest::keyClick(edit, Qt::Key_Down);
    WaitForPostedEvents(); // a focus move would be a queued call
    // Without ArrowFocusMove, Down stays in the control.
    EXPECT_TRUE(edit->hasFocus());
    edit->SetArrowFocusMove(true);
    QTest::keyClick(edit, Qt::Key_Down);
    // Down goes to the field created after the edit, Up to the one created before.
    EXPECT_TRUE(WaitFor([&] { return after->hasFocus(); }));
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Up);
    EXPECT_TRUE(WaitFor([&] { return before->hasFocus(); }));
    // Without eoArrowUp the Up key stays in the control.
    edit->setFocus();
    edit->SetOptions({eoArrowDown});
    QTest::keyClick(edit, Qt::Key_Up);
    WaitForPostedEvents();
    EXPECT_TRUE(edit->hasFocus());
}

TEST_F(NumEditWidget, FocusSelectsAllAndLeavingDropsLoneMinus) {
    edit->SetText("77");
    after->setFocus();
    edit->setFocus(Qt::TabFocusReason);
    // Focus by Tab selects the whole value, here both characters of "77".
    EXPECT_EQ(edit->SelLength(), 2);
    QTest::keyClick(edit, Qt::Key_Minus); // replaces the selection: a lone minus
    EXPECT_EQ(edit->Text(), "-");
    after->setFocus(Qt::TabFocusReason);
    // Leaving with only a minus sign empties the value and hides the caret.
    EXPECT_EQ(edit->Text(), "");
    EXPECT_FALSE(edit->CaretVisible());

    // Replaces the option set. With eoMinusOnly a lone minus survives losing focus.
    edit->SetOptions({eoMinusOnly});
    edit->setFocus(Qt::TabFocusReason);
    QTest::keyClick(edit, Qt::Key_Minus);
    after->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(edit->Text(), "-");
}

TEST_F(NumEditWidget, InputMethodDigitsAreMapped) {
    QInputMethodEvent ime;
    ime.setCommitString(QString::fromUtf8("１２．５"));
    QApplication::sendEvent(edit, &ime);
    // Full-width digits and a full-width point in a committed input-method string are stored as
    // their ASCII forms.
    EXPECT_EQ(edit->Text(), "12.5");
    QInputMethodEvent minus;
    minus.setCommitString(QString::fromUtf8("－"));
    QApplication::sendEvent(edit, &minus);
    EXPECT_EQ(edit->Text(), "-12.5");
    // Each committed character counts as one change: four in the first event plus one for the
    // minus give 5.
    EXPECT_EQ(changes, 5);
}

TEST_F(NumEditWidget, MouseSelection) {
    edit->SetText("123");
    // Painted once before the clicks.
    edit->repaint();
    QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(edit->SelLength(), 0);
    // A double click as Qt delivers it: press, release, the double-click event for the
    // second button-down (no press of its own), release. The selection stays, and the
    // mouse-down steps ran for the second button-down too.
    int downs = 0;
    // Counts every mouse-down the edit reports, including the one for a double-click event.
    edit->OnMouseDown = [&](TSaNumEdit*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
        ++downs;
    };
    QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QTest::mouseDClick(edit, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QTest::mouseRelease(edit, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    // The double click selects all three digits of "123".
    EXPECT_EQ(edit->SelLength(), 3);
    EXPECT_EQ(downs, 2);
    // The next single click clears the selection.
    QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(edit->SelLength(), 0);
}

// Opens the context menu with a real event and reports the enabled items.
std::vector<bool> MenuStates(TSaNumEdit* edit, QStringList* captions = nullptr) {
    // Filled by the timer callback below. This relies on that callback running before the function
    // returns.
    std::vector<bool> states;
    // A zero-delay timer runs on the next event-loop pass, which here is the loop of the menu
    // opened during sendEvent. Reading the actions there and closing the menu lets sendEvent
    // return.
    QTimer::singleShot(0, [&] {
        QMenu* menu = edit->BuiltInMenu();
        for (QAction* a : menu->actions()) {
            states.push_back(a->isEnabled());
            if (captions)
                *captions << a->text();
        }
        menu->close();
    });
    // A mouse-reason event at (5, 5) in the edit, with the matching global position.
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5),
                            edit->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(edit, &event);
    return states;
}

TEST_F(NumEditWidget, ContextMenuEnabledItems) {
    // An empty clipboard leaves Paste disabled in the first state.
    QApplication::clipboard()->clear();
    QStringList captions;
    edit->SetText("12");
    std::vector<bool> s = MenuStates(edit, &captions);
    // Eight entries. Positions 1 and 6 have no caption checked and read enabled in all three
    // states below.
    ASSERT_EQ(s.size(), 8u);
    EXPECT_EQ(captions[0], QString::fromUtf8("元に戻す(&U)"));
    EXPECT_EQ(captions[2], QString::fromUtf8("切り取り(&T)"));
    EXPECT_EQ(captions[3], QString::fromUtf8("コピー(&C)"));
    EXPECT_EQ(captions[4], QString::fromUtf8("貼り付け(&P)"));
    EXPECT_EQ(captions[5], QString::fromUtf8("削除(&D)"));
    EXPECT_EQ(captions[7], QString::fromUtf8("すべて選択(&A)"));
    // Undo, cut, copy, paste, delete off; select all on.
    EXPECT_EQ(s, (std::vector<bool>{false, true, false, false, false, false, true, true}));

    // Typing makes Undo available. Select-all then enables Cut, Copy and Delete, and disables
    // Select All itself. Text on the clipboard enables Paste.
    QTest::keyClicks(edit, "3");
    edit->SelectAll();
    QApplication::clipboard()->setText("5");
    s = MenuStates(edit);
    EXPECT_EQ(s, (std::vector<bool>{true, true, true, true, true, true, true, false}));

    edit->SetReadOnly(true);
    s = MenuStates(edit);
    // In read-only mode only Copy, at position 3, stays on among the working items. Undo goes off
    // as well.
    EXPECT_EQ(s, (std::vector<bool>{false, true, false, true, false, false, true, false}));

    // The items do their work.
    edit->SetReadOnly(false);
    edit->MenuClick(mtDelete);
    EXPECT_EQ(edit->Text(), "");
    // Undo brings back the value that Delete removed, including the typed 3.
    edit->MenuClick(mtUndo);
    EXPECT_EQ(edit->Text(), "123");
}

TEST_F(NumEditWidget, PaintsSelectionOverTheNumberOnly) {
    edit->SetText("8");
    edit->ClearSelection();
    const QRect text = edit->TextRect();
    // TextRect is relative to the client area. Adding the contents rectangle's top-left converts
    // it to the grabbed image's coordinates.
    const QPoint origin = edit->contentsRect().topLeft();
    // A pixel of the number's rectangle below the digit, and one left of it.
    const QPoint inside = origin + QPoint(text.left() + 1, text.top() + text.height() - 1);
    const QPoint outside = origin + QPoint(text.left() - 10, text.top() + 1);
    // The Active group's highlight, since the edit's window is active.
    const QColor highlight = edit->palette().color(QPalette::Active, QPalette::Highlight);

    QImage plain = edit->grab().toImage();
    // Unselected, the pixel under the digit shows the control's background colour.
    EXPECT_EQ(plain.pixelColor(inside), edit->Color());
    edit->SelectAll();
    QImage selected = edit->grab().toImage();
    // A selection fills the number's whole rectangle, below the glyph too, but nothing outside it.
    EXPECT_EQ(selected.pixelColor(inside), highlight);
    EXPECT_EQ(selected.pixelColor(outside), edit->Color());
    // The rectangle recorded by the last paint equals the one the layout reports.
    EXPECT_EQ(edit->PaintedTextRect(), text);

    // An empty value draws nothing.
    edit->SetText("");
    QImage empty = edit->grab().toImage();
    // With no value, nothing is painted over the background.
    EXPECT_EQ(empty.pixelColor(inside), edit->Color());
}

} // namespace
} // namespace qd
