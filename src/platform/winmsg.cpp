/*
 * Keeps a process-wide table of windows, keyed by made-up handle values and guarded by one mutex.
 * QdCreateWindow adds an entry and QdDestroyWindow removes it, while IsWindow,
 * QdFindWindowByClass, SendMessageA and PostMessageA only read it under the lock. SendMessageA
 * copies the procedure and user pointer out of the table and then calls the procedure on the
 * caller's thread. PostMessageA passes the message to the hook installed by QdSetPostHook.
 * Registered message numbers are a hash of the lower-cased name, folded into 0xC000..0xFFFF.
 */
#include "winmsg.h"

#include <cctype>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

namespace {

struct Window {
    std::string className;
    QdWindowProc proc;
    void* user;
    // Creation order from g_serial, so the newest window of a class has the largest value.
    uint64_t serial;
};

std::mutex g_mutex;
std::map<uintptr_t, Window> g_windows;
// Handles start above zero and step by 4, so no created window's handle equals a null HWND.
uintptr_t g_nextHandle = 0x1000;
uint64_t g_serial = 0;
QdPostHook g_postHook = nullptr;

} // namespace

extern "C" {

HWND QdCreateWindow(const char* className, QdWindowProc proc, void* user) {
    std::lock_guard lock(g_mutex);
    const uintptr_t h = g_nextHandle;
    g_nextHandle += 4;
    g_windows[h] = Window{className ? className : "", proc, user, ++g_serial};
    return reinterpret_cast<HWND>(h);
}

BOOL QdDestroyWindow(HWND wnd) {
    std::lock_guard lock(g_mutex);
    return g_windows.erase(reinterpret_cast<uintptr_t>(wnd)) ? TRUE : FALSE;
}

BOOL IsWindow(HWND wnd) {
    std::lock_guard lock(g_mutex);
    return g_windows.count(reinterpret_cast<uintptr_t>(wnd)) ? TRUE : FALSE;
}

HWND QdFindWindowByClass(const char* className) {
    if (!className)
        return nullptr;
    std::lock_guard lock(g_mutex);
    uintptr_t best = 0;
    uint64_t bestSerial = 0;
    for (const auto& [h, w] : g_windows) {
        // The strict comparison keeps the highest serial; best stays 0 and yields NULL when no
        // class matches.
        if (strcasecmp(w.className.c_str(), className) == 0 && w.serial > bestSerial) {
            best = h;
            bestSerial = w.serial;
        }
    }
    return reinterpret_cast<HWND>(best);
}

LRESULT SendMessageA(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    QdWindowProc proc = nullptr;
    void* user = nullptr;
    {
        std::lock_guard lock(g_mutex);
        auto it = g_windows.find(reinterpret_cast<uintptr_t>(wnd));
        if (it == g_windows.end())
            return 0;
        proc = it->second.proc;
        user = it->second.user;
    }
    // The procedure runs without the lock so that it may create, destroy or send.
    return proc ? proc(user, wnd, msg, wParam, lParam) : 0;
}

BOOL PostMessageA(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    QdPostHook hook;
    {
        std::lock_guard lock(g_mutex);
        if (!g_windows.count(reinterpret_cast<uintptr_t>(wnd)))
            return FALSE;
        hook = g_postHook;
    }
    // The hook runs outside the lock; without an installed hook the post fails with FALSE.
    return hook ? hook(wnd, msg, wParam, lParam) : FALSE;
}

void QdSetPostHook(QdPostHook hook) {
    std::lock_guard lock(g_mutex);
    g_postHook = hook;
}

UINT RegisterWindowMessageA(const char* name) {
    if (!name || !*name)
        return 0;
    // FNV-1a over the lower-cased name.
    uint32_t h = 2166136261u;
    for (const char* p = name; *p; ++p) {
        h ^= static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(*p)));
        h *= 16777619u;
    }
    // The remainder lies in 0..0x3FFF, so the result lies in 0xC000..0xFFFF; for example, h =
    // 0x12345 gives 0x2345 and returns 0xE345.
    return 0xC000u + (h % 0x4000u);
}

} // extern "C"
