// The shell binding's logic (TTaskTrayIcon, TToolTipStyle, the tracker and the version
// probe) against a scripted shell.
#include "controls/TrShlApi.h"
#include "platform/dialogs.h"
#include "platform/dynlib.h"
#include "platform/winmsg.h"
#include "tray_scripted_shell.h"

#include <QPalette>
#include <QStyleHints>
#include <QTimer>
#include <atomic>
#include <gtest/gtest.h>

namespace qd {
namespace {

using namespace qd::shell;
using test::App;
using test::ScriptedShell;
using test::Spin;
using test::WaitFor;

// Expected when the shell refuses an add outright; AddIcon throws it, and after a TaskbarCreated
// broadcast the application shows it through the message responder.
const std::string kCannotRegister = "タスクトレイにアイコンを登録できません。";
// Expected from AddIcon once every retry against a busy shell has failed.
const std::string kCannotChange = "タスクトレイのアイコンを変更できません。";

// Each test gets a scripted shell, a recording retry pause, a recording message responder and one
// blank 16×16 icon handle. TearDown undoes these so that the next test starts with the shell
// module registered again.
class TrayShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        // MakeOldShell unregisters the module; the module must be registered before any icon
        // probes the shell version.
        EnsureShellModule();
        SetTrayShell(&shell_);
        // Retries only record the pause they asked for, so the retry tests run without waiting.
        TTaskTrayIcon::SetRetryPause([this](unsigned ms) { pauses_.push_back(ms); });
        SetMessageResponder([this](TMsgDlgType, const std::string& text, unsigned) {
            messages_.push_back(text);
            return int(mrOk);
        });
        icon_ = CreateIconFromImage(QImage(16, 16, QImage::Format_ARGB32));
    }
    void TearDown() override {
        // RegisterShellModule comes last so that a test which called MakeOldShell leaves the
        // version-6 module behind for the next test.
        DestroyIcon(icon_);
        TTaskTrayIcon::SetRetryPause(nullptr);
        SetMessageResponder(nullptr);
        SetTrayShell(nullptr);
        SetCursorPosSource(nullptr);
        RegisterShellModule();
    }
    // A shell of the version before 5: neither the module nor its file tell a version.
    static void MakeOldShell() {
        // With both sources gone, the version probe falls back to 0, as OldShellGetsTheShortRecord
        // shows.
        UnregisterBuiltinModule("shell32.dll");
        char dir[260];
        GetSystemDirectoryA(dir, sizeof dir);
        UnregisterFileVersionInfo(std::string(dir) + "/shell32.dll");
    }

    ScriptedShell shell_;
    std::vector<unsigned> pauses_;
    std::vector<std::string> messages_;
    HICON icon_ = nullptr;
};

TEST_F(TrayShellTest, AddFillsTheVersion5RecordOnce) {
    TTaskTrayIcon tray;
    // The version keeps the major number in the high 16 bits and the minor number in the low 16
    // bits: 6 << 16 is 0x60000, which is 6.0.
    EXPECT_EQ(tray.ShellVersion(), 6u << 16);
    tray.SetIconHandle(icon_);
    EXPECT_TRUE(tray.AddIcon());
    ASSERT_EQ(shell_.Trace(), "A");
    const NOTIFYICONDATAA& r = shell_.calls[0].data;
    EXPECT_EQ(r.cbSize, 488u);
    EXPECT_EQ(r.uID, 1u);
    EXPECT_EQ(r.uFlags, 7u);
    EXPECT_EQ(r.uCallbackMessage, 1224u);
    EXPECT_EQ(r.hIcon, icon_);
    EXPECT_EQ(r.dwState, 2u);
    EXPECT_EQ(r.dwStateMask, 0u);
    // The record names the icon's own window, so the shell's callbacks reach this icon.
    EXPECT_EQ(r.hWnd, tray.Handle());
    EXPECT_NE(tray.Handle(), nullptr);
    // Already added: nothing more is asked of the shell.
    EXPECT_TRUE(tray.AddIcon());
    EXPECT_EQ(shell_.Trace(), "A");
}

TEST_F(TrayShellTest, OldShellGetsTheShortRecord) {
    // The icon is made after the shell is downgraded, because it sees the version at construction;
    // TipAndBalloonLimits relies on the same order.
    MakeOldShell();
    TTaskTrayIcon tray;
    EXPECT_EQ(tray.ShellVersion(), 0u);
    tray.SetIconHandle(icon_);
    tray.SetTip(std::string(100, 'x'));
    EXPECT_TRUE(tray.AddIcon());
    // The short record also caps the tip: 100 'x' characters become 63.
    EXPECT_EQ(shell_.calls.at(0).data.cbSize, 88u);
    EXPECT_EQ(std::string(shell_.calls.at(0).data.szTip), std::string(63, 'x'));
}

TEST_F(TrayShellTest, VersionComesFromTheModuleElseFromTheFile) {
    EXPECT_EQ(GetShellVersion(), 0x60000u);
    EXPECT_EQ(GetShellFileVersion(), 0x60000u);
    // Without the version export the file's version stands.
    UnregisterBuiltinModule("shell32.dll");
    char dir[260];
    GetSystemDirectoryA(dir, sizeof dir);
    FileVersionInfo info;
    info.language = 0x0411;
    info.codePage = 0x03A4;
    info.strings["FileVersion"] = "4.72.3110.0";
    RegisterFileVersionInfo(std::string(dir) + "/shell32.dll", info);
    // "4.72.3110.0" gives major 4 and minor 72, so the result is (4 << 16) + 72 = 0x40048.
    EXPECT_EQ(GetShellFileVersion(), (4u << 16) + 72);
    EXPECT_EQ(GetShellVersion(), (4u << 16) + 72);
    // A module whose export answers wins over the file.
    RegisterShellModule();
    EXPECT_EQ(GetShellVersion(), 0x60000u);
}

// Only the first character (the major) and the third and fourth characters (the minor) are read.
// "6.0" gives 6 << 16 because a missing fourth character is allowed. "6", "x.00.1" and "6.a0" give
// 0, because a required character is missing or is not a digit.
TEST(ShellFileVersion, ParsesMajorFromTheFirstAndMinorFromTheThirdAndFourthCharacter) {
    struct Case {
        const char* text;
        DWORD expected;
    } cases[] = {
        {"5.00.2920.0000", 5u << 16},
        {"4.72.3110.0", (4u << 16) + 72},
        {"6.0", 6u << 16},
        {"6.00", 6u << 16},
        {"", 0},
        {"6", 0},
        {"x.00.1", 0},
        {"6.a0", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseShellFileVersion(c.text), c.expected) << c.text;
}

TEST_F(TrayShellTest, TipAndBalloonLimits) {
    // v6 is built before MakeOldShell and old after it, so one test holds one icon of each
    // version.
    TTaskTrayIcon v6;
    MakeOldShell();
    TTaskTrayIcon old;
    struct Case {
        TTaskTrayIcon* tray;
        std::string in;
        std::string out;
    } cases[] = {
        {&v6, std::string(200, 'a'), std::string(127, 'a')},
        {&old, std::string(200, 'a'), std::string(63, 'a')},
        {&old, "a\r\nb", "a b"},
        {&old, "a\r\n\r\nb\rc\n", "a  b\rc\n"},
        {&v6, "a\r\nb", "a\r\nb"},
        {&v6, "", ""},
        // A limit never splits a character: 43 three-byte characters are 129 bytes.
        {&v6,
         [] {
             std::string s;
             for (int i = 0; i < 43; ++i)
                 s += "時";
             return s;
         }(),
         [] {
             std::string s;
             for (int i = 0; i < 42; ++i)
                 s += "時";
             return s;
         }()},
    };
    // Each case first sets "previous", so a case whose expected output is empty proves that the
    // setter replaces the old tip. For the old icon each "\r\n" pair becomes one space, while a
    // lone '\r' or '\n' is kept. The v6 icon keeps "\r\n" as it is.
    for (const Case& c : cases) {
        c.tray->SetTip("previous");
        c.tray->SetTip(c.in);
        EXPECT_EQ(c.tray->Tip(), c.out) << c.in;
    }
    v6.SetBalloonTitle(std::string(100, 't'));
    v6.SetBalloonText(std::string(300, 'b'));
    EXPECT_EQ(v6.BalloonTitle(), std::string(63, 't'));
    EXPECT_EQ(v6.BalloonText(), std::string(255, 'b'));
    v6.SetBalloonTitle("");
    EXPECT_EQ(v6.BalloonTitle(), "");
    // Texts travel with the next call only.
    EXPECT_TRUE(shell_.calls.empty());
}

// With every answer busy, the trace is one add followed by six modify-then-add rounds. Each round
// waits one 2000 ms pause, and when the rounds run out kCannotChange is thrown and the icon is not
// added.
TEST_F(TrayShellTest, BusyShellIsTriedSixMoreTimesThenTheSecondMessage) {
    shell_.fallback = ERROR_TIMEOUT;
    TTaskTrayIcon tray;
    tray.SetIconHandle(icon_);
    try {
        tray.AddIcon();
        FAIL() << "no error";
    } catch (const ENotifyIconError& e) {
        EXPECT_EQ(std::string(e.what()), kCannotChange);
    }
    EXPECT_EQ(shell_.Trace(), "A" + std::string("MAMAMAMAMAMA"));
    EXPECT_EQ(pauses_, std::vector<unsigned>(6, 2000));
    EXPECT_FALSE(tray.Added());
}

// Each retry round pauses, tries a modify, and tries an add only if the modify failed. For
// example, {1460,1460,1460,1460,1460,1168,0} traces A, then MA, MA and MA, with three pauses, and
// the last add succeeds. The case {1460,1168,5} stops after one round with the refusal message.
// ERROR_NOT_SUPPORTED ends quietly: nothing is added and nothing is thrown.
TEST_F(TrayShellTest, RetrySequences) {
    struct Case {
        const char* name;
        std::deque<DWORD> answers;
        const char* trace;
        bool added;
        std::string error; // empty: none
        size_t pauses;
    } cases[] = {
        {"added at once", {0}, "A", true, "", 0},
        {"refused", {5}, "A", false, kCannotRegister, 0},
        {"busy, then modify succeeds", {1460, 0}, "AM", true, "", 1},
        {"busy, then the third add succeeds",
         {1460, 1460, 1460, 1460, 1460, 1168, 0},
         "AMAMAMA",
         true,
         "",
         3},
        {"busy, then refused", {1460, 1168, 5}, "AMA", false, kCannotRegister, 1},
        {"no notification area at all", {ERROR_NOT_SUPPORTED}, "A", false, "", 0},
    };
    for (const Case& c : cases) {
        // The shell, its answers and the pause record are reset for each case, because the fixture
        // is shared by every case in the loop.
        shell_.calls.clear();
        shell_.answers = c.answers;
        shell_.fallback = 0;
        pauses_.clear();
        TTaskTrayIcon tray;
        tray.SetIconHandle(icon_);
        std::string error;
        bool added = false;
        try {
            added = tray.AddIcon();
        } catch (const ENotifyIconError& e) {
            error = e.what();
        }
        EXPECT_EQ(shell_.Trace(), c.trace) << c.name;
        EXPECT_EQ(added, c.added) << c.name;
        EXPECT_EQ(tray.Added(), c.added) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
        EXPECT_EQ(pauses_.size(), c.pauses) << c.name;
        shell_.answers.clear();
    }
}

// Without an icon handle, add and modify return false and delete returns true, and the shell is
// never called.
TEST_F(TrayShellTest, NoIconIsNotAddedAndRaisesNothing) {
    TTaskTrayIcon tray;
    EXPECT_FALSE(tray.AddIcon());
    EXPECT_FALSE(tray.ModifyIcon());
    EXPECT_TRUE(tray.DeleteIcon());
    EXPECT_TRUE(shell_.calls.empty());
}

TEST_F(TrayShellTest, ModifyRules) {
    TTaskTrayIcon tray;
    tray.SetIconHandle(icon_);
    // Not added: modify adds.
    EXPECT_TRUE(tray.ModifyIcon());
    EXPECT_EQ(shell_.Trace(), "A");
    // A busy shell on modify counts as success.
    shell_.answers = {ERROR_TIMEOUT};
    EXPECT_TRUE(tray.ModifyIcon());
    EXPECT_EQ(shell_.Trace(), "AM");
    // Another refusal: the icon is added again.
    shell_.answers = {ERROR_NOT_FOUND, 0};
    EXPECT_TRUE(tray.ModifyIcon());
    EXPECT_EQ(shell_.Trace(), "AMMA");
    // The add that follows fails: no error comes out of modify.
    shell_.answers = {ERROR_NOT_FOUND, 5};
    EXPECT_FALSE(tray.ModifyIcon());
    EXPECT_FALSE(tray.Added());
    // Not added and the shell busy for good: still nothing comes out.
    shell_.answers.clear();
    shell_.fallback = ERROR_TIMEOUT;
    EXPECT_FALSE(tray.ModifyIcon());
    // No icon handle: false without a call.
    shell_.calls.clear();
    tray.SetIconHandle(nullptr);
    EXPECT_FALSE(tray.ModifyIcon());
    EXPECT_TRUE(shell_.calls.empty());
}

// A failed delete still leaves the icon marked as not added. A second delete then returns true
// without calling the shell, which is why the trace stays "AD".
TEST_F(TrayShellTest, DeleteReturnsTheShellsAnswer) {
    TTaskTrayIcon tray;
    tray.SetIconHandle(icon_);
    tray.AddIcon();
    shell_.answers = {ERROR_NOT_FOUND};
    EXPECT_FALSE(tray.DeleteIcon());
    EXPECT_FALSE(tray.Added());
    EXPECT_TRUE(tray.DeleteIcon()); // nothing added: true, no call
    EXPECT_EQ(shell_.Trace(), "AD");
    tray.AddIcon();
    EXPECT_TRUE(tray.DeleteIcon());
}

// Only icons that are added, or that were wanted when their add threw, are re-added after
// TaskbarCreated. The hidden icon was deleted and the never icon was never added, so the trace is
// exactly two adds, in the order added, then failed.
TEST_F(TrayShellTest, TaskbarCreatedBringsBackAddedAndWantedIconsOnly) {
    TTaskTrayIcon added, hidden, never, failed;
    for (TTaskTrayIcon* t : {&added, &hidden, &never, &failed}) {
        t->SetIconHandle(icon_);
        // Each icon's callback window is fetched before the broadcast, so all four icons have
        // windows when it is sent.
        t->CallbackWindow();
    }
    added.AddIcon();
    hidden.AddIcon();
    hidden.DeleteIcon();
    // The first answer and every later one are busy, so failed exhausts its retries and throws,
    // while its intent to be shown is kept.
    shell_.answers = {ERROR_TIMEOUT};
    shell_.fallback = ERROR_TIMEOUT;
    EXPECT_THROW(failed.AddIcon(), ENotifyIconError); // a wanted icon without a tray
    shell_.fallback = 0;
    shell_.calls.clear();

    BroadcastTaskbarCreated();
    ASSERT_EQ(shell_.Trace(), "AA");
    EXPECT_EQ(shell_.calls[0].data.hWnd, added.Handle());
    EXPECT_EQ(shell_.calls[1].data.hWnd, failed.Handle());
    EXPECT_TRUE(added.Added());
    EXPECT_TRUE(failed.Added());
    EXPECT_FALSE(hidden.Added());
    EXPECT_FALSE(never.Added());

    // A refusal of the re-add is reported by the application, not thrown at the shell.
    shell_.calls.clear();
    // The first re-add is refused with 5. Inside the broadcast the refusal goes to the message
    // responder as one kCannotRegister message; nothing is thrown.
    shell_.answers = {5};
    BroadcastTaskbarCreated();
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0], kCannotRegister);
}

// The hook sees the TaskbarCreated broadcast as a registered message. The Result it sets becomes
// the return value of SendMessageA, here 77.
TEST_F(TrayShellTest, TaskbarCreatedMessageGoesToTheHookToo) {
    TTaskTrayIcon tray;
    std::vector<UINT> seen;
    tray.SetMessageHook([&](TMessage& m) {
        seen.push_back(m.Msg);
        m.Result = 77;
    });
    const HWND wnd = tray.CallbackWindow();
    BroadcastTaskbarCreated();
    EXPECT_EQ(seen, std::vector<UINT>{RegisterWindowMessageA("TaskbarCreated")});
    EXPECT_EQ(TTrayIconWinProcList::Instance()->TaskbarCreatedMessage(),
              RegisterWindowMessageA("TaskbarCreated"));
    EXPECT_EQ(SendMessageA(wnd, 0x400, 0, 0), 77);
}

// The registry exists only while at least one icon lives; its item count follows the icons, and
// destroying the last icon also destroys that icon's callback window.
TEST_F(TrayShellTest, RegistryLivesWhileIconsLive) {
    EXPECT_EQ(TTrayIconWinProcList::Instance(), nullptr);
    HWND wnd = nullptr;
    {
        TTaskTrayIcon a;
        {
            TTaskTrayIcon b;
            ASSERT_NE(TTrayIconWinProcList::Instance(), nullptr);
            EXPECT_EQ(TTrayIconWinProcList::Instance()->Items().size(), 2u);
            EXPECT_NE(TTrayIconWinProcList::Instance()->ClassIcon(), nullptr);
        }
        EXPECT_EQ(TTrayIconWinProcList::Instance()->Items().size(), 1u);
        wnd = a.CallbackWindow();
        EXPECT_TRUE(IsWindow(wnd));
    }
    EXPECT_EQ(TTrayIconWinProcList::Instance(), nullptr);
    EXPECT_FALSE(IsWindow(wnd));
}

// The real pause is used here. The answers make one retry round (busy add, pause, failed modify,
// successful add), and a 100 ms timer ticks more than five times during the pause, so the wait
// runs the event loop.
TEST_F(TrayShellTest, TheDefaultWaitKeepsTimersRunning) {
    TTaskTrayIcon::SetRetryPause(nullptr);
    shell_.answers = {ERROR_TIMEOUT, ERROR_NOT_FOUND, 0}; // the first retry succeeds
    TTaskTrayIcon tray;
    tray.SetIconHandle(icon_);
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(100);
    EXPECT_TRUE(tray.AddIcon());
    EXPECT_GT(ticks, 5); // the program went on while the icon waited for the shell
}

// A TaskbarCreated broadcast at 50 ms ends the pause early. The add succeeds before the 1000 ms
// timer can set late, and the trace is AMA.
TEST_F(TrayShellTest, ANewTrayCutsTheWaitShortAndHidingCancelsIt) {
    TTaskTrayIcon::SetRetryPause(nullptr);
    TTaskTrayIcon tray;
    tray.SetIconHandle(icon_);
    shell_.answers = {ERROR_TIMEOUT, ERROR_NOT_FOUND, 0};
    // Parenting the timers to scope removes any that are still pending when the test returns;
    // otherwise they would fire on captured locals that are gone.
    QObject scope; // timers still pending when the test ends go with it
    QTimer::singleShot(50, &scope, [] { BroadcastTaskbarCreated(); });
    bool late = false; // the full wait would have let this one fire first
    QTimer::singleShot(1000, &scope, [&] { late = true; });
    EXPECT_TRUE(tray.AddIcon());
    EXPECT_FALSE(late);
    EXPECT_EQ(shell_.Trace(), "AMA");

    TTaskTrayIcon other;
    other.SetIconHandle(icon_);
    shell_.calls.clear();
    shell_.fallback = ERROR_TIMEOUT;
    // Deleting the icon during its wait cancels the pending add: AddIcon returns false after the
    // single A. The later broadcast does not bring the icon back, because it is no longer wanted.
    QTimer::singleShot(50, &scope, [&] { other.DeleteIcon(); });
    EXPECT_FALSE(other.AddIcon());
    EXPECT_EQ(shell_.Trace(), "A");
    shell_.fallback = 0;
    BroadcastTaskbarCreated(); // hidden: stays away
    EXPECT_FALSE(other.Added());

    // Freed while it waits: the add ends without touching it.
    auto* doomed = new TTaskTrayIcon;
    doomed->SetIconHandle(icon_);
    shell_.fallback = ERROR_TIMEOUT;
    // The icon is deleted from inside its own wait, and AddIcon must return false without touching
    // the freed object.
    QTimer::singleShot(50, &scope, [&] { delete doomed; });
    EXPECT_FALSE(doomed->AddIcon());
}

// ---------------------------------------------------------------------------------
// The tracker in the tooltip style.

class TrackerTest : public TrayShellTest {
protected:
    // The cursor is scripted through cursor_, and the hook records every WM_TASKTRAY as a pair of
    // (wParam, lParam). Tracker reports show up with wParam 0 and shell callbacks with wParam 1.
    void SetUp() override {
        TrayShellTest::SetUp();
        SetCursorPosSource([this] { return cursor_; });
        tray_ = std::make_unique<TTaskTrayIcon>();
        wnd_ = tray_->CallbackWindow();
        tray_->SetMessageHook([this](TMessage& m) {
            if (m.Msg == WM_TASKTRAY)
                codes_.push_back({static_cast<intptr_t>(m.WParam), m.LParam});
        });
    }
    void TearDown() override {
        tray_.reset();
        TrayShellTest::TearDown();
    }
    // Sends the callback as the shell would, with the icon id 1 that the add record uses.
    void Shell(LPARAM code) { SendMessageA(wnd_, WM_TASKTRAY, 1, code); }

    POINT cursor_{100, 200};
    std::unique_ptr<TTaskTrayIcon> tray_;
    HWND wnd_ = nullptr;
    std::vector<std::pair<intptr_t, LPARAM>> codes_;
};

TEST_F(TrackerTest, EnterComesBeforeTheMoveAndLeavingTheBoxReportsTheExit) {
    Shell(WM_MOUSEMOVE);
    using P = std::pair<intptr_t, LPARAM>;
    // The first move reports an enter before the move itself.
    EXPECT_EQ(codes_, (std::vector<P>{{0, kTrackEnter}, {1, WM_MOUSEMOVE}}));
    cursor_ = {110, 215};
    Shell(WM_MOUSEMOVE); // the box grows; no second enter
    auto* style = tray_->ToolTipStyle();
    // The hot box is the bounding box of all cursor positions seen over the icon, here (100,200)
    // to (110,215).
    EXPECT_EQ(style->HotRect().left, 100);
    EXPECT_EQ(style->HotRect().top, 200);
    EXPECT_EQ(style->HotRect().right, 110);
    EXPECT_EQ(style->HotRect().bottom, 215);
    EXPECT_EQ(codes_.size(), 3u);
    // The borders count as inside.
    cursor_ = {100, 215};
    style->CheckMouseExit();
    EXPECT_EQ(codes_.size(), 3u);
    // x = 111 is one pixel past the right edge. The exit comes from the tracker's own polling, not
    // from a shell message, which is why the test waits for it.
    cursor_ = {111, 215};
    EXPECT_TRUE(WaitFor([&] { return codes_.size() == 4; }));
    EXPECT_EQ(codes_.back(), P(0, kTrackExit));
    EXPECT_FALSE(style->ButtonState() & TCustomToolTipStyle::bsInside);
    EXPECT_TRUE(WaitFor([&] { return style->Tracker()->Idle(); }));
    // Coming back enters again; the box is never reset.
    cursor_ = {105, 205};
    Shell(WM_MOUSEMOVE);
    EXPECT_EQ(codes_[4], P(0, kTrackEnter));
    EXPECT_EQ(style->HotRect().right, 110);
}

// The double-click interval is shortened to 60 ms so the checked clicks resolve within the 200 ms
// spin. Clicks report the button index: left 0, right 1, middle 2. With the check on, a
// double-click sequence reports no click. With the check off, a click is reported at the first
// release only.
TEST_F(TrackerTest, ClickReportsWithAndWithoutTheDoubleClickCheck) {
    QGuiApplication::styleHints()->setMouseDoubleClickInterval(60);
    auto clicks = [&] {
        std::vector<intptr_t> b;
        for (auto [w, code] : codes_)
            if (code == kTrackClick)
                b.push_back(w);
        return b;
    };
    struct Case {
        bool check;
        std::vector<LPARAM> shell;
        std::vector<intptr_t> clicks; // buttons reported, in order
    } cases[] = {
        {true, {WM_LBUTTONDOWN, WM_LBUTTONUP}, {0}},
        {true, {WM_RBUTTONDOWN, WM_RBUTTONUP}, {1}},
        {true, {WM_MBUTTONDOWN, WM_MBUTTONUP}, {2}},
        {true, {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP}, {}},
        {true, {WM_MBUTTONDOWN, WM_MBUTTONUP, WM_MBUTTONDBLCLK, WM_MBUTTONUP}, {}},
        {false, {WM_LBUTTONDOWN, WM_LBUTTONUP}, {0}},
        {false, {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP}, {0}},
        {false, {WM_RBUTTONDOWN, WM_RBUTTONUP, WM_RBUTTONDBLCLK, WM_RBUTTONUP}, {1}},
        {false, {WM_LBUTTONUP}, {}}, // a release without a press
    };
    for (const Case& c : cases) {
        tray_->ToolTipStyle()->SetCheckSingleDoubleClick(c.check);
        codes_.clear();
        for (LPARAM code : c.shell) {
            Shell(code);
            // The 5 ms spin between callbacks lets the button-down that a double click posts
            // arrive before the next callback.
            Spin(5); // the posted button-down of a double click comes in between
        }
        Spin(200); // past the double-click time
        EXPECT_EQ(clicks(), c.clicks) << c.check << " " << c.shell.size();
        EXPECT_FALSE(tray_->ToolTipStyle()->ClickPending());
        // After every sequence, no click is pending and the three low bits of the button state are
        // clear.
        EXPECT_EQ(tray_->ToolTipStyle()->ButtonState() & 7u, 0u);
    }
}

TEST_F(TrackerTest, DoubleClickPostsAButtonDownMarkedMinusOne) {
    using P = std::pair<intptr_t, LPARAM>;
    Shell(WM_RBUTTONDOWN);
    Shell(WM_RBUTTONUP);
    // The double click itself is passed on with wParam 1, and a button-down marked -1 follows
    // later through the queue.
    Shell(WM_RBUTTONDBLCLK);
    EXPECT_EQ(codes_.back(), P(1, WM_RBUTTONDBLCLK));
    EXPECT_TRUE(WaitFor([&] { return codes_.back() == P(-1, WM_RBUTTONDOWN); }));
    // The posted press does not count as the start of a click.
    EXPECT_EQ(tray_->ToolTipStyle()->ButtonState() & 7u, 0u);
}

// The icon's window was never requested, so the click timer cannot start; a release is then
// dropped instead of being left pending.
TEST_F(TrackerTest, AClickTimerThatCannotStartReportsNothing) {
    TTaskTrayIcon lone; // its window does not exist yet: no timer
    lone.ToolTipStyle()->HandleMessage({WM_TASKTRAY, 1, WM_LBUTTONUP, 0});
    EXPECT_FALSE(lone.ToolTipStyle()->ClickPending());
}

// Assign copies UseDefault and the background colour only. The text colour keeps its own value and
// the double-click check keeps its default of true. Assigning from a non-style object or from null
// throws EConvertError.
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
    // The palette colour is packed with red in the low byte and blue in the high byte: red 0x12,
    // green 0x34 and blue 0x56 give 0x563412.
    EXPECT_EQ(s.TextColor(), text.red() | (text.green() << 8) | (text.blue() << 16));
    EXPECT_TRUE(s.CheckSingleDoubleClick());
    EXPECT_EQ(s.ButtonState(), 0u);
    EXPECT_EQ(s.HotRect().left, 0);
    EXPECT_EQ(s.TrayToolTip(), nullptr); // this desktop has no taskbar tooltip
    EXPECT_EQ(s.Tracker(), nullptr);
}

// ---------------------------------------------------------------------------------
// The thread loop behind the tracker and the animation.

TEST(MainThreadLoop, NoWakeUpIsLostAgainstGoingIdle) {
    App();
    std::atomic<int> calls{0};
    // Runs 300 activation rounds with a zero period. Each activation must produce a new call. Odd
    // rounds wait until the loop is idle before the next activation, and even rounds reactivate at
    // once, so both orders of going idle and waking are covered.
    TMainThreadLoop loop([&] { ++calls; }, true);
    loop.SetPeriod(0);
    for (int i = 0; i < 300; ++i) {
        const int before = calls;
        loop.SetActive(true);
        ASSERT_TRUE(WaitFor([&] { return calls > before; })) << "lost at " << i;
        loop.SetActive(false);
        // Every other round re-activates before the loop had time to idle.
        if (i % 2) {
            ASSERT_TRUE(WaitFor([&] { return loop.Idle(); })) << i;
        }
    }
}

// The main thread sleeps without running its event loop, so a call handed over by the loop stays
// queued. Stop must return without waiting for it, and when Spin later delivers the call its loop
// is gone, so the counter stays 0.
TEST(MainThreadLoop, StopWhileACallWaitsForTheMainThread) {
    App();
    int calls = 0;
    auto loop = std::make_unique<TMainThreadLoop>([&] { ++calls; }, false);
    loop->SetPeriod(1);
    loop->SetActive(true);
    QThread::msleep(50); // the loop has handed a call over and waits for it
    loop->Stop();        // must not wait for the call
    loop.reset();
    Spin(20); // the dropped call finds its loop gone and does nothing
    EXPECT_EQ(calls, 0);
}

} // namespace
} // namespace qd
