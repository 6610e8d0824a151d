// Ending signals (SIGTERM, SIGINT and SIGHUP unless others are named) as a call on the
// user-interface thread. The signal handler only writes the signal's number into a pipe;
// the event loop watches the pipe and calls the handler given here, where anything may
// be done. A signal that comes while the loop is busy is handled once it is back.
#pragma once
#include <QObject>
#include <functional>
#include <initializer_list>
#include <vector>

class QSocketNotifier;

namespace qd {

class QuitSignals : public QObject {
    Q_OBJECT
public:
    // Installs the handlers of SIGTERM, SIGINT and SIGHUP; one object at a time.
    explicit QuitSignals(std::function<void(int signal)> onSignal, QObject* parent = nullptr);
    // Installs the handlers of the signals `which` only; one object at a time.
    QuitSignals(std::initializer_list<int> which, std::function<void(int signal)> onSignal,
                QObject* parent = nullptr);
    // Puts the default dispositions of its signals back.
    ~QuitSignals() override;

    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

    // Unblocks the signals in the calling thread: a service manager or a parent may have
    // left them blocked, and a blocked signal would never reach its handler.
    void Unblock();

private:
    void Drain();

    std::vector<int> signals_;
    int pipe_[2] = {-1, -1};
    QSocketNotifier* notifier_ = nullptr;
    std::function<void(int)> onSignal_;
};

} // namespace qd
