// The notification-area shell of this desktop: Shell_NotifyIconA over the freedesktop
// System Tray Protocol (XEmbed), the icon handles it shows, the click timers and cursor
// reads the icon component needs, and the shell's version module.
//
// The binding's logic talks to a TrayShell. The default shell docks icons into the
// tray manager that owns _NET_SYSTEM_TRAY_S<screen> on the X display; without an X
// display there is no notification area at all. Tests install a scripted shell.
#pragma once
#include "platform/wintypes.h"

#include <QImage>
#include <QRect>
#include <functional>
#include <map>
#include <string>

namespace qd::shell {

typedef void* HICON;
typedef void* HMODULE;
typedef uintptr_t UINT_PTR;

struct POINT {
    int32_t x;
    int32_t y;
};

// Shell_NotifyIconA messages and record fields.
constexpr DWORD NIM_ADD = 0;
constexpr DWORD NIM_MODIFY = 1;
constexpr DWORD NIM_DELETE = 2;
constexpr UINT NIF_MESSAGE = 0x1;
constexpr UINT NIF_ICON = 0x2;
constexpr UINT NIF_TIP = 0x4;
constexpr UINT NIF_STATE = 0x8;
constexpr UINT NIF_INFO = 0x10;
constexpr DWORD NIS_SHAREDICON = 0x2;
// The two record layouts: the original one (64-byte tip) and the one with the state
// and balloon fields (128-byte tip). The sizes are those of the 32-bit records.
constexpr DWORD NOTIFYICONDATAA_V1_SIZE = 88;
constexpr DWORD NOTIFYICONDATAA_V2_SIZE = 488;

// Last-error values of the shell calls.
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_NOT_SUPPORTED = 50;   // this display has no notification area at all
constexpr DWORD ERROR_ALREADY_EXISTS = 183; // add of an icon that is already there
constexpr DWORD ERROR_TIMEOUT = 1460;       // no tray manager at the moment: the shell is busy
constexpr DWORD ERROR_NOT_FOUND = 1168;     // modify or delete of an icon that is not there

constexpr UINT WM_QUERYENDSESSION = 0x11;
constexpr UINT WM_TIMER = 0x113;
constexpr UINT WM_MOUSEMOVE = 0x200;
constexpr UINT WM_LBUTTONDOWN = 0x201;
constexpr UINT WM_LBUTTONUP = 0x202;
constexpr UINT WM_LBUTTONDBLCLK = 0x203;
constexpr UINT WM_RBUTTONDOWN = 0x204;
constexpr UINT WM_RBUTTONUP = 0x205;
constexpr UINT WM_RBUTTONDBLCLK = 0x206;
constexpr UINT WM_MBUTTONDOWN = 0x207;
constexpr UINT WM_MBUTTONUP = 0x208;
constexpr UINT WM_MBUTTONDBLCLK = 0x209;

struct NOTIFYICONDATAA {
    DWORD cbSize;
    HWND hWnd;
    UINT uID;
    UINT uFlags;
    UINT uCallbackMessage;
    HICON hIcon;
    char szTip[128];
    DWORD dwState;
    DWORD dwStateMask;
    char szInfo[256];
    union {
        UINT uTimeout;
        UINT uVersion;
    };
    char szInfoTitle[64];
    DWORD dwInfoFlags;
};

// The last error of the calling thread.
DWORD GetLastError();
void SetLastError(DWORD error);

// What stands behind Shell_NotifyIconA.
class TrayShell {
public:
    virtual ~TrayShell() = default;
    // Performs NIM_ADD, NIM_MODIFY or NIM_DELETE on the icon (data.hWnd, data.uID).
    // The record is already cut to its layout (a version-1 record carries a 64-byte
    // tip). On failure returns false and sets error.
    virtual bool Notify(DWORD message, const NOTIFYICONDATAA& data, DWORD& error) = 0;
    // Whether the icon sits in a notification area now, or has been handed to a live
    // one that is taking it in.
    virtual bool IsDocked(HWND wnd, UINT id) const = 0;
    // The icon's place on the screen while it is docked; an empty rectangle otherwise.
    virtual QRect IconRect(HWND, UINT) const { return {}; }
};

// Add, modify or delete an icon; FALSE with the reason in GetLastError() on failure.
BOOL Shell_NotifyIconA(DWORD message, const NOTIFYICONDATAA* data);
// Replaces the shell (tests); nullptr goes back to the display's own shell.
void SetTrayShell(TrayShell* shell);
TrayShell* CurrentTrayShell();

// "TaskbarCreated": the shell tells every listener that a notification area appeared
// (a tray manager started or was replaced).
int AddTaskbarCreatedListener(std::function<void()> listener);
void RemoveTaskbarCreatedListener(int id);
void BroadcastTaskbarCreated();

// Icon handles: a table of images. CreateIconFromImage and CopyIcon make handles the
// caller releases with DestroyIcon; LoadIconA hands out shared handles of named icon
// resources that stay valid for the run.
HICON CreateIconFromImage(const QImage& image);
HICON CopyIcon(HICON icon);
BOOL DestroyIcon(HICON icon);
QImage IconImage(HICON icon); // null image for an unknown handle
// Icon resources of the program's module, by name (case-insensitive). Registering a
// null image removes the resource.
void RegisterIconResource(const std::string& name, const QImage& image);
HICON LoadIconA(HINSTANCE module, const char* name);
// The application's icon: the window icon set on the application, else the program's
// own icon resource "MAINICON"; 0 when there is neither.
HICON ApplicationIconHandle();

// Timers on the user-interface thread: every period ms the window receives WM_TIMER
// with the timer's id until KillTimer. 0 when the timer could not be started.
UINT_PTR SetTimer(HWND wnd, UINT_PTR id, UINT elapseMs);
BOOL KillTimer(HWND wnd, UINT_PTR id);
UINT GetDoubleClickTime();

// The cursor's screen position. Tests may replace the source (nullptr restores it).
BOOL GetCursorPos(POINT* point);
void SetCursorPosSource(std::function<POINT()> source);

// The shell library's version export and the version-information functions. The shell
// library "shell32.dll" is a built-in module of the platform (LoadLibraryA of dynlib.h
// finds it) whose DllGetVersion answers 6.0; its file in the system directory carries
// the same version in its version information.
struct DLLVERSIONINFO {
    DWORD cbSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformID;
};
typedef int32_t HRESULT;
typedef HRESULT (*DLLGETVERSIONPROC)(DLLVERSIONINFO* info);

// Registers the built-in shell module and its version information (again after a test
// replaced them). EnsureShellModule registers them on its first call only.
void RegisterShellModule();
void EnsureShellModule();

// Version information of a file: the first language / code-page pair and the strings
// of its StringFileInfo block ("FileVersion" -> "6.00.2900.0000").
struct FileVersionInfo {
    WORD language = 0;
    WORD codePage = 0;
    std::map<std::string, std::string> strings;
};
void RegisterFileVersionInfo(const std::string& fileName, const FileVersionInfo& info);
void UnregisterFileVersionInfo(const std::string& fileName);
UINT GetSystemDirectoryA(char* buffer, UINT size);
DWORD GetFileVersionInfoSizeA(const char* fileName, DWORD* handle);
BOOL GetFileVersionInfoA(const char* fileName, DWORD handle, DWORD size, void* data);
BOOL VerQueryValueA(const void* block, const char* subBlock, void** buffer, UINT* length);

} // namespace qd::shell
