#include "scheduler/runwatch.h"

#include <QSocketNotifier>

namespace qd {

void WatchRuns(QObject* owner, QuorinModel& model) {
    model.WatchFd = [owner, &model](int fd) {
        auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, owner);
        QObject::connect(notifier, &QSocketNotifier::activated, owner, [notifier, &model, fd] {
            // Off before the model closes the descriptor (a new one may take its number).
            notifier->setEnabled(false);
            if (model.RunEnded(fd))
                notifier->deleteLater();
            else
                notifier->setEnabled(true);
        });
    };
}

} // namespace qd
