// Quorin without a window: the schedule, the missed cards and the log of the settings
// and job list files, for machines without a desktop session. Every message and log
// line goes to standard error as well; SIGTERM and SIGINT end the run cleanly.
#pragma once
#include <QObject>
#include <memory>
#include <string>

#include "platform/dialogs.h"
#include "scheduler/quorinmodel.h"

class QTimer;

namespace qd {

class QuitSignals;

class HeadlessQuorin : public QObject {
    Q_OBJECT
public:
    HeadlessQuorin(std::string settingsPath, std::string jobListPath);
    ~HeadlessQuorin() override;

    QuorinModel& Model() { return *model_; }
    // Loads the settings and the job list, runs the missed cards and the schedule in the
    // running event loop until SIGTERM or SIGINT; returns the exit status.
    int Exec();

private:
    class Lines;
    class Log;
    void Tick();
    void ScheduleNextTick();

    std::string settingsPath_;
    std::unique_ptr<Lines> lines_;
    std::unique_ptr<Log> log_;
    std::unique_ptr<QuorinModel> model_;
    QTimer* timer_ = nullptr;
    QuitSignals* quitSignals_ = nullptr;
    bool inMessage_ = false; // a message is being written to the log
    bool presenting_ = false;
    MessageShower previousPresenter_;
};

// Reads the "Setting" page's values from the settings file into the model (the
// defaults where the file or a key is missing).
void ReadQuorinSettings(const std::string& settingsPath, QuorinModel& model);

} // namespace qd
