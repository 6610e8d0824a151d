// A scripted notification server for tests: it owns org.freedesktop.Notifications on
// the session bus, writes every notice it receives as one line "app|summary|body" (line
// breaks of the body shown as " / ") to OUTFILE, and runs a program meanwhile:
//
//   notifyserver [--silent] OUTFILE COUNT -- PROGRAM ARGS...
//
// After COUNT notices (0: never) it sends the program SIGTERM. It ends when the program
// ends, with the program's exit status (128 + the signal when it was killed). With
// --silent it records the notices but never answers them, as a hung server would not.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QFile>
#include <QProcess>
#include <csignal>
#include <cstdio>

namespace {

class Server : public QDBusVirtualObject {
public:
    Server(QString out, int count, bool silent, QProcess& child)
        : out_(out), count_(count), silent_(silent), child_(child) {}

    QString introspect(const QString&) const override {
        return QStringLiteral(
            "<interface name=\"org.freedesktop.Notifications\">"
            "<method name=\"Notify\"><arg type=\"s\" direction=\"in\"/>"
            "<arg type=\"u\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/>"
            "<arg type=\"s\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/>"
            "<arg type=\"as\" direction=\"in\"/><arg type=\"a{sv}\" direction=\"in\"/>"
            "<arg type=\"i\" direction=\"in\"/><arg type=\"u\" direction=\"out\"/></method>"
            "<method name=\"GetCapabilities\"><arg type=\"as\" direction=\"out\"/></method>"
            "</interface>");
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& bus) override {
        if (message.interface() != QLatin1String("org.freedesktop.Notifications"))
            return false;
        if (message.member() == QLatin1String("GetCapabilities")) {
            bus.send(message.createReply(QVariant(QStringList{QStringLiteral("body")})));
            return true;
        }
        if (message.member() != QLatin1String("Notify"))
            return false;
        const QList<QVariant> a = message.arguments();
        if (a.size() != 8) {
            bus.send(message.createErrorReply(QDBusError::InvalidArgs, "eight arguments"));
            return true;
        }
        QString body = a[4].toString();
        body.replace(QLatin1Char('\n'), QLatin1String(" / "));
        QFile f(out_);
        if (f.open(QIODevice::Append)) {
            f.write((a[0].toString() + "|" + a[3].toString() + "|" + body + "\n").toUtf8());
            f.close();
        }
        ++received_;
        if (!silent_)
            bus.send(message.createReply(QVariant::fromValue(uint(received_))));
        if (count_ > 0 && received_ == count_)
            child_.terminate();
        return true;
    }

private:
    QString out_;
    int count_;
    bool silent_;
    int received_ = 0;
    QProcess& child_;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    const bool silent = args.size() > 1 && args[1] == QLatin1String("--silent");
    if (silent)
        args.removeAt(1);
    if (args.size() < 5 || args[3] != QLatin1String("--")) {
        std::fprintf(stderr, "usage: notifyserver [--silent] OUTFILE COUNT -- PROGRAM ARGS...\n");
        return 2;
    }
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    Server server(args[1], args[2].toInt(), silent, child);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerVirtualObject(QStringLiteral("/org/freedesktop/Notifications"), &server) ||
        !bus.registerService(QStringLiteral("org.freedesktop.Notifications"))) {
        std::fprintf(stderr, "notifyserver: cannot own the name on the session bus\n");
        return 2;
    }
    QObject::connect(&child, &QProcess::finished, &app, [&](int code, QProcess::ExitStatus st) {
        app.exit(st == QProcess::NormalExit ? code : 128 + SIGTERM);
    });
    QObject::connect(&child, &QProcess::errorOccurred, &app, [&](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart) {
            std::fprintf(stderr, "notifyserver: cannot start the program\n");
            app.exit(2);
        }
    });
    child.start(args[4], args.mid(5));
    return app.exec();
}
