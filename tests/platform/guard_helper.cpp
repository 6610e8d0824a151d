// A second process for the single-instance tests.
//   guard_helper hold <name> <status file>  take the guard, report "held" (or "busy"),
//                                           count activation requests in <status>.act,
//                                           and run until killed
//   guard_helper signal <name>              exit 0 when the running copy answered, 1 when
//                                           not, 2 when this process got the guard itself
#include <QCoreApplication>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/qt/singleinstance.h"

namespace {

void WriteStatus(const std::string& path, const char* text) {
    const std::string tmp = path + ".part";
    if (FILE* f = std::fopen(tmp.c_str(), "wb")) {
        std::fputs(text, f);
        std::fclose(f);
        std::rename(tmp.c_str(), path.c_str());
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc == 4 && std::strcmp(argv[1], "hold") == 0) {
        qd::SingleInstanceGuard guard(argv[2]);
        const std::string status = argv[3];
        if (!guard.TryAcquire()) {
            WriteStatus(status, "busy\n");
            return 1;
        }
        guard.OnActivateRequest = [status] {
            if (FILE* f = std::fopen((status + ".act").c_str(), "ab")) {
                std::fputs("activated\n", f);
                std::fclose(f);
            }
        };
        WriteStatus(status, "held\n");
        return app.exec();
    }
    if (argc == 3 && std::strcmp(argv[1], "signal") == 0) {
        qd::SingleInstanceGuard guard(argv[2]);
        if (guard.TryAcquire())
            return 2;
        return guard.SignalRunningCopy(5000) ? 0 : 1;
    }
    return 3;
}
