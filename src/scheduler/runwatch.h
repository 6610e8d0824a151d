// The event loop's watch over the programs the model starts: each pidfd the model hands
// over gets a socket notifier, which tells the model when its program has ended. Nothing
// polls, and the timer never waits for a program.
#pragma once
#include <QObject>

#include "scheduler/quorinmodel.h"

namespace qd {

// Sets model.WatchFd so that the notifiers live as children of `owner`.
void WatchRuns(QObject* owner, QuorinModel& model);

} // namespace qd
