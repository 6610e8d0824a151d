// Dorvane, the job-card worker: one dialog holding one file job, run from the dialog or
// by the command-line words "exec" and "exit".
//
// Exit status: 0 when every job that "exec" ran succeeded, 1 when one of them failed
// (also when an error, such as a missing archiver library, ended a run that has no
// display), 3 when the dialog would have to stay open but there is no display to show
// it on.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "platform/qt/application.h"
#include "worker/dorvaneform.h"

int main(int argc, char** argv) {
    // "dorvane exec exit" runs unattended, often where no display exists: Qt then draws
    // into memory and no window is ever on a screen.
    if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr)
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);

    qd::Application app(argc, argv);
    const QString platform = QGuiApplication::platformName();
    const bool headless =
        platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");

    qd::TDorvaneForm form(qd::ProgramFilePath(".ini"));
    app.SetMainForm(&form);

    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i)
        args.emplace_back(argv[i]);
    try {
        form.FormCreate(args);
    } catch (const std::exception& e) {
        if (headless) {
            // Nobody could see a message box: say it on standard error and end. The job
            // that raised it did not succeed.
            std::fprintf(stderr, "dorvane: JOB failure: %s\n", e.what());
            form.NoticeFailure(e.what());
            return 1;
        }
        app.HandleException(e);
    }
    const int failed = form.ExecFailures() > 0 ? 1 : 0;
    if (app.Terminated())
        return failed;
    if (headless) {
        // The dialog would wait, invisible, for a user who cannot reach it.
        std::fprintf(stderr, "dorvane: no display to show the dialog on\n");
        return 3;
    }
    form.show();
    const int rc = app.exec();
    return rc != 0 ? rc : failed;
}
