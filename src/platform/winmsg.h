// Windows, messages and registered message numbers. A window is an opaque handle in a
// process-wide table; SendMessageA calls the window's procedure on the calling thread.
// This lives in a shared library (libqd_winmsg.so) so that the archiver libraries can
// send progress messages to a window of the program that loaded them.
#pragma once
#include "wintypes.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef LRESULT (*QdWindowProc)(void* user, HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Posts a message for later delivery on the user-interface thread; installed by the Qt
// backend. Returns non-zero when the message was queued.
typedef BOOL (*QdPostHook)(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);

HWND QdCreateWindow(const char* className, QdWindowProc proc, void* user);
BOOL QdDestroyWindow(HWND wnd);
BOOL IsWindow(HWND wnd);
// The most recently created live window of the class, or NULL.
HWND QdFindWindowByClass(const char* className);

LRESULT SendMessageA(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL PostMessageA(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
void QdSetPostHook(QdPostHook hook);

// A number in 0xC000..0xFFFF derived from the name (case-insensitive), so that every
// process agrees on it without a registry. 0 for an empty name.
UINT RegisterWindowMessageA(const char* name);

#ifdef __cplusplus
}
#endif
