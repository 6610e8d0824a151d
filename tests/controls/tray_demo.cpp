// A small program that shows the notification-area icon, for screenshots: it prints
// "docked X Y W H" once its icon has settled in the tray and then runs until it is
// ended (or for the number of seconds given as the second argument).
#include "controls/icons/mainicon.h"
#include "controls/taskbar.h"
#include "platform/qt/application.h"

#include <QTimer>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    qd::Application app(argc, argv);
    app.setWindowIcon(qd::MainIcon());
    qd::TTrayIcon tray(nullptr);
    tray.SetLoading(true);
    tray.SetTipHelp(argc > 1 ? argv[1] : "TipHelp");
    tray.Loaded();
    QRect last;
    int stable = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const QRect r = tray.TaskTrayIcon()->IconRect();
        stable = (!r.isEmpty() && r == last) ? stable + 1 : 0;
        last = r;
        if (stable == 3) {
            std::printf("docked %d %d %d %d\n", r.x(), r.y(), r.width(), r.height());
            std::fflush(stdout);
            poll.stop();
        }
    });
    poll.start(100);
    if (argc > 2)
        QTimer::singleShot(std::atoi(argv[2]) * 1000, &app, &QCoreApplication::quit);
    return app.exec();
}
