// Started by the WinExec tests: writes what it sees of its own start to the file named
// by its first argument (written to a temporary name, then renamed, so the test sees
// the whole file or nothing).
// "probe --program-file-path <ext>" prints where this program keeps its own file: the
// path tests copy it into a read-only folder to see where its settings go then.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <string>
#include <unistd.h>

#include "platform/paths.h"

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--program-file-path") {
        std::printf("%s\n", qd::ProgramFilePath(argv[2]).c_str());
        return 0;
    }
    if (argc == 2 && std::string(argv[1]) == "--log-dir") {
        std::printf("%s\n", qd::ProgramLogDir().c_str());
        return 0;
    }
    if (argc < 2)
        return 2;
    std::string out;
    out += "sid=" + std::to_string(getsid(0)) + "\n";
    out += "pid=" + std::to_string(getpid()) + "\n";
    out += "fds=";
    if (DIR* d = opendir("/proc/self/fd")) {
        const int own = dirfd(d);
        std::string list;
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] == '.' || std::atoi(e->d_name) == own)
                continue;
            list += std::string(e->d_name) + " ";
        }
        closedir(d);
        out += list;
    }
    out += "\n";
    for (int fd = 0; fd <= 2; ++fd) {
        char target[PATH_MAX] = {};
        const std::string link = "/proc/self/fd/" + std::to_string(fd);
        const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
        out += "fd" + std::to_string(fd) + "=" + (n > 0 ? std::string(target, n) : "") + "\n";
    }
    for (int i = 0; i < argc; ++i)
        out += "arg=" + std::string(argv[i]) + "\n";
    const std::string tmp = std::string(argv[1]) + ".part";
    FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f)
        return 3;
    std::fwrite(out.data(), 1, out.size(), f);
    std::fclose(f);
    return std::rename(tmp.c_str(), argv[1]) == 0 ? 0 : 4;
}
