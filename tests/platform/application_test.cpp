/*
 * Tests the Qt application object. An exception that escapes a handler in the event loop is shown
 * through the message responder, and the loop goes on. Terminate before exec ends the loop at
 * once. The title and the taskbar flag are kept, and minimizing or restoring the main form calls
 * its handlers once per change. A message posted from another thread is delivered on the UI
 * thread. The fixture installs a responder that records each message text and answers Ok, so no
 * real box appears. The last test removes the responder to check the real message boxes.
 */
#include "platform/qt/application.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QEvent>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

#include "platform/dialogs.h"
#include "platform/exceptions.h"
#include "platform/winmsg.h"
#include "support/qtapp.h"

namespace qd {
namespace {

using test::App;

class ApplicationTest : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        SetMessageResponder([this](TMsgDlgType, const std::string& text, unsigned) {
            messages_.push_back(text);
            return int(mrOk);
        });
    }
    // Removing the responder means a test without this fixture gets real message boxes.
    void TearDown() override { SetMessageResponder(nullptr); }
    std::vector<std::string> messages_;
};

// An object whose own event handler throws.
class Throwing : public QObject {
protected:
    void customEvent(QEvent*) override { throw EInOutError("Disk full"); }
};

TEST_F(ApplicationTest, ExceptionLeavingAHandlerIsShownAndTheLoopGoesOn) {
    Application* app = App();
    Throwing thrower;
    bool reached = false;
    QTimer::singleShot(0, app, [] { throw EConvertError("'x' is not a valid integer value"); });
    QTimer::singleShot(0, app, [] { throw EAbort("silent"); });
    QTimer::singleShot(0, app, [] { throw 42; });
    QTimer::singleShot(0, app, [] { throw std::runtime_error("plain"); });
    QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
    QTimer::singleShot(20, app, [&] {
        reached = true;
        app->Terminate();
    });
    app->exec();
    EXPECT_TRUE(reached);
    // EAbort shows nothing, and the thrown int is shown as "Unknown exception". The exception from
    // the posted event is expected last.
    EXPECT_EQ(messages_, (std::vector<std::string>{"'x' is not a valid integer value",
                                                   "Unknown exception", "plain", "Disk full"}));
}

TEST_F(ApplicationTest, HandleExceptionShowsAllButAbort) {
    App()->HandleException(ERangeError("out of range"));
    App()->HandleException(EAbort("quiet"));
    EXPECT_EQ(messages_, std::vector<std::string>{"out of range"});
}

TEST_F(ApplicationTest, TerminateDuringStartUpEndsTheLoopAsSoonAsItRuns) {
    Application* app = App();
    bool later = false;
    // Terminate is called before exec, so the loop returns at once instead of waiting for the 2000
    // ms timer.
    app->Terminate();
    QTimer::singleShot(2000, app, [&] { later = true; });
    QElapsedTimer clock;
    clock.start();
    app->exec();
    EXPECT_TRUE(app->Terminated());
    EXPECT_FALSE(later);
    EXPECT_LT(clock.elapsed(), 2000);
}

TEST_F(ApplicationTest, TitleAndTaskbarButtonState) {
    Application* app = App();
    app->SetTitle("Quorin");
    EXPECT_EQ(app->Title(), "Quorin");
    EXPECT_TRUE(app->TaskbarButtonVisible());
    app->SetTaskbarButtonVisible(false);
    EXPECT_FALSE(app->TaskbarButtonVisible());
    app->SetTaskbarButtonVisible(true);
    EXPECT_TRUE(app->TaskbarButtonVisible());
}

TEST_F(ApplicationTest, MinimizeAndRestoreTheMainFormCallTheHandlersOnce) {
    Application* app = App();
    QWidget form;
    app->SetMainForm(&form);
    EXPECT_EQ(app->MainForm(), &form);
    form.show();
    int minimized = 0, restored = 0;
    app->OnMinimize = [&] { ++minimized; };
    app->OnRestore = [&] { ++restored; };
    app->Minimize();
    EXPECT_TRUE(app->IsMinimized());
    // A second Minimize, and below a second Restore, changes nothing and calls no handler.
    app->Minimize();
    EXPECT_EQ(minimized, 1);
    app->Restore();
    EXPECT_FALSE(app->IsMinimized());
    EXPECT_TRUE(form.isVisible());
    app->Restore();
    EXPECT_EQ(restored, 1);
    // A minimize from outside (the window manager) counts the same.
    form.setWindowState(Qt::WindowMinimized);
    // The count rises to 2 at once, with no event loop run in between.
    EXPECT_EQ(minimized, 2);
    // A handler that hides the form in the notification area, then a restore.
    app->OnMinimize = [&] { form.hide(); };
    // showNormal from outside counts as a restore (restored becomes 2). The Restore after the
    // hiding handler makes it 3.
    form.showNormal();
    app->Minimize();
    EXPECT_FALSE(form.isVisible());
    app->Restore();
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(restored, 3);
    app->OnMinimize = nullptr;
    app->OnRestore = nullptr;
    // The handlers capture locals of this test, and the form is about to be destroyed, so both are
    // cleared before the test ends.
    app->SetMainForm(nullptr);
}

TEST_F(ApplicationTest, PostMessageFromAnotherThreadIsSentOnTheUiThread) {
    struct Seen {
        std::atomic<int> count{0};
        std::thread::id thread;
        UINT msg = 0;
        WPARAM w = 0;
        LPARAM l = 0;
    } seen;
    HWND wnd = QdCreateWindow(
        "QdTestPost",
        [](void* user, HWND, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
            auto* s = static_cast<Seen*>(user);
            s->thread = std::this_thread::get_id();
            s->msg = msg;
            s->w = w;
            s->l = l;
            ++s->count;
            return 0;
        },
        &seen);
    BOOL posted = FALSE;
    std::thread([&] { posted = PostMessageA(wnd, 0x0401, 7, -9); }).join();
    EXPECT_TRUE(posted);
    // The count is still 0 after join, so posting only queues the message. The loop below runs
    // events for up to 5 seconds until it arrives.
    EXPECT_EQ(seen.count.load(), 0); // not sent before the loop delivers it
    QElapsedTimer clock;
    clock.start();
    while (seen.count.load() == 0 && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(seen.count.load(), 1);
    EXPECT_EQ(seen.thread, std::this_thread::get_id());
    EXPECT_EQ(seen.msg, 0x0401u);
    EXPECT_EQ(seen.w, 7u);
    EXPECT_EQ(seen.l, -9);
    QdDestroyWindow(wnd);
    // After the window is destroyed, posting to its handle fails.
    EXPECT_FALSE(PostMessageA(wnd, 0x0401, 0, 0));
}

// With no responder, the message boxes themselves: answered by clicking their buttons.
struct BoxSeen {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title, text;
    QMessageBox::StandardButtons buttons;
};

void AnswerNextBox(BoxSeen& seen, QMessageBox::StandardButton answer) {
    // The zero-delay timer runs inside the modal box's own event loop. It finds the visible
    // QMessageBox, records it, then clicks the asked button or rejects the box if that button is
    // absent. seen is captured by reference, so it must outlive the box.
    QTimer::singleShot(0, [&seen, answer] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box || !box->isVisible())
                continue;
            seen.icon = box->icon();
            seen.title = box->windowTitle();
            seen.text = box->text();
            seen.buttons = box->standardButtons();
            if (QAbstractButton* b = box->button(answer))
                b->click();
            else
                box->reject();
            return;
        }
    });
}

TEST(ApplicationPresenterTest, MessageBoxesCarryTitleIconAndButtons) {
    Application* app = App();
    SetMessageResponder(nullptr);
    app->SetTitle("Quorin");

    BoxSeen seen;
    AnswerNextBox(seen, QMessageBox::Yes);
    EXPECT_EQ(MessageDlg("Welcome to Quorin. Save to JOB Card?", TMsgDlgType::mtConfirmation,
                         mbYes | mbNo),
              mrYes);
    // mtConfirmation gives the Question icon, and the title comes from the application title.
    EXPECT_EQ(seen.icon, QMessageBox::Question);
    EXPECT_EQ(seen.title, "Quorin");
    EXPECT_EQ(seen.text, "Welcome to Quorin. Save to JOB Card?");
    EXPECT_EQ(seen.buttons, QMessageBox::Yes | QMessageBox::No);

    AnswerNextBox(seen, QMessageBox::No);
    EXPECT_EQ(MessageDlg("Again?", TMsgDlgType::mtConfirmation, mbYes | mbNo), mrNo);

    // seen is cleared before ShowMessage, so every field checked below comes from that box alone.
    // ShowMessage gives the Information icon and only Ok.
    seen = BoxSeen{};
    AnswerNextBox(seen, QMessageBox::Ok);
    ShowMessage("ファイルが見つかりません");
    EXPECT_EQ(seen.icon, QMessageBox::Information);
    EXPECT_EQ(seen.title, "Quorin");
    EXPECT_EQ(seen.text, QString::fromUtf8("ファイルが見つかりません"));
    EXPECT_EQ(seen.buttons, QMessageBox::Ok);
}

} // namespace
} // namespace qd
