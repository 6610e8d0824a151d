// A stand-in for the YZ1 library (built as YZ1.DLL, the second name the driver tries):
// its archives are encrypted, FindFirst answers 0x800A until the password "secret" has
// been set, and its password dialog hands out scripted answers. The test scripts and
// reads it through the Yz1Test* exports.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/wintypes.h"

#define YZ1_API extern "C" __attribute__((visibility("default")))

namespace {

std::vector<std::string> g_answers; // "" stands for a cancelled dialog
size_t g_nextAnswer = 0;
std::string g_password;
int g_findFirstCalls = 0;
int g_dialogCalls = 0;
HWND g_dialogOwner = nullptr;
std::string g_lastCommand;

bool Exists(const char* name) {
    FILE* f = name ? std::fopen(name, "rb") : nullptr;
    if (!f)
        return false;
    std::fclose(f);
    return true;
}

} // namespace

YZ1_API int Yz1(HWND, const char* cmdLine, char* output, DWORD size) {
    g_lastCommand = cmdLine ? cmdLine : "";
    if (output && size > 0)
        output[0] = 0;
    return 0;
}

YZ1_API void* Yz1OpenArchive(HWND, const char* name, DWORD) {
    return Exists(name) ? reinterpret_cast<void*>(0x5678) : nullptr;
}

YZ1_API int Yz1CloseArchive(void*) {
    return 0;
}

YZ1_API int Yz1FindFirst(void* arc, const char*, unsigned char* info) {
    ++g_findFirstCalls;
    if (!arc)
        return -1;
    if (g_password != "secret")
        return 0x800A;
    std::memset(info, 0, 558);
    std::snprintf(reinterpret_cast<char*>(info) + 26, 513, "%s", "hidden.txt");
    return 0;
}

YZ1_API int Yz1FindNext(void*, unsigned char*) {
    return -1;
}

YZ1_API BOOL Yz1CheckArchive(const char* name, int) {
    return Exists(name) ? TRUE : FALSE;
}

YZ1_API BOOL Yz1SetOwnerWindowEx(HWND, void*) {
    return TRUE;
}

YZ1_API BOOL Yz1KillOwnerWindowEx(HWND) {
    return TRUE;
}

YZ1_API int Yz1SetDefaultPassword(void*, const char* password) {
    g_password = password ? password : "";
    return 0;
}

YZ1_API int Yz1PasswordDialog(HWND wnd, char* buffer, DWORD size) {
    ++g_dialogCalls;
    g_dialogOwner = wnd;
    if (g_nextAnswer >= g_answers.size() || g_answers[g_nextAnswer].empty()) {
        ++g_nextAnswer;
        return -1;
    }
    // Fills the whole buffer without a terminating NUL when the answer is that long.
    const std::string& a = g_answers[g_nextAnswer++];
    std::memcpy(buffer, a.data(), a.size() < size ? a.size() + 1 : size);
    return 1;
}

// Test controls: the dialog's answers separated by '|' ("" for cancel), counters reset.
YZ1_API void Yz1TestScript(const char* answers) {
    g_answers.clear();
    std::string s = answers ? answers : "";
    size_t start = 0;
    for (;;) {
        const size_t bar = s.find('|', start);
        g_answers.push_back(
            s.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos)
            break;
        start = bar + 1;
    }
    g_nextAnswer = 0;
    g_password.clear();
    g_findFirstCalls = 0;
    g_dialogCalls = 0;
    g_dialogOwner = nullptr;
}
YZ1_API int Yz1TestFindFirstCalls() {
    return g_findFirstCalls;
}
YZ1_API int Yz1TestDialogCalls() {
    return g_dialogCalls;
}
YZ1_API HWND Yz1TestDialogOwner() {
    return g_dialogOwner;
}
YZ1_API const char* Yz1TestLastCommand() {
    return g_lastCommand.c_str();
}
