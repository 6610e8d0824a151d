// The main window offscreen: settings at start and close, the questions, the commands.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QMenu>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTabWidget>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "controls/taskbar.h"
#include "platform/dialogs.h"
#include "platform/inifile.h"
#include "platform/qt/application.h"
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

} // namespace
