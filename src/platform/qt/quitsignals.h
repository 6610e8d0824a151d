// SIGTERM, SIGINT and SIGHUP as a call on the user-interface thread. The signal handler
// only writes the signal's number into a pipe; the event loop watches the pipe and calls
// the handler given here, where anything may be done.
#pragma once
#include <QObject>
#include <functional>

class QSocketNotifier;

namespace qd {

class QuitSignals : public QObject {
    Q_OBJECT
public:
    // Installs the signal handlers; one object at a time.
    explicit QuitSignals(std::function<void(int signal)> onSignal, QObject* parent = nullptr);
    // Puts the default dispositions back.
    ~QuitSignals() override;

    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

private:
    void Drain();

    int pipe_[2] = {-1, -1};
    QSocketNotifier* notifier_ = nullptr;
    std::function<void(int)> onSignal_;
};

} // namespace qd
