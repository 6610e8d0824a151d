// Waiting in Qt tests: the event loop runs while a condition is awaited or time passes.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <memory>

namespace qd::test {

// Runs the event loop until pred holds or limitMs passed; returns pred().
template <class Pred> bool WaitFor(Pred pred, int limitMs = 10000) {
    QElapsedTimer t;
    t.start();
    while (!pred() && t.elapsed() < limitMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return pred();
}

// Runs the event loop until everything posted before the call has been delivered (queued
// calls, posted events): a queued call posted now runs after all of them.
inline bool WaitForPostedEvents(int limitMs = 10000) {
    auto reached = std::make_shared<bool>(false);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [reached] { *reached = true; }, Qt::QueuedConnection);
    return WaitFor([reached] { return *reached; }, limitMs);
}

// Runs the event loop for ms milliseconds.
inline void Spin(int ms) {
    WaitFor([] { return false; }, ms);
}

} // namespace qd::test
