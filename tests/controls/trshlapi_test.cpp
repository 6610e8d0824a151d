// The machinery under the icon component (TTaskTrayIcon: adds, retries, re-adds;
// TToolTipStyle: buttons, clicks, enter and exit) against a scripted notification area.
#include "controls/trshlapi.h"
#include "platform/dialogs.h"
#include "tray_scripted_backend.h"

#include <QPalette>
#include <QStyleHints>
#include <gtest/gtest.h>

namespace qd {
namespace {

using test::App;
using test::ScriptedBackend;
using test::ScriptedBackends;
using test::WaitFor;
using test::WaitForPostedEvents;
using Result = TrayBackend::Result;

// The whole text the application reports once an icon's tries run out; tests compare it byte for
// byte, so it must match the reported text exactly.
const std::string kCannotChange = "タスクトレイのアイコンを変更できません。";

class TrayShellTest : public ::testing::Test {
protected:
    // The retry interval is static and shared by every icon, so it is set to 1 here and the retry
    // sequences end within milliseconds. The responder records each reported text and answers
    // mrOk, so a report never waits for a user.
    void SetUp() override {
        App();
        TTaskTrayIcon::SetRetryInterval(1);
        SetMessageResponder([this](TMsgDlgType, const std::string& text, unsigned) {
            messages_.push_back(text);
            return int(mrOk);
        });
        image_ = QImage(16, 16, QImage::Format_ARGB32);
        image_.fill(Qt::red);
    }
    // Restores the static state that SetUp and TrackerTest change, so the next test starts from
    // the default interval of 2000. The cursor source must be cleared because TrackerTest's source
    // captures a fixture that is about to be destroyed.
    void TearDown() override {
        TTaskTrayIcon::SetRetryInterval(2000);
        SetMessageResponder(nullptr);
        SetTrayCursorSource(nullptr);
    }
    // Each icon has its own scripted area. Tests read its calls and trace through this, and set
    // its answers, before or after the icon acts.
    static ScriptedBackend& Area(const TTaskTrayIcon& t) { return ScriptedBackends::Of(&t); }

    ScriptedBackends backends_;
    std::vector<std::string> messages_;
    QImage image_;
};

// Tips are cut to 127 bytes, balloon titles to 63 and balloon texts to 255, at a character
// boundary. Each "時" is 3 bytes, so 43 of them (129 bytes) exceed 127; 42 of them (126 bytes) are
// kept.
TEST_F(TrayShellTest, TipAndBalloonLimits) {
    TTaskTrayIcon tray;
    auto repeat = [](const std::string& s, int n) {
        std::string out;
        for (int i = 0; i < n; ++i)
            out += s;
        return out;
    };
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {
        {std::string(200, 'a'), std::string(127, 'a')},
        {"a\r\nb", "a\r\nb"},
        {"", ""},
        // A limit never splits a character: 43 three-byte characters are 129 bytes.
        {repeat("時", 43), repeat("時", 42)},
    };
    for (const Case& c : cases) {
        // Setting a different tip first makes the empty case prove that an empty tip replaces an
        // earlier one.
        tray.SetTip("previous");
        tray.SetTip(c.in);
        EXPECT_EQ(tray.Tip(), c.out) << c.in;
    }
    tray.SetBalloonTitle(std::string(100, 't'));
    tray.SetBalloonText(std::string(300, 'b'));
    EXPECT_EQ(tray.BalloonTitle(), std::string(63, 't'));
    EXPECT_EQ(tray.BalloonText(), std::string(255, 'b'));
    tray.SetBalloonTitle("");
    EXPECT_EQ(tray.BalloonTitle(), "");
    // Texts travel with the next add or modify only.
    EXPECT_TRUE(Area(tray).calls.empty());
}

// Each S in a trace is one add sent to the area. fallback answers every call beyond the scripted
// answers. Seven Busy answers use up the add and its six tries, so the message is reported.
// Unavailable ends after one call with no tries and no report.
TEST_F(TrayShellTest, RetrySequences) {
    struct Case {
        std::deque<Result> answers;
        std::string trace;
        bool added;
        bool reported;
    } cases[] = {
        {{Result::Shown}, "S", true, false},
        {{Result::Busy, Result::Busy, Result::Shown}, "SSS", true, false},
        // The add and six more tries, then the application reports it.
        {std::deque<Result>(7, Result::Busy), "SSSSSSS", false, true},
        {{Result::Unavailable}, "S", false, false},
    };
    for (const Case& c : cases) {
        messages_.clear();
        TTaskTrayIcon tray;
        tray.SetIconImage(image_);
        Area(tray).answers = c.answers;
        Area(tray).fallback = Result::Busy;
        tray.AddIcon();
        EXPECT_TRUE(WaitFor([&] { return !tray.Retrying(); })) << c.trace;
        // Retrying() turns false when the last try is decided. Draining the posted events lets any
        // queued call reach the area before the trace is read.
        WaitForPostedEvents(); // the tries are over: nothing but queued calls can follow
        EXPECT_EQ(Area(tray).Trace(), c.trace);
        EXPECT_EQ(tray.Added(), c.added) << c.trace;
        EXPECT_EQ(messages_,
                  c.reported ? std::vector<std::string>{kCannotChange} : std::vector<std::string>{})
            << c.trace;
    }
}

// With a 2000 ms interval the second try cannot come during the test. That isolates two
// behaviours: AddIcon returns at once, and an area appearing triggers an immediate add.
TEST_F(TrayShellTest, TheTriesLeaveTheEventLoopRunningAndHidingEndsThem) {
    TTaskTrayIcon::SetRetryInterval(2000);
    TTaskTrayIcon tray;
    tray.SetIconImage(image_);
    Area(tray).fallback = Result::Busy;
    EXPECT_FALSE(tray.AddIcon()); // returns at once
    EXPECT_TRUE(tray.Retrying());
    EXPECT_FALSE(tray.AddIcon()); // an add while the tries go on starts nothing new
    EXPECT_EQ(Area(tray).Trace(), "S");
    bool ticked = false;
    // The timer firing while tries are pending shows that the event loop keeps running during the
    // tries.
    QTimer::singleShot(10, [&] { ticked = true; });
    EXPECT_TRUE(WaitFor([&] { return ticked; }));
    // An area that appears is tried at once.
    Area(tray).fallback = Result::Shown;
    Area(tray).Appear();
    EXPECT_TRUE(tray.Added());
    EXPECT_FALSE(tray.Retrying());
    EXPECT_EQ(Area(tray).Trace(), "SS");
    // Deleting ends the tries of an icon that is still waiting.
    tray.DeleteIcon();
    Area(tray).fallback = Result::Busy;
    tray.AddIcon();
    tray.DeleteIcon();
    EXPECT_FALSE(tray.Retrying());
    Area(tray).Appear();
    // H is the delete of the shown icon, and S the new add that Busy left waiting. The second
    // delete sends nothing, and the later appearance is not answered with an add.
    EXPECT_EQ(Area(tray).Trace(), "SSHS"); // nothing more after the delete
    EXPECT_FALSE(tray.Added());
}

// ModifyIcon on an icon that is not added adds it, which needs an image. Once the icon is added, a
// Busy answer still counts as success and starts no tries.
TEST_F(TrayShellTest, ModifyRules) {
    TTaskTrayIcon tray;
    // Not added: modify adds; without an image nothing is added.
    EXPECT_FALSE(tray.ModifyIcon());
    EXPECT_TRUE(Area(tray).calls.empty());
    tray.SetIconImage(image_);
    EXPECT_TRUE(tray.ModifyIcon());
    // A busy area keeps the icon added and tries nothing more.
    Area(tray).answers = {Result::Busy};
    EXPECT_TRUE(tray.ModifyIcon());
    EXPECT_FALSE(tray.Retrying());
    tray.SetTip("changed");
    EXPECT_TRUE(tray.ModifyIcon());
    EXPECT_EQ(Area(tray).Trace(), "SSS");
    EXPECT_EQ(Area(tray).calls.back().content.tip, "changed");
    // Without an image a modify changes nothing.
    tray.SetIconImage(QImage());
    EXPECT_FALSE(tray.ModifyIcon());
    EXPECT_EQ(Area(tray).Trace(), "SSS");
}

// Only icons still wanted are re-added when the area appears: the shown one, and the one whose add
// met Unavailable. calls is cleared first, so each trace holds only what the appearance sent.
TEST_F(TrayShellTest, AnAppearingAreaBringsBackAddedAndWantedIconsOnly) {
    TTaskTrayIcon added, hidden, never, failed;
    for (TTaskTrayIcon* t : {&added, &hidden, &never, &failed})
        t->SetIconImage(image_);
    added.AddIcon();
    hidden.AddIcon();
    hidden.DeleteIcon();
    Area(failed).fallback = Result::Unavailable;
    failed.AddIcon(); // wanted, with nothing to show it in
    Area(failed).fallback = Result::Shown;
    for (TTaskTrayIcon* t : {&added, &hidden, &never, &failed}) {
        Area(*t).calls.clear();
        Area(*t).Appear();
    }
    EXPECT_EQ(Area(added).Trace(), "S");
    EXPECT_EQ(Area(failed).Trace(), "S");
    EXPECT_EQ(Area(hidden).Trace(), "");
    EXPECT_EQ(Area(never).Trace(), "");
    EXPECT_TRUE(added.Added());
    EXPECT_TRUE(failed.Added());
    EXPECT_FALSE(hidden.Added());
    EXPECT_FALSE(never.Added());
    EXPECT_TRUE(messages_.empty());
}

// ---------------------------------------------------------------------------------
// The tracker in the tooltip style.

class TrackerTest : public TrayShellTest {
protected:
    // The cursor source reads cursor_, so a test moves the pointer by assigning it. The hook
    // records every message the icon emits, in order.
    void SetUp() override {
        TrayShellTest::SetUp();
        SetTrayCursorSource([this] { return cursor_; });
        tray_ = std::make_unique<TTaskTrayIcon>();
        tray_->SetMessageHook([this](const TTrayMessage& m) { seen_.push_back(m); });
    }
    void TearDown() override {
        tray_.reset();
        TrayShellTest::TearDown();
    }
    // Feeds one input through the icon's scripted area, as the notification area would deliver it.
    void Send(TrayInput::Kind kind, int button = 0) { Area(*tray_).Send(kind, button); }
    std::vector<TTrayMessage::Code> Codes() const {
        std::vector<TTrayMessage::Code> out;
        for (const TTrayMessage& m : seen_)
            out.push_back(m.code);
        return out;
    }

    QPoint cursor_{100, 200};
    std::unique_ptr<TTaskTrayIcon> tray_;
    std::vector<TTrayMessage> seen_;
};

// The first move emits Enter before Move (three messages after the second move: Enter, Move,
// Move). The hot box stretches to cover every point seen, from (100,200) to (110,215). Leaving it
// is found by the tracker timer, not by an input: x=100 on the edge stays inside, while x=111 past
// right=110 reports Exit and stops the tracker.
TEST_F(TrackerTest, EnterComesBeforeTheMoveAndLeavingTheBoxReportsTheExit) {
    using M = TTrayMessage;
    Send(TrayInput::Move);
    EXPECT_EQ(Codes(), (std::vector<M::Code>{M::Enter, M::Move}));
    cursor_ = {110, 215};
    Send(TrayInput::Move); // the box grows; no second enter
    auto* style = tray_->ToolTipStyle();
    EXPECT_EQ(style->HotRect().left, 100);
    EXPECT_EQ(style->HotRect().top, 200);
    EXPECT_EQ(style->HotRect().right, 110);
    EXPECT_EQ(style->HotRect().bottom, 215);
    EXPECT_EQ(seen_.size(), 3u);
    EXPECT_TRUE(style->Tracker().isActive());
    // The borders count as inside.
    cursor_ = {100, 215};
    style->CheckMouseExit();
    EXPECT_EQ(seen_.size(), 3u);
    cursor_ = {111, 215};
    EXPECT_TRUE(WaitFor([&] { return seen_.size() == 4; }));
    EXPECT_EQ(seen_.back().code, M::Exit);
    EXPECT_FALSE(style->ButtonState() & TCustomToolTipStyle::bsInside);
    EXPECT_FALSE(style->Tracker().isActive());
    // Coming back enters again; the box is never reset.
    cursor_ = {105, 205};
    Send(TrayInput::Move);
    EXPECT_EQ(seen_[4].code, M::Enter);
    EXPECT_EQ(style->HotRect().right, 110);
}

// A 60 ms double-click time lets pending single clicks be decided quickly. With the check on, a
// click is reported only once no second press follows, so a double click reports none. With the
// check off, the click is reported on the first release and a double click adds nothing. A release
// with no press reports nothing.
TEST_F(TrackerTest, ClickReportsWithAndWithoutTheDoubleClickCheck) {
    QGuiApplication::styleHints()->setMouseDoubleClickInterval(60);
    auto clicks = [&] {
        std::vector<int> b;
        for (const TTrayMessage& m : seen_)
            if (m.code == TTrayMessage::Click)
                b.push_back(m.button);
        return b;
    };
    using K = TrayInput;
    using In = std::pair<K::Kind, int>;
    struct Case {
        bool check;
        std::vector<In> inputs;
        std::vector<int> clicks; // buttons reported, in order
    } cases[] = {
        {true, {{K::Down, 0}, {K::Up, 0}}, {0}},
        {true, {{K::Down, 1}, {K::Up, 1}}, {1}},
        {true, {{K::Down, 2}, {K::Up, 2}}, {2}},
        {true, {{K::Down, 0}, {K::Up, 0}, {K::DoubleClick, 0}, {K::Up, 0}}, {}},
        {true, {{K::Down, 2}, {K::Up, 2}, {K::DoubleClick, 2}, {K::Up, 2}}, {}},
        {false, {{K::Down, 0}, {K::Up, 0}}, {0}},
        {false, {{K::Down, 0}, {K::Up, 0}, {K::DoubleClick, 0}, {K::Up, 0}}, {0}},
        {false, {{K::Down, 1}, {K::Up, 1}, {K::DoubleClick, 1}, {K::Up, 1}}, {1}},
        {false, {{K::Up, 0}}, {}}, // a release without a press
    };
    for (const Case& c : cases) {
        tray_->ToolTipStyle()->SetCheckSingleDoubleClick(c.check);
        seen_.clear();
        for (auto [kind, button] : c.inputs) {
            Send(kind, button);
            WaitForPostedEvents(); // the queued button-down of a double click comes in between
        }
        // Until the double-click time has decided a pending click.
        WaitFor([&] { return !tray_->ToolTipStyle()->ClickPending(); });
        WaitForPostedEvents();
        EXPECT_EQ(clicks(), c.clicks) << c.check << " " << c.inputs.size();
        EXPECT_FALSE(tray_->ToolTipStyle()->ClickPending());
        EXPECT_EQ(tray_->ToolTipStyle()->ButtonState() & 7u, 0u);
    }
}

// The double click is reported as soon as it is sent. The button-down that follows arrives as a
// posted message for the same button. Because it starts no click, no button state is left behind.
TEST_F(TrackerTest, DoubleClickQueuesAButtonDownThatStartsNoClick) {
    Send(TrayInput::Down, 1);
    Send(TrayInput::Up, 1);
    Send(TrayInput::DoubleClick, 1);
    EXPECT_EQ(seen_.back().code, TTrayMessage::DoubleClick);
    EXPECT_TRUE(WaitFor([&] {
        return seen_.back().code == TTrayMessage::Down && seen_.back().posted &&
               seen_.back().button == 1;
    }));
    EXPECT_EQ(tray_->ToolTipStyle()->ButtonState() & 7u, 0u);
}

// Assign copies UseDefault and the background colour only. The text colour and the double-click
// check keep their own values. A source that is not a tooltip style, or null, throws
// EConvertError.
TEST(ToolTipStyle, AssignCopiesUseDefaultAndBackgroundOnly) {
    App();
    TToolTipStyle a, b;
    a.SetUseDefault(false);
    a.SetBackGroundColor(0x123456);
    a.SetTextColor(0x00ff00);
    a.SetCheckSingleDoubleClick(false);
    b.Assign(&a);
    EXPECT_FALSE(b.UseDefault());
    EXPECT_EQ(b.BackGroundColor(), 0x123456);
    EXPECT_NE(b.TextColor(), 0x00ff00);
    EXPECT_TRUE(b.CheckSingleDoubleClick());
    QObject other;
    EXPECT_THROW(b.Assign(&other), EConvertError);
    EXPECT_THROW(b.Assign(nullptr), EConvertError);
}

TEST(ToolTipStyle, InitialValues) {
    App();
    TToolTipStyle s;
    EXPECT_TRUE(s.UseDefault());
    EXPECT_EQ(s.BackGroundColor(), 0);
    const QColor text = QGuiApplication::palette().color(QPalette::WindowText);
    // The text colour is the palette's WindowText packed with red in the low byte, then green,
    // then blue: red 0x12, green 0x34, blue 0x56 give 0x563412.
    EXPECT_EQ(s.TextColor(), text.red() | (text.green() << 8) | (text.blue() << 16));
    EXPECT_TRUE(s.CheckSingleDoubleClick());
    EXPECT_EQ(s.ButtonState(), 0u);
    EXPECT_EQ(s.HotRect().left, 0);
    EXPECT_FALSE(s.Tracker().isActive());
}

} // namespace
} // namespace qd
