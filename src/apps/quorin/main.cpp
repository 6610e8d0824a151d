// Quorin: one copy per user and display; the main window runs the schedule until the
// exit command, a close request or an ending signal ends it.
#include <QCoreApplication>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/cmdline.h"
#include "platform/dialogs.h"
#include "platform/exceptions.h"
#include "platform/inifile.h"
#include "platform/linesfile.h"
#include "platform/paths.h"
#include "platform/qt/application.h"
#include "platform/qt/quitsignals.h"
#include "platform/qt/singleinstance.h"
#include "platform/qt/translation.h"
#include "scheduler/headless.h"
#include "scheduler/quorinform.h"
#include "scheduler/systemdexport.h"

namespace {

// The usage in the user's language (the option words stay as they are).
std::string Usage() {
    return QCoreApplication::translate(
               "Quorin",
               "Usage: quorin [--hidden]\n"
               "       quorin --headless\n"
               "       quorin --export-systemd FOLDER\n"
               "       quorin --help | --version\n"
               "\n"
               "Starts the programs of its job cards at the days and times they name.\n"
               "\n"
               "  --hidden     start with the window hidden in the notification area\n"
               "               (minimized where there is none), as when started at login\n"
               "  --headless   run the schedule with no window and no tray (no display needed);\n"
               "               messages go to standard error and the log; SIGTERM ends it\n"
               "  --export-systemd FOLDER\n"
               "               write a systemd timer and service for each card that can be due\n"
               "  --help       show this help and end\n"
               "  --version    show the version and end\n"
               "\n"
               "See quorin(1).\n")
        .toStdString();
}

// "quorin: " and `pattern` (translated) with its values, on standard error.
void Say(const QString& pattern, const QStringList& values = {}) {
    std::fprintf(stderr, "quorin: %s\n", qd::FillArgs(pattern, values).toUtf8().constData());
}

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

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
    QStringList problems;
    for (const std::string& dir : {qd::ProgramDataDir(), qd::ProgramLogDir()}) {
        const qd::UiText problem = qd::FolderWriteProblem(dir);
        if (!problem.Empty() && !problems.contains(qd::Translate(problem)))
            problems << qd::Translate(problem);
    }
    if (problems.isEmpty())
        return;
    problems << QCoreApplication::translate(
        "Quorin", "Settings, job list and log changes cannot be saved there.");
    const std::string report = problems.join('\n').toStdString();
    std::fprintf(stderr, "quorin: %s\n", report.c_str());
    // Shown as it is: the lines are in the user's language already.
    if (withMessage)
        QTimer::singleShot(0, [report] { qd::ShowMessage(report); });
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
        Say(QCoreApplication::translate("Quorin", "cannot read the job list %1: %2"),
            {Q(list), qd::Translate(e.Ui())});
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
    for (const qd::UiText& why : report.skipped)
        Say(QCoreApplication::translate("Quorin", "no units for %1"), {qd::Translate(why)});
    if (!report.error.Empty()) {
        Say(QCoreApplication::translate("Quorin", "cannot write the units: %1"),
            {qd::Translate(report.error)});
        return 1;
    }
    return 0;
}

// --headless: the schedule without a window or a tray, even where a display exists.
int RunHeadless(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    qd::InstallTranslations(app);
    qd::SingleInstanceGuard guard("hQuorin_10");
    if (!guard.TryAcquire()) {
        Say(QCoreApplication::translate("Quorin", "another copy is running already"));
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
    const qd::ParsedArgs parsed = qd::ParseArgs(std::vector<std::string>(argv + 1, argv + argc),
                                                {"hidden", "headless"}, {"export-systemd"});
    // What ends before any window: an application object without a display, for the
    // texts in the user's language.
    if (parsed.Help || parsed.Version || !parsed.Error.empty() || parsed.Has("export-systemd")) {
        QCoreApplication app(argc, argv);
        qd::InstallTranslations(app);
        if (const std::optional<int> exitCode =
                qd::AnswerStandardOptions(parsed, "quorin", Usage(), QD_VERSION, qd::TranslateUtf8))
            return *exitCode;
        // A message of the job list's load (a bad day number) goes to standard error.
        qd::SetMessagePresenter([](qd::TMsgDlgType, const qd::UiText& text, unsigned buttons) {
            std::fprintf(stderr, "%s\n", qd::TranslateUtf8(text).c_str());
            return int(buttons & qd::mbYes ? qd::mrNo : qd::mrOk);
        });
        const int rc = ExportSystemd(parsed.Options.at("export-systemd"));
        qd::SetMessagePresenter(nullptr);
        return rc;
    }
    if (parsed.Has("headless"))
        return RunHeadless(argc, argv);

    ChoosePlatform();
    qd::Application app(argc, argv);
    qd::InstallTranslations(app);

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
