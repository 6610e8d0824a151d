// The notification-area icon component TTrayIcon against a scripted notification area.
#include "controls/icons/mainicon.h"
#include "controls/taskbar.h"
#include "platform/dialogs.h"
#include "tray_scripted_backend.h"

#include <QMenu>
#include <QStyleHints>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

namespace qd {
namespace {

using test::App;
using test::ScriptedBackend;
using test::ScriptedBackends;
using test::Solid;
using Result = TrayBackend::Result;
using test::WaitFor;
using test::WaitForPostedEvents;

// Fixture that replaces the notification area with scripted backends. It registers the application
// icon and three solid-colour frames as icon resources, and routes the cursor position and message
// dialogs into fields the tests read. Components made by Make have owner_ as their owner.
class TrayIconTest : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        RegisterMainIcon();
        // Re-registered in every SetUp, since NoIconAnywhereAddsNothingAndRaisesNothing overwrites
        // it with an empty image.
        RegisterIconResource("MAINICON", PaintMainIcon(64));
        RegisterIconResource("FRAME_RED", Solid(Qt::red));
        RegisterIconResource("FRAME_GREEN", Solid(Qt::green));
        RegisterIconResource("FRAME_BLUE", Solid(Qt::blue));
        // A retry interval of 1 makes the busy-area retries finish quickly. TearDown sets it back
        // to 2000.
        TTaskTrayIcon::SetRetryInterval(1);
        // Pointer events with no point of their own use cursor_. For example, cursor_ = {12, 34}
        // makes a left press report "@12,34".
        SetTrayCursorSource([this] { return cursor_; });
        // Records each message text and answers OK, so no dialog blocks the test.
        SetMessageResponder([this](TMsgDlgType, const std::string& text, unsigned) {
            messages_.push_back(text);
            return int(mrOk);
        });
        owner_ = std::make_unique<QWidget>();
    }
    void TearDown() override {
        // The components go first, then the global hooks. Then the application's main form, its
        // minimized state and its taskbar button are reset, since several tests minimize the
        // application or hide the button.
        owner_.reset();
        TTaskTrayIcon::SetRetryInterval(2000);
        SetTrayCursorSource(nullptr);
        SetMessageResponder(nullptr);
        App()->SetMainForm(nullptr);
        App()->Restore();
        App()->SetTaskbarButtonVisible(true);
    }
    // A component as a form description brings it: settings while loading, then Loaded.
    TTrayIcon* Make(const std::function<void(TTrayIcon*)>& settings = nullptr) {
        // Settings run between SetLoading(true) and Loaded, so they reach the notification area
        // only through Loaded's single show.
        auto* t = new TTrayIcon(owner_.get());
        t->SetLoading(true);
        if (settings)
            settings(t);
        t->Loaded();
        return t;
    }
    // Records the component's events by name.
    void Record(TTrayIcon* t) {
        // Builds a handler that appends a fixed event name.
        auto named = [this](const char* name) {
            return [this, name](QObject*) { events_.push_back(name); };
        };
        // Letter for the button: L for left, R for right, and M for anything else.
        auto button = [](TMouseButton b) { return b == mbLeft ? "L" : b == mbRight ? "R" : "M"; };
        // Only the single left, right or middle state has a name. Any other state, including none,
        // prints "{}".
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
        // Produces entries such as "Move{}@12,34". The button events add the button letter, as in
        // "DownL{left}@12,34".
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
    // "@x,y", as in "@5,6".
    static std::string Pos(int x, int y) {
        return "@" + std::to_string(x) + "," + std::to_string(y);
    }
    // The scripted backend behind this component's tray icon, whose calls and Trace show what was
    // sent to the area.
    static ScriptedBackend& Area(const TTrayIcon* t) {
        return ScriptedBackends::Of(t->TaskTrayIcon());
    }
    // Plays pointer reports, letting the button-down queued by a double click arrive
    // before the next report, then waits until the double-click time has decided a
    // pending click.
    using In = std::pair<TrayInput::Kind, int>;
    // The event list is cleared first, so only this sequence's events come back.
    std::vector<std::string> Play(TTrayIcon* t, const std::vector<In>& inputs) {
        events_.clear();
        for (auto [kind, button] : inputs) {
            Area(t).Send(kind, button);
            // Drains queued calls after each report, so the button-down that a double click posts
            // arrives before the next report.
            WaitForPostedEvents();
        }
        // WaitFor's result is ignored here. A click still pending at timeout shows up as a missing
        // entry in the returned events.
        WaitFor([t] { return !t->ToolTipStyle()->ClickPending(); });
        WaitForPostedEvents();
        return events_;
    }

    // Image of the last call to the area. This needs at least one recorded call.
    static QImage Shown(const TTrayIcon* t) { return Area(t).calls.back().content.image; }

    // Its fallback result applies to backends created afterwards. Its journal collects calls
    // across components, as DestructionRemovesTheIcon reads.
    ScriptedBackends backends_;
    // Default cursor position reported with pointer events.
    QPoint cursor_{640, 10};
    std::vector<std::string> messages_;
    std::vector<std::string> events_;
    std::unique_ptr<QWidget> owner_;
};

TEST_F(TrayIconTest, InitialValuesAndDeclaredDefaults) {
    // Parentless and never loaded, so nothing is shown.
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
    EXPECT_TRUE(Area(&t).calls.empty());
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
    // In a trace, S is a show or modify call and H a hide. Loaded alone gives one S.
    ASSERT_EQ(Area(t).Trace(), "S"); // settings while loading call nothing
    const TrayIconContent& shown = Area(t).calls[0].content;
    EXPECT_EQ(shown.tip, "TipHelp");
    EXPECT_EQ(shown.image, IconResource("MAINICON"));
    EXPECT_EQ(t->BalloonHelpText(), "Quorin");
    EXPECT_TRUE(t->Visible());
    EXPECT_TRUE(t->IsInTray());
    // IsInTray follows the backend's present flag, not only what was sent.
    Area(t).present = false;
    EXPECT_FALSE(t->IsInTray());
}

TEST_F(TrayIconTest, VisibleShowsAndHides) {
    TTrayIcon* t = Make();
    t->SetVisible(false);
    t->SetVisible(false); // the current value: nothing
    t->SetVisible(true);
    // The Loaded show, a hide, nothing for the repeated false, and a show again.
    EXPECT_EQ(Area(t).Trace(), "SHS");
    // A component loaded hidden is never added.
    EXPECT_FALSE(Make([](TTrayIcon* t) { t->SetVisible(false); })->TaskTrayIcon()->Added());
}

TEST_F(TrayIconTest, ABusyAreaIsTriedAgainThenReportedAndAnAppearingAreaAddsTheIcon) {
    TTrayIcon* t = Make([](TTrayIcon* t) { t->SetVisible(false); });
    Area(t).fallback = Result::Busy;
    // Visible reads true at once, though the icon is not in the tray and retries are running.
    t->SetVisible(true); // returns at once; the tries go on while the program runs
    EXPECT_TRUE(t->Visible());
    EXPECT_FALSE(t->IsInTray());
    EXPECT_TRUE(t->TaskTrayIcon()->Retrying());
    ASSERT_TRUE(WaitFor([&] { return !messages_.empty(); }));
    EXPECT_EQ(messages_, std::vector<std::string>{"タスクトレイのアイコンを変更できません。"});
    // One add plus six retries, then a single message. With the 1-unit interval these finish
    // without delay.
    EXPECT_EQ(Area(t).Trace(), "SSSSSSS"); // the add and six more tries
    Area(t).fallback = Result::Shown;
    Area(t).calls.clear();
    // When an area appears while the result is Shown, the icon is added with a single call.
    Area(t).Appear();
    EXPECT_EQ(Area(t).Trace(), "S");
    EXPECT_TRUE(t->TaskTrayIcon()->Added());
}

TEST_F(TrayIconTest, WithoutANotificationAreaNothingIsShownUntilOneAppears) {
    // Set on the collection before Make, so the new component's backend starts unavailable.
    backends_.fallback = Result::Unavailable;
    TTrayIcon* t = Make();
    EXPECT_FALSE(t->TaskTrayIcon()->Added());
    EXPECT_FALSE(t->TaskTrayIcon()->Retrying());
    EXPECT_FALSE(t->IsInTray());
    t->SetTipHelp("x");
    WaitForPostedEvents(); // no tries run, so a report could only be a queued one
    // With no area there are neither retries nor messages, not even after a tip change.
    EXPECT_TRUE(messages_.empty());
    Area(t).fallback = Result::Shown;
    Area(t).Appear();
    EXPECT_TRUE(t->IsInTray());
    // The icon added on appearance carries the tip written while the area was missing.
    EXPECT_EQ(Area(t).calls.back().content.tip, "x");
}

TEST_F(TrayIconTest, IconPriority) {
    TTrayIcon* t = Make([](TTrayIcon* t) {
        t->SetResourceIconList({"FRAME_RED", "FRAME_GREEN", "FRAME_BLUE"});
    });
    // No explicit icon and no index: the application's icon.
    EXPECT_EQ(t->CurrentIconImage(), IconResource("MAINICON"));
    // With no explicit icon, list entry 1 (green) is shown in place of the application icon.
    t->SetResourceIconID(1);
    EXPECT_EQ(Shown(t), Solid(Qt::green));
    EXPECT_EQ(t->CurrentIconImage(), Solid(Qt::green));
    TIcon own;
    own.SetImage(Solid(Qt::yellow));
    // An explicit icon takes priority over the list entry.
    t->SetIcon(&own);
    EXPECT_EQ(Shown(t), Solid(Qt::yellow));
    // Changing the icon object itself updates the shown icon.
    t->Icon()->SetImage(Solid(Qt::cyan));
    EXPECT_EQ(Shown(t), Solid(Qt::cyan));
    // Selecting a resource releases the explicit icon.
    t->SetResourceIconID(2);
    EXPECT_TRUE(t->Icon()->Empty());
    EXPECT_EQ(Shown(t), Solid(Qt::blue));
    // Clearing with nullptr leaves an empty icon, not a null one.
    t->SetIcon(nullptr);
    EXPECT_TRUE(t->Icon()->Empty());
}

TEST_F(TrayIconTest, NoIconAnywhereAddsNothingAndRaisesNothing) {
    RegisterIconResource("MAINICON", QImage());
    TTrayIcon* t = Make();
    // An empty application icon and no other source: nothing is sent, even at Loaded.
    EXPECT_TRUE(Area(t).calls.empty());
    EXPECT_TRUE(t->Visible());
    t->SetVisible(false);
    t->SetVisible(true);
    EXPECT_TRUE(t->Visible());
    // Visible keeps the written value, and no message is raised for the missing icon.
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
    // With an empty list, every write reads back as -1.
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
    // Stored as 5 while loading with three entries, it reads as 0.
    EXPECT_EQ(loaded->ResourceIconID(), 0);
    // Shrinking to one entry keeps the index at 0.
    loaded->SetResourceIconList({"FRAME_RED"});
    EXPECT_EQ(loaded->ResourceIconID(), 0);
}

TEST_F(TrayIconTest, ListWriteUpdatesOnlyWhenTheSelectedNameChanges) {
    TTrayIcon* t = Make();
    t->SetResourceIconList({"FRAME_RED", "FRAME_GREEN"});
    t->SetResourceIconID(1);
    Area(t).calls.clear();
    // No call is sent, since index 1 still names FRAME_GREEN in the new list.
    t->SetResourceIconList({"FRAME_BLUE", "FRAME_GREEN", "FRAME_RED"});
    EXPECT_EQ(Area(t).Trace(), ""); // index 1 still names FRAME_GREEN
    t->SetResourceIconList({"FRAME_BLUE", "FRAME_RED"});
    // Index 1 now names FRAME_RED, so the icon is sent again.
    EXPECT_EQ(Area(t).Trace(), "S");
    EXPECT_EQ(Shown(t), Solid(Qt::red));
    // Shrinking below the index selects the last line.
    t->SetResourceIconList({"FRAME_GREEN"});
    // The one-entry list moves the index from 1 to its last line, 0.
    EXPECT_EQ(t->ResourceIconID(), 0);
    EXPECT_EQ(Shown(t), Solid(Qt::green));
}

TEST_F(TrayIconTest, TipWriteModifiesEvenWhenUnchanged) {
    TTrayIcon* t = Make();
    t->SetTipHelp("Quorin");
    t->SetTipHelp("Quorin");
    // Loaded's S plus one modify for each of the two writes, although the second write repeats the
    // value.
    EXPECT_EQ(Area(t).Trace(), "SSS");
    EXPECT_EQ(Area(t).calls.back().content.tip, "Quorin");
    // Balloon changes are kept and change nothing shown.
    t->SetBalloonHelpTitle("T");
    EXPECT_EQ(Area(t).Trace(), "SSS");
}

TEST_F(TrayIconTest, IntervalRulesAndAnimation) {
    TTrayIcon* t = Make([](TTrayIcon* t) {
        t->SetResourceIconList({"FRAME_RED", "FRAME_GREEN", "FRAME_BLUE"});
    });
    t->SetInterval(30);
    // A write of 30 reads back as 50. That value becomes the period used below.
    EXPECT_EQ(t->Interval(), 50u);
    const int period = static_cast<int>(t->Interval());
    // An animation object exists once the interval is non-zero.
    ASSERT_NE(t->Animation(), nullptr);
    // Steps walk the list from -1 and wrap around.
    std::vector<int> seen;
    // Collects each new index until six distinct steps have been seen.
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
    EXPECT_FALSE(t->Animation()->Running());
    const int stopped = t->ResourceIconID();
    // Three of the animation's periods pass without a step.
    int periods = 0;
    // A separate timer with the animation's period. Three of its ticks stand for three missed
    // steps.
    QTimer clock;
    QObject::connect(&clock, &QTimer::timeout, [&] { ++periods; });
    clock.start(period);
    WaitFor([&] { return periods >= 3; });
    EXPECT_EQ(t->ResourceIconID(), stopped);
    // A second zero write is accepted and reads 0.
    t->SetInterval(0);
    EXPECT_EQ(t->Interval(), 0u);
    // A handler picks the pictures itself.
    int steps = 0;
    t->OnIconAnimation = [&](QObject*) { ++steps; };
    t->SetInterval(60);
    EXPECT_TRUE(WaitFor([&] { return steps >= 2; }));
    // With OnIconAnimation set, the steps call the handler and leave the resource index alone.
    EXPECT_EQ(t->ResourceIconID(), stopped);
    // Hiding pauses it; freeing a component whose animation runs does not hang.
    t->SetVisible(false);
    EXPECT_FALSE(t->Animation()->Running());
    t->SetVisible(true);
    EXPECT_TRUE(t->Animation()->Running());
    // Deleted while the animation runs.
    delete t;
}

TEST_F(TrayIconTest, MessageTable) {
    TTrayIcon* t = Make();
    Record(t);
    cursor_ = {12, 34};
    using M = TTrayMessage;
    // Button 0 is left, 1 right and 2 middle. The point is used only by the host actions at the
    // end of the table.
    auto Msg = [](M::Code code, int button = 0, QPoint at = {}) {
        return M{code, button, false, at};
    };
    struct Case {
        M message;
        std::vector<std::string> events;
    } cases[] = {
        {Msg(M::Move), {"Enter", "Move{}@12,34"}},
        {Msg(M::Down, 0), {"DownL{left}@12,34"}},
        {Msg(M::Up, 0), {"UpL{left}@12,34"}},
        {Msg(M::DoubleClick, 0), {"DblClick"}},
        {Msg(M::Down, 1), {"DownR{right}@12,34"}},
        {Msg(M::Up, 1), {"UpR{right}@12,34"}},
        {Msg(M::DoubleClick, 1), {"RDblClick"}},
        {Msg(M::Down, 2), {"DownM{middle}@12,34"}},
        {Msg(M::Up, 2), {"UpM{middle}@12,34"}},
        {Msg(M::DoubleClick, 2), {}},
        {Msg(M::Enter), {"Enter"}},
        {Msg(M::Exit), {"Exit"}},
        {Msg(M::Click, 0), {"ClickL{}@12,34"}},
        {Msg(M::Click, 1), {"ClickR{}@12,34"}},
        {Msg(M::Click, 2), {"ClickM{}@12,34"}},
        // A host's actions carry the host's point.
        {Msg(M::Activate, 0, {7, 8}), {"DblClick"}},
        {Msg(M::SecondaryActivate, 0, {7, 8}), {"ClickM{}@7,8"}},
        {Msg(M::ContextMenu, 0, {7, 8}), {"ClickR{}@7,8"}},
    };
    // The table sees the hook's own actions: nothing runs the event loop in between.
    for (const Case& c : cases) {
        events_.clear();
        // Sent straight to the dispatcher, bypassing the backend and the event loop.
        t->TaskTrayIcon()->Dispatch(c.message);
        EXPECT_EQ(events_, c.events) << c.message.code << " " << c.message.button;
    }
}

TEST_F(TrayIconTest, ClickSequences) {
    // A 60 ms double-click time keeps Play's wait for a pending click short.
    QGuiApplication::styleHints()->setMouseDoubleClickInterval(60);
    TTrayIcon* t = Make();
    Record(t);
    cursor_ = {5, 6};
    Area(t).Send(TrayInput::Move); // inside; the cursor stays on the icon
    using K = TrayInput;
    // In a double click as reported, the DoubleClick report takes the place of the second press.
    const std::vector<In> leftSingle{{K::Down, 0}, {K::Up, 0}};
    const std::vector<In> leftDouble{{K::Down, 0}, {K::Up, 0}, {K::DoubleClick, 0}, {K::Up, 0}};
    const std::vector<In> middleDouble{{K::Down, 2}, {K::Up, 2}, {K::DoubleClick, 2}, {K::Up, 2}};
    const std::string down = "DownL{left}@5,6", up = "UpL{left}@5,6", click = "ClickL{}@5,6";
    struct Case {
        bool check;
        std::vector<In> codes;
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
        // The option changes between cases on the same component. Play clears the recorded events
        // each time.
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
    using K = TrayInput;
    // With AutoPopup and a left menu, the left press opens the menu, and no Down event is recorded
    // for it.
    Play(t, {{K::Down, 0}, {K::Up, 0}});
    EXPECT_TRUE(left->isVisible());
    EXPECT_EQ(std::count(events_.begin(), events_.end(), "DownL{left}@100,100"), 0);
    left->hide();
    // The posted button-down of a double click opens it again.
    Play(t, {{K::Down, 0}, {K::Up, 0}, {K::DoubleClick, 0}, {K::Up, 0}});
    EXPECT_TRUE(left->isVisible());
    left->hide();
    Play(t, {{K::Down, 1}});
    EXPECT_TRUE(right->isVisible());
    right->hide();
    // A host's context-menu request opens the right button's menu at its point.
    Area(t).Send(K::ContextMenu, 0, {300, 20});
    EXPECT_TRUE(right->isVisible());
    right->hide();
    // Without AutoPopup the press is an ordinary event.
    t->SetAutoPopup(false);
    // Without AutoPopup the press is recorded as an ordinary Down, and the menu stays closed.
    Play(t, {{K::Down, 0}});
    EXPECT_FALSE(left->isVisible());
    EXPECT_EQ(events_.at(0), "DownL{left}@100,100");
    // Freeing a menu clears the property.
    delete right;
    // The menu was never owned by the component, and deleting it resets the property.
    EXPECT_EQ(t->RButtonPopupMenu(), nullptr);
    delete left;
    EXPECT_EQ(t->LButtonPopupMenu(), nullptr);
}

TEST_F(TrayIconTest, MinimizedFollowsTheApplication) {
    TTrayIcon* t = Make([](TTrayIcon* t) { t->SetMinimized(true); });
    // With Minimized set, nothing is shown at load. The icon appears on minimize and goes on
    // restore.
    EXPECT_EQ(Area(t).Trace(), "");
    App()->Minimize();
    EXPECT_EQ(Area(t).Trace(), "S");
    App()->Restore();
    EXPECT_EQ(Area(t).Trace(), "SH");
    t->SetVisible(false);
    App()->Minimize();
    App()->Restore();
    // Once Visible is false, minimize and restore send nothing.
    EXPECT_EQ(Area(t).Trace(), "SH");
}

TEST_F(TrayIconTest, HideOnTaskBarHidesTheTaskbarButtonOnMinimize) {
    TTrayIcon* t = Make([](TTrayIcon* t) { t->SetHideOnTaskBar(true); });
    App()->Minimize();
    EXPECT_FALSE(App()->TaskbarButtonVisible());
    App()->Restore();
    // The button is made visible again by hand before the hidden-icon case.
    App()->SetTaskbarButtonVisible(true);
    t->SetVisible(false);
    App()->Minimize();
    // With the icon hidden, minimizing leaves the taskbar button alone.
    EXPECT_TRUE(App()->TaskbarButtonVisible());
}

TEST_F(TrayIconTest, HandlersAreChainedAndPutBack) {
    int before = 0;
    App()->OnMinimize = [&] { ++before; };
    App()->OnRestore = nullptr;
    {
        TTrayIcon t(nullptr);
        App()->Minimize();
        // The application's own handler still runs while a component is alive.
        EXPECT_EQ(before, 1);
        App()->Restore();
    }
    App()->Minimize();
    // After the component is freed, the original handler alone runs once per minimize.
    EXPECT_EQ(before, 2);
    App()->Restore();
    // Freed in the order of creation: the chain stays whole and ends where it began.
    auto* first = new TTrayIcon(nullptr);
    auto* second = new TTrayIcon(nullptr);
    second->SetMinimized(true);
    // Freeing the first component, not the last one added, leaves the second component's step and
    // the original handler both running.
    delete first;
    App()->Minimize();
    EXPECT_EQ(before, 3);
    // The second component, set to Minimized, adds its icon on minimize and removes it on restore.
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
    // The second argument builds the component in design mode. Nothing reaches the area, even
    // after Loaded.
    TTrayIcon t(nullptr, true);
    t.SetVisible(false);
    t.SetVisible(true);
    t.SetTipHelp("x");
    t.Loaded();
    EXPECT_TRUE(Area(&t).calls.empty());
}

TEST_F(TrayIconTest, DestructionRemovesTheIcon) {
    TTrayIcon* t = Make();
    delete t;
    // The journal shows the show from Loaded and the hide from the destructor.
    EXPECT_EQ(backends_.journal, "SH");
}

TEST_F(TrayIconTest, ToolTipStyleWriteAssigns) {
    TTrayIcon* t = Make();
    TToolTipStyle style;
    style.SetUseDefault(false);
    style.SetBackGroundColor(0xff);
    // The values are copied into the component's own style object and read back through it.
    t->SetToolTipStyle(&style);
    EXPECT_FALSE(t->ToolTipStyle()->UseDefault());
    EXPECT_EQ(t->ToolTipStyle()->BackGroundColor(), 0xff);
}

} // namespace
} // namespace qd
