// A per-user, per-display (Wayland or X) single-instance guard: a lock file and a local socket in
// $XDG_RUNTIME_DIR (mode 0700; /tmp/<program>-<uid> when unset). The first copy holds
// the lock for its whole run and listens; a further copy finds the lock taken, asks the
// first copy to come forward through the socket, and ends. A lock left by a killed copy
// is released by the kernel, so it never blocks the next start.
#pragma once
#include <QObject>
#include <functional>
#include <memory>
#include <string>

class QLocalServer;

namespace qd {

class SingleInstanceGuard : public QObject {
    Q_OBJECT
public:
    // name: the guard's name, for example "hQuorin_10"; the display (WAYLAND_DISPLAY when
    // set, else DISPLAY) is added to it.
    explicit SingleInstanceGuard(const std::string& name, QObject* parent = nullptr);
    ~SingleInstanceGuard() override;

    // True when this process is the first copy (it now holds the guard).
    bool TryAcquire();
    // From a further copy: ask the holder to come forward. True when it answered.
    bool SignalRunningCopy(int timeoutMs = 2000);
    std::string LockPath() const;
    std::string SocketPath() const;

    // Called in the first copy when a further copy asks it to come forward.
    std::function<void()> OnActivateRequest;

private:
    std::string base_;
    int lockFd_ = -1;
    QLocalServer* server_ = nullptr;
};

} // namespace qd
