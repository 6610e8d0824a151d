// The worker's dialog, offscreen, with every message answered by the test.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAccessible>
#include <QAction>
#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTranslator>
#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "archiver/errors.h"
#include "controls/newopendialog.h"
#include "platform/dialogs.h"
#include "platform/exceptions.h"
#include "platform/qt/application.h"
#include "platform/qt/translation.h"
#include "support/files.h"
#include "worker/dorvaneform.h"

namespace qd {
namespace {

using test::Exists;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// One recorded message box: its kind, its full text including any reason after the first '\n', and
// the button flags it offered.
struct Message {
    TMsgDlgType type;
    std::string text;
    unsigned buttons;
};

// A dialog on a settings file in a fresh folder; every message box is recorded and
// answered with `answer` (Yes or No for questions, OK otherwise).
class DorvaneForm : public ::testing::Test {
protected:
    void SetUp() override {
        // Every message box is recorded. One offering Yes gets answer_, and any other gets mrOk,
        // so a question's outcome is set by the test.
        SetMessageResponder([this](TMsgDlgType type, const std::string& text, unsigned buttons) {
            messages_.push_back({type, text, buttons});
            return (buttons & mbYes) ? answer_ : static_cast<int>(mrOk);
        });
    }
    // Clears the responder so that a later test's messages do not reach this fixture after it is
    // destroyed.
    void TearDown() override { SetMessageResponder(nullptr); }

    // FormCreate reads the settings file and handles the arguments. With {"exec"} it runs the
    // stored job during construction.
    std::unique_ptr<TDorvaneForm> MakeForm(const std::vector<std::string>& args = {}) {
        auto form = std::make_unique<TDorvaneForm>(ini_);
        form->FormCreate(args);
        return form;
    }
    // The body must bring its own CRLF line ends, as the settings file uses them.
    void Settings(const std::string& body) { WriteFile(ini_, "[System]\r\n" + body); }
    // The texts shown; of a "JOB failure" only its first line (the reason follows).
    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const Message& m : messages_)
            texts.push_back(m.text.substr(0, m.text.find('\n')));
        return texts;
    }

    TempDir dir_;
    // dir_ is declared first, so it exists before ini_ is built from its path.
    const std::string ini_ = dir_ / "dorvane.ini";
    std::vector<Message> messages_;
    int answer_ = mrYes;
};

// Without a settings file: the first function is selected, both paths are empty, both boxes are
// checked, nothing is shown and nothing is written.
TEST_F(DorvaneForm, ShowsTheJobCardDialogWithDefaultsWithoutASettingsFile) {
    auto form = MakeForm();
    EXPECT_EQ(form->windowTitle(), "JOB CARD Dialog");
    EXPECT_FALSE(form->windowFlags() & Qt::WindowCloseButtonHint) << "no close command";
    EXPECT_GE(form->width(), 192);
    EXPECT_GE(form->height(), 209);

    std::vector<QString> hints;
    for (QAction* a : form->ToolBar1->actions())
        hints.push_back(a->isSeparator() ? "|" : a->toolTip());
    EXPECT_EQ(hints, (std::vector<QString>{"Exit This Dialog", "Save on Setting", "Clear Setting",
                                           "|", "Start Job"}));
    EXPECT_EQ(form->RadioGroup1->title(), " Function ");
    ASSERT_EQ(form->RadioGroup1->Count(), 3);
    EXPECT_EQ(form->RadioGroup1->Button(0)->text(), "Copy");
    EXPECT_EQ(form->RadioGroup1->Button(1)->text(), "Compress");
    EXPECT_EQ(form->RadioGroup1->Button(2)->text(), "Delete");
    EXPECT_EQ(form->CheckBox1->text(), "Source Delete");
    EXPECT_EQ(form->CheckBox2->text(), "Over Write Enable");
    EXPECT_EQ(form->Button1->text(), "...");

    EXPECT_EQ(form->RadioGroup1->ItemIndex(), 0);
    EXPECT_TRUE(form->Edit1->text().isEmpty());
    EXPECT_TRUE(form->Edit2->text().isEmpty());
    EXPECT_TRUE(form->CheckBox1->isChecked());
    EXPECT_TRUE(form->CheckBox2->isChecked());
    EXPECT_TRUE(messages_.empty());
    EXPECT_FALSE(Exists(ini_));
}

TEST_F(DorvaneForm, ShowsTheStoredJobAndLimitsTheJobKind) {
    // Stored kind to shown index: "1" gives 1, "5" is held at 2, "-3" is held at -1 (no button),
    // and a non-number such as "x" gives 0.
    const std::pair<const char*, int> cases[] = {{"1", 1}, {"5", 2}, {"-3", -1}, {"x", 0}};
    for (auto [stored, shown] : cases) {
        Settings(std::string("JobKind=") + stored +
                 "\r\nSourceFile=/a/b c\r\nDistFile=/d.lzh\r\nSourDelete=0\r\nOverWrite=0\r\n");
        auto form = MakeForm();
        EXPECT_EQ(form->RadioGroup1->ItemIndex(), shown) << stored;
        EXPECT_EQ(form->Edit1->text(), "/a/b c");
        EXPECT_EQ(form->Edit2->text(), "/d.lzh");
        EXPECT_FALSE(form->CheckBox1->isChecked());
        EXPECT_FALSE(form->CheckBox2->isChecked());
    }
}

// "Start Job": the question, then the outcome; No does nothing.
TEST_F(DorvaneForm, StartJobAsksFirstAndTellsTheOutcome) {
    // kind is the function index, and -1 selects none. texts are the first lines expected in
    // order. destAfter says whether out.txt should exist afterwards.
    struct Case {
        int kind;
        bool sourceExists;
        int answer;
        std::vector<std::string> texts;
        bool destAfter;
    } cases[] = {
        {0, true, mrYes, {"May I do the File Copy in.txt to out.txt?", "Successful!"}, true},
        {0, true, mrNo, {"May I do the File Copy in.txt to out.txt?"}, false},
        {0, false, mrYes, {"May I do the File Copy in.txt to out.txt?", "JOB failure"}, false},
        {2, false, mrYes, {"May I do the File Delete as in.txt?", "JOB failure"}, false},
        {-1, true, mrYes, {"May I do the ?", "Successful!"}, false},
        {-1, false, mrYes, {"May I do the ?", "JOB failure"}, false},
    };
    for (const Case& c : cases) {
        TempDir data;
        auto form = MakeForm();
        form->RadioGroup1->SetItemIndex(c.kind);
        form->Edit1->setText(QString::fromStdString(data / "in.txt"));
        form->Edit2->setText(QString::fromStdString(data / "out.txt"));
        // Source Delete is off, so in.txt must still exist afterwards exactly when the case
        // created it.
        form->CheckBox1->setChecked(false);
        if (c.sourceExists)
            WriteFile(data / "in.txt", "text\n");
        // Drops anything shown while the form was being created, so only this job's messages are
        // compared.
        messages_.clear();
        answer_ = c.answer;
        form->StartButton->trigger();
        EXPECT_EQ(Texts(), c.texts) << c.kind;
        ASSERT_FALSE(messages_.empty());
        EXPECT_EQ(messages_[0].type, TMsgDlgType::mtConfirmation);
        EXPECT_EQ(messages_[0].buttons, unsigned(mbYes | mbNo));
        EXPECT_EQ(Exists(data / "out.txt"), c.destAfter);
        EXPECT_EQ(Exists(data / "in.txt"), c.sourceExists);
    }
}

// An archive component error is shown as the error it is, neither outcome message
// follows, and the source stays.
TEST_F(DorvaneForm, StartJobShowsACompressErrorInsteadOfAnOutcome) {
    auto form = MakeForm();
    form->show();
    WriteFile(dir_ / "in.txt", "text");
    form->RadioGroup1->SetItemIndex(1);
    form->Edit1->setText(QString::fromStdString(dir_ / "in.txt"));
    form->Edit2->setText(QString::fromStdString(dir_ / "out.gca"));
    // The tool bar's own button for the action is clicked, so the path through a real mouse click
    // is tested rather than trigger().
    QWidget* start = form->ToolBar1->widgetForAction(form->StartButton);
    ASSERT_NE(start, nullptr);
    QTest::mouseClick(start, Qt::LeftButton);
    const std::vector<std::string> texts = Texts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], "May I do the File Compres in.txt to out.gca?");
    // The ".gca" destination makes the archive component fail, and its own text is shown instead
    // of "Successful!" or "JOB failure".
    EXPECT_EQ(texts[1], "書庫の形式を特定できませんでした。");
    EXPECT_EQ(ReadFile(dir_ / "in.txt"), "text");
}

// "Start Job" on a compress shows its progress; Cancel stops the archiver (user cancel,
// 32800), which is a failure that keeps the source.
TEST_F(DorvaneForm, StartJobCompressShowsProgressAndCancelKeepsTheSource) {
    for (const bool cancel : {false, true}) {
        TempDir data;
        std::string bytes;
        // 200000 numbers, with a newline after every thirteenth, give a source large enough that
        // the compress lasts while the progress dialog is up.
        for (int i = 0; i < 200000; ++i)
            bytes += std::to_string(i * 7919 % 100003) + (i % 13 ? " " : "\n");
        WriteFile(data / "in.txt", bytes);
        auto form = MakeForm();
        form->show();
        form->RadioGroup1->SetItemIndex(1);
        form->Edit1->setText(QString::fromStdString(data / "in.txt"));
        form->Edit2->setText(QString::fromStdString(data / "out.lzh"));
        // Source Delete is on: a successful compress removes in.txt, and a cancelled one must keep
        // it.
        form->CheckBox1->setChecked(true);
        messages_.clear();

        int progressSeen = 0;
        QTimer watcher;
        // A zero-interval timer fires whenever the event loop runs. The count therefore rises only
        // if the event loop runs while trigger() is still inside the compress and the progress
        // dialog exists.
        QObject::connect(&watcher, &QTimer::timeout, [&] {
            if (auto* progress = form->findChild<QProgressDialog*>()) {
                ++progressSeen;
                if (cancel)
                    progress->cancel();
            }
        });
        watcher.start(0);
        form->StartButton->trigger();
        // The timer is stopped so that it cannot fire against the next iteration's form.
        watcher.stop();

        EXPECT_GT(progressSeen, 0) << "the progress dialog was up during the compress";
        // findChild finds a hidden child as well, so this passes only if the progress dialog is
        // destroyed.
        EXPECT_EQ(form->findChild<QProgressDialog*>(), nullptr) << "and is gone afterwards";
        const std::vector<std::string> expected = {"May I do the File Compres in.txt to out.lzh?",
                                                   cancel ? "JOB failure" : "Successful!"};
        EXPECT_EQ(Texts(), expected);
        EXPECT_EQ(Exists(data / "in.txt"), cancel) << "the source stays only on a cancel";
        if (cancel) {
            // The reason after the first line names the archiver's code for a user cancel.
            EXPECT_NE(messages_.back().text.find("\nthe archiver failed with code 32800"),
                      std::string::npos)
                << "the failure says why: " << messages_.back().text;
            EXPECT_EQ(ReadFile(data / "in.txt"), bytes);
        } else {
            EXPECT_TRUE(Exists(data / "out.lzh"));
        }
    }
}

TEST_F(DorvaneForm, SaveWritesExactlyTheFiveKeys) {
    auto form = MakeForm();
    // Index -1 is saved as JobKind=-1.
    form->RadioGroup1->SetItemIndex(-1);
    form->Edit1->setText("/src/a b.txt");
    form->Edit2->setText("/dst/x.lzh");
    form->CheckBox1->setChecked(false);
    form->CheckBox2->setChecked(true);
    form->SaveButton->trigger();
    // The five keys are written in this order with CRLF endings. No NotifyFailures key is written
    // because that box is on by default.
    EXPECT_EQ(ReadFile(ini_), "[System]\r\nJobKind=-1\r\nSourceFile=/src/a b.txt\r\n"
                              "DistFile=/dst/x.lzh\r\nSourDelete=0\r\nOverWrite=1\r\n");
    EXPECT_TRUE(messages_.empty()) << "saving reports nothing";

    form->RadioGroup1->SetItemIndex(2);
    form->SaveButton->trigger();
    // A new form on the same ini_ reads back what the second save wrote.
    auto again = MakeForm();
    EXPECT_EQ(again->RadioGroup1->ItemIndex(), 2);
    EXPECT_EQ(again->Edit1->text(), "/src/a b.txt");
    EXPECT_FALSE(again->CheckBox1->isChecked());
}

// "Notify failures" is stored only when it is off, and a file without the key shows it on.
TEST_F(DorvaneForm, NotifyFailuresIsStoredOnlyWhenOff) {
    Settings("JobKind=0\r\nNotifyFailures=0\r\n");
    auto form = MakeForm();
    EXPECT_FALSE(form->NotifyBox->isChecked());
    form->NotifyBox->setChecked(true);
    // SaveSwOn is the save itself, called directly here.
    form->SaveSwOn();
    EXPECT_EQ(ReadFile(ini_).find("NotifyFailures"), std::string::npos) << ReadFile(ini_);
    EXPECT_TRUE(MakeForm()->NotifyBox->isChecked());
    form->NotifyBox->setChecked(false);
    form->SaveSwOn();
    EXPECT_NE(ReadFile(ini_).find("NotifyFailures=0\r\n"), std::string::npos) << ReadFile(ini_);
    EXPECT_FALSE(MakeForm()->NotifyBox->isChecked());
}

// A named job (`dorvane --job nightly`) shows its name and saves to its own file.
TEST_F(DorvaneForm, NamedJobShowsItsNameAndSavesToItsOwnFile) {
    const std::string nightly = dir_ / "nightly.ini";
    // The name is set before FormCreate, so the caption already carries it when the form is built.
    TDorvaneForm form(nightly);
    form.SetJobName("nightly");
    form.FormCreate({});
    EXPECT_EQ(form.windowTitle(), "JOB CARD Dialog - nightly");
    form.Edit1->setText("/src/n.txt");
    form.SaveButton->trigger();
    EXPECT_NE(ReadFile(nightly).find("SourceFile=/src/n.txt\r\n"), std::string::npos);
    // The default settings file is never created by a named job.
    EXPECT_FALSE(Exists(ini_));
}

// Saving into a folder that cannot be written (immutable, so that root is refused too)
// raises the error the application reports, naming the file; the stored job and the
// dialog's fields stay as they were.
TEST_F(DorvaneForm, SaveIntoAnUnwritableFolderIsReportedAndLosesNothing) {
    Settings("JobKind=0\r\nSourceFile=/old\r\n");
    const std::string before = ReadFile(ini_);
    auto form = MakeForm();
    form->Edit1->setText("/new/source.txt");
    // An immutable folder refuses new files and renames even for root. Where chattr fails, for
    // example for lack of privilege or support, the test is skipped.
    if (std::system(("chattr +i '" + dir_.Path() + "' 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "chattr +i is not possible on " << dir_.Path();
    std::string error;
    try {
        form->SaveSwOn();
    } catch (const EIniFileException& e) {
        error = e.Message();
    }
    // The flag is cleared before any expectation, so TempDir can remove the folder even when one
    // fails.
    std::system(("chattr -i '" + dir_.Path() + "'").c_str());
    EXPECT_NE(error.find(ini_), std::string::npos) << error;
    // The stored file is unchanged, not emptied or half written by the failed save.
    EXPECT_EQ(ReadFile(ini_), before);
    EXPECT_EQ(form->Edit1->text(), "/new/source.txt");
}

TEST_F(DorvaneForm, ClearShowsTheDefaultsWithoutWriting) {
    Settings("JobKind=2\r\nSourceFile=/s\r\nDistFile=/d\r\nSourDelete=0\r\nOverWrite=0\r\n");
    const std::string stored = ReadFile(ini_);
    auto form = MakeForm();
    // Clear resets the fields to the same defaults as a missing settings file and writes nothing.
    form->ClearButton->trigger();
    EXPECT_EQ(form->RadioGroup1->ItemIndex(), 0);
    EXPECT_TRUE(form->Edit1->text().isEmpty());
    EXPECT_TRUE(form->Edit2->text().isEmpty());
    EXPECT_TRUE(form->CheckBox1->isChecked());
    EXPECT_TRUE(form->CheckBox2->isChecked());
    EXPECT_EQ(ReadFile(ini_), stored);
}

// Answers the next file-open dialog as a user would: types `name` into its file-name
// field and confirms, or cancels when `name` is empty. Polls until the modal dialog is
// up and shows the typed name as its choice.
void AnswerFileDialog(const QString& name, int* answered) {
    // The timer is on the heap because the modal dialog opens only after this returns, inside the
    // click. The timer deletes itself with deleteLater once it has answered or given up.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, name, answered, ticks = 0]() mutable {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr || !dialog->isVisible())
            return;
        // Ticks count only while the dialog is visible: 500 ticks at 10 ms is about five seconds.
        if (++ticks > 500) { // the choice never showed: give up rather than hang
            timer->stop();
            timer->deleteLater();
            dialog->reject();
            return;
        }
        if (!name.isEmpty()) {
            // Until the dialog's file-name field exists, the tick is skipped and tried again.
            auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            if (field == nullptr)
                return;
            field->setText(name);
            // The dialog is accepted only after its selection has become the typed name, so the
            // form receives exactly that path.
            if (dialog->selectedFiles() != QStringList{name})
                return;
        }
        timer->stop();
        timer->deleteLater();
        // The test checks that all three dialogs were answered, including the cancelled one.
        ++*answered;
        if (name.isEmpty())
            dialog->reject();
        else
            static_cast<QDialog*>(dialog)->accept();
    });
    timer->start(10);
}

TEST_F(DorvaneForm, TheDotButtonsFillTheirOwnTextFromTheOpenDialog) {
    auto form = MakeForm();
    form->show();
    EXPECT_TRUE(form->OpenDialog1->ShowPlacesBar());
    WriteFile(dir_ / "source.txt", "s");
    WriteFile(dir_ / "archive.lzh", "a");
    const QString source = QString::fromStdString(dir_ / "source.txt");
    const QString archive = QString::fromStdString(dir_ / "archive.lzh");
    int answered = 0;

    AnswerFileDialog(source, &answered);
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    EXPECT_EQ(form->Edit1->text(), source);
    // Each "..." button fills only its own edit.
    EXPECT_TRUE(form->Edit2->text().isEmpty());

    AnswerFileDialog(archive, &answered);
    QTest::mouseClick(form->Button2, Qt::LeftButton);
    EXPECT_EQ(form->Edit1->text(), source);
    EXPECT_EQ(form->Edit2->text(), archive);

    AnswerFileDialog("", &answered);
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    EXPECT_EQ(form->Edit1->text(), source) << "cancel changes nothing";
    EXPECT_EQ(answered, 3);
}

TEST_F(DorvaneForm, ExecRunsTheStoredJobWithoutAQuestion) {
    WriteFile(dir_ / "in.txt", "a\rb");
    Settings("JobKind=0\r\nSourceFile=" + (dir_ / "in.txt") + "\r\nDistFile=" + (dir_ / "out.txt") +
             "\r\nSourDelete=0\r\n");
    auto form = MakeForm({"exec"});
    EXPECT_TRUE(messages_.empty());
    EXPECT_EQ(ReadFile(dir_ / "out.txt"), "a\rb");
    // Under "exec" the form is never shown, and without "exit" the application keeps running.
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->ExecFailures(), 0);
    EXPECT_FALSE(Application::Instance()->Terminated()) << "no \"exit\": the dialog stays";
}

// An error while "exec" runs leaves the walk: the "exit" after it is not seen.
TEST_F(DorvaneForm, AnErrorUnderExecStopsTheWalk) {
    WriteFile(dir_ / "in.txt", "data");
    Settings("JobKind=1\r\nSourceFile=" + (dir_ / "in.txt") + "\r\nDistFile=" + (dir_ / "out.gca") +
             "\r\n");
    auto form = std::make_unique<TDorvaneForm>(ini_);
    // The archiver error for ".gca" escapes FormCreate as EArchiver, so the "exit" argument after
    // "exec" is never handled.
    EXPECT_THROW(form->FormCreate({"exec", "exit"}), EArchiver);
    EXPECT_FALSE(Application::Instance()->Terminated());
    EXPECT_EQ(ReadFile(dir_ / "in.txt"), "data");
}

// The dialog from the keyboard: Tab goes through the controls in reading order (one stop
// for the function's radio buttons, whose arrow keys choose), every control has a name a
// screen reader says, the tool bar's buttons have shortcuts, Return starts the job and
// Escape asks to exit.
TEST_F(DorvaneForm, TheKeyboardReachesEveryControlInReadingOrder) {
    auto form = MakeForm();
    form->show();
    // Making the form the active window lets key clicks and focus changes take effect offscreen.
    QApplication::setActiveWindow(form.get());
    const std::vector<QWidget*> reading = {form->RadioGroup1->Button(0),
                                           form->RadioGroup1->Button(1),
                                           form->RadioGroup1->Button(2),
                                           form->Edit1,
                                           form->Button1,
                                           form->CheckBox1,
                                           form->Edit2,
                                           form->Button2,
                                           form->CheckBox2,
                                           form->NotifyBox};
    std::vector<QWidget*> chain;
    // Only the listed controls are collected, so tool bar buttons and other focusable widgets do
    // not affect the order. The cap of 100 stops the walk if the chain never returns to the form.
    for (QWidget* w = form->nextInFocusChain(); w != form.get() && chain.size() < 100;
         w = w->nextInFocusChain())
        if (std::find(reading.begin(), reading.end(), w) != reading.end())
            chain.push_back(w);
    EXPECT_EQ(chain, reading);
    for (QWidget* w : reading) {
        EXPECT_TRUE(w->focusPolicy() & Qt::ClickFocus) << w->metaObject()->className();
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        ASSERT_NE(a, nullptr);
        // Every control in the reading order must have an accessible name that is not just spaces.
        EXPECT_FALSE(a->text(QAccessible::Name).trimmed().isEmpty())
            << w->metaObject()->className() << " " << w->objectName().toStdString();
    }
    EXPECT_EQ(QAccessible::queryAccessibleInterface(form->Edit1)->text(QAccessible::Name),
              "Source");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(form->Edit2)->text(QAccessible::Name), "Dist.");
    // The labels are the edits' buddies, which is where the edits' accessible names "Source" and
    // "Dist." come from.
    EXPECT_EQ(form->Label1->buddy(), form->Edit1);
    EXPECT_EQ(form->Label2->buddy(), form->Edit2);
    // The two "..." buttons must be told apart by name, because their visible text is the same.
    EXPECT_NE(QAccessible::queryAccessibleInterface(form->Button1)->text(QAccessible::Name),
              QAccessible::queryAccessibleInterface(form->Button2)->text(QAccessible::Name));
    std::vector<QKeySequence> shortcuts;
    for (QAction* a : {form->ExitButton, form->SaveButton, form->ClearButton, form->StartButton}) {
        EXPECT_FALSE(a->shortcut().isEmpty()) << a->text().toStdString();
        shortcuts.push_back(a->shortcut());
    }
    // The set holds four entries only if all four shortcuts differ.
    EXPECT_EQ(std::set<QKeySequence>(shortcuts.begin(), shortcuts.end()).size(), 4u);

    // The checked radio button is the group's stop; an arrow key chooses the next.
    form->RadioGroup1->Button(0)->setFocus();
    // The Down arrow selects the next function and moves the focus with it.
    QTest::keyClick(form->RadioGroup1->Button(0), Qt::Key_Down);
    EXPECT_EQ(form->RadioGroup1->ItemIndex(), 1);
    EXPECT_TRUE(form->RadioGroup1->Button(1)->hasFocus());
    // The checked button is the radio group's single Tab stop.
    EXPECT_TRUE(form->RadioGroup1->Button(1)->focusPolicy() & Qt::TabFocus);
    // Choosing Delete makes the question read "File Delete as in.txt".
    form->RadioGroup1->SetItemIndex(2);

    // Return in a file's edit starts the job (asking first); Escape asks to exit.
    answer_ = mrNo;
    // With the answer set to No, Return only asks and runs nothing, so the missing path is never
    // touched.
    form->Edit1->setText("/nowhere/in.txt");
    QTest::keyClick(form->Edit1, Qt::Key_Return);
    // Escape from any control asks to exit. No keeps the application running.
    QTest::keyClick(form->CheckBox2, Qt::Key_Escape);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"May I do the File Delete as in.txt?",
                                                 "Welcome to JOB CARD Dialog. Exit now?"}));
    EXPECT_FALSE(Application::Instance()->Terminated());
    // A "..." button with the focus is pressed by Return instead.
    EXPECT_TRUE(form->Button1->autoDefault());
    // With autoDefault, Return on a focused "..." button presses that button instead of starting
    // the job.
    EXPECT_TRUE(form->Button2->autoDefault());
}

// A catalog that gives the listed texts other words, as an installed language would.
class TestCatalog : public QTranslator {
public:
    // The catalog installs itself on construction and removes itself on destruction, so its words
    // apply only within its scope.
    explicit TestCatalog(std::map<std::pair<std::string, std::string>, QString> texts)
        : texts_(std::move(texts)) {
        QCoreApplication::installTranslator(this);
    }
    ~TestCatalog() override { QCoreApplication::removeTranslator(this); }
    // Qt skips a translator that reports itself empty, so this returns false.
    bool isEmpty() const override { return false; }
    // Looks up a text by its translation context and source. An unlisted text returns a null
    // QString, and Qt then falls back to the source text.
    QString translate(const char* context, const char* source, const char*, int) const override {
        const auto it = texts_.find({context, source});
        return it == texts_.end() ? QString() : it->second;
    }

private:
    std::map<std::pair<std::string, std::string>, QString> texts_;
};

// What a person reads comes from the catalog: the captions, the question with the job's
// names in it, the outcome with its reason, an error of the archive component with the
// family and the archive, and the line on standard error under "exec".
TEST_F(DorvaneForm, ShownTextsComeFromTheInstalledCatalog) {
    TestCatalog catalog({
        {{"Job", "JOB CARD Dialog"}, "JOB-KARTE"},
        {{"qd::TDorvaneForm", "Start Job"}, "Job starten"},
        {{"qd::TDorvaneForm", "Source"}, "Quelle"},
        {{"qd::TDorvaneForm", "Source Delete"}, "Quelle l\u00f6schen"},
        {{"Job", "May I do the %1?"}, "%1 ausf\u00fchren?"},
        {{"Job", "File Copy %1 to %2"}, "%1 nach %2 kopieren"},
        {{"qd::TDorvaneForm", "JOB failure"}, "JOB fehlgeschlagen"},
        {{"qd::TDorvaneForm", "dorvane: JOB failure: %1"}, "dorvane: JOB fehlgeschlagen: %1"},
        {{"Job", "the source \"%1\" does not exist"}, "die Quelle \"%1\" fehlt"},
        {{"Archiver", "BGA 形式書庫"}, "BGA-Archive"},
        {{"Archiver", "Cannot handle \"%2\": %1 are not supported on this system, as no "
                      "archiver library for them exists on Linux"},
         "\"%2\" geht nicht: %1 werden auf diesem System nicht unterst\u00fctzt"},
    });
    // The texts as the message boxes show them (no responder: the presenter translates).
    SetMessageResponder(nullptr);
    // The current presenter is kept and put back at the end of the test.
    const MessageShower presenter = MessagePresenter();
    std::vector<std::string> shown;
    // With no responder set, message boxes go through the presenter. It receives the untranslated
    // UiText and answers Yes to any question.
    SetMessagePresenter([&](TMsgDlgType, const UiText& text, unsigned buttons) {
        shown.push_back(Translate(text).toStdString());
        return (buttons & mbYes) ? int(mrYes) : int(mrOk);
    });

    auto form = MakeForm();
    form->show();
    EXPECT_EQ(form->windowTitle(), "JOB-KARTE");
    EXPECT_EQ(form->StartButton->text(), "Job starten");
    EXPECT_EQ(form->StartButton->toolTip(), "Job starten");
    EXPECT_EQ(form->Label1->text(), "Quelle");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(form->Edit1)->text(QAccessible::Name),
              "Quelle");
    EXPECT_EQ(form->CheckBox1->text(), "Quelle l\u00f6schen");
    // A text missing from the catalog stays in English.
    EXPECT_EQ(form->CheckBox2->text(), "Over Write Enable") << "a text the catalog lacks";

    const std::string source = dir_ / "in.txt";
    form->RadioGroup1->SetItemIndex(0);
    form->Edit1->setText(QString::fromStdString(source));
    form->Edit2->setText(QString::fromStdString(dir_ / "out.txt"));
    QWidget* start = form->ToolBar1->widgetForAction(form->StartButton);
    ASSERT_NE(start, nullptr);
    QTest::mouseClick(start, Qt::LeftButton);
    EXPECT_EQ(shown, (std::vector<std::string>{"in.txt nach out.txt kopieren ausf\u00fchren?",
                                               "JOB fehlgeschlagen\ndie Quelle \"" + source +
                                                   "\" fehlt"}));

    WriteFile(source, "text");
    form->RadioGroup1->SetItemIndex(1);
    // ".gza" belongs to the BGA family, which is unsupported on this system. The error gets the
    // translated family name as %1 and the archive path as %2.
    form->Edit2->setText(QString::fromStdString(dir_ / "out.gza"));
    shown.clear();
    QTest::mouseClick(start, Qt::LeftButton);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1], "\"" + (dir_ / "out.gza") +
                            "\" geht nicht: BGA-Archive werden auf diesem System nicht "
                            "unterst\u00fctzt");
    EXPECT_EQ(ReadFile(source), "text");

    // Under "exec" the reason goes to standard error in the same words.
    std::filesystem::remove(source);
    Settings("JobKind=0\r\nSourceFile=" + source + "\r\nDistFile=" + (dir_ / "out.txt") + "\r\n");
    const std::string errFile = dir_ / "stderr";
    // Buffered output is flushed first so that it is not written into the file. dup keeps the real
    // descriptor 2 for restoring.
    std::fflush(stderr);
    const int saved = ::dup(2);
    const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(err, 2);
    auto unattended = MakeForm({"exec"});
    // The line is flushed into the file before descriptor 2 is pointed back at the real standard
    // error.
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    ::close(err);
    // Under "exec" the failure is counted and written to standard error, not shown in a box.
    EXPECT_EQ(unattended->ExecFailures(), 1);
    EXPECT_EQ(ReadFile(errFile),
              "dorvane: JOB fehlgeschlagen: die Quelle \"" + source + "\" fehlt\n");

    // Puts the previous presenter back.
    SetMessagePresenter(presenter);
}

// "Yes" ends the application (each case runs in its own process under ctest).
TEST_F(DorvaneForm, ExitAsksAndEndsOnlyOnYes) {
    auto form = MakeForm();
    answer_ = mrNo;
    // Answered No, the exit question leaves the application running.
    form->ExitButton->trigger();
    ASSERT_EQ(Texts(), std::vector<std::string>{"Welcome to JOB CARD Dialog. Exit now?"});
    EXPECT_EQ(messages_[0].type, TMsgDlgType::mtConfirmation);
    EXPECT_FALSE(Application::Instance()->Terminated());
    answer_ = mrYes;
    form->ExitButton->trigger();
    EXPECT_TRUE(Application::Instance()->Terminated());
    // Ending writes no settings file.
    EXPECT_FALSE(Exists(ini_)) << "ending writes no settings";
}

} // namespace
} // namespace qd
