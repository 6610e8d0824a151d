// The card editor windows, driven offscreen through the main window.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <functional>
#include <unistd.h>

#include "controls/fmtedit.h"
#include "controls/newopendialog.h"
#include "controls/sanumedit.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/linesfile.h"
#include "scheduler/itemedit.h"
#include "scheduler/quorinform.h"

using namespace qd;
namespace fs = std::filesystem;

namespace {

// An open dialog that "chooses" a given file instead of asking a person.
class ChoosingDialog : public TNewOpenDialog {
public:
    // Keeps the path to hand back; an empty choice plays the part of a cancelled dialog.
    ChoosingDialog(QObject* owner, std::string choice) : TNewOpenDialog(owner), choice_(choice) {}
    // With an empty choice the file name is left untouched and false is returned, as after a
    // cancel; otherwise the name is set first so the caller reads it after success.
    bool Execute() override {
        if (choice_.empty())
            return false;
        SetFileName(choice_);
        return true;
    }

private:
    std::string choice_;
};

// Each test gets its own temporary folder, a responder that records every message text, and a
// shown main window with 100 cards where card 2 is filled and its line ticked.
class ItemEditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id in the folder name keeps runs in separate processes from sharing settings
        // and job files.
        dir_ = fs::temp_directory_path() / ("quorin-editor-" + std::to_string(getpid()));
        fs::create_directories(dir_);
        // Only messages offering Yes get answer_, so a test sets answer_ before the action that
        // asks; every other message gets OK. Each text is kept in asked_ in the order asked.
        SetMessageResponder([this](TMsgDlgType, const std::string& text, unsigned buttons) {
            asked_.push_back(text);
            return (buttons & mbYes) ? answer_ : int(mrOk);
        });
        form_ = std::make_unique<TQuorinForm>((dir_ / "q.ini").string(), (dir_ / "q.Dat").string());
        // Fills the list with empty cards so that rows 2, 3, 5 and 7 used below exist.
        form_->DeleteAllON();
        auto& cards = form_->Model().JobCards;
        // An active card due on Tuesdays or on day 15 at 08:15:30, running /bin/tool -v with the
        // note "Two".
        cards[2] = CardFromLine("1,0,1,0,0,0,0,0,1,0,0,1,15,08:15:30,/bin/tool,-v,Two");
        // The card alone does not change the list; the row needs its text and tick set as well.
        form_->SetLine(2, "Two", true);
        // Shown so that clicks, focus and window activation reach real widgets.
        form_->show();
    }
    void TearDown() override {
        // The window goes before the responder, so a question asked while it is destroyed is still
        // answered and recorded.
        form_.reset();
        SetMessageResponder(nullptr);
        fs::remove_all(dir_);
    }
    // Selects only the given row and runs the edit command, then returns the editor the form keeps
    // for that row, or null when none opened.
    TItemForm* Open(int index) {
        // Clearing first makes the given row the only selected one, so no leftover selection opens
        // another card.
        form_->CheckListBox1()->clearSelection();
        form_->CheckListBox1()->item(index)->setSelected(true);
        form_->EditorShowON();
        return form_->ItemForms(index);
    }
    void Close(TItemForm* editor) {
        // Goes through the window's own close path, which may ask the save question; processing
        // events lets the form forget a closed editor so ItemForms returns null.
        editor->close();
        QCoreApplication::processEvents();
    }

    fs::path dir_;
    std::unique_ptr<TQuorinForm> form_;
    std::vector<std::string> asked_;
    // No by default, so a question a test did not expect leaves the card as it was.
    int answer_ = mrNo;
};

TEST_F(ItemEditorTest, ClickOnALineOpensItsFilledEditorOnce) {
    QListWidget* list = form_->CheckListBox1();
    // The list is on the "JOB" page; it must be current so the row has a place on screen to click.
    form_->PageControl1()->setCurrentIndex(1);
    QCoreApplication::processEvents();
    const QRect r = list->visualItemRect(list->item(2));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
    QCoreApplication::processEvents();
    TItemForm* editor = form_->ItemForms(2);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->windowTitle(), "Item Edit :Line 3");
    EXPECT_EQ(editor->Label12->text(), "Line 3");
    EXPECT_EQ(editor->CardIndex(), 2);
    EXPECT_EQ(editor->Edit3->text(), "Two");
    EXPECT_EQ(editor->Edit1->text(), "/bin/tool");
    EXPECT_TRUE(editor->CheckBox13->isChecked());
    EXPECT_TRUE(editor->CheckBox4->isChecked()); // TUE
    EXPECT_TRUE(editor->CheckBox14->isChecked());
    EXPECT_EQ(editor->DayNoEdit1->Text(), "15");
    EXPECT_EQ(editor->TimeEdit1->TimeString(), "08:15:30");
    // Filling the fields from the card does not count as a change.
    EXPECT_FALSE(editor->Modified());
    EXPECT_EQ(form_->PageControl1()->currentIndex(), 1);

    // Clicking again brings the same editor forward without filling it again.
    editor->Edit3->setText("unsaved");
    // The second click only brings the editor forward; the unsaved text shows it was not filled
    // from the card again.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
    QCoreApplication::processEvents();
    EXPECT_EQ(form_->ItemForms(2), editor);
    EXPECT_EQ(editor->Edit3->text(), "unsaved");
    EXPECT_TRUE(asked_.empty());
}

TEST_F(ItemEditorTest, NoSelectionIsReported) {
    // With no row selected the index is -1, and the message carries it.
    form_->CheckListBox1()->clearSelection();
    form_->EditorShowON();
    ASSERT_EQ(asked_.size(), 1u);
    EXPECT_EQ(asked_[0], "Not Selected! or No Data -1");
}

// The time and Active fields do not set Modified, so closing asks nothing and neither is stored:
// the card keeps 08:15:30 and stays active.
TEST_F(ItemEditorTest, ChangingOnlyTheTimeAndClosingAsksNothingAndStoresNothing) {
    TItemForm* editor = Open(2);
    editor->TimeEdit1->SetTimeString("21:00:00");
    editor->CheckBox13->setChecked(false);
    Close(editor);
    EXPECT_TRUE(asked_.empty());
    EXPECT_EQ(form_->ItemForms(2), nullptr);
    EXPECT_EQ(form_->Model().JobCards[2].StartTime, "08:15:30");
    EXPECT_TRUE(form_->Model().JobCards[2].Active);
}

// A day tick sets Modified; closing asks once, No leaves Mon false, and in the second round Yes
// stores the tick together with the time changed alongside it.
TEST_F(ItemEditorTest, TickingADayAsksOnCloseAndOnlyYesStores) {
    TItemForm* editor = Open(2);
    QTest::mouseClick(editor->CheckBox3, Qt::LeftButton); // MON
    EXPECT_TRUE(editor->Modified());
    answer_ = mrNo;
    Close(editor);
    ASSERT_EQ(asked_.size(), 1u);
    EXPECT_EQ(asked_[0], "Does the data preserve be renewed?");
    EXPECT_FALSE(form_->Model().JobCards[2].Mon);

    editor = Open(2);
    QTest::mouseClick(editor->CheckBox3, Qt::LeftButton);
    editor->TimeEdit1->SetTimeString("07:00:05");
    answer_ = mrYes;
    Close(editor);
    EXPECT_TRUE(form_->Model().JobCards[2].Mon);
    EXPECT_EQ(form_->Model().JobCards[2].StartTime, "07:00:05");
}

// Write stores with no question and closes; an empty day number is stored as 0, and the row takes
// the new note and an empty tick.
TEST_F(ItemEditorTest, WriteStoresUpdatesTheLineAndCloses) {
    TItemForm* editor = Open(2);
    editor->Edit3->setText("Renamed");
    editor->CheckBox13->setChecked(false);
    editor->DayNoEdit1->SetText("");
    editor->TimeEdit1->SetTimeString("23:59:59");
    QTest::mouseClick(editor->WriteInButton, Qt::LeftButton);
    QCoreApplication::processEvents();
    const TJOB_CARD& c = form_->Model().JobCards[2];
    EXPECT_EQ(c.Note, "Renamed");
    EXPECT_FALSE(c.Active);
    EXPECT_EQ(c.DayNo, 0);
    EXPECT_EQ(c.StartTime, "23:59:59");
    EXPECT_EQ(form_->CheckListBox1()->item(2)->text(), "Renamed");
    EXPECT_EQ(form_->CheckListBox1()->item(2)->checkState(), Qt::Unchecked);
    EXPECT_EQ(form_->ItemForms(2), nullptr);
    EXPECT_TRUE(asked_.empty());
}

// The editor from the keyboard: Tab goes through the fields in reading order, Enter in a
// field writes as "Write" does, Esc closes as the close button does (asking when a field
// was changed), and each field has the name of its label for screen readers.
TEST_F(ItemEditorTest, TheKeyboardWritesClosesAndWalksTheFieldsInOrder) {
    // Keys go to the active window, so the editor must be activated before Tab is sent.
    TItemForm* editor = Open(2);
    editor->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(editor));
    editor->CheckBox13->setFocus();
    // Without a kept output, "Output" is off and the Tab key passes it.
    ASSERT_FALSE(editor->OutputButton->isEnabled());
    std::vector<std::string> order{editor->CheckBox13->objectName().toStdString()};
    // Up to 30 presses, stopping at 21 names, which is one full round back to CheckBox13; a name
    // equal to the last one is skipped, so a widget with several stops counts once.
    for (int i = 0; i < 30 && order.size() < 21; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* at = QApplication::focusWidget();
        // The time edit's own line edit stands for it; Tab steps through its hours,
        // minutes and seconds before it leaves.
        if (at && at->parentWidget() == editor->TimeEdit1)
            at = editor->TimeEdit1;
        // "?" marks a press after which no widget had focus.
        const std::string name = at ? at->objectName().toStdString() : "?";
        if (name != order.back())
            order.push_back(name);
    }
    // The list ends where it began, so Tab wraps within the editor and never leaves it.
    EXPECT_EQ(order, (std::vector<std::string>{
                         "CheckBox13", "Edit3",      "CheckBox3",  "CheckBox4", "CheckBox5",
                         "CheckBox6",  "CheckBox7",  "CheckBox8",  "CheckBox9", "CheckBox10",
                         "DayNoEdit1", "CheckBox11", "CheckBox12", "TimeEdit1", "Edit1",
                         "ChoiceBtn",  "Edit2",      "CheckBox14", "Button3",   "WriteInButton",
                         "CheckBox13"}));
    // Each field's accessible name is the text of its label.
    const std::pair<QWidget*, const char*> names[] = {{editor->Edit3, "NOTE"},
                                                      {editor->Edit1, "Program"},
                                                      {editor->Edit2, "Argument"},
                                                      {editor->TimeEdit1, "Start UP"},
                                                      {editor->DayNoEdit1, "Day number"}};
    for (const auto& [field, name] : names) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(field);
        ASSERT_NE(a, nullptr) << name;
        EXPECT_EQ(a->text(QAccessible::Name).toStdString(), name);
    }
    QAccessibleInterface* day = QAccessible::queryAccessibleInterface(editor->DayNoEdit1);
    EXPECT_EQ(day->role(), QAccessible::EditableText);
    EXPECT_EQ(day->text(QAccessible::Value), "15");
    // Being the default button is what lets Enter in a line edit write, as the next steps check.
    EXPECT_TRUE(editor->WriteInButton->isDefault());

    // Enter in the note writes and closes.
    editor->Edit3->setFocus();
    // The cursor is moved to the end so the typed text is appended, giving "Two again".
    editor->Edit3->end(false);
    QTest::keyClicks(editor->Edit3, " again");
    QTest::keyClick(editor->Edit3, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(form_->ItemForms(2), nullptr);
    EXPECT_EQ(form_->Model().JobCards[2].Note, "Two again");
    EXPECT_TRUE(asked_.empty());

    // Esc in the day number, after a tick changed: the question, and No keeps the card.
    editor = Open(2);
    editor->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(editor));
    editor->CheckBox3->setFocus();
    // Space toggles the focused check box as a click would, so Modified is set.
    QTest::keyClick(editor->CheckBox3, Qt::Key_Space); // MON
    EXPECT_TRUE(editor->Modified());
    editor->DayNoEdit1->setFocus();
    answer_ = mrNo;
    // Esc takes the close path, so the question is asked; No closes the editor and leaves Mon
    // false.
    QTest::keyClick(editor->DayNoEdit1, Qt::Key_Escape);
    QCoreApplication::processEvents();
    ASSERT_EQ(asked_.size(), 1u);
    EXPECT_EQ(asked_[0], "Does the data preserve be renewed?");
    EXPECT_EQ(form_->ItemForms(2), nullptr);
    EXPECT_FALSE(form_->Model().JobCards[2].Mon);
}

TEST_F(ItemEditorTest, CommaAndLineBreaksAreRefusedInProgramArgumentAndNote) {
    // The job list separates fields with commas and cards with line breaks: such a text
    // would come back as another command. Neither "Write" nor Yes on closing stores it,
    // and the editor stays open with the text, so the user can mend it.
    struct Case {
        // A pointer to member picks the same field from each newly opened editor.
        QLineEdit* TItemForm::*edit;
        const char* text;
    };
    const Case cases[] = {
        {&TItemForm::Edit1, "/bin/rm,x"}, {&TItemForm::Edit2, "-rf /srv/old,2023"},
        {&TItemForm::Edit3, "Old, new"},  {&TItemForm::Edit1, "/bin/tool\n"},
        {&TItemForm::Edit2, "-v\r-x"},    {&TItemForm::Edit3, "two\r\nlines"},
    };
    // The whole card is kept so each round can compare line forms and then put it back.
    const TJOB_CARD before = form_->Model().JobCards[2];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        asked_.clear();
        TItemForm* editor = Open(2);
        QLineEdit* edit = editor->*c.edit;
        edit->setText(QString::fromUtf8(c.text));
        ASSERT_EQ(edit->text().toStdString(), c.text);
        // Write refuses and reports; then Yes on closing asks the question and reports the refusal
        // again, which gives the three messages below.
        QTest::mouseClick(editor->WriteInButton, Qt::LeftButton);
        QCoreApplication::processEvents();
        answer_ = mrYes;
        Close(editor);
        // The same editor is still kept and visible, so the close was refused too.
        ASSERT_EQ(form_->ItemForms(2), editor);
        EXPECT_TRUE(editor->isVisible());
        ASSERT_EQ(asked_.size(), 3u);
        EXPECT_NE(asked_[0].find("cannot hold a comma or a line break"), std::string::npos);
        EXPECT_EQ(asked_[1], "Does the data preserve be renewed?");
        EXPECT_EQ(asked_[2], asked_[0]);
        EXPECT_EQ(CardToLine(form_->Model().JobCards[2]), CardToLine(before));
        // Mended, the editor stores and closes.
        edit->setText("ok");
        QTest::mouseClick(editor->WriteInButton, Qt::LeftButton);
        QCoreApplication::processEvents();
        EXPECT_EQ(form_->ItemForms(2), nullptr);
        // The mended "ok" was stored, so the card is reset for the next case to start from the
        // same fields.
        form_->Model().JobCards[2] = before;
        answer_ = mrNo;
    }
}

// Card 3 answers first: with its comma it refuses, so card 7 is never asked, the save question
// never comes and nothing is written.
TEST_F(ItemEditorTest, ACloseRequestAsksEachEditorBeforeTheSaveQuestion) {
    TItemForm* seven = Open(7);
    TItemForm* three = Open(3);
    QTest::mouseClick(seven->CheckBox3, Qt::LeftButton); // MON
    QTest::mouseClick(three->CheckBox7, Qt::LeftButton); // FRI
    three->Edit3->setText("Friday, late");
    answer_ = mrYes;
    // An editor that cannot store what it holds keeps the program open: nothing later
    // is asked and nothing is saved.
    EXPECT_FALSE(form_->FormClose());
    ASSERT_EQ(asked_.size(), 2u);
    EXPECT_EQ(asked_[0], "Does the data preserve be renewed?");
    EXPECT_NE(asked_[1].find("cannot hold a comma"), std::string::npos);
    EXPECT_EQ(form_->ItemForms(3), three);
    EXPECT_EQ(form_->ItemForms(7), seven);
    EXPECT_FALSE(fs::exists(dir_ / "q.Dat"));

    asked_.clear();
    three->Edit3->setText("Friday late");
    // Once the note is mended, both editors store and close, then the save question is answered
    // Yes and the job list is written.
    EXPECT_TRUE(form_->FormClose());
    EXPECT_EQ(asked_, (std::vector<std::string>{"Does the data preserve be renewed?",
                                                "Does the data preserve be renewed?",
                                                "Welcome to Quorin. Save to JOB Card?"}));
    EXPECT_EQ(form_->ItemForms(3), nullptr);
    EXPECT_EQ(form_->ItemForms(7), nullptr);
    // What the editors stored is in the saved job list.
    const auto lines = LoadLinesFromFile((dir_ / "q.Dat").string());
    // One line per card, 100 lines, as DeleteAllON made them.
    ASSERT_EQ(lines.size(), 100u);
    EXPECT_TRUE(CardFromLine(lines[3]).Fri);
    EXPECT_EQ(CardFromLine(lines[3]).Note, "Friday late");
    EXPECT_TRUE(CardFromLine(lines[7]).Mon);
}

TEST_F(ItemEditorTest, ClearAllEmptiesCardAndLineAtOnce) {
    TItemForm* editor = Open(2);
    // The clear button empties card and row at once with no question, and the editor's fields
    // match the card again, so closing asks nothing.
    QTest::mouseClick(editor->Button3, Qt::LeftButton);
    EXPECT_EQ(form_->Model().JobCards[2].Note, "");
    EXPECT_FALSE(form_->Model().JobCards[2].Active);
    EXPECT_EQ(form_->CheckListBox1()->item(2)->text(), "");
    EXPECT_EQ(form_->CheckListBox1()->item(2)->checkState(), Qt::Unchecked);
    EXPECT_EQ(editor->Edit3->text(), "");
    EXPECT_FALSE(editor->Modified());
    Close(editor);
    EXPECT_TRUE(asked_.empty());
}

TEST_F(ItemEditorTest, ExitNamesTheLowestOpenEditorAndTwoEditorsLiveTogether) {
    TItemForm* seven = Open(7);
    TItemForm* three = Open(3);
    ASSERT_NE(seven, nullptr);
    ASSERT_NE(three, nullptr);
    EXPECT_NE(seven, three);
    // The exit command names card #3, the lower index, though card 7's editor was opened first.
    form_->ToolButton4Click();
    ASSERT_EQ(asked_.size(), 1u);
    EXPECT_EQ(asked_[0], "JOb Card #3 Active!");
}

TEST_F(ItemEditorTest, ChoosingAProgramFillsThePathAsChosen) {
    TItemForm* editor = Open(2);
    // The dialog is replaced before the click; a path with spaces comes back whole into Edit1.
    editor->OpenDialog1 = new ChoosingDialog(editor, "/opt/My Tools/run job");
    QTest::mouseClick(editor->ChoiceBtn, Qt::LeftButton);
    EXPECT_EQ(editor->Edit1->text(), "/opt/My Tools/run job");
    EXPECT_TRUE(editor->Modified());
    // An empty choice acts as a cancel, so Edit1 keeps the path chosen before.
    editor->OpenDialog1 = new ChoosingDialog(editor, "");
    QTest::mouseClick(editor->ChoiceBtn, Qt::LeftButton);
    EXPECT_EQ(editor->Edit1->text(), "/opt/My Tools/run job");
}

TEST_F(ItemEditorTest, ACardWithoutStartTimeOpensAtTheCurrentTimeWithoutError) {
    // A fixed UTC clock makes the time shown for a card without a start time predictable.
    setenv("TZ", "UTC", 1);
    tzset();
    clock::SetFixed(std::chrono::system_clock::from_time_t(1797413398)); // 09:29:58
    form_->Model().JobCards[5] = TJOB_CARD{};
    TItemForm* editor = Open(5);
    // Only opening reads the clock, so the real clock can come back at once.
    clock::Reset();
    EXPECT_EQ(editor->TimeEdit1->TimeString(), "09:29:58");
    EXPECT_TRUE(asked_.empty());
    Close(editor);
    // The shown time was never a change, so closing stores nothing and StartTime stays empty.
    EXPECT_EQ(form_->Model().JobCards[5].StartTime, "");
}

} // namespace

TEST_F(ItemEditorTest, NextRunsFollowTheFieldsAsTheyChange) {
    // Wednesday 16 December 2026, 09:00:00 in UTC.
    setenv("TZ", "UTC", 1);
    tzset();
    clock::SetFixed(std::chrono::system_clock::from_time_t(1797411600));
    TItemForm* editor = Open(2); // Tue or day 15 at 08:15:30
    // Each step builds on the one before, and the label is read after each change without any
    // Write. From Wednesday 16 December, day 15 has passed, so Tuesdays 22 and 29 December and 5
    // January come first; ticking the last day puts 31 December before 5 January; with only day 15
    // left the runs are the 15th of the next three months.
    struct Step {
        const char* what;
        std::function<void()> change;
        std::string shown;
    } steps[] = {
        {"as loaded", [] {},
         "Next: 2026 Dec/22 08:15:30,  2026 Dec/29 08:15:30,  2027 Jan/05 08:15:30"},
        {"last day ticked", [&] { editor->CheckBox12->setChecked(true); },
         "Next: 2026 Dec/22 08:15:30,  2026 Dec/29 08:15:30,  2026 Dec/31 08:15:30"},
        {"Tuesday and last day off",
         [&] {
             editor->CheckBox4->setChecked(false);
             editor->CheckBox12->setChecked(false);
         },
         "Next: 2027 Jan/15 08:15:30,  2027 Feb/15 08:15:30,  2027 Mar/15 08:15:30"},
        {"day off", [&] { editor->CheckBox10->setChecked(false); },
         "Never due: no weekday, day number, first day or last day is chosen"},
        {"first day on, inactive",
         [&] {
             editor->CheckBox11->setChecked(true);
             editor->CheckBox13->setChecked(false);
         },
         "Never due: the card is not active"},
    };
    for (const Step& s : steps) {
        s.change();
        EXPECT_EQ(editor->NextRunsLabel->text().toStdString(), s.shown) << s.what;
    }
    // Nothing of this is stored: the card keeps its fields until "Write".
    EXPECT_TRUE(form_->Model().JobCards[2].Tue);
    clock::Reset();
}
