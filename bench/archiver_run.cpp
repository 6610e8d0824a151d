// Runs one command line through an archiver library's command entry:
//   archiver_run <library file> <entry name> <command line>
// Prints the library's messages on failure; the exit code is 0 on success, 1 otherwise.
#include <dlfcn.h>

#include <cstdio>
#include <string>

using CommandFn = int (*)(void*, const char*, char*, unsigned);

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: archiver_run <library> <entry> <command line>\n");
        return 2;
    }
    void* lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 2;
    }
    auto fn = reinterpret_cast<CommandFn>(dlsym(lib, argv[2]));
    if (!fn) {
        std::fprintf(stderr, "no entry %s\n", argv[2]);
        return 2;
    }
    std::string out(8192, '\0');
    const int rc = fn(nullptr, argv[3], out.data(), static_cast<unsigned>(out.size()));
    if (rc != 0)
        std::fprintf(stderr, "result %d\n%s", rc, out.c_str());
    return rc == 0 ? 0 : 1;
}
