// Quorin: one copy per user and display; the main window runs the schedule until the
// exit command, a close request or an ending signal ends it.
#include <QPointer>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/cmdline.h"
#include "platform/dialogs.h"
#include "platform/paths.h"
#include "platform/qt/application.h"
#include "platform/qt/quitsignals.h"
#include "platform/qt/singleinstance.h"
#include "scheduler/QuorinForm.h"

namespace {

const char* const Usage =
    "Usage: quorin [--hidden]\n"
    "       quorin --help | --version\n"
    "\n"
    "Starts the programs of its job cards at the days and times they name.\n"
    "\n"
    "  --hidden     start with the window hidden in the notification area\n"
    "               (minimized where there is none), as when started at login\n"
    "  --help       show this help and end\n"
    "  --version    show the version and end\n"
    "\n"
    "See quorin(1).\n";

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

// A settings, job list or log folder that cannot be written is said at start (on
// standard error, and in a message once the window is up when there is a display):
// the schedule still runs from what could be read, but changes would not be kept.
void ReportUnwritableFolders(bool withMessage) {
    std::string report;
    for (const std::string& dir : {qd::ProgramDataDir(), qd::ProgramLogDir()}) {
        const std::string problem = qd::FolderWriteProblem(dir);
        if (!problem.empty() && report.find(problem) == std::string::npos)
            report += (report.empty() ? "" : "\n") + problem;
    }
    if (report.empty())
        return;
    report += "\nSettings, job list and log changes cannot be saved there.";
    std::fprintf(stderr, "quorin: %s\n", report.c_str());
    if (withMessage)
        QTimer::singleShot(0, [report] { qd::ShowMessage(report); });
}

} // namespace

int main(int argc, char** argv) {
    const qd::ParsedArgs parsed =
        qd::ParseArgs(std::vector<std::string>(argv + 1, argv + argc), {"hidden"}, {});
    if (!parsed.Error.empty()) {
        std::fprintf(stderr, "quorin: %s\n%s", parsed.Error.c_str(), Usage);
        return 2;
    }
    if (parsed.Help) {
        std::fputs(Usage, stdout);
        return 0;
    }
    if (parsed.Version) {
        std::printf("quorin %s\n", QD_VERSION);
        return 0;
    }

    ChoosePlatform();
    qd::Application app(argc, argv);

    qd::SingleInstanceGuard guard("hQuorin_10");
    if (!guard.TryAcquire()) {
        // Another copy runs for this user and display: bring it forward and end.
        guard.SignalRunningCopy();
        return 0;
    }

    app.SetTitle("Quorin");
    ReportUnwritableFolders(QGuiApplication::platformName() != QLatin1String("offscreen"));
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
    if (endWhenReady) {
        form.EndBySignal();
    } else if (parsed.Has("hidden")) {
        // Hidden as "HIde on Task Tray" hides it, once the tray icon has been set up
        // (queued before this); without a notification area the window is minimized.
        QTimer::singleShot(0, &form, [&form] { form.Button1Click(); });
    } else {
        form.show();
    }

    const int quitAfter = QuitAfterMs();
    if (quitAfter >= 0)
        QTimer::singleShot(quitAfter, &app, [&app] { app.Terminate(); });

    return app.exec();
}
