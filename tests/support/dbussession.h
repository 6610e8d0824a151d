// Running a test program on a private session bus of a real dbus-daemon: the program
// runs itself again under dbus-run-session, which ends the bus with the program.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace qd::test {

// In the first run: marks the environment with `marker` and replaces the process with
// dbus-run-session running the same command line (returns only when that fails). In
// the run under the bus (marker set): returns at once.
inline void RerunOnPrivateSessionBus(int argc, char** argv, const char* marker) {
    if (std::getenv(marker))
        return;
    setenv(marker, "1", 1);
    std::vector<char*> args{const_cast<char*>("dbus-run-session"), const_cast<char*>("--")};
    for (int i = 0; i < argc; ++i)
        args.push_back(argv[i]);
    args.push_back(nullptr);
    execvp("dbus-run-session", args.data());
    std::perror("dbus-run-session");
    std::exit(1);
}

} // namespace qd::test
