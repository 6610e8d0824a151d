// Quorin: one copy per user and display; the main window runs the schedule until the
// exit command, a close request or an ending signal ends it.
#include <QPointer>
#include <QTimer>
#include <cstdlib>
#include <string>

#include "platform/qt/application.h"
#include "platform/qt/quitsignals.h"
#include "platform/qt/singleinstance.h"
#include "scheduler/QuorinForm.h"

namespace {

// Without a display the program runs offscreen, so that it can schedule on a machine
// without a desktop session.
void ChoosePlatform() {
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const bool hasDisplay = (display && *display) || (wayland && *wayland);
    if (!hasDisplay && !std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

// QUORIN_QUIT_AFTER=<seconds> ends the run after that time as the exit command does
// (for demonstrations and tests without a person at the window).
int QuitAfterMs() {
    const char* v = std::getenv("QUORIN_QUIT_AFTER");
    if (!v || !*v)
        return -1;
    char* end = nullptr;
    const double seconds = std::strtod(v, &end);
    if (end == v || seconds < 0 || seconds > 86400.0 * 365)
        return -1;
    return static_cast<int>(seconds * 1000);
}

} // namespace

int main(int argc, char** argv) {
    ChoosePlatform();
    qd::Application app(argc, argv);

    qd::SingleInstanceGuard guard("hQuorin_10");
    if (!guard.TryAcquire()) {
        // Another copy runs for this user and display: bring it forward and end.
        guard.SignalRunningCopy();
        return 0;
    }

    app.SetTitle("Quorin");
    // SIGTERM, SIGINT and SIGHUP end the run as the exit command does, settings written.
    // One that comes while the window is being made (a message box of the job list load
    // may be open) ends the run as soon as the window is there.
    QPointer<qd::TQuorinForm> ready;
    bool endWhenReady = false;
    qd::QuitSignals quitSignals([&](int) {
        if (ready) {
            ready->EndBySignal();
        } else {
            endWhenReady = true;
            qd::TQuorinForm::StopAsking();
        }
    });
    qd::TQuorinForm form;
    ready = &form;
    app.SetMainForm(&form);
    guard.OnActivateRequest = [&form] { form.ActivateFromAnotherCopy(); };
    if (endWhenReady)
        form.EndBySignal();
    else
        form.show();

    const int quitAfter = QuitAfterMs();
    if (quitAfter >= 0)
        QTimer::singleShot(quitAfter, &app, [&app] { app.Terminate(); });

    return app.exec();
}
