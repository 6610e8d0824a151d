#include "platform/qt/singleinstance.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/qt/translation.h"

namespace qd {
namespace {

constexpr qsizetype kMaxRequest = 64;

std::string Sanitized(std::string s) {
    for (char& c : s) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
        if (!plain)
            c = '_';
    }
    return s;
}

// `pattern` (translated) with its values, on standard error.
void Report(const QString& pattern, const QStringList& values) {
    std::fprintf(stderr, "single instance: %s\n", FillArgs(pattern, values).toUtf8().constData());
}

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

QString ErrnoText(int err) {
    return QString::fromLocal8Bit(std::strerror(err));
}

// A folder fit for the guard: a real directory (no link), ours, and closed to group and
// others. Created with mode 0700 when missing and create is set.
bool PrivateFolder(const std::string& dir, bool create) {
    struct stat st;
    if (lstat(dir.c_str(), &st) != 0) {
        if (!create || errno != ENOENT || mkdir(dir.c_str(), 0700) != 0 ||
            lstat(dir.c_str(), &st) != 0) {
            const int err = errno;
            Report(
                QCoreApplication::translate("qd::SingleInstanceGuard", "cannot use folder %1: %2"),
                {Q(dir), ErrnoText(err)});
            return false;
        }
    }
    if (!S_ISDIR(st.st_mode)) {
        Report(QCoreApplication::translate("qd::SingleInstanceGuard", "refusing %1: not a folder"),
               {Q(dir)});
        return false;
    }
    if (st.st_uid != geteuid()) {
        Report(QCoreApplication::translate("qd::SingleInstanceGuard",
                                           "refusing %1: owned by another user"),
               {Q(dir)});
        return false;
    }
    if ((st.st_mode & 077) != 0) {
        Report(QCoreApplication::translate("qd::SingleInstanceGuard",
                                           "refusing %1: open to group or others"),
               {Q(dir)});
        return false;
    }
    return true;
}

std::string GuardFolder(const std::string& name) {
    const std::string uid = std::to_string(geteuid());
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/' && PrivateFolder(runtime, false))
        return runtime;
    const std::string tmp = "/tmp/" + Sanitized(name) + "-" + uid;
    if (PrivateFolder(tmp, true))
        return tmp;
    // /tmp/<name>-<uid> was taken by someone else: a folder in the home directory.
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') {
        const std::string cache = std::string(home) + "/.cache";
        mkdir(cache.c_str(), 0700);
        const std::string dir = cache + "/" + Sanitized(name) + "-" + uid;
        if (PrivateFolder(dir, true))
            return dir;
    }
    return {};
}

// True when the other end of a local socket runs as our user.
bool PeerIsUs(qintptr fd) {
    ucred cred{};
    socklen_t len = sizeof cred;
    if (fd < 0 || getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0)
        return false;
    return cred.uid == geteuid();
}

} // namespace

SingleInstanceGuard::SingleInstanceGuard(const std::string& name, QObject* parent)
    : QObject(parent) {
    // The desktop: a Wayland display names it (an X display there is its XWayland
    // server, which belongs to it); otherwise the X display.
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const char* display = std::getenv("DISPLAY");
    const std::string desktop = wayland && *wayland   ? std::string("wayland-") + wayland
                                : display && *display ? std::string(display)
                                                      : std::string("none");
    const std::string id =
        Sanitized(name) + "-" + Sanitized(desktop) + "-" + std::to_string(geteuid());
    const std::string folder = GuardFolder(name);
    base_ = folder.empty() ? std::string() : folder + "/" + id;
}

SingleInstanceGuard::~SingleInstanceGuard() {
    if (server_) {
        server_->close(); // removes the socket file while the lock still proves it ours
        delete server_;
        server_ = nullptr;
    }
    if (lockFd_ >= 0)
        close(lockFd_); // the kernel releases the lock
}

std::string SingleInstanceGuard::LockPath() const {
    return base_.empty() ? std::string() : base_ + ".lock";
}

std::string SingleInstanceGuard::SocketPath() const {
    return base_.empty() ? std::string() : base_ + ".sock";
}

bool SingleInstanceGuard::TryAcquire() {
    if (lockFd_ >= 0)
        return true;
    if (base_.empty()) {
        // No private folder anywhere: run unguarded rather than not at all.
        Report(tr("no private folder for the guard; running without it"), {});
        return true;
    }
    const std::string lockPath = LockPath();
    const int fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        const int err = errno;
        Report(tr("cannot open %1: %2; running without the guard"), {Q(lockPath), ErrnoText(err)});
        return true;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        close(fd);
        if (err == EWOULDBLOCK)
            return false;
        Report(tr("cannot lock %1: %2; running without the guard"), {Q(lockPath), ErrnoText(err)});
        return true;
    }
    lockFd_ = fd;
    const std::string pid = std::to_string(getpid()) + "\n";
    if (ftruncate(fd, 0) == 0 && write(fd, pid.data(), pid.size()) < 0) {
        // The number is only a note for people; the lock is what counts.
    }

    // The lock proves that no live copy owns a socket file left here: remove it.
    const QString socketPath = QString::fromStdString(SocketPath());
    QLocalServer::removeServer(socketPath);
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(socketPath)) {
        Report(tr("cannot listen on %1: %2"), {Q(SocketPath()), server_->errorString()});
        return true; // still the first copy; it just cannot be called forward
    }
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* peer = server_->nextPendingConnection()) {
            connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
            if (!PeerIsUs(peer->socketDescriptor())) {
                peer->abort();
                peer->deleteLater();
                continue;
            }
            QPointer<QLocalSocket> guardPeer(peer);
            auto serve = [this, guardPeer] {
                QLocalSocket* s = guardPeer.data();
                if (!s || s->state() != QLocalSocket::ConnectedState)
                    return;
                if (!s->canReadLine()) {
                    if (s->bytesAvailable() > kMaxRequest)
                        s->abort();
                    return;
                }
                const QByteArray line = s->readLine(kMaxRequest).trimmed();
                if (line != "activate") {
                    s->abort();
                    return;
                }
                s->write("ok\n");
                s->flush();
                s->disconnectFromServer();
                if (OnActivateRequest)
                    OnActivateRequest();
            };
            connect(peer, &QLocalSocket::readyRead, this, serve);
            // A caller that says nothing is dropped after a while.
            QTimer::singleShot(5000, peer, [guardPeer] {
                if (guardPeer)
                    guardPeer->abort();
            });
            if (peer->bytesAvailable() > 0)
                serve(); // the request arrived with the connection
        }
    });
    return true;
}

bool SingleInstanceGuard::SignalRunningCopy(int timeoutMs) {
    if (base_.empty())
        return false;
    const QString socketPath = QString::fromStdString(SocketPath());
    QDeadlineTimer deadline(timeoutMs);
    // The first copy may be starting and not listen yet: try again until the deadline.
    for (;;) {
        QLocalSocket socket;
        socket.connectToServer(socketPath);
        if (socket.waitForConnected(static_cast<int>(deadline.remainingTime()))) {
            if (!PeerIsUs(socket.socketDescriptor()))
                return false;
            socket.write("activate\n");
            if (!socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime())))
                return false;
            while (!socket.canReadLine()) {
                if (!socket.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
                    return false;
            }
            return socket.readLine(kMaxRequest).trimmed() == "ok";
        }
        if (deadline.hasExpired())
            return false;
        QThread::msleep(50);
        if (deadline.hasExpired())
            return false;
    }
}

} // namespace qd
