#include "platform/qt/notify.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDeadlineTimer>
#include <QStringList>
#include <QThread>
#include <QVariantMap>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace qd {

namespace {

// Notices handed over and not yet answered (or given up on): a new one beyond these is
// dropped, so that a server that reads nothing cannot pile them up in memory.
constexpr int MaxWaiting = 16;
// How long a notice waits for the server's answer before it counts as lost.
constexpr int AnswerTimeoutMs = 10000;
// How long the application's end waits for notices still on their way.
constexpr auto FinalWait = std::chrono::seconds(2);

// The thread that talks to the bus, with the count of notices it has not finished.
struct Sender {
    QThread thread;
    QObject* context = nullptr; // lives in `thread`
    std::mutex mutex;
    std::condition_variable changed;
    int waiting = 0;

    void Done() {
        std::lock_guard<std::mutex> lock(mutex);
        --waiting;
        changed.notify_all();
    }
};

Sender* sender = nullptr; // made on the first notice, in the thread of the application

void Deliver(const QString& appName, const QString& summary, const QString& body) {
    // The first notice connects to the bus here, away from the caller's thread.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        sender->Done();
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue<uchar>(2)); // critical
    call << appName << 0u << QStringLiteral("dialog-error") << summary << body << QStringList()
         << hints << -1;
    // A server that is not running but can be started by the bus is started; with none,
    // the bus answers at once with an error.
    auto* watcher =
        new QDBusPendingCallWatcher(bus.asyncCall(call, AnswerTimeoutMs), sender->context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, sender->context, [watcher] {
        watcher->deleteLater();
        sender->Done();
    });
}

// Runs as the application ends: notices on their way get FinalWait to be answered, then
// the thread ends, with the watchers of the calls still unanswered. A thread still stuck
// on the bus after that is left to the process's end.
void Finish() {
    {
        std::unique_lock<std::mutex> lock(sender->mutex);
        sender->changed.wait_for(lock, FinalWait, [] { return sender->waiting == 0; });
    }
    QMetaObject::invokeMethod(
        sender->context,
        [] {
            delete sender->context;
            sender->context = nullptr;
            QThread::currentThread()->quit();
        },
        Qt::QueuedConnection);
    if (sender->thread.wait(QDeadlineTimer(500))) {
        delete sender;
        sender = nullptr;
    }
}

} // namespace

void SendDesktopNotice(const std::string& appName, const std::string& summary,
                       const std::string& body) {
    if (!QCoreApplication::instance())
        return;
    if (!sender) {
        sender = new Sender;
        sender->context = new QObject;
        sender->context->moveToThread(&sender->thread);
        sender->thread.setObjectName(QStringLiteral("desktop notices"));
        sender->thread.start();
        qAddPostRoutine(Finish);
    }
    {
        std::lock_guard<std::mutex> lock(sender->mutex);
        if (sender->waiting >= MaxWaiting)
            return;
        ++sender->waiting;
    }
    QMetaObject::invokeMethod(
        sender->context,
        [a = QString::fromStdString(appName), s = QString::fromStdString(summary),
         b = QString::fromStdString(body)] { Deliver(a, s, b); },
        Qt::QueuedConnection);
}

} // namespace qd
