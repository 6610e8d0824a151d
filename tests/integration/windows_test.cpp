// Every window of both programs, in English and in Japanese: each control a person works
// with is in the window's tab chain (or, on a tool bar, has a shortcut) and has a name a
// screen reader can read; the captions, the numeric edit's menu and a message box come in
// the chosen language while the texts the system keeps as they stand do not change.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <filesystem>
#include <set>
#include <unistd.h>

#include "controls/sanumedit.h"
#include "platform/dialogs.h"
#include "platform/qt/translation.h"
#include "scheduler/itemedit.h"
#include "scheduler/jobcards.h"
#include "scheduler/quorinform.h"
#include "worker/dorvaneform.h"

using namespace qd;
namespace fs = std::filesystem;

namespace {

// A control a person works with. Its own parts (a combo box's list, a view's scroll
// bars, a spin box's edit) are reached through it and are not counted apart.
bool IsControl(const QWidget* w) {
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLineEdit*>(w) ||
           qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QComboBox*>(w) ||
           qobject_cast<const QAbstractItemView*>(w) || qobject_cast<const QTabBar*>(w) ||
           (qobject_cast<const QAbstractSlider*>(w) && !qobject_cast<const QScrollBar*>(w)) ||
           qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QTextEdit*>(w) ||
           qobject_cast<const TSaNumEdit*>(w);
}

bool InsideControl(const QWidget* w, const QWidget* window) {
    for (const QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget())
        if (IsControl(p))
            return true;
    return false;
}

std::string Describe(const QWidget* w) {
    std::string s = w->metaObject()->className();
    if (!w->objectName().isEmpty())
        s += " '" + w->objectName().toStdString() + "'";
    if (const auto* b = qobject_cast<const QAbstractButton*>(w))
        s += " \"" + b->text().toStdString() + "\"";
    return s;
}

QString AccessibleName(QWidget* w) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    return a ? a->text(QAccessible::Name).trimmed() : QString();
}

// Tab presses from the window reach these widgets.
std::set<const QWidget*> TabChain(QWidget* window) {
    std::set<const QWidget*> chain;
    for (QWidget* w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain()) {
        if (!chain.insert(w).second)
            break;
    }
    return chain;
}

// In the chain, or, for a radio button, one of its group is: Qt keeps one Tab stop for an
// exclusive group, and the arrow keys move within it.
bool Reachable(QWidget* w, const std::set<const QWidget*>& chain) {
    QWidget* target = w->focusProxy() ? w->focusProxy() : w;
    if (chain.count(target) && (target->focusPolicy() & Qt::TabFocus))
        return true;
    const auto* radio = qobject_cast<const QRadioButton*>(w);
    if (!radio)
        return false;
    QList<QAbstractButton*> group;
    if (radio->group() && radio->group()->exclusive())
        group = radio->group()->buttons();
    else if (radio->autoExclusive() && w->parentWidget())
        for (QRadioButton* r :
             w->parentWidget()->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly))
            if (r->autoExclusive())
                group << r;
    for (QAbstractButton* other : group)
        if (chain.count(other) && (other->focusPolicy() & Qt::TabFocus))
            return true;
    return false;
}

// The faults of the controls shown now.
void CheckShown(QWidget* window, std::set<std::string>& faults) {
    const std::set<const QWidget*> chain = TabChain(window);
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!IsControl(w) || !w->isVisibleTo(window) || InsideControl(w, window))
            continue;
        if (AccessibleName(w).isEmpty())
            faults.insert(Describe(w) + " has no accessible name");
        const auto* tool = qobject_cast<const QToolButton*>(w);
        const bool toolBarShortcut = tool && qobject_cast<const QToolBar*>(w->parentWidget()) &&
                                     tool->defaultAction() &&
                                     !tool->defaultAction()->shortcut().isEmpty();
        if (toolBarShortcut)
            continue;
        if (!Reachable(w, chain))
            faults.insert(Describe(w) + " cannot be reached with the Tab key");
    }
}

// Every page of every tab widget in turn.
std::set<std::string> KeyboardAndNameFaults(QWidget* window) {
    std::set<std::string> faults;
    window->show();
    QCoreApplication::processEvents();
    CheckShown(window, faults);
    for (QTabWidget* tabs : window->findChildren<QTabWidget*>()) {
        const int current = tabs->currentIndex();
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            QCoreApplication::processEvents();
            CheckShown(window, faults);
        }
        tabs->setCurrentIndex(current);
    }
    return faults;
}

std::string Join(const std::set<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines)
        s += "  " + l + "\n";
    return s;
}

class WindowsTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("qd-windows-" + std::to_string(getpid()));
        fs::create_directories(dir_);
        ASSERT_EQ(InstallLanguage(GetParam()), GetParam());
    }
    void TearDown() override {
        InstallLanguage("en");
        fs::remove_all(dir_);
    }
    bool Japanese() const { return std::string(GetParam()) == "ja"; }
    fs::path dir_;
};

TEST_P(WindowsTest, QuorinsWindowsCanBeUsedWithTheKeyboardAndAreNamed) {
    TQuorinForm form((dir_ / "quorin.ini").string(), (dir_ / "quorin.Dat").string());
    form.DeleteAllON();
    form.Model().JobCards[0] = CardFromLine("1,1,1,1,1,1,1,1,0,0,0,1,0,02:00:00,/bin/true,,One");
    form.SetLine(0, "One", true);
    EXPECT_EQ(Join(KeyboardAndNameFaults(&form)), "") << GetParam();

    form.CheckListBox1()->clearSelection();
    form.CheckListBox1()->item(0)->setSelected(true);
    form.EditorShowON();
    TItemForm* editor = form.ItemForms(0);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(Join(KeyboardAndNameFaults(editor)), "") << GetParam();
    editor->close();
    QCoreApplication::processEvents();
}

TEST_P(WindowsTest, DorvanesDialogCanBeUsedWithTheKeyboardAndIsNamed) {
    TDorvaneForm form((dir_ / "dorvane.ini").string());
    form.FormCreate({});
    EXPECT_EQ(Join(KeyboardAndNameFaults(&form)), "") << GetParam();
}

TEST_P(WindowsTest, CaptionsComeInTheLanguageAndTheSystemsOwnStayAsTheyStand) {
    TQuorinForm form((dir_ / "quorin.ini").string(), (dir_ / "quorin.Dat").string());
    // The system's own caption is the same in both; one of ours is translated.
    EXPECT_EQ(form.windowTitle(), "Quorin V1.00");
    auto* logging = form.findChild<QCheckBox*>("CheckBox2");
    ASSERT_NE(logging, nullptr);
    EXPECT_EQ(logging->text(), "Logging");
    auto* runMissed = form.findChild<QCheckBox*>("RunMissedBox");
    ASSERT_NE(runMissed, nullptr);
    EXPECT_EQ(runMissed->text(),
              Japanese() ? "逃したカードを起動時に実行(&R)" : "&Run missed cards");
}

TEST_P(WindowsTest, TheNumericEditsMenuUsesTheLanguagesStandardTexts) {
    TSaNumEdit edit;
    QStringList texts;
    for (QAction* a : edit.BuiltInMenu()->actions())
        if (!a->isSeparator())
            texts << a->text();
    const QStringList want =
        Japanese() ? QStringList{"元に戻す(&U)", "切り取り(&T)", "コピー(&C)",
                                 "貼り付け(&P)", "削除(&D)",     "すべて選択(&A)"}
                   : QStringList{"&Undo", "Cu&t", "&Copy", "&Paste", "&Delete", "Select &All"};
    EXPECT_EQ(texts.join(" | ").toStdString(), want.join(" | ").toStdString());
}

// The real message box (no responder): its text as the system gives it and Qt's own
// buttons in the language.
TEST_P(WindowsTest, AMessageBoxSpeaksTheLanguage) {
    QString text, yes, no;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        text = box->text();
        yes = box->button(QMessageBox::Yes) ? box->button(QMessageBox::Yes)->text() : QString();
        no = box->button(QMessageBox::No) ? box->button(QMessageBox::No)->text() : QString();
        box->button(QMessageBox::No)->click();
    });
    SetMessageResponder(nullptr);
    const int answer = MessageDlg("Welcome to Quorin. Save to JOB Card?",
                                  TMsgDlgType::mtConfirmation, mbYes | mbNo);
    EXPECT_EQ(answer, mrNo);
    EXPECT_EQ(text, "Welcome to Quorin. Save to JOB Card?");
    EXPECT_EQ(yes, Japanese() ? "はい(&Y)" : "&Yes");
    EXPECT_EQ(no, Japanese() ? "いいえ(&N)" : "&No");
}

INSTANTIATE_TEST_SUITE_P(Languages, WindowsTest, ::testing::Values("en", "ja"),
                         [](const auto& info) { return std::string(info.param); });

} // namespace
