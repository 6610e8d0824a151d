// A program for the launch tests: appends one record about how it was started to the
// file named by its first argument: its pid, parent, session, open descriptors and
// arguments.
#include <dirent.h>
#include <fstream>
#include <string>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 2)
        return 2;
    std::string fds;
    if (DIR* d = opendir("/proc/self/fd")) {
        const int own = dirfd(d);
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] == '.' || std::stoi(e->d_name) == own)
                continue;
            fds += std::string(fds.empty() ? "" : ",") + e->d_name;
        }
        closedir(d);
    }
    std::ofstream out(argv[1], std::ios::app);
    out << "pid=" << getpid() << " sid=" << getsid(0) << " fds=" << fds << " args=";
    for (int i = 2; i < argc; ++i)
        out << (i > 2 ? "|" : "") << argv[i];
    out << "\n";
    return 0;
}
