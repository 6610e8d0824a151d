// A stand-in LMZIP32.DLL: the one library that both packs ("Zip") and extracts, with its
// entry names spelled "Unzip..." (lower-case z). It records the last command line and
// whether the archive file existed when the command came.
#include <sys/stat.h>

#include <string>

#include "platform/wintypes.h"

#define LM_API extern "C" __attribute__((visibility("default")))

namespace {

std::string g_last;
std::string g_entry;
bool g_archiveExisted = false;

// The first double-quoted word of a line: the archive.
std::string FirstQuoted(const std::string& line) {
    const size_t a = line.find('"');
    const size_t b = a == std::string::npos ? a : line.find('"', a + 1);
    return b == std::string::npos ? "" : line.substr(a + 1, b - a - 1);
}

int Record(const char* entry, const char* line) {
    g_entry = entry;
    g_last = line ? line : "";
    struct stat st {};
    g_archiveExisted = ::stat(FirstQuoted(g_last).c_str(), &st) == 0;
    return 0;
}

} // namespace

LM_API int Zip(HWND, const char* line, char*, DWORD) {
    return Record("Zip", line);
}
LM_API int Unzip(HWND, const char* line, char*, DWORD) {
    return Record("Unzip", line);
}
LM_API BOOL UnzipCheckArchive(const char*, int mode) {
    return mode == 24 || mode == 0 ? TRUE : FALSE;
}
LM_API void* UnzipOpenArchive(HWND, const char*, DWORD) {
    return reinterpret_cast<void*>(7);
}
LM_API int UnzipCloseArchive(void*) {
    return 0;
}
LM_API const char* LmTestLastCommand() {
    return g_last.c_str();
}
LM_API const char* LmTestLastEntry() {
    return g_entry.c_str();
}
LM_API int LmTestArchiveExisted() {
    return g_archiveExisted ? 1 : 0;
}
