// Dorvane, the job-card worker: one dialog holding one file job, run from the dialog or
// by the command-line words "exec" and "exit".
//
// Exit status: 0 when every job that "exec" ran succeeded (and for --help, --version),
// 1 when one of them failed or the named job has no file (also when an error, such as a
// missing archiver library, ended a run that has no display), 2 for a wrong command
// line, 3 when the dialog would have to stay open but there is no display to show it on.
#include <QCoreApplication>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "platform/cmdline.h"
#include "platform/exceptions.h"
#include "platform/paths.h"
#include "platform/qt/application.h"
#include "platform/qt/translation.h"
#include "worker/dorvaneform.h"
#include "worker/jobname.h"

namespace {

const char* const Usage = QT_TRANSLATE_NOOP(
    "Dorvane", "Usage: dorvane [--job NAME] [exec] [exit]\n"
               "       dorvane --help | --version\n"
               "\n"
               "Copies, compresses or deletes one file, as the stored job says.\n"
               "\n"
               "  exec         run the stored job at once, without a question\n"
               "  exit         end when start-up is over (with exec: run unattended)\n"
               "  --job NAME   use the job file NAME.ini instead of dorvane.ini\n"
               "  --help       show this help and end\n"
               "  --version    show the version and end\n"
               "\n"
               "The words exec and exit are read in any case, in order; other words are ignored.\n"
               "See dorvane(1).\n");

bool HasWord(const std::vector<std::string>& words, const std::string& word) {
    return std::any_of(words.begin(), words.end(), [&](std::string w) {
        std::transform(w.begin(), w.end(), w.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return w == word;
    });
}

// One line on standard error: the translated pattern with its values.
void PrintError(const char* pattern, const QStringList& values) {
    const QString line = qd::FillArgs(QCoreApplication::translate("Dorvane", pattern), values);
    std::fprintf(stderr, "%s\n", line.toStdString().c_str());
}

// An answer given before the dialog exists needs no display: a plain application object
// carries the translations while `answer` prints it. The answer's exit status.
template <typename Answer> int AnswerEarly(int& argc, char** argv, Answer answer) {
    QCoreApplication core(argc, argv);
    qd::InstallTranslations(core);
    return answer();
}

} // namespace

int main(int argc, char** argv) {
    const qd::ParsedArgs parsed =
        qd::ParseArgs(std::vector<std::string>(argv + 1, argv + argc), {}, {"job"});
    if (parsed.Help || parsed.Version || !parsed.Error.empty()) {
        return AnswerEarly(argc, argv, [&] {
            const std::string usage = QCoreApplication::translate("Dorvane", Usage).toStdString();
            return qd::AnswerStandardOptions(
                       parsed, "dorvane", usage, QD_VERSION,
                       [](const qd::UiText& t) { return qd::TranslateUtf8(t); })
                .value_or(0);
        });
    }

    std::string iniFileName;
    std::string jobName;
    if (parsed.Has("job")) {
        jobName = parsed.Options.at("job");
        if (const qd::UiText why = qd::JobNameError(jobName); !why.Empty()) {
            return AnswerEarly(argc, argv, [&] {
                PrintError(QT_TRANSLATE_NOOP("Dorvane", "dorvane: job name '%1' refused: %2"),
                           {QString::fromStdString(jobName), qd::Translate(why)});
                return 2;
            });
        }
        iniFileName = qd::JobFilePath(qd::ProgramDataDir(), jobName);
        // Running a named job that was never saved would run an empty copy job; say
        // what is missing instead. Without exec the dialog opens empty, to set it up.
        if (!qd::FileExists(iniFileName) && HasWord(parsed.Words, "exec")) {
            return AnswerEarly(argc, argv, [&] {
                PrintError(QT_TRANSLATE_NOOP("Dorvane", "dorvane: no job named '%1' (no file %2)"),
                           {QString::fromStdString(jobName), QString::fromStdString(iniFileName)});
                return 1;
            });
        }
    } else {
        iniFileName = qd::ProgramFilePath(".ini");
    }

    // "dorvane exec exit" runs unattended, often where no display exists: Qt then draws
    // into memory and no window is ever on a screen.
    if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr)
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);

    qd::Application app(argc, argv);
    qd::InstallTranslations(app);
    const QString platform = QGuiApplication::platformName();
    const bool headless =
        platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");

    qd::TDorvaneForm form(iniFileName);
    if (!jobName.empty())
        form.SetJobName(jobName);
    app.SetMainForm(&form);

    try {
        form.FormCreate(parsed.Words);
    } catch (const std::exception& e) {
        if (headless) {
            // Nobody could see a message box: say it on standard error, in the user's
            // language (an error of the archive component, such as a missing archiver
            // library, carries its text to translate), and end. The job that raised it
            // did not succeed.
            const auto* own = dynamic_cast<const qd::Exception*>(&e);
            form.ReportUnattendedFailure(own ? own->Ui() : qd::UiText::Value(e.what()));
            return 1;
        }
        app.HandleException(e);
    }
    const int failed = form.ExecFailures() > 0 ? 1 : 0;
    if (app.Terminated())
        return failed;
    if (headless) {
        // The dialog would wait, invisible, for a user who cannot reach it.
        PrintError(QT_TRANSLATE_NOOP("Dorvane", "dorvane: no display to show the dialog on"), {});
        return 3;
    }
    form.show();
    const int rc = app.exec();
    return rc != 0 ? rc : failed;
}
