// The exported entries of libzip32j.so.
#include "zip32j.h"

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
    if (output != nullptr && size > 0)
        output[0] = 0;
    RunGuard guard(g_run);
    if (!guard.Locked()) {
        CopyOutput("Another command is running\n", output, size);
        return ARC_ERROR_ALREADY_RUNNING;
    }
    if (cmdLine == nullptr) {
        CopyOutput("No command line\n", output, size);
        return ARC_ERROR_COMMAND_NAME;
    }
    std::string log;
    int rc;
    try {
        rc = qd::zip32j::RunCommand(cmdLine, OwnerFromUnzip(), log);
    } catch (const std::exception& e) {
        log += std::string("Failed: ") + e.what() + "\n";
        rc = ARC_ERROR_CANNOT_WRITE;
    }
    CopyOutput(log, output, size);
    return rc;
}

WORD ZipGetVersion(void) {
    return 100;
}

BOOL ZipGetRunning(void) {
    if (g_run.try_lock()) {
        g_run.unlock();
        return FALSE;
    }
    return TRUE;
}

} // extern "C"
