#include "platform/qt/notify.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

namespace qd {

bool SendDesktopNotice(const std::string& appName, const std::string& summary,
                       const std::string& body) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue<uchar>(2)); // critical
    call << QString::fromStdString(appName) << 0u << QStringLiteral("dialog-error")
         << QString::fromStdString(summary) << QString::fromStdString(body) << QStringList()
         << hints << -1;
    // A server that is not running but can be started by the bus is started; with none,
    // the bus answers at once with an error.
    const QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
    return reply.type() == QDBusMessage::ReplyMessage;
}

} // namespace qd
