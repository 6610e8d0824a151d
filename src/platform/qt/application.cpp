/*
 * Implements Application over one file-local AppState that holds the title, the main form, the
 * terminate flag and the minimized flag, shared by all the methods. The constructor resets that
 * state and installs Present as the message presenter and PostThroughEventLoop as the post hook,
 * so message boxes and posted messages go through the Qt event loop. notify() wraps every event
 * dispatch: it turns window-state changes of the main form into OnMinimize and OnRestore calls,
 * and it catches exceptions that leave handlers and shows them through HandleException. Minimize
 * and Restore act on the main form when there is one; otherwise they only track the flag and call
 * the hooks themselves.
 */
#include "platform/qt/application.h"

#include <QEvent>
#include <QMessageBox>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <QWidget>

#include "platform/dialogs.h"
#include "platform/exceptions.h"
#include "platform/qt/translation.h"
#include "platform/winmsg.h"

namespace qd {
namespace {

// State of the one application object; kept here so that the header stays as it is.
struct AppState {
    std::string title;
    // QPointer becomes null when the form is destroyed, so MainForm and the minimize paths fall
    // back to the flag instead of using a dangling pointer.
    QPointer<QWidget> mainForm;
    bool terminated = false;
    bool taskbarButtonVisible = true;
    // With a main form, notify keeps this in step with the form so that the hooks fire only on a
    // real change.
    bool minimized = false;
};
AppState g_state;

// Information and custom messages share the default icon.
QMessageBox::Icon IconOf(TMsgDlgType type) {
    switch (type) {
    case TMsgDlgType::mtWarning:
        return QMessageBox::Warning;
    case TMsgDlgType::mtError:
        return QMessageBox::Critical;
    case TMsgDlgType::mtConfirmation:
        return QMessageBox::Question;
    case TMsgDlgType::mtInformation:
    case TMsgDlgType::mtCustom:
        break;
    }
    return QMessageBox::Information;
}

// Shows one message box on the user-interface thread and maps the answer.
int PresentOnUiThread(TMsgDlgType type, const UiText& text, unsigned buttons) {
    // The active window may be null, in which case the box has no parent.
    QWidget* parent = QApplication::activeWindow();
    QMessageBox box(IconOf(type), QString::fromStdString(g_state.title), Translate(text),
                    QMessageBox::NoButton, parent);
    QMessageBox::StandardButtons shown;
    if (buttons & mbYes)
        shown |= QMessageBox::Yes;
    if (buttons & mbNo)
        shown |= QMessageBox::No;
    if (buttons & mbOK)
        shown |= QMessageBox::Ok;
    if (buttons & mbCancel)
        shown |= QMessageBox::Cancel;
    // A buttons value without any known bit still gets an Ok button, so the box always has a
    // button to close it with.
    if (!shown)
        shown = QMessageBox::Ok;
    box.setStandardButtons(shown);
    // Yes is preferred over Ok; with only No or Cancel offered, no default button is set.
    box.setDefaultButton((shown & QMessageBox::Yes)  ? QMessageBox::Yes
                         : (shown & QMessageBox::Ok) ? QMessageBox::Ok
                                                     : QMessageBox::NoButton);
    switch (box.exec()) {
    case QMessageBox::Yes:
        return mrYes;
    case QMessageBox::No:
        return mrNo;
    case QMessageBox::Ok:
        return mrOk;
    case QMessageBox::Cancel:
        return mrCancel;
    // With Yes and No offered and the box closed some other way, the answer is mrNo.
    default:
        // Closed without a button: the safe answer of the buttons offered.
        if (shown & QMessageBox::Cancel)
            return mrCancel;
        if (shown & QMessageBox::No)
            return mrNo;
        return mrOk;
    }
}

// Without an application object no box can be shown: a Yes question is answered No, and anything
// else Ok.
int Present(TMsgDlgType type, const UiText& text, unsigned buttons) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return buttons & mbYes ? mrNo : mrOk;
    // From another thread the box runs on the application's thread and the caller blocks until it
    // is answered, so the by-reference captures stay valid; result starts as mrNone in case the
    // call is never made.
    if (QThread::currentThread() == app->thread())
        return PresentOnUiThread(type, text, buttons);
    int result = mrNone;
    QMetaObject::invokeMethod(
        app, [&] { result = PresentOnUiThread(type, text, buttons); },
        Qt::BlockingQueuedConnection);
    return result;
}

// PostMessageA: queue the message to the application object; it is sent to the window
// when the event loop delivers it.
BOOL PostThroughEventLoop(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // The lambda captures by value because it runs later, after this function has returned.
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return FALSE;
    const bool queued = QMetaObject::invokeMethod(
        app, [=] { SendMessageA(wnd, msg, wParam, lParam); }, Qt::QueuedConnection);
    return queued ? TRUE : FALSE;
}

} // namespace

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
    // The state is reset so that a later Application does not inherit an earlier one's title, form
    // or flags.
    g_state = AppState{};
    g_state.title = applicationName().toStdString();
    SetMessagePresenter(Present);
    QdSetPostHook(PostThroughEventLoop);
}

// Null when there is no instance or the instance is not a qd::Application.
Application* Application::Instance() {
    return qobject_cast<Application*>(QCoreApplication::instance());
}

void Application::SetTitle(const std::string& title) {
    g_state.title = title;
}

std::string Application::Title() const {
    return g_state.title;
}

void Application::SetMainForm(QWidget* form) {
    g_state.mainForm = form;
}

QWidget* Application::MainForm() const {
    return g_state.mainForm.data();
}

void Application::Terminate() {
    // The flag is set at once, so Terminated reports true even before the loop has ended.
    g_state.terminated = true;
    // Asked for before the loop runs (during start-up), the request waits in the queue
    // so that the loop ends as soon as it starts.
    if (QThread::currentThread()->loopLevel() > 0)
        quit();
    else
        QMetaObject::invokeMethod(this, &QCoreApplication::quit, Qt::QueuedConnection);
}

bool Application::Terminated() const {
    return g_state.terminated;
}

void Application::Minimize() {
    // Without a main form the flag and the hook are handled here, and only on a change, so
    // repeated calls fire OnMinimize once.
    QWidget* form = g_state.mainForm.data();
    if (!form) {
        if (!g_state.minimized) {
            g_state.minimized = true;
            if (OnMinimize)
                OnMinimize();
        }
        return;
    }
    // The window-state change reaches notify(), which calls OnMinimize.
    form->setWindowState((form->windowState() & ~Qt::WindowActive) | Qt::WindowMinimized);
}

void Application::Restore() {
    QWidget* form = g_state.mainForm.data();
    if (!form) {
        if (g_state.minimized) {
            g_state.minimized = false;
            if (OnRestore)
                OnRestore();
        }
        return;
    }
    // Besides clearing the minimized bit, the form is shown, raised and activated, so a hidden
    // form comes back in front.
    form->setWindowState(form->windowState() & ~Qt::WindowMinimized);
    form->show();
    form->raise();
    form->activateWindow();
}

bool Application::IsMinimized() const {
    if (QWidget* form = g_state.mainForm.data())
        return form->isMinimized();
    return g_state.minimized;
}

void Application::SetTaskbarButtonVisible(bool visible) {
    g_state.taskbarButtonVisible = visible;
}

bool Application::TaskbarButtonVisible() const {
    return g_state.taskbarButtonVisible;
}

void Application::HandleException(const std::exception& e) {
    // An EAbort is swallowed without a message; any other std::exception shows its what() text.
    if (dynamic_cast<const EAbort*>(&e))
        return;
    // Our own exceptions carry their message for the user's language.
    if (const auto* own = dynamic_cast<const Exception*>(&e))
        ShowMessage(own->Ui());
    else
        ShowMessage(std::string(e.what()));
}

bool Application::notify(QObject* receiver, QEvent* event) {
    // The main form's minimize and restore are the application's.
    if (event->type() == QEvent::WindowStateChange && receiver == g_state.mainForm.data()) {
        // Comparing against the flag means state changes that leave the minimized state alone,
        // such as maximizing, call no hook.
        const bool now = g_state.mainForm->isMinimized();
        if (now != g_state.minimized) {
            g_state.minimized = now;
            // The hooks have their own try, so an exception from them is shown and the event still
            // goes on to dispatch.
            try {
                if (now && OnMinimize)
                    OnMinimize();
                else if (!now && OnRestore)
                    OnRestore();
            } catch (const std::exception& e) {
                HandleException(e);
            } catch (...) {
                ShowMessage(QD_TR("qd::Application", "Unknown exception"));
            }
        }
    }
    // Catching here keeps exceptions from unwinding through Qt's dispatch; the event is then
    // reported as not handled.
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        HandleException(e);
    } catch (...) {
        ShowMessage(QD_TR("qd::Application", "Unknown exception"));
    }
    return false;
}

} // namespace qd
