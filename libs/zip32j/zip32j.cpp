// The exported entries of libzip32j.so.
#include "zip32j.h"

#include "arcexports.h"
#include "zipops.h"

#include <dlfcn.h>

namespace {

using namespace qd::arc;

std::mutex g_run;

// The owner window registered with UNZIP32.DLL when that library is loaded in this
// process (it is never loaded from here).
ProgressTarget OwnerFromUnzip() {
    ProgressTarget t;
    void* h = dlopen("libunzip32.so", RTLD_NOW | RTLD_NOLOAD);
    if (!h)
        return t;
    using Query = BOOL (*)(HWND*, ARC_ARCHIVERPROC*);
    if (auto q = reinterpret_cast<Query>(dlsym(h, "UnZipGetOwnerWindowEx")))
        q(&t.wnd, &t.proc);
    dlclose(h);
    return t;
}

} // namespace

extern "C" {

int Zip(HWND, const char* cmdLine, char* output, DWORD size) {
    return CommandEntry(g_run, cmdLine, output, size,
                        [](const std::string& line, std::string& log) {
                            return qd::zip32j::RunCommand(line, OwnerFromUnzip(), log);
                        });
}

WORD ZipGetVersion(void) {
    return 100;
}

BOOL ZipGetRunning(void) {
    return RunningEntry(g_run);
}

} // extern "C"
