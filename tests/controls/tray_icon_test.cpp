// The notification-area icon component TTrayIcon against a scripted shell.
#include "controls/Taskbar.h"
#include "controls/icons/mainicon.h"
#include "platform/dialogs.h"
#include "platform/winmsg.h"
#include "tray_scripted_shell.h"

#include <QMenu>
#include <QStyleHints>
#include <QWidget>
#include <gtest/gtest.h>

namespace qd {
namespace {

using namespace qd::shell;
using test::App;
using test::ScriptedShell;
using test::Spin;
using test::WaitFor;

QImage Solid(QColor c) {
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(c);
    return image;
}

class TrayIconTest : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        EnsureShellModule();
        RegisterMainIcon();
        RegisterIconResource("MAINICON", PaintMainIcon(64));
        RegisterIconResource("FRAME_RED", Solid(Qt::red));
        RegisterIconResource("FRAME_GREEN", Solid(Qt::green));
        RegisterIconResource("FRAME_BLUE", Solid(Qt::blue));
        SetTrayShell(&shell_);
        TTaskTrayIcon::SetRetryPause([](unsigned) {});
        SetCursorPosSource([this] { return cursor_; });
        SetMessageResponder([this](TMsgDlgType, const std::string& text, unsigned) {
            messages_.push_back(text);
            return int(mrOk);
        });
        owner_ = std::make_unique<QWidget>();
    }
    void TearDown() override {
        owner_.reset();
        SetTrayShell(nullptr);
        TTaskTrayIcon::SetRetryPause(nullptr);
        SetCursorPosSource(nullptr);
        SetMessageResponder(nullptr);
        App()->SetMainForm(nullptr);
        App()->Restore();
        App()->SetTaskbarButtonVisible(true);
    }
    // A component as a form description brings it: settings while loading, then Loaded.
    TTrayIcon* Make(const std::function<void(TTrayIcon*)>& settings = nullptr) {
        auto* t = new TTrayIcon(owner_.get());
        t->SetLoading(true);
        if (settings)
            settings(t);
        t->Loaded();
        return t;
    }
    // Records the component's events by name.
    void Record(TTrayIcon* t) {
        auto named = [this](const char* name) {
            return [this, name](QObject*) { events_.push_back(name); };
        };
        auto button = [](TMouseButton b) { return b == mbLeft ? "L" : b == mbRight ? "R" : "M"; };
        auto shift = [](TShiftState s) {
            return s == ssLeft     ? "{left}"
                   : s == ssRight  ? "{right}"
                   : s == ssMiddle ? "{middle}"
                                   : "{}";
        };
        t->OnDblClick = named("DblClick");
        t->OnRDblClick = named("RDblClick");
        t->OnMouseEnter = named("Enter");
        t->OnMouseExit = named("Exit");
        t->OnMouseMove = [=, this](QObject*, TShiftState s, int x, int y) {
            events_.push_back(std::string("Move") + shift(s) + Pos(x, y));
        };
        t->OnMouseDown = [=, this](QObject*, TMouseButton b, TShiftState s, int x, int y) {
            events_.push_back(std::string("Down") + button(b) + shift(s) + Pos(x, y));
        };
        t->OnMouseUp = [=, this](QObject*, TMouseButton b, TShiftState s, int x, int y) {
            events_.push_back(std::string("Up") + button(b) + shift(s) + Pos(x, y));
        };
        t->OnMouseClick = [=, this](QObject*, TMouseButton b, TShiftState s, int x, int y) {
            events_.push_back(std::string("Click") + button(b) + shift(s) + Pos(x, y));
        };
    }
    static std::string Pos(int x, int y) {
        return "@" + std::to_string(x) + "," + std::to_string(y);
    }
    void Shell(TTrayIcon* t, LPARAM code) {
        SendMessageA(t->TaskTrayIcon()->Handle(), WM_TASKTRAY, 1, code);
    }
    // Plays shell codes with a moment in between, then waits past the double-click time.
    std::vector<std::string> Play(TTrayIcon* t, const std::vector<LPARAM>& codes) {
        events_.clear();
        for (LPARAM code : codes) {
            Shell(t, code);
            Spin(5);
        }
        Spin(200);
        return events_;
    }

    ScriptedShell shell_;
    POINT cursor_{640, 10};
    std::vector<std::string> messages_;
    std::vector<std::string> events_;
    std::unique_ptr<QWidget> owner_;
};

TEST_F(TrayIconTest, InitialValuesAndDeclaredDefaults) {
    TTrayIcon t(nullptr);
    EXPECT_TRUE(t.AutoPopup());
    EXPECT_TRUE(t.Icon()->Empty());
    EXPECT_EQ(t.TipHelp(), "TipHelp");
    EXPECT_FALSE(t.Minimized());
    EXPECT_TRUE(t.Visible());
    EXPECT_FALSE(t.HideOnTaskBar());
    EXPECT_EQ(t.ResourceIconID(), -1);
    EXPECT_TRUE(t.ResourceIconList().empty());
    EXPECT_EQ(t.Interval(), 0u);
    EXPECT_FALSE(t.DoForegroundWindow());
    EXPECT_TRUE(t.CheckSingleDoubleClick());
    EXPECT_EQ(t.BalloonHelpTitle(), "");
    EXPECT_EQ(t.BalloonHelpText(), "");
    EXPECT_EQ(t.BalloonHelpTimeOut(), 0);
    EXPECT_EQ(t.BalloonHelpIcon(), bitNone);
    EXPECT_TRUE(t.ToolTipStyle()->UseDefault());
    EXPECT_EQ(t.LButtonPopupMenu(), nullptr);
    EXPECT_EQ(t.RButtonPopupMenu(), nullptr);
    // Nothing is shown before Loaded, a Visible write or a minimize.
    EXPECT_TRUE(shell_.calls.empty());
    // Two declared defaults differ from the initial values.
    EXPECT_FALSE(TTrayIcon::Defaults::CheckSingleDoubleClick);
    EXPECT_EQ(TTrayIcon::Defaults::BalloonHelpTimeOut, 5000);
    EXPECT_TRUE(TTrayIcon::Defaults::Visible);
    EXPECT_EQ(TTrayIcon::Defaults::ResourceIconID, -1);
}

TEST_F(TrayIconTest, QuorinSettingsShowTheApplicationIconAtLoad) {
    TTrayIcon* t = Make([](TTrayIcon* t) {
        t->SetAutoPopup(false);
        t->SetTipHelp("TipHelp");
        t->SetResourceIconID(-1);
        t->SetCheckSingleDoubleClick(true);
        t->SetBalloonHelpText("Quorin");
        t->SetBalloonHelpTimeOut(0);
        t->ToolTipStyle()->SetUseDefault(true);
    });
    ASSERT_EQ(shell_.Trace(), "A"); // settings while loading call nothing
    const NOTIFYICONDATAA& r = shell_.calls[0].data;
    EXPECT_EQ(std::string(r.szTip), "TipHelp");
    EXPECT_EQ(std::string(r.szInfo), "Quorin");
    EXPECT_EQ(IconImage(r.hIcon), IconImage(LoadIconA(nullptr, "MAINICON")));
    EXPECT_TRUE(t->Visible());
    EXPECT_TRUE(t->IsInTray());
    shell_.docked = false;
    EXPECT_FALSE(t->IsInTray());
}

TEST_F(TrayIconTest, VisibleShowsAndHides) {
    TTrayIcon* t = Make();
    t->SetVisible(false);
    t->SetVisible(false); // the current value: nothing
    t->SetVisible(true);
    EXPECT_EQ(shell_.Trace(), "ADA");
    EXPECT_FALSE(Make([](TTrayIcon* t) { t->SetVisible(false); })->TaskTrayIcon()->Added());
}

TEST_F(TrayIconTest, BusyShellErrorReachesTheVisibleWriteAndAppearingTrayAddsTheIcon) {
    TTrayIcon* t = Make([](TTrayIcon* t) { t->SetVisible(false); });
    shell_.fallback = ERROR_TIMEOUT;
    EXPECT_THROW(t->SetVisible(true), ENotifyIconError);
    EXPECT_TRUE(t->Visible());
    EXPECT_FALSE(t->IsInTray());
    shell_.fallback = 0;
    shell_.calls.clear();
    BroadcastTaskbarCreated();
    EXPECT_EQ(shell_.Trace(), "A");
    EXPECT_TRUE(t->TaskTrayIcon()->Added());
}

TEST_F(TrayIconTest, WithoutANotificationAreaNothingIsShownAndNoErrorAppears) {
    shell_.fallback = ERROR_NOT_SUPPORTED;
    TTrayIcon* t = Make();
    EXPECT_FALSE(t->TaskTrayIcon()->Added());
    EXPECT_FALSE(t->IsInTray());
    EXPECT_TRUE(messages_.empty());
    t->SetTipHelp("x");
    EXPECT_TRUE(messages_.empty());
}

TEST_F(TrayIconTest, IconPriority) {
    TTrayIcon* t = Make([](TTrayIcon* t) {
        t->SetResourceIconList({"FRAME_RED", "FRAME_GREEN", "FRAME_BLUE"});
    });
    // No explicit icon and no index: the application's icon.
    EXPECT_EQ(IconImage(t->CurrentIconHandle()), IconImage(LoadIconA(nullptr, "MAINICON")));
    t->SetResourceIconID(1);
    EXPECT_EQ(IconImage(shell_.calls.back().data.hIcon), Solid(Qt::green));
    EXPECT_EQ(IconImage(t->CurrentIconHandle()), Solid(Qt::green));
    TIcon own;
    own.SetImage(Solid(Qt::yellow));
    t->SetIcon(&own);
    EXPECT_EQ(IconImage(shell_.calls.back().data.hIcon), Solid(Qt::yellow));
    // Changing the icon object itself updates the shown icon.
    t->Icon()->SetImage(Solid(Qt::cyan));
    EXPECT_EQ(IconImage(shell_.calls.back().data.hIcon), Solid(Qt::cyan));
    // Selecting a resource releases the explicit icon.
    t->SetResourceIconID(2);
    EXPECT_TRUE(t->Icon()->Empty());
    EXPECT_EQ(IconImage(shell_.calls.back().data.hIcon), Solid(Qt::blue));
    t->SetIcon(nullptr);
    EXPECT_TRUE(t->Icon()->Empty());
}

TEST_F(TrayIconTest, NoIconAnywhereAddsNothingAndRaisesNothing) {
    RegisterIconResource("MAINICON", QImage());
    TTrayIcon* t = Make();
    EXPECT_TRUE(shell_.calls.empty());
    EXPECT_TRUE(t->Visible());
    t->SetVisible(false);
    t->SetVisible(true);
    EXPECT_TRUE(t->Visible());
    EXPECT_TRUE(messages_.empty());
}

TEST_F(TrayIconTest, ResourceIconIdRules) {
    TTrayIcon* t = Make([](TTrayIcon* t) { t->SetVisible(false); });
    struct Case {
        int write;
        int selected;
    } withThree[] = {{7, 2}, {-5, -1}, {1, 1}, {0, 0}, {3, 2}};
    t->SetResourceIconList({"FRAME_RED", "FRAME_GREEN", "FRAME_BLUE"});
    for (const Case& c : withThree) {
        t->SetResourceIconID(c.write);
        EXPECT_EQ(t->ResourceIconID(), c.selected) << c.write;
    }
    TTrayIcon* empty = Make([](TTrayIcon* t) { t->SetVisible(false); });
    for (int write : {5, 0, -3, 1}) {
        empty->SetResourceIconID(write);
        EXPECT_EQ(empty->ResourceIconID(), -1) << write;
    }
    // A stored index beyond the list (as loading stores it) reads as 0 and stays 0.
    TTrayIcon* loaded = Make([](TTrayIcon* t) {
        t->SetVisible(false);
        t->SetResourceIconList({"FRAME_RED", "FRAME_GREEN", "FRAME_BLUE"});
        t->SetResourceIconID(5);
    });
    EXPECT_EQ(loaded->ResourceIconID(), 0);
    loaded->SetResourceIconList({"FRAME_RED"});
    EXPECT_EQ(loaded->ResourceIconID(), 0);
}

TEST_F(TrayIconTest, ListWriteUpdatesOnlyWhenTheSelectedNameChanges) {
    TTrayIcon* t = Make();
    t->SetResourceIconList({"FRAME_RED", "FRAME_GREEN"});
    t->SetResourceIconID(1);
    shell_.calls.clear();
    t->SetResourceIconList({"FRAME_BLUE", "FRAME_GREEN", "FRAME_RED"});
    EXPECT_EQ(shell_.Trace(), ""); // index 1 still names FRAME_GREEN
    t->SetResourceIconList({"FRAME_BLUE", "FRAME_RED"});
    EXPECT_EQ(shell_.Trace(), "M");
    EXPECT_EQ(IconImage(shell_.calls.back().data.hIcon), Solid(Qt::red));
    // Shrinking below the index selects the last line.
    t->SetResourceIconList({"FRAME_GREEN"});
    EXPECT_EQ(t->ResourceIconID(), 0);
    EXPECT_EQ(IconImage(shell_.calls.back().data.hIcon), Solid(Qt::green));
}

TEST_F(TrayIconTest, TipWriteModifiesEvenWhenUnchanged) {
    TTrayIcon* t = Make();
    t->SetTipHelp("Quorin");
    t->SetTipHelp("Quorin");
    EXPECT_EQ(shell_.Trace(), "AMM");
    EXPECT_EQ(std::string(shell_.calls.back().data.szTip), "Quorin");
    // Balloon changes wait for the next call.
    t->SetBalloonHelpTitle("T");
    EXPECT_EQ(shell_.Trace(), "AMM");
}

TEST_F(TrayIconTest, IntervalRulesAndAnimation) {
    TTrayIcon* t = Make([](TTrayIcon* t) {
        t->SetResourceIconList({"FRAME_RED", "FRAME_GREEN", "FRAME_BLUE"});
    });
    t->SetInterval(30);
    EXPECT_EQ(t->Interval(), 50u);
    ASSERT_NE(t->Animation(), nullptr);
    // Steps walk the list from -1 and wrap around.
    std::vector<int> seen;
    ASSERT_TRUE(WaitFor([&] {
        const int id = t->ResourceIconID();
        if (seen.empty() || seen.back() != id)
            seen.push_back(id);
        return seen.size() >= 6;
    }));
    EXPECT_EQ(seen[0], -1);
    for (size_t i = 1; i < seen.size(); ++i)
        EXPECT_EQ(seen[i], (seen[i - 1] + 1) % 3);
    t->SetInterval(0);
    EXPECT_TRUE(WaitFor([&] { return t->Animation()->Idle(); }));
    const int stopped = t->ResourceIconID();
    Spin(150);
    EXPECT_EQ(t->ResourceIconID(), stopped);
    t->SetInterval(0);
    EXPECT_EQ(t->Interval(), 0u);
    // A handler picks the pictures itself.
    int steps = 0;
    t->OnIconAnimation = [&](QObject*) { ++steps; };
    t->SetInterval(60);
    EXPECT_TRUE(WaitFor([&] { return steps >= 2; }));
    EXPECT_EQ(t->ResourceIconID(), stopped);
    // Hiding pauses it; freeing a component whose animation runs does not hang.
    t->SetVisible(false);
    EXPECT_TRUE(WaitFor([&] { return t->Animation()->Idle(); }));
    t->SetVisible(true);
    delete t;
}

TEST_F(TrayIconTest, CodeTable) {
    TTrayIcon* t = Make();
    Record(t);
    cursor_ = {12, 34};
    struct Case {
        LPARAM code;
        WPARAM w;
        std::vector<std::string> events;
    } cases[] = {
        {WM_MOUSEMOVE, 1, {"Enter", "Move{}@12,34"}},
        {WM_LBUTTONDOWN, 1, {"DownL{left}@12,34"}},
        {WM_LBUTTONUP, static_cast<WPARAM>(-1), {"UpL{left}@12,34"}},
        {WM_LBUTTONDBLCLK, 1, {"DblClick"}},
        {WM_RBUTTONDOWN, 1, {"DownR{right}@12,34"}},
        {WM_RBUTTONUP, static_cast<WPARAM>(-1), {"UpR{right}@12,34"}},
        {WM_RBUTTONDBLCLK, 1, {"RDblClick"}},
        {WM_MBUTTONDOWN, 1, {"DownM{middle}@12,34"}},
        {WM_MBUTTONUP, static_cast<WPARAM>(-1), {"UpM{middle}@12,34"}},
        {WM_MBUTTONDBLCLK, 1, {}},
        {kTrackEnter, 0, {"Enter"}},
        {kTrackExit, 0, {"Exit"}},
        {kTrackClick, 0, {"ClickL{}@12,34"}},
        {kTrackClick, 1, {"ClickR{}@12,34"}},
        {kTrackClick, 2, {"ClickM{}@12,34"}},
    };
    // A release marked -1 starts no click: the table sees the hook's own actions only.
    for (const Case& c : cases) {
        events_.clear();
        SendMessageA(t->TaskTrayIcon()->Handle(), WM_TASKTRAY, c.w, c.code);
        EXPECT_EQ(events_, c.events) << std::hex << c.code;
    }
    EXPECT_EQ(SendMessageA(t->TaskTrayIcon()->Handle(), WM_QUERYENDSESSION, 0, 0), 1);
    EXPECT_EQ(SendMessageA(t->TaskTrayIcon()->Handle(), 0x10, 0, 0), 0);
}

TEST_F(TrayIconTest, ClickSequences) {
    QGuiApplication::styleHints()->setMouseDoubleClickInterval(60);
    TTrayIcon* t = Make();
    Record(t);
    cursor_ = {5, 6};
    Shell(t, WM_MOUSEMOVE); // inside; the cursor stays on the icon
    const std::vector<LPARAM> leftSingle{WM_LBUTTONDOWN, WM_LBUTTONUP};
    const std::vector<LPARAM> leftDouble{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK,
                                         WM_LBUTTONUP};
    const std::vector<LPARAM> middleDouble{WM_MBUTTONDOWN, WM_MBUTTONUP, WM_MBUTTONDBLCLK,
                                           WM_MBUTTONUP};
    const std::string down = "DownL{left}@5,6", up = "UpL{left}@5,6", click = "ClickL{}@5,6";
    struct Case {
        bool check;
        std::vector<LPARAM> codes;
        std::vector<std::string> events;
    } cases[] = {
        {true, leftSingle, {down, up, click}},
        {true, leftDouble, {down, up, "DblClick", down, up}},
        {false, leftSingle, {down, click, up}},
        {false, leftDouble, {down, click, up, "DblClick", down, up}},
        {true,
         middleDouble,
         {"DownM{middle}@5,6", "UpM{middle}@5,6", "DownM{middle}@5,6", "UpM{middle}@5,6"}},
    };
    for (const Case& c : cases) {
        t->SetCheckSingleDoubleClick(c.check);
        EXPECT_EQ(Play(t, c.codes), c.events) << c.check << " " << c.codes.size();
    }
}

TEST_F(TrayIconTest, PopupMenusOpenInsteadOfTheButtonDown) {
    TTrayIcon* t = Make();
    Record(t);
    auto* left = new QMenu;
    left->addAction("Show");
    auto* right = new QMenu;
    right->addAction("Exit");
    t->SetLButtonPopupMenu(left);
    t->SetRButtonPopupMenu(right);
    cursor_ = {100, 100};
    Play(t, {WM_LBUTTONDOWN, WM_LBUTTONUP});
    EXPECT_TRUE(left->isVisible());
    EXPECT_EQ(std::count(events_.begin(), events_.end(), "DownL{left}@100,100"), 0);
    left->hide();
    // The posted button-down of a double click opens it again.
    Play(t, {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP});
    EXPECT_TRUE(left->isVisible());
    left->hide();
    Play(t, {WM_RBUTTONDOWN});
    EXPECT_TRUE(right->isVisible());
    right->hide();
    // Without AutoPopup the press is an ordinary event.
    t->SetAutoPopup(false);
    Play(t, {WM_LBUTTONDOWN});
    EXPECT_FALSE(left->isVisible());
    EXPECT_EQ(events_.at(0), "DownL{left}@100,100");
    // Freeing a menu clears the property.
    delete right;
    EXPECT_EQ(t->RButtonPopupMenu(), nullptr);
    delete left;
    EXPECT_EQ(t->LButtonPopupMenu(), nullptr);
}

TEST_F(TrayIconTest, MinimizedFollowsTheApplication) {
    TTrayIcon* t = Make([](TTrayIcon* t) { t->SetMinimized(true); });
    EXPECT_EQ(shell_.Trace(), "");
    App()->Minimize();
    EXPECT_EQ(shell_.Trace(), "A");
    App()->Restore();
    EXPECT_EQ(shell_.Trace(), "AD");
    t->SetVisible(false);
    App()->Minimize();
    App()->Restore();
    EXPECT_EQ(shell_.Trace(), "AD");
}

TEST_F(TrayIconTest, HideOnTaskBarHidesTheTaskbarButtonOnMinimize) {
    TTrayIcon* t = Make([](TTrayIcon* t) { t->SetHideOnTaskBar(true); });
    App()->Minimize();
    EXPECT_FALSE(App()->TaskbarButtonVisible());
    App()->Restore();
    App()->SetTaskbarButtonVisible(true);
    t->SetVisible(false);
    App()->Minimize();
    EXPECT_TRUE(App()->TaskbarButtonVisible());
}

TEST_F(TrayIconTest, HandlersAreChainedAndPutBack) {
    int before = 0;
    App()->OnMinimize = [&] { ++before; };
    App()->OnRestore = nullptr;
    {
        TTrayIcon t(nullptr);
        App()->Minimize();
        EXPECT_EQ(before, 1);
        App()->Restore();
    }
    App()->Minimize();
    EXPECT_EQ(before, 2);
    App()->Restore();
    // Freed in the order of creation: the chain stays whole and ends where it began.
    auto* first = new TTrayIcon(nullptr);
    auto* second = new TTrayIcon(nullptr);
    second->SetMinimized(true);
    delete first;
    App()->Minimize();
    EXPECT_EQ(before, 3);
    EXPECT_TRUE(second->TaskTrayIcon()->Added());
    App()->Restore();
    EXPECT_FALSE(second->TaskTrayIcon()->Added());
    delete second;
    App()->Minimize();
    EXPECT_EQ(before, 4);
    App()->Restore();
    App()->OnMinimize = nullptr;
}

TEST_F(TrayIconTest, DesignModeCallsNoShell) {
    TTrayIcon t(nullptr, true);
    t.SetVisible(false);
    t.SetVisible(true);
    t.SetTipHelp("x");
    t.Loaded();
    EXPECT_TRUE(shell_.calls.empty());
}

TEST_F(TrayIconTest, DestructionRemovesTheIcon) {
    TTrayIcon* t = Make();
    delete t;
    EXPECT_EQ(shell_.Trace(), "AD");
}

TEST_F(TrayIconTest, ToolTipStyleWriteAssigns) {
    TTrayIcon* t = Make();
    TToolTipStyle style;
    style.SetUseDefault(false);
    style.SetBackGroundColor(0xff);
    t->SetToolTipStyle(&style);
    EXPECT_FALSE(t->ToolTipStyle()->UseDefault());
    EXPECT_EQ(t->ToolTipStyle()->BackGroundColor(), 0xff);
}

} // namespace
} // namespace qd
