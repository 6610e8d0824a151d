/*
 * Turns chosen POSIX signals (SIGTERM, SIGINT and SIGHUP by default) into a callback on the Qt
 * event loop through a self-pipe. The handler only writes the signal number into a non-blocking
 * pipe; a QSocketNotifier sees the read end become readable, and Drain empties it and calls
 * onSignal once with the last number. g_writeFd is shared between the handler and the object, so a
 * newer instance takes the write end over. The destructor puts the default dispositions back.
 */
#include "platform/qt/quitsignals.h"

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace qd {
namespace {

// A value of -1 means the handler has nowhere to write.
volatile sig_atomic_t g_writeFd = -1;

// write can change errno, so it is saved and restored for the interrupted code.
void OnSignal(int signal) {
    const int savedErrno = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    if (g_writeFd >= 0) {
        // A full pipe already holds a signal that has not been handled yet.
        [[maybe_unused]] const ssize_t n = ::write(g_writeFd, &number, 1);
    }
    errno = savedErrno;
}

} // namespace

QuitSignals::QuitSignals(std::function<void(int)> onSignal, QObject* parent)
    : QuitSignals({SIGTERM, SIGINT, SIGHUP}, std::move(onSignal), parent) {}

QuitSignals::QuitSignals(std::initializer_list<int> which, std::function<void(int)> onSignal,
                         QObject* parent)
    : QObject(parent), signals_(which), onSignal_(std::move(onSignal)) {
    // O_NONBLOCK makes a full pipe fail the write instead of blocking inside the handler; if the
    // pipe cannot be made, no handler is installed.
    if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
        pipe_[0] = pipe_[1] = -1;
        return;
    }
    g_writeFd = pipe_[1];
    notifier_ = new QSocketNotifier(pipe_[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { Drain(); });
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    // SA_RESTART lets system calls interrupted by the signal resume.
    sa.sa_flags = SA_RESTART;
    for (int s : signals_)
        ::sigaction(s, &sa, nullptr);
}

QuitSignals::~QuitSignals() {
    // The default dispositions are restored only if setup succeeded, and g_writeFd is cleared
    // before the pipe is closed so the handler never writes to a closed descriptor.
    if (notifier_) {
        struct sigaction sa {};
        sa.sa_handler = SIG_DFL;
        sigemptyset(&sa.sa_mask);
        for (int s : signals_)
            ::sigaction(s, &sa, nullptr);
        g_writeFd = -1;
    }
    delete notifier_;
    for (int fd : pipe_)
        if (fd >= 0)
            ::close(fd);
}

// pthread_sigmask changes only the calling thread's mask.
void QuitSignals::Unblock() {
    // Without a pipe no handler was installed: a signal left blocked stays blocked.
    if (!notifier_)
        return;
    sigset_t set;
    sigemptyset(&set);
    for (int s : signals_)
        sigaddset(&set, s);
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

void QuitSignals::Drain() {
    unsigned char number = 0;
    int last = 0;
    // The non-blocking read fails once the pipe is empty, so several pending signals lead to one
    // callback with the last number.
    while (::read(pipe_[0], &number, 1) == 1)
        last = number;
    if (last != 0 && onSignal_)
        onSignal_(last);
}

} // namespace qd
