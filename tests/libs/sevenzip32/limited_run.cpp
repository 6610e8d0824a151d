// Runs one command line through an archiver library's command entry in a process whose
// address space is limited the way `ulimit -v` limits a shell's programs:
//   limited_run <KiB of address space> <library file> <entry name> <command line>
// The limit is set before the library is loaded; "+KiB" sets it after loading, that much
// above what the process holds then (a limit that leaves the command little, whatever
// the libraries the system's build loads take). Exit code: 0 when the command succeeded,
// 1 when it failed (its messages on stderr), 3 when a descriptor the command opened is
// still open after it (counted when the environment sets QD_COUNT_FDS), 2 on misuse.
#include <dirent.h>
#include <dlfcn.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

using CommandFn = int (*)(void*, const char*, char*, unsigned);

int OpenDescriptors() {
    DIR* d = opendir("/proc/self/fd");
    if (d == nullptr)
        return -1;
    int n = 0;
    while (readdir(d) != nullptr)
        ++n;
    closedir(d);
    return n;
}

bool Limit(unsigned long long bytes) {
    const rlimit lim{static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
    if (setrlimit(RLIMIT_AS, &lim) != 0) {
        std::perror("setrlimit");
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: limited_run <KiB> <library> <entry> <command line>\n");
        return 2;
    }
    const bool above = argv[1][0] == '+';
    const unsigned long long kib = std::strtoull(argv[1] + (above ? 1 : 0), nullptr, 10);
    if (!above && !Limit(kib * 1024))
        return 2;
    void* lib = dlopen(argv[2], RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 2;
    }
    auto fn = reinterpret_cast<CommandFn>(dlsym(lib, argv[3]));
    if (fn == nullptr) {
        std::fprintf(stderr, "no entry %s\n", argv[3]);
        return 2;
    }
    std::string out(8192, '\0');
    if (above) {
        unsigned long long pages = 0;
        std::ifstream("/proc/self/statm") >> pages;
        if (pages == 0 ||
            !Limit(pages * static_cast<unsigned long long>(sysconf(_SC_PAGESIZE)) + kib * 1024))
            return 2;
    }
    const int before = OpenDescriptors();
    const int rc = fn(nullptr, argv[4], out.data(), static_cast<unsigned>(out.size()));
    const int after = OpenDescriptors();
    if (rc != 0)
        std::fprintf(stderr, "result %d\n%s", rc, out.c_str());
    if (std::getenv("QD_COUNT_FDS") != nullptr && after != before) {
        std::fprintf(stderr, "%d descriptors open before the command, %d after\n", before, after);
        return 3;
    }
    return rc == 0 ? 0 : 1;
}
