// Quorin's main window hiding itself to a real notification area (Xvfb with trayer) and
// coming back on a real double click of its icon (xdotool).
#include "controls/Taskbar.h"
#include "platform/dialogs.h"
#include "platform/qt/application.h"
#include "scheduler/QuorinForm.h"
#include "support/qtwait.h"
#include "tray_x11_env.h"

#include <QCoreApplication>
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

} // namespace
} // namespace qd

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new qd::test::XEnvironment);
    return RUN_ALL_TESTS();
}
