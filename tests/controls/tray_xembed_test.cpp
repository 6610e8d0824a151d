// The notification-area icon on a real X server (Xvfb) with a real tray manager
// (trayer), driven by real pointer events (xdotool).
#include "controls/taskbar.h"
#include "platform/dialogs.h"
#include "platform/qt/application.h"
#include "support/qtwait.h"
#include "tray_x11_env.h"

#include <QCoreApplication>
#include <QStyleHints>
#include <QToolTip>
#include <algorithm>
#include <gtest/gtest.h>

namespace qd {
namespace {

using test::XEnv;

using test::WaitFor;

class TrayXEmbedTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!XEnv::Instance().Ready())
            GTEST_FAIL() << XEnv::Instance().Problem();
        SetMessageResponder([this](TMsgDlgType, const std::string& text, unsigned) {
            messages_.push_back(text);
            return int(mrOk);
        });
        tray_ = std::make_unique<TTrayIcon>(nullptr);
        tray_->SetLoading(true);
        tray_->SetTipHelp("TipHelp");
        tray_->SetCheckSingleDoubleClick(true);
        tray_->Loaded();
        Record();
        ASSERT_TRUE(WaitFor([&] { return tray_->IsInTray(); })) << "the icon did not dock";
        ASSERT_TRUE(WaitFor([&] { return !tray_->TaskTrayIcon()->IconRect().isEmpty(); }));
    }
    void TearDown() override {
        tray_.reset();
        SetMessageResponder(nullptr);
        if (XEnv::Instance().Ready())
            XEnv::Instance().Pointer(0, 700); // away from every icon
    }

    void Record() {
        auto named = [this](const char* name) {
            return [this, name](QObject*) { events_.push_back(name); };
        };
        auto button = [](TMouseButton b) { return b == mbLeft ? "L" : b == mbRight ? "R" : "M"; };
        tray_->OnDblClick = named("DblClick");
        tray_->OnRDblClick = named("RDblClick");
        tray_->OnMouseEnter = named("Enter");
        tray_->OnMouseExit = named("Exit");
        tray_->OnMouseMove = [this](QObject*, TShiftState, int, int) { events_.push_back("Move"); };
        tray_->OnMouseDown = [=, this](QObject*, TMouseButton b, TShiftState, int, int) {
            events_.push_back(std::string("Down") + button(b));
        };
        tray_->OnMouseUp = [=, this](QObject*, TMouseButton b, TShiftState, int, int) {
            events_.push_back(std::string("Up") + button(b));
        };
        tray_->OnMouseClick = [=, this](QObject*, TMouseButton b, TShiftState, int, int) {
            events_.push_back(std::string("Click") + button(b));
        };
    }
    // The events without the moves.
    std::vector<std::string> Buttons() const {
        std::vector<std::string> out;
        for (const auto& e : events_)
            if (e != "Move" && e != "Enter" && e != "Exit")
                out.push_back(e);
        return out;
    }
    // The tray lays its icons out once more after each docks (its panel grows and, at
    // the right edge, moves): aim once the icon's place has settled.
    QRect SettledIconRect() {
        QRect before;
        QRect now = tray_->TaskTrayIcon()->IconRect();
        for (int i = 0; i < 50 && (now.isEmpty() || now != before); ++i) {
            before = now;
            WaitFor([] { return false; }, 100);
            now = tray_->TaskTrayIcon()->IconRect();
        }
        return now;
    }
    void PointAtIcon() {
        const QRect r = SettledIconRect();
        ASSERT_FALSE(r.isEmpty());
        XEnv::Instance().Pointer(r.center().x(), r.center().y());
        ASSERT_TRUE(WaitFor([&] { return Has("Enter"); }))
            << "no enter at " << r.center().x() << "," << r.center().y();
    }
    bool Has(const std::string& name) const {
        return std::find(events_.begin(), events_.end(), name) != events_.end();
    }

    std::unique_ptr<TTrayIcon> tray_;
    std::vector<std::string> events_;
    std::vector<std::string> messages_;
};

TEST_F(TrayXEmbedTest, IconDocksWithItsSizeAndTip) {
    const QRect r = tray_->TaskTrayIcon()->IconRect();
    EXPECT_GE(r.width(), 16);
    EXPECT_GE(r.height(), 16);
    EXPECT_TRUE(messages_.empty());
    // Hidden and shown again, it docks again.
    tray_->SetVisible(false);
    EXPECT_FALSE(tray_->IsInTray());
    tray_->SetVisible(true);
    EXPECT_TRUE(tray_->IsInTray()); // a window may hide itself at once
    ASSERT_TRUE(WaitFor([&] { return !tray_->TaskTrayIcon()->IconRect().isEmpty(); }));
    // Resting on the icon shows the tip.
    PointAtIcon();
    EXPECT_TRUE(WaitFor([] { return QToolTip::isVisible() && QToolTip::text() == "TipHelp"; }));
}

TEST_F(TrayXEmbedTest, MovingOntoTheIconEntersBeforeTheFirstMoveAndLeavingExits) {
    PointAtIcon();
    ASSERT_FALSE(events_.empty());
    EXPECT_EQ(events_[0], "Enter");
    EXPECT_TRUE(Has("Move"));
    XEnv::Instance().Pointer(0, 700);
    EXPECT_TRUE(WaitFor([&] { return Has("Exit"); }, 5000));
    EXPECT_EQ(std::count(events_.begin(), events_.end(), "Enter"), 1);
}

TEST_F(TrayXEmbedTest, ClickSequences) {
    PointAtIcon();
    struct Case {
        const char* xdotool;
        std::vector<std::string> events;
        const char* last; // the event that ends the sequence
    } cases[] = {
        {"click 1", {"DownL", "UpL", "ClickL"}, "ClickL"},
        {"click --repeat 2 --delay 80 1", {"DownL", "UpL", "DblClick", "DownL", "UpL"}, nullptr},
        {"click 3", {"DownR", "UpR", "ClickR"}, "ClickR"},
        {"click --repeat 2 --delay 80 3", {"DownR", "UpR", "RDblClick", "DownR", "UpR"}, nullptr},
        {"click 2", {"DownM", "UpM", "ClickM"}, "ClickM"},
        {"click --repeat 2 --delay 80 2", {"DownM", "UpM", "DownM", "UpM"}, nullptr},
    };
    for (const Case& c : cases) {
        events_.clear();
        XEnv::Instance().Xdotool(c.xdotool);
        if (c.last) {
            EXPECT_TRUE(WaitFor([&] { return Has(c.last); })) << c.xdotool;
        } else {
            EXPECT_TRUE(WaitFor([&] { return Buttons().size() >= c.events.size(); })) << c.xdotool;
        }
        // A click report would come one double-click time after the last release.
        const int wait = QGuiApplication::styleHints()->mouseDoubleClickInterval() + 300;
        WaitFor([] { return false; }, wait);
        EXPECT_EQ(Buttons(), c.events) << c.xdotool;
    }
}

TEST_F(TrayXEmbedTest, ANewTrayBringsBackAShownIconAndLeavesAHiddenOneAway) {
    TTrayIcon hidden(nullptr);
    hidden.SetLoading(true);
    hidden.Loaded();
    ASSERT_TRUE(WaitFor([&] { return hidden.IsInTray(); }));
    hidden.SetVisible(false);
    EXPECT_FALSE(hidden.IsInTray());

    XEnv::Instance().StopTray();
    EXPECT_TRUE(WaitFor([&] { return !tray_->IsInTray(); }));
    // Without a tray a hidden icon's changes stay local and the shown one keeps its place.
    tray_->SetTipHelp("Still here");
    EXPECT_TRUE(tray_->TaskTrayIcon()->Added());

    ASSERT_TRUE(XEnv::Instance().StartTray());
    EXPECT_TRUE(WaitFor([&] { return tray_->IsInTray(); }));
    EXPECT_FALSE(hidden.TaskTrayIcon()->Added());
    EXPECT_FALSE(hidden.IsInTray());
    EXPECT_TRUE(messages_.empty());
    // The icon that came back answers the pointer as before.
    ASSERT_TRUE(WaitFor([&] { return !tray_->TaskTrayIcon()->IconRect().isEmpty(); }));
    PointAtIcon();
    events_.clear();
    XEnv::Instance().Xdotool("click 1");
    EXPECT_TRUE(WaitFor([&] { return Has("ClickL"); }));
}

TEST_F(TrayXEmbedTest, AnIconWantedWithoutATrayIsReportedAndAppearsWithTheTray) {
    XEnv::Instance().StopTray();
    ASSERT_TRUE(WaitFor([&] { return !tray_->IsInTray(); }));
    // Adding now tries six more times while the program goes on, then reports the busy
    // notification area. Shorten the pauses for the test.
    TTaskTrayIcon::SetRetryInterval(20);
    TTrayIcon late(nullptr);
    late.SetLoading(true);
    late.SetVisible(false);
    late.Loaded();
    late.SetVisible(true);
    EXPECT_TRUE(late.TaskTrayIcon()->Retrying());
    EXPECT_TRUE(WaitFor([&] { return !messages_.empty(); }));
    EXPECT_EQ(messages_, std::vector<std::string>{"タスクトレイのアイコンを変更できません。"});
    TTaskTrayIcon::SetRetryInterval(2000);
    ASSERT_TRUE(XEnv::Instance().StartTray());
    EXPECT_TRUE(WaitFor([&] { return late.IsInTray(); }));
    EXPECT_TRUE(WaitFor([&] { return tray_->IsInTray(); }));
}

} // namespace
} // namespace qd
