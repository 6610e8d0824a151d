// The main window offscreen: settings at start and close, the questions, the commands.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>
#include <QTranslator>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <unistd.h>

#include "controls/fmtedit.h"
#include "controls/sanumedit.h"
#include "controls/taskbar.h"
#include "platform/dialogs.h"
#include "platform/inifile.h"
#include "platform/qt/application.h"
#include "scheduler/itemedit.h"
#include "scheduler/quorinform.h"
#include "support/files.h"
#include "support/scratch.h"

using namespace qd;
namespace fs = std::filesystem;

namespace {

using test::ReadFile;

class QuorinFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = test::FreshTestDir("quorin-form-");
        SetMessageResponder([this](TMsgDlgType, const std::string& text, unsigned buttons) {
            asked_.push_back(text);
            return (buttons & mbYes) ? answer_ : int(mrOk);
        });
    }
    void TearDown() override {
        SetMessageResponder(nullptr);
        fs::remove_all(dir_);
    }
    std::unique_ptr<TQuorinForm> MakeForm() {
        return std::make_unique<TQuorinForm>((dir_ / "quorin.ini").string(),
                                             (dir_ / "quorin.Dat").string());
    }

    fs::path dir_;
    std::vector<std::string> asked_;
    int answer_ = mrNo;
};

TEST_F(QuorinFormTest, WindowAsDrawn) {
    auto form = MakeForm();
    EXPECT_EQ(form->windowTitle(), "Quorin V1.00");
    EXPECT_EQ(form->size(), QSize(308, 274));
    EXPECT_FALSE(form->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(form->windowFlags() & Qt::WindowMaximizeButtonHint);
    ASSERT_EQ(form->PageControl1()->count(), 3);
    EXPECT_EQ(form->PageControl1()->tabText(0), "Setting");
    EXPECT_EQ(form->PageControl1()->tabText(1), "JOB");
    EXPECT_EQ(form->PageControl1()->tabText(2), "JOB Log");
    EXPECT_EQ(form->PageControl1()->currentIndex(), 0);
    EXPECT_TRUE(form->JobEnableBox()->font().bold());
    EXPECT_EQ(form->SaveAction()->toolTip(), "Save for File");
    QStringList items;
    for (QAction* a : form->PopupMenu1()->actions())
        items << (a->isSeparator() ? "-" : a->text());
    EXPECT_EQ(items.join("|").toStdString(), "Edit Item|Item Delete|Delete ALL|-|TEST Launch");
}

// The "Setting" page at font sizes a desktop may use, the window made under the font or
// the font changed while it is open: no two widgets overlap, each lies inside its parent
// and shows its whole text, and the page has the room its layout asks for.
TEST_F(QuorinFormTest, SettingPageFitsAtEveryFontSize) {
    const QFont usual = QApplication::font();
    for (int points : {8, 11, 16, 24}) {
        for (bool changedWhileOpen : {false, true}) {
            QFont font = usual;
            font.setPointSize(points);
            if (!changedWhileOpen)
                QApplication::setFont(font);
            auto form = MakeForm();
            form->show();
            if (changedWhileOpen)
                QApplication::setFont(font);
            form->PageControl1()->setCurrentIndex(0);
            // The new font, the layouts' requests and the window's new size, each in turn.
            for (int i = 0; i < 4; ++i)
                QApplication::processEvents();
            const std::string at =
                std::to_string(points) + " pt" + (changedWhileOpen ? ", changed while open" : "") +
                ", window " + std::to_string(form->width()) + "x" + std::to_string(form->height());
            QWidget* page = form->PageControl1()->widget(0);
            ASSERT_TRUE(page->isVisible()) << at;
            EXPECT_GE(page->width(), page->minimumSizeHint().width()) << at;
            EXPECT_GE(page->height(), page->minimumSizeHint().height()) << at;
            if (page->layout()->hasHeightForWidth()) {
                EXPECT_GE(page->height(), page->layout()->totalHeightForWidth(page->width())) << at;
            }
            for (QWidget* w : page->findChildren<QWidget*>()) {
                if (!w->isVisibleTo(form.get()))
                    continue;
                const std::string name =
                    at + ": " + w->objectName().toStdString() + " \"" +
                    (qobject_cast<QLabel*>(w) ? qobject_cast<QLabel*>(w)->text().toStdString()
                                              : std::string()) +
                    "\"";
                EXPECT_TRUE(w->parentWidget()->rect().contains(w->geometry())) << name;
                // Wrapped text asks for its height at the width it has.
                if (w->hasHeightForWidth()) {
                    EXPECT_GE(w->width(), w->minimumSizeHint().width()) << name;
                    EXPECT_GE(w->height(), w->heightForWidth(w->width())) << name;
                } else {
                    EXPECT_GE(w->width(), w->sizeHint().width()) << name;
                    EXPECT_GE(w->height(), w->sizeHint().height()) << name;
                }
                for (QWidget* other :
                     w->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                    if (other != w && other->isVisibleTo(form.get())) {
                        EXPECT_FALSE(w->geometry().intersects(other->geometry()))
                            << name << " and " << other->objectName().toStdString();
                    }
                }
            }
            QApplication::setFont(usual);
        }
    }
}

TEST_F(QuorinFormTest, SettingsDefaultsAndWriteBackAtClose) {
    {
        auto form = MakeForm();
        EXPECT_TRUE(form->JobEnableBox()->isChecked());
        EXPECT_TRUE(form->LoggingBox()->isChecked());
        EXPECT_TRUE(form->DayOptionBox()->isChecked());
        EXPECT_EQ(form->Model().LogFileName(), "TaskLog");
        EXPECT_EQ(form->CheckListBox1()->count(), 0);
    }
    std::ofstream(dir_ / "quorin.ini") << "[System]\r\nLogging=0\r\n[FILE]\r\nLogFileName=Mine\r\n";
    auto form = MakeForm();
    EXPECT_FALSE(form->LoggingBox()->isChecked());
    EXPECT_FALSE(form->Model().Logging);
    EXPECT_EQ(form->Model().LogFileName(), "Mine");
    form->DayOptionBox()->setChecked(false);
    answer_ = mrNo;
    EXPECT_TRUE(form->FormClose());
    EXPECT_EQ(asked_.back(), "Welcome to Quorin. Save to JOB Card?");
    EXPECT_FALSE(fs::exists(dir_ / "quorin.Dat")); // No saves nothing
    TIniFile ini((dir_ / "quorin.ini").string());
    EXPECT_FALSE(ini.ReadBool("System", "Logging", true));
    EXPECT_FALSE(ini.ReadBool("System", "DayOption", true));
    EXPECT_TRUE(ini.ReadBool("System", "JOBEnable", false));
    EXPECT_EQ(ini.ReadString("FILE", "LogFileName", ""), "Mine");
}

TEST_F(QuorinFormTest, AFailedSettingsWriteIsReportedBeforeTheSaveQuestion) {
    // A folder in the settings file's place: read as missing, and not writable.
    fs::create_directory(dir_ / "quorin.ini");
    auto form = MakeForm();
    EXPECT_TRUE(asked_.empty());
    answer_ = mrNo;
    EXPECT_TRUE(form->FormClose());
    ASSERT_EQ(asked_.size(), 2u);
    EXPECT_NE(asked_[0].find("quorin.ini"), std::string::npos) << asked_[0];
    EXPECT_EQ(asked_[1], "Welcome to Quorin. Save to JOB Card?");
}

TEST_F(QuorinFormTest, YesToTheCloseQuestionSavesTheJobList) {
    auto form = MakeForm();
    form->DeleteAllON();
    answer_ = mrYes;
    form->FormClose();
    const std::string text = ReadFile(dir_ / "quorin.Dat");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 100);
}

TEST_F(QuorinFormTest, DeleteAllFillsHundredEmptyLinesAndLogs) {
    auto form = MakeForm();
    form->DeleteAllON();
    EXPECT_EQ(form->CheckListBox1()->count(), 100);
    EXPECT_EQ(form->CheckListBox1()->item(0)->checkState(), Qt::Unchecked);
    ASSERT_EQ(form->ListBox1()->count(), 1);
    EXPECT_TRUE(form->ListBox1()->item(0)->text().endsWith("] New File Create"));
    form->ClearLine(3);
    EXPECT_EQ(form->CheckListBox1()->item(3)->text(), "");
}

TEST_F(QuorinFormTest, ATickClickedInTheListIsTheModelsTick) {
    auto form = MakeForm();
    form->DeleteAllON();
    form->SetLine(4, "Four", true);
    EXPECT_TRUE(form->Model().Ticked(4));
    form->PageControl1()->setCurrentIndex(1);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    QListWidget* list = form->CheckListBox1();
    // The middle of a line's tick, where the list's own style draws it.
    const auto tickOf = [list](int row) {
        QStyleOptionViewItem option;
        option.initFrom(list);
        option.rect = list->visualItemRect(list->item(row));
        option.features |= QStyleOptionViewItem::HasCheckIndicator;
        return list->style()
            ->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, list)
            .center();
    };
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, tickOf(4));
    EXPECT_FALSE(form->Model().Ticked(4));
    EXPECT_EQ(list->item(4)->checkState(), Qt::Unchecked);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, tickOf(6));
    EXPECT_TRUE(form->Model().Ticked(6));
    QCoreApplication::processEvents();
    EXPECT_EQ(form->ItemForms(6), nullptr); // a click on a tick opens no editor
    // A tick the model changes is shown in the list.
    form->Model().SetTicked(6, false);
    EXPECT_EQ(list->item(6)->checkState(), Qt::Unchecked);
    EXPECT_TRUE(asked_.empty());
}

TEST_F(QuorinFormTest, ExitAsksAndOnlyYesEnds) {
    auto form = MakeForm();
    answer_ = mrNo;
    form->ToolButton4Click();
    EXPECT_EQ(asked_.back(), "Welcome to Quorin. Exit now?");
    EXPECT_FALSE(Application::Instance()->Terminated());
    EXPECT_FALSE(fs::exists(dir_ / "quorin.ini")); // the exit path writes no settings
}

TEST_F(QuorinFormTest, AnotherCopyRestoresAMinimizedWindowAndLeavesAHiddenOne) {
    auto form = MakeForm();
    form->show();
    form->showMinimized();
    form->ActivateFromAnotherCopy();
    EXPECT_FALSE(form->isMinimized());
    form->hide();
    form->ActivateFromAnotherCopy();
    EXPECT_FALSE(form->isVisible());
}

TEST_F(QuorinFormTest, TrayIconSettingsAndHidingWithoutANotificationArea) {
    auto form = MakeForm();
    TTrayIcon* tray = form->TrayIcon1();
    ASSERT_NE(tray, nullptr);
    EXPECT_FALSE(tray->AutoPopup());
    EXPECT_EQ(tray->TipHelp(), "TipHelp");
    EXPECT_TRUE(tray->CheckSingleDoubleClick());
    EXPECT_TRUE(tray->Visible());
    EXPECT_FALSE(tray->Minimized());
    EXPECT_FALSE(tray->Icon()->Empty());
    EXPECT_EQ(form->HideAction()->toolTip(), "HIde on Task Tray");
    // Offscreen there is no notification area: hiding minimizes, so the window can
    // always be brought back, and no error is shown.
    form->show();
    form->Button1Click();
    EXPECT_TRUE(form->isMinimized());
    EXPECT_FALSE(form->HiddenToTray());
    form->TrayIcon1Click();
    EXPECT_FALSE(form->isMinimized());
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(tray->Visible());
    EXPECT_TRUE(asked_.empty());
}

// A language of brackets: every text of the programs' own catalogs [like this], so that
// what is translated shows; Qt's own texts stay as they are.
class BracketTranslator : public QTranslator {
public:
    QString translate(const char* context, const char* source, const char* = nullptr,
                      int = -1) const override {
        static const std::set<std::string> own = {"CardRuns",    "DueTimes", "NextRuns",
                                                  "QuorinModel", "JobCards", "JobLog"};
        const std::string c = context;
        if (c.rfind("qd::", 0) == 0 || own.count(c))
            return "[" + QString::fromUtf8(source) + "]";
        return {};
    }
    bool isEmpty() const override { return false; }
};

// The bracket language for the life of the object.
class Bracketed {
public:
    Bracketed() { QCoreApplication::installTranslator(&t_); }
    ~Bracketed() { QCoreApplication::removeTranslator(&t_); }

private:
    BracketTranslator t_;
};

// What standard error receives until Stop.
class StderrCapture {
public:
    StderrCapture() : file_(std::tmpfile()), saved_(dup(2)) {
        std::fflush(stderr);
        dup2(fileno(file_), 2);
    }
    ~StderrCapture() {
        Stop();
        std::fclose(file_);
    }
    std::string Stop() {
        if (saved_ >= 0) {
            std::fflush(stderr);
            dup2(saved_, 2);
            close(saved_);
            saved_ = -1;
            std::rewind(file_);
            char buf[512];
            size_t n;
            while ((n = std::fread(buf, 1, sizeof buf, file_)) > 0)
                text_.append(buf, n);
        }
        return text_;
    }

private:
    std::FILE* file_;
    int saved_;
    std::string text_;
};

std::string LastLine(const std::string& text) {
    std::string t = text;
    while (!t.empty() && (t.back() == '\n' || t.back() == '\r'))
        t.pop_back();
    return t.substr(t.find_last_of('\n') == std::string::npos ? 0 : t.find_last_of('\n') + 1);
}

// The window's texts follow the user's language; what is stored (the log's lines and
// its file) stays in the source language. Offscreen, where nobody answers a message, the
// message goes to standard error in the user's language and to the log in the source one.
TEST_F(QuorinFormTest, TextsFollowTheLanguageAndStoredLinesDoNot) {
    Bracketed language;
    auto form = MakeForm();
    EXPECT_EQ(form->windowTitle(), "[Quorin V1.00]");
    EXPECT_EQ(form->PageControl1()->tabText(2), "[JOB Log]");
    EXPECT_EQ(form->SaveAction()->toolTip(), "[Save for File]");
    EXPECT_EQ(form->RunMissedBox()->text(), "[&Run missed cards]");
    EXPECT_EQ(form->TrayIcon1()->TipHelp(), "[TipHelp]");
    QStringList items;
    for (QAction* a : form->PopupMenu1()->actions())
        items << (a->isSeparator() ? "-" : a->text());
    EXPECT_EQ(items.join("|").toStdString(),
              "[Edit Item]|[Item Delete]|[Delete ALL]|-|[TEST Launch]");

    form->DeleteAllON();
    const std::string logged = form->ListBox1()->item(0)->text().toStdString();
    EXPECT_EQ(logged.substr(logged.find("] ")), "] New File Create");
    EXPECT_EQ(LastLine(ReadFile(dir_ / "TaskLog.Log")), logged);

    // A line of the job list tells screen readers when its card is due, or why never:
    // the texts of the model put into the language, each pattern with its values.
    auto& cards = form->Model().JobCards;
    cards[1] = CardFromLine("0,1,0,0,0,0,0,0,0,0,0,0,0,09:30:00,/bin/true,,Off");
    cards[2] = CardFromLine("1,1,0,0,0,0,0,0,0,0,0,0,0,09:30:00,/bin/true,,On");
    form->SetLine(1, "Off", true);
    form->SetLine(2, "On", true);
    const auto details = [&](int row) {
        return form->CheckListBox1()->item(row)->data(Qt::AccessibleDescriptionRole).toString();
    };
    EXPECT_EQ(details(1), "[Never due: [the card is not active]]");
    EXPECT_TRUE(details(2).startsWith("[Next: 20")) << details(2).toStdString();
    form->SetLine(2, "On", false);
    EXPECT_EQ(details(2), "[Never due: [the line is not ticked]]");

    // The editor's texts, and a message with a translated value in it.
    form->CheckListBox1()->item(2)->setSelected(true);
    form->EditorShowON();
    TItemForm* editor = form->ItemForms(2);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->windowTitle(), "[Item Edit :Line 3]");
    EXPECT_EQ(editor->CheckBox11->text(), "[Every month first day]");
    EXPECT_EQ(editor->LastRunLabel->text(), "[Not run yet]");
    EXPECT_TRUE(editor->NextRunsLabel->text().startsWith("[Next: 20"));
    QAccessibleInterface* note = QAccessible::queryAccessibleInterface(editor->Edit3);
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->text(QAccessible::Name), "[NOTE]");

    SetMessageResponder(nullptr);
    StderrCapture err;
    editor->Edit1->setText("/bin/a,b");
    editor->WriteInButtonClick();
    form->CheckListBox1()->clearSelection();
    form->EditorShowON();
    const std::string said = err.Stop();
    EXPECT_EQ(said,
              "[[Program] cannot hold a comma or a line break: the job list file separates its "
              "fields with commas and its cards with line breaks.]\n"
              "[Not Selected! or No Data -1]\n");
    const std::string line = LastLine(ReadFile(dir_ / "TaskLog.Log"));
    EXPECT_EQ(line.substr(line.find("] ")), "] Not Selected! or No Data -1");
    EXPECT_EQ(form->ListBox1()->item(form->ListBox1()->count() - 1)->text().toStdString(), line);
    editor->Edit1->setText("/bin/true");
    editor->WriteInButtonClick();
    QCoreApplication::processEvents();
}

// Every control's name and place in the tab chain are checked for all windows, in both
// languages, by the windows test; here the toolbar: each command its own key, since its
// picture buttons are not in the tab chain.
TEST_F(QuorinFormTest, EachToolbarCommandHasItsOwnKey) {
    auto form = MakeForm();
    std::set<QString> keys;
    for (QAction* a : form->ToolBar1()->actions()) {
        if (a->isSeparator())
            continue;
        EXPECT_FALSE(a->text().isEmpty());
        EXPECT_FALSE(a->shortcut().isEmpty()) << a->text().toStdString();
        EXPECT_TRUE(keys.insert(a->shortcut().toString()).second) << a->text().toStdString();
    }
}

// The commands from the keyboard: Ctrl+S saves, Ctrl+O loads; on the job list Enter opens
// the line's editor, Delete empties its card and Ctrl+T launches it.
TEST_F(QuorinFormTest, KeysRunTheCommands) {
    auto form = MakeForm();
    form->DeleteAllON();
    auto& cards = form->Model().JobCards;
    cards[3] = CardFromLine("0,1,0,0,0,0,0,0,0,0,0,0,0,09:30:00,/bin/true,,Three");
    form->SetLine(3, "Three", false);
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));

    QTest::keyClick(form.get(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_NE(ReadFile(dir_ / "quorin.Dat").find(",Three\r\n"), std::string::npos);

    form->PageControl1()->setCurrentIndex(1);
    QListWidget* list = form->CheckListBox1();
    list->setFocus();
    list->setCurrentRow(3);
    QTest::keyClick(list, Qt::Key_T, Qt::ControlModifier); // "TEST Launch": not active
    EXPECT_TRUE(form->ListBox1()
                    ->item(form->ListBox1()->count() - 1)
                    ->text()
                    .endsWith("] <Failure> Three"));
    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_NE(form->ItemForms(3), nullptr);
    EXPECT_EQ(form->ItemForms(3)->Edit3->text(), "Three");
    form->ItemForms(3)->close();
    QCoreApplication::processEvents();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Delete);
    EXPECT_EQ(cards[3].Note, "");
    // The saved file has the card; Ctrl+O loads it back.
    QTest::keyClick(form.get(), Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(cards[3].Note, "Three");
    EXPECT_TRUE(asked_.empty());
}

} // namespace
