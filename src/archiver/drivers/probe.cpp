#include "archiver/drivers/probe.h"

#include "platform/exceptions.h"
#include "platform/paths.h"

namespace qd {

void LoadBinding(std::unique_ptr<TArchiverDll>& binding, const std::string& description,
                 const std::string& dllName, const std::string& prefix) {
    if (binding)
        return;
    binding = std::make_unique<TArchiverDll>(description, dllName, prefix);
    binding->Load();
}

int RunBindingCommand(TArchiverDll& binding, HWND wnd, const std::string& cmdLine,
                      std::string& output) {
    return binding.Command(wnd, cmdLine, output.data(), static_cast<DWORD>(output.size()));
}

std::string ProbePath(const std::string& name) {
    return name.empty() ? name : ExpandFileName(name);
}

int CheckedSum(int mode, int flags) {
    int sum;
    if (__builtin_add_overflow(mode, flags, &sum))
        throw EIntOverflow("Integer overflow");
    return sum;
}

bool ProbeByOpen(void (*loadDll)(), TArchiverDll* (*dll)(), const std::string& fileName,
                 bool mustExist) {
    try {
        loadDll();
        TArchiverDll* binding = dll();
        if (!binding)
            return false;
        const std::string path = ProbePath(fileName);
        if (mustExist && !FileExists(path))
            return false;
        HARC arc = binding->OpenArchive(nullptr, path, 0x800002);
        binding->CloseArchive(arc);
        return arc != nullptr;
    } catch (...) {
        return false;
    }
}

} // namespace qd
