// Quorin's main window hiding itself to a real notification area (Xvfb with trayer) and
// coming back on a real double click of its icon (xdotool).
#include "controls/taskbar.h"
#include "platform/dialogs.h"
#include "platform/qt/application.h"
#include "scheduler/itemedit.h"
#include "scheduler/quorinform.h"
#include "support/qtwait.h"
#include "tray_x11_env.h"

#include <QCoreApplication>
#include <QListWidget>
#include <QTimer>
#include <ctime>
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace qd {
namespace {

namespace fs = std::filesystem;
using test::XEnv;

using test::WaitFor;

class TrayQuorinTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!XEnv::Instance().Ready())
            GTEST_FAIL() << XEnv::Instance().Problem();
        dir_ = fs::temp_directory_path() / ("tray-quorin-" + std::to_string(getpid()));
        fs::create_directories(dir_);
        SetMessageResponder([this](TMsgDlgType, const std::string& text, unsigned) {
            messages_.push_back(text);
            return int(mrNo);
        });
        form_ = std::make_unique<TQuorinForm>((dir_ / "quorin.ini").string(),
                                              (dir_ / "quorin.Dat").string());
        Application::Instance()->SetMainForm(form_.get());
        form_->show();
    }
    void TearDown() override {
        if (Application* app = Application::Instance())
            app->SetMainForm(nullptr);
        form_.reset();
        SetMessageResponder(nullptr);
        TTaskTrayIcon::SetRetryInterval(2000);
        if (!dir_.empty())
            fs::remove_all(dir_);
    }
    TTrayIcon* Tray() { return form_->TrayIcon1(); }
    // Double-clicks the icon once its place in the tray has settled.
    void DoubleClickIcon() {
        QRect before, now;
        ASSERT_TRUE(WaitFor([&] {
            before = now;
            now = Tray()->TaskTrayIcon()->IconRect();
            WaitFor([] { return false; }, 100);
            return !now.isEmpty() && now == before;
        }));
        XEnv::Instance().Pointer(now.center().x(), now.center().y());
        XEnv::Instance().Xdotool("click --repeat 2 --delay 80 1");
    }

    fs::path dir_;
    std::vector<std::string> messages_;
    std::unique_ptr<TQuorinForm> form_;
};

TEST_F(TrayQuorinTest, HideToTrayAndBackWithADoubleClick) {
    // The icon is there from the start.
    ASSERT_TRUE(WaitFor([&] { return Tray()->IsInTray(); }));
    for (int round = 0; round < 2; ++round) {
        form_->Button1Click();
        EXPECT_TRUE(form_->HiddenToTray()) << round;
        EXPECT_FALSE(form_->isVisible()) << round;
        EXPECT_FALSE(Application::Instance()->TaskbarButtonVisible()) << round;
        DoubleClickIcon();
        EXPECT_TRUE(WaitFor([&] { return form_->isVisible(); })) << round;
        EXPECT_FALSE(form_->HiddenToTray()) << round;
        EXPECT_TRUE(Application::Instance()->TaskbarButtonVisible()) << round;
        // Coming back removes the icon.
        EXPECT_FALSE(Tray()->Visible()) << round;
        EXPECT_FALSE(Tray()->TaskTrayIcon()->Added()) << round;
    }
    EXPECT_TRUE(messages_.empty());
}

TEST_F(TrayQuorinTest, HidingWhileTheTrayIsGoneKeepsTheWindowAndTheTrayBringsTheIcon) {
    ASSERT_TRUE(WaitFor([&] { return Tray()->IsInTray(); }));
    DoubleClickIcon(); // shown already: the icon goes away
    ASSERT_TRUE(WaitFor([&] { return !Tray()->TaskTrayIcon()->Added(); }));
    XEnv::Instance().StopTray();
    TTaskTrayIcon::SetRetryInterval(20);
    // The window is minimized, not hidden, so the user can still reach it; the busy
    // notification area is reported once the tries are over.
    form_->Button1Click();
    EXPECT_TRUE(form_->isVisible());
    EXPECT_TRUE(form_->isMinimized());
    EXPECT_FALSE(form_->HiddenToTray());
    EXPECT_TRUE(WaitFor([&] { return messages_.size() == 1; }));
    ASSERT_TRUE(XEnv::Instance().StartTray());
    EXPECT_TRUE(WaitFor([&] { return Tray()->IsInTray(); }));
    form_->Button1Click();
    EXPECT_TRUE(form_->HiddenToTray());
    EXPECT_FALSE(form_->isVisible());
}

TEST_F(TrayQuorinTest, ClosingAnEditorWhileHiddenKeepsQuorinRunningAndLaunching) {
    ASSERT_TRUE(WaitFor([&] { return Tray()->IsInTray(); }));
    // A card due a few seconds from now whose program leaves a mark.
    const fs::path mark = dir_ / "launched";
    const std::time_t due = std::time(nullptr) + 3;
    std::tm tm{};
    localtime_r(&due, &tm);
    char t[16];
    std::strftime(t, sizeof t, "%H:%M:%S", &tm);
    form_->DeleteAllON();
    form_->Model().JobCards[0] = CardFromLine("1,1,1,1,1,1,1,1,0,0,0,1,0," + std::string(t) +
                                              ",/usr/bin/touch," + mark.string() + ",Mark");
    form_->SetLine(0, "Mark", true);
    form_->CheckListBox1()->item(0)->setSelected(true);
    form_->EditorShowON();
    TItemForm* editor = form_->ItemForms(0);
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(WaitFor([&] { return editor->isVisible(); }));
    form_->Button1Click();
    ASSERT_TRUE(form_->HiddenToTray());

    // In the program's own event loop, the editor - the last window on the screen - is
    // closed; the loop must go on until the card has run.
    QTimer::singleShot(0, editor, [editor] { editor->close(); });
    QTimer poll, limit;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (fs::exists(mark))
            QCoreApplication::exit(7);
    });
    QObject::connect(&limit, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    poll.start(50);
    limit.start(20000);
    EXPECT_EQ(QCoreApplication::exec(), 7);
    EXPECT_TRUE(fs::exists(mark));
    EXPECT_EQ(form_->ItemForms(0), nullptr);
    EXPECT_TRUE(form_->HiddenToTray());
    EXPECT_TRUE(messages_.empty());
}

} // namespace
} // namespace qd
