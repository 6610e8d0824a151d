// Quorin: one copy per user and display; the main window runs the schedule until the
// exit command or a close request ends it.
#include <QCoreApplication>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/exceptions.h"
#include "platform/inifile.h"
#include "platform/linesfile.h"
#include "platform/paths.h"
#include "platform/qt/application.h"
#include "platform/qt/notify.h"
#include "platform/qt/singleinstance.h"
#include "scheduler/QuorinForm.h"
#include "scheduler/headless.h"
#include "scheduler/systemdexport.h"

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

// --export-systemd FOLDER: a timer and a service for each card that can be due.
int ExportSystemd(const std::string& folder) {
    qd::TJobCards cards{};
    const std::string list = qd::ProgramFilePath(".Dat");
    try {
        if (qd::FileExists(list)) {
            const std::vector<std::string> lines = qd::LoadLinesFromFile(list);
            for (size_t i = 0; i < lines.size() && i < qd::MaxJobCards; ++i)
                cards[i] = qd::CardFromLine(lines[i]);
        }
    } catch (const qd::Exception& e) {
        std::fprintf(stderr, "quorin: cannot read the job list %s: %s\n", list.c_str(),
                     e.Message().c_str());
        return 1;
    }
    bool persistent = false;
    try {
        persistent =
            qd::TIniFile(qd::ProgramFilePath(".ini")).ReadBool("System", "RunMissed", false);
    } catch (const qd::Exception&) {
    }
    const qd::ExportReport report = qd::ExportSystemdUnits(cards, persistent, folder);
    for (const std::string& name : report.written)
        std::printf("%s/%s\n", folder.c_str(), name.c_str());
    for (const std::string& why : report.skipped)
        std::fprintf(stderr, "quorin: no units for %s\n", why.c_str());
    if (!report.error.empty()) {
        std::fprintf(stderr, "quorin: cannot write the units: %s\n", report.error.c_str());
        return 1;
    }
    return 0;
}

// --headless: the schedule without a window or a tray, even where a display exists.
int RunHeadless(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    qd::SingleInstanceGuard guard("hQuorin_10");
    if (!guard.TryAcquire()) {
        std::fprintf(stderr, "quorin: another copy is running already\n");
        return 1;
    }
    qd::HeadlessQuorin quorin(qd::ProgramFilePath(".ini"), qd::ProgramFilePath(".Dat"));
    const int quitAfter = QuitAfterMs();
    if (quitAfter >= 0)
        QTimer::singleShot(quitAfter, &app, [] { QCoreApplication::quit(); });
    return quorin.Exec();
}

} // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--export-systemd") {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "quorin: --export-systemd needs a folder\n");
                return 1;
            }
            return ExportSystemd(argv[i + 1]);
        }
        if (arg == "--headless")
            return RunHeadless(argc, argv);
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
    qd::TQuorinForm form;
    app.SetMainForm(&form);
    guard.OnActivateRequest = [&form] { form.ActivateFromAnotherCopy(); };
    form.show();

    const int quitAfter = QuitAfterMs();
    if (quitAfter >= 0)
        QTimer::singleShot(quitAfter, &app, [&app] { app.Terminate(); });

    return app.exec();
}
