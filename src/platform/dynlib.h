// Loading shared libraries by their Windows names, and the program search path.
// LoadLibraryA("UNLHA32.DLL") looks for the name as given and then for
// lib<lower-case base name>.so ("libunlha32.so"), in the program's own folder, then the
// installed library folder (<program folder>/../lib/quorin-dorvane), then the system's
// library path. A name holding a '/' is loaded from that path only. The platform may
// also register built-in modules under a name; they are found before any file.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "wintypes.h"

namespace qd {

typedef void* HMODULE;

HMODULE LoadLibraryA(const char* name);
// The export's address, or nullptr (also for a null module).
void* GetProcAddress(HMODULE module, const char* name);
BOOL FreeLibrary(HMODULE module);
// The module's full file name (the running executable for a null module), cut to
// size - 1 characters and NUL-terminated; the number of characters copied, 0 on failure.
DWORD GetModuleFileNameA(HMODULE module, char* buffer, DWORD size);
std::string GetModuleFileName(HMODULE module);

// The library file names LoadLibraryA tries for a name, in order.
std::vector<std::string> LibraryCandidates(const std::string& name);

// Built-in modules: a name (compared without case) and its exports.
void RegisterBuiltinModule(const std::string& name, const std::map<std::string, void*>& exports);
void UnregisterBuiltinModule(const std::string& name);

// Looks fileName (+ extension when it has none) up in path (folders separated by ':'),
// or, when path is null, in the program's folder, the current folder, then PATH. Writes
// the full name into buffer and returns its length; when the buffer is too small,
// returns the size needed (NUL included) and writes nothing; 0 when not found.
DWORD SearchPathA(const char* path, const char* fileName, const char* extension, DWORD bufferLength,
                  char* buffer, char** filePart);
// The same, returning the full name or "".
std::string SearchPath(const std::string& fileName);

} // namespace qd
