#include "scheduler/headless.h"

#include <QCoreApplication>
#include <QTimer>
#include <csignal>
#include <cstdio>

#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/exceptions.h"
#include "platform/inifile.h"
#include "platform/qt/notify.h"
#include "platform/qt/quitsignals.h"
#include "platform/qt/translation.h"
#include "scheduler/runwatch.h"

namespace qd {

namespace {

void Say(const std::string& text) {
    std::fprintf(stderr, "quorin: %s\n", text.c_str());
    std::fflush(stderr);
}

void Say(const QString& text) {
    Say(text.toStdString());
}

// What an exception says, in the user's language where it is one of ours.
QString Reason(const std::exception& e) {
    if (const auto* own = dynamic_cast<const Exception*>(&e))
        return Translate(own->Ui());
    return QString::fromLocal8Bit(e.what());
}

} // namespace

// The job list without a list box: the model keeps the lines' ticks, nothing shows
// them, and no line is ever selected.
class HeadlessQuorin::Lines : public IJobListView {
public:
    void Clear() override {}
    void Add(const std::string&, bool) override {}
    void SetText(int, const std::string&) override {}
    void SetTicked(int, bool) override {}
    int SelectedIndex() const override { return -1; }
};

// The log list: each line goes to standard error as the log file has it; none is kept.
class HeadlessQuorin::Log : public ILogListView {
public:
    int Count() const override { return 0; }
    void Add(const std::string& line) override { Say(line); }
    void DeleteFirst() override {}
    void SelectLast() override {}
};

void ReadQuorinSettings(const std::string& settingsPath, QuorinModel& model) {
    try {
        TIniFile ini(settingsPath);
        model.JOBEnable = ini.ReadBool("System", "JOBEnable", true);
        model.Logging = ini.ReadBool("System", "Logging", true);
        model.DayOption = ini.ReadBool("System", "DayOption", true);
        model.RunMissed = ini.ReadBool("System", "RunMissed", false);
        model.NotifyFailures = ini.ReadBool("System", "NotifyFailures", true);
        model.LogResults = ini.ReadBool("System", "LogResults", false);
        model.KeepOutput = ini.ReadBool("System", "KeepOutput", false);
        model.SkipRunning = ini.ReadBool("System", "SkipRunning", false);
        model.SetLogFileName(ini.ReadString("FILE", "LogFileName", "TaskLog"));
    } catch (const Exception&) {
        // An unreadable settings file leaves the defaults, as a missing one does.
    }
}

HeadlessQuorin::HeadlessQuorin(std::string settingsPath, std::string jobListPath)
    : settingsPath_(std::move(settingsPath)), lines_(std::make_unique<Lines>()),
      log_(std::make_unique<Log>()), model_(std::make_unique<QuorinModel>(*lines_, *log_)) {
    model_->SetJobListPath(std::move(jobListPath));
    model_->Notifier = [](const UiText& summary, const UiText& body) {
        SendDesktopNotice("Quorin", TranslateUtf8(summary), TranslateUtf8(body));
    };
    timer_ = new QTimer(this);
    timer_->setSingleShot(true);
    timer_->setTimerType(Qt::PreciseTimer);
    connect(timer_, &QTimer::timeout, this, [this] {
        ScheduleNextTick();
        Tick();
    });
}

HeadlessQuorin::~HeadlessQuorin() {
    if (presenting_)
        SetMessagePresenter(previousPresenter_);
    // The default dispositions come back before the model goes.
    delete quitSignals_;
}

void HeadlessQuorin::Tick() {
    try {
        model_->Tick();
    } catch (const std::exception& e) {
        // The pass ends here, as a pass whose log write failed does; the next tick goes on.
        Say(Reason(e));
    }
}

void HeadlessQuorin::ScheduleNextTick() {
    using namespace std::chrono;
    const auto ms = duration_cast<milliseconds>(clock::Now().time_since_epoch()).count() % 1000;
    timer_->start(static_cast<int>(1000 - ms) + 5);
}

int HeadlessQuorin::Exec() {
    // Message boxes have nobody to answer them: their text goes to standard error in the
    // user's language and to the log in its source language, as every log line; a
    // question is answered No.
    previousPresenter_ = MessagePresenter();
    presenting_ = true;
    SetMessagePresenter([this](TMsgDlgType, const UiText& text, unsigned buttons) {
        Say(Translate(text));
        if (!inMessage_) {
            inMessage_ = true;
            try {
                if (model_->Logging)
                    WriteLogFile(model_->LogBasePath(), LogLine(Now(), text.Text()));
            } catch (const std::exception&) {
            }
            inMessage_ = false;
        }
        return int(buttons == mbOK || buttons == 0 ? mrOk : mrNo);
    });

    // SIGTERM and SIGINT end the event loop; the state and the runs are saved below. One
    // that comes during a pass of the timer is handled once the pass is over.
    quitSignals_ = new QuitSignals(
        {SIGTERM, SIGINT}, [](int) { QCoreApplication::quit(); }, this);
    quitSignals_->Unblock();

    ReadQuorinSettings(settingsPath_, *model_);
    model_->LoadJobList();
    model_->LoadRuns();
    WatchRuns(this, *model_);
    try {
        model_->RunMissedCards();
    } catch (const std::exception& e) {
        Say(Reason(e));
    }
    Say(FillArgs(tr("running the schedule without a window (%1 job list lines)"),
                 {QString::number(model_->LineCount())}));
    ScheduleNextTick();
    const int rc = QCoreApplication::exec();
    timer_->stop();
    model_->SaveState();
    // Programs still running keep running; the runs file shows them as going.
    model_->SaveRuns();
    Say(tr("ended"));
    return rc;
}

} // namespace qd
