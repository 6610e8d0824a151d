/*
 * Maps Windows-style library calls onto dlopen, dlsym and dlclose, with a registry of built-in
 * modules checked first. Built-in records are owned by g_builtins under g_builtinMutex, and a
 * built-in handle is its record's address, so GetProcAddress, FreeLibrary and GetModuleFileName
 * first look the handle up among the records and pass any other handle to the dynamic loader.
 * LoadLibraryA tries a registered name, then candidate file names in the program's folders, then
 * the loader's own path. SearchPathA finds a file in given folders, or in the program's folder,
 * the current folder and PATH.
 */
#include "platform/dynlib.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <link.h>
#include <memory>
#include <mutex>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qd {

namespace {

struct BuiltinModule {
    std::string name;
    std::map<std::string, void*> exports;
    // Unregistered modules are no longer found by name, but their records stay so that
    // a handle still held somewhere is never mistaken for a loaded library.
    bool registered = true;
};

std::mutex g_builtinMutex;
// Owned here; a module handle of a built-in module is the address of its record.
std::vector<std::unique_ptr<BuiltinModule>> g_builtins;

// Case-insensitive, skips unregistered records, and returns the first match.
BuiltinModule* FindBuiltin(const std::string& name) {
    for (auto& m : g_builtins)
        if (m->registered && strcasecmp(m->name.c_str(), name.c_str()) == 0)
            return m.get();
    return nullptr;
}

// Matches by address over all records, unregistered ones too, so a stale built-in handle never
// reaches dlsym or dlclose.
BuiltinModule* AsBuiltin(HMODULE module) {
    for (auto& m : g_builtins)
        if (m.get() == module)
            return m.get();
    return nullptr;
}

std::string ExePath() {
    char buf[PATH_MAX];
    // readlink writes no NUL, so the returned length n builds the string; on failure the result is
    // "", which makes ExeFolder empty and LoadLibraryA skip the program's folders.
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return "";
    return std::string(buf, static_cast<size_t>(n));
}

std::string ExeFolder() {
    const std::string exe = ExePath();
    const size_t slash = exe.rfind('/');
    return slash == std::string::npos ? std::string() : exe.substr(0, slash);
}

bool IsRegularFile(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

// Strips only the last extension and lower-cases the rest: "UNLHA32.DLL" gives {"UNLHA32.DLL",
// "libunlha32.so"}, "a.b.DLL" adds "liba.b.so"; dot > 0 keeps a leading-dot name whole, so ".x"
// adds "lib.x.so".
std::vector<std::string> LibraryCandidates(const std::string& name) {
    std::vector<std::string> out{name};
    std::string base = name;
    const size_t dot = base.rfind('.');
    if (dot != std::string::npos && dot > 0)
        base.erase(dot);
    std::transform(base.begin(), base.end(), base.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const std::string lib = "lib" + base + ".so";
    if (lib != name)
        out.push_back(lib);
    return out;
}

HMODULE LoadLibraryA(const char* name) {
    if (!name || !*name)
        return nullptr;
    const std::string n = name;
    {
        std::lock_guard lock(g_builtinMutex);
        if (BuiltinModule* m = FindBuiltin(n))
            return m;
    }
    // A name with a '/' is handed to dlopen as it is, with no candidate names and no folder
    // search.
    if (n.find('/') != std::string::npos)
        return ::dlopen(n.c_str(), RTLD_NOW | RTLD_LOCAL);

    const std::vector<std::string> candidates = LibraryCandidates(n);
    const std::string exeDir = ExeFolder();
    if (!exeDir.empty()) {
        for (const std::string& dir : {exeDir, exeDir + "/../lib/quorin-dorvane"}) {
            for (const std::string& c : candidates) {
                const std::string path = dir + "/" + c;
                // Only regular files reach dlopen; a file that exists but fails to load moves on
                // to the next candidate instead of ending the search.
                if (!IsRegularFile(path))
                    continue;
                // RTLD_NOW resolves every symbol at load, so a library with a missing dependency
                // fails here rather than at its first call; RTLD_LOCAL keeps its symbols from
                // resolving other libraries.
                if (void* h = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL))
                    return h;
            }
        }
    }
    // The system's library path (never the current folder: a bare name without '/'
    // is not looked up there by the dynamic loader).
    for (const std::string& c : candidates)
        if (void* h = ::dlopen(c.c_str(), RTLD_NOW | RTLD_LOCAL))
            return h;
    return nullptr;
}

void* GetProcAddress(HMODULE module, const char* name) {
    if (!module || !name)
        return nullptr;
    {
        std::lock_guard lock(g_builtinMutex);
        if (BuiltinModule* m = AsBuiltin(module)) {
            // Export names are looked up in a std::map, so unlike module names they are matched
            // with case.
            auto it = m->exports.find(name);
            return it == m->exports.end() ? nullptr : it->second;
        }
    }
    return ::dlsym(module, name);
}

BOOL FreeLibrary(HMODULE module) {
    if (!module)
        return FALSE;
    {
        std::lock_guard lock(g_builtinMutex);
        // Freeing a built-in module does nothing and reports success; its record stays.
        if (AsBuiltin(module))
            return TRUE;
    }
    return ::dlclose(module) == 0 ? TRUE : FALSE;
}

std::string GetModuleFileName(HMODULE module) {
    if (!module)
        return ExePath();
    {
        std::lock_guard lock(g_builtinMutex);
        if (BuiltinModule* m = AsBuiltin(module))
            return m->name;
    }
    struct link_map* map = nullptr;
    // RTLD_DI_LINKMAP yields the loader's link_map; its l_name is empty for the main program,
    // which is then reported as the executable.
    if (::dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name)
        return "";
    std::string path = map->l_name;
    if (path.empty())
        return ExePath();
    // realpath resolves symlinks and relative parts; when it fails, the loader's name is kept.
    if (char* real = ::realpath(path.c_str(), nullptr)) {
        path = real;
        std::free(real);
    }
    return path;
}

DWORD GetModuleFileNameA(HMODULE module, char* buffer, DWORD size) {
    if (!buffer || size == 0)
        return 0;
    const std::string path = GetModuleFileName(module);
    if (path.empty()) {
        buffer[0] = '\0';
        return 0;
    }
    // Truncates to size - 1: a 10-character path with size 5 copies 4 characters and returns 4.
    const size_t n = std::min<size_t>(path.size(), size - 1);
    std::memcpy(buffer, path.data(), n);
    buffer[n] = '\0';
    return static_cast<DWORD>(n);
}

void RegisterBuiltinModule(const std::string& name, const std::map<std::string, void*>& exports) {
    std::lock_guard lock(g_builtinMutex);
    // Re-registering a live name replaces its exports in place, keeping the same handle; an
    // unregistered name is not found here, so registering it again creates a new record with a new
    // handle.
    if (BuiltinModule* m = FindBuiltin(name)) {
        m->exports = exports;
        return;
    }
    g_builtins.push_back(std::make_unique<BuiltinModule>(BuiltinModule{name, exports, true}));
}

void UnregisterBuiltinModule(const std::string& name) {
    std::lock_guard lock(g_builtinMutex);
    if (BuiltinModule* m = FindBuiltin(name)) {
        // The record is kept so its address stays recognised as a built-in handle.
        m->registered = false;
        m->exports.clear();
    }
}

namespace {

// Empty fields are dropped: "a::b:" gives {"a", "b"}.
std::vector<std::string> SplitFolders(const std::string& list) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= list.size()) {
        const size_t colon = list.find(':', start);
        const size_t end = colon == std::string::npos ? list.size() : colon;
        if (end > start)
            out.push_back(list.substr(start, end - start));
        if (colon == std::string::npos)
            break;
        start = colon + 1;
    }
    return out;
}

} // namespace

std::string SearchPath(const std::string& fileName) {
    char buf[PATH_MAX];
    const DWORD n = SearchPathA(nullptr, fileName.c_str(), nullptr, sizeof buf, buf, nullptr);
    // n >= sizeof buf is the "buffer too small" size, so it yields "" like a miss.
    return n > 0 && n < sizeof buf ? std::string(buf, n) : std::string();
}

DWORD SearchPathA(const char* path, const char* fileName, const char* extension, DWORD bufferLength,
                  char* buffer, char** filePart) {
    if (!fileName || !*fileName)
        return 0;
    std::string name = fileName;
    // The extension is appended unchanged, and only when the last path component has no '.'.
    if (extension && *extension) {
        const size_t slash = name.rfind('/');
        const std::string last = slash == std::string::npos ? name : name.substr(slash + 1);
        if (last.find('.') == std::string::npos)
            name += extension;
    }
    std::vector<std::string> folders;
    // An absolute name is tried once as it is, through a single empty folder.
    if (name[0] == '/') {
        folders.push_back("");
    } else if (path) {
        folders = SplitFolders(path);
    } else {
        folders.push_back(ExeFolder());
        char cwd[PATH_MAX];
        if (::getcwd(cwd, sizeof cwd))
            folders.push_back(cwd);
        if (const char* env = std::getenv("PATH"))
            for (const std::string& f : SplitFolders(env))
                folders.push_back(f);
    }
    for (const std::string& folder : folders) {
        std::string full = folder.empty() ? name : folder + "/" + name;
        struct stat st;
        // Anything that exists and is not a directory is accepted.
        if (::stat(full.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
            continue;
        // A relative match (from a relative PATH entry or an empty folder) is made absolute with
        // the current folder.
        if (full[0] != '/') {
            char cwd[PATH_MAX];
            if (::getcwd(cwd, sizeof cwd))
                full = std::string(cwd) + "/" + full;
        }
        // Too small: returns the size needed, NUL included, and writes nothing; on success
        // filePart points just past the last '/'.
        if (full.size() + 1 > bufferLength)
            return static_cast<DWORD>(full.size() + 1);
        std::memcpy(buffer, full.c_str(), full.size() + 1);
        if (filePart)
            *filePart = buffer + full.rfind('/') + 1;
        return static_cast<DWORD>(full.size());
    }
    return 0;
}

} // namespace qd
