// A small archiver library of the common interface for the binding, driver and
// component tests. Built several times with a different export prefix (FAKE_PREFIX) and
// with or without the optional time and size entries (FAKE_OPTIONAL). It records what it
// is called with; the test reads the record through the <prefix>Test* exports.
//
// An "archive" here is any file whose content begins with "FAKEARC".
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/winmsg.h"
#include "platform/wintypes.h"

// Two macro levels are needed so that FAKE_PREFIX is replaced by its value before ## pastes it;
// with only one level, the token FAKE_PREFIX itself would be pasted.
#define FAKE_CAT2(a, b) a##b
#define FAKE_CAT(a, b) FAKE_CAT2(a, b)
// With the prefix Unlha, which the LHA tests look up, FAKE_EXPORT(OpenArchive) becomes
// UnlhaOpenArchive.
#define FAKE_EXPORT(suffix) FAKE_CAT(FAKE_PREFIX, suffix)
// C linkage keeps the names unmangled, and default visibility keeps them exported, so that
// GetProcAddress can find each one by its plain name.
#define FAKE_API extern "C" __attribute__((visibility("default")))

namespace {

#pragma pack(push, 1)
// Packed with no padding, so each field lies directly after the one before it; FindFirst and
// FindNext write into the caller's storage through this layout.
struct EntryInfo {
    DWORD dwOriginalSize;
    DWORD dwCompressedSize;
    DWORD dwCRC;
    UINT uFlag;
    UINT uOSType;
    WORD wRatio;
    WORD wDate;
    WORD wTime;
    char szFileName[513];
    char dummy1[3];
    char szAttribute[8];
    char szMode[8];
};
// The 4 + 4 + 513 = 521 bytes before rest, plus rest's 553, give a total size of 1074 bytes.
struct ProgressInfo {
    DWORD dwFileSize;
    DWORD dwWriteSize;
    char szSourceFileName[513];
    char rest[1074 - 521];
};
#pragma pack(pop)

// This record is one per loaded library and lives for the whole process, so values persist from
// one test to the next unless a test resets them.
std::string g_lastCommand;
bool g_lastBufferNull = false;
DWORD g_lastSize = 0;
int g_result = 0;
int g_commandCalls = 0;
int g_lastCheckMode = 0;
std::string g_lastCheckName;
HWND g_owner = nullptr;
// Stays -1 until a progress message has actually been sent.
int g_progressAnswer = -1;
// Counts the entries handed out in the current listing; FindNext stops once it reaches 2.
int g_entries = 0;
int g_closeCalls = 0;

// The file must hold at least 7 bytes; with fewer, n is smaller than 7 and the result is false. A
// null name or a file that cannot be opened also gives false.
bool IsFakeArchive(const char* name) {
    if (!name)
        return false;
    FILE* f = std::fopen(name, "rb");
    if (!f)
        return false;
    // The buffer has no terminator, which is fine because memcmp compares exactly 7 bytes.
    char head[7] = {};
    const size_t n = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    return n == sizeof head && std::memcmp(head, "FAKEARC", 7) == 0;
}

void FillEntry(EntryInfo* info, int index) {
    // Zeroing leaves every unset field (CRC, flags, attribute, mode) at 0 and keeps the name
    // terminated.
    std::memset(info, 0, sizeof *info);
    info->dwOriginalSize = 1000u + static_cast<DWORD>(index);
    info->dwCompressedSize = 500u + static_cast<DWORD>(index);
    // DOS date packing puts the year minus 1980 from bit 9 up, the month at bits 5 to 8 and the
    // day below them: (21<<9)|(2<<5)|3 = 10819.
    info->wDate = static_cast<WORD>(((2001 - 1980) << 9) | (2 << 5) | 3); // 2001-02-03
    // DOS time packing puts the hour from bit 11 up, the minutes at bits 5 to 10 and the seconds
    // in 2-second units, so 6/2 = 3; the result is 8192+160+3 = 8355.
    info->wTime = static_cast<WORD>((4 << 11) | (5 << 5) | (6 / 2));      // 04:05:06
    std::snprintf(info->szFileName, sizeof info->szFileName, "entry%d.txt", index);
}

} // namespace

// The command export itself carries the bare prefix as its name. When an owner is set, a nonzero
// answer to the progress message returns 0x8020 before any output is written; otherwise output
// gets "fake: " plus the command, cut to size by snprintf, and the result set through
// TestSetResult is returned.
FAKE_API int FAKE_PREFIX(HWND, const char* cmdLine, char* output, DWORD size) {
    ++g_commandCalls;
    g_lastCommand = cmdLine ? cmdLine : "";
    g_lastBufferNull = output == nullptr;
    g_lastSize = size;
    if (g_owner) {
        ProgressInfo info{};
        std::snprintf(info.szSourceFileName, sizeof info.szSourceFileName, "%s", "progress.txt");
        // The tests' progress handlers see these values as state 1 and the name "progress.txt".
        const LRESULT r = SendMessageA(g_owner, RegisterWindowMessageA("wm_arcextract"), 1,
                                       reinterpret_cast<LPARAM>(&info));
        g_progressAnswer = static_cast<int>(r);
        if (r != 0)
            return 0x8020;
    }
    // A null buffer or a size of 0 leaves the output untouched.
    if (output && size > 0)
        std::snprintf(output, size, "fake: %s", g_lastCommand.c_str());
    return g_result;
}

FAKE_API void* FAKE_EXPORT(OpenArchive)(HWND, const char* name, DWORD) {
    g_entries = 0;
    // Any non-null value serves as the handle; the mode argument is ignored.
    return IsFakeArchive(name) ? reinterpret_cast<void*>(0x1234) : nullptr;
}

FAKE_API int FAKE_EXPORT(CloseArchive)(void*) {
    ++g_closeCalls;
    return 0;
}

// Resetting the counter makes every listing start at entry0; the name pattern is ignored.
FAKE_API int FAKE_EXPORT(FindFirst)(void* arc, const char*, EntryInfo* info) {
    if (!arc)
        return -1;
    g_entries = 0;
    FillEntry(info, g_entries++);
    return 0;
}

FAKE_API int FAKE_EXPORT(FindNext)(void* arc, EntryInfo* info) {
    // Traced: FindFirst fills entry 0 and leaves the count at 1, the first FindNext fills entry 1
    // and leaves 2, and the next FindNext returns -1, so a listing holds two entries.
    if (!arc || g_entries >= 2)
        return -1;
    FillEntry(info, g_entries++);
    return 0;
}

// Unlike the command export, this does not count a call. It writes "ok" without a terminator when
// 2 bytes fit, and it reports 2 written whatever the buffer size.
FAKE_API int FAKE_EXPORT(ExtractMem)(HWND, const char* cmdLine, BYTE* buffer, DWORD size, DWORD*,
                                     WORD*, DWORD* written) {
    g_lastCommand = cmdLine ? cmdLine : "";
    if (buffer && size >= 2) {
        buffer[0] = 'o';
        buffer[1] = 'k';
    }
    if (written)
        *written = 2;
    return 0;
}

FAKE_API BOOL FAKE_EXPORT(CheckArchive)(const char* name, int mode) {
    // The name and mode are recorded even when the file is no archive.
    g_lastCheckName = name ? name : "";
    g_lastCheckMode = mode;
    return IsFakeArchive(name) ? TRUE : FALSE;
}

FAKE_API BOOL FAKE_EXPORT(SetOwnerWindowEx)(HWND wnd, void*) {
    g_owner = wnd;
    return TRUE;
}

FAKE_API BOOL FAKE_EXPORT(KillOwnerWindowEx)(HWND wnd) {
    // A window other than the registered one is refused, and the registered owner stays in place.
    if (wnd != g_owner)
        return FALSE;
    g_owner = nullptr;
    return TRUE;
}

FAKE_API int FAKE_EXPORT(GetArchiveType)(const char* name) {
    return IsFakeArchive(name) ? 1 : 0;
}

#ifdef FAKE_OPTIONAL
// The three time exports return the distinct values 1, 2 and 3, so a test can tell which one was
// read.
FAKE_API BOOL FAKE_EXPORT(GetWriteTimeEx)(void*, FILETIME* t) {
    t->dwLowDateTime = 1;
    t->dwHighDateTime = 0;
    return TRUE;
}
FAKE_API BOOL FAKE_EXPORT(GetCreateTimeEx)(void*, FILETIME* t) {
    t->dwLowDateTime = 2;
    t->dwHighDateTime = 0;
    return TRUE;
}
FAKE_API BOOL FAKE_EXPORT(GetAccessTimeEx)(void*, FILETIME* t) {
    t->dwLowDateTime = 3;
    t->dwHighDateTime = 0;
    return TRUE;
}
// 5000000000 is larger than 2^32 = 4294967296, so it cannot pass unchanged through a 32-bit field.
FAKE_API BOOL FAKE_EXPORT(GetOriginalSizeEx)(void*, int64_t* size) {
    *size = 5000000000LL;
    return TRUE;
}
// 4000000000 fits in an unsigned 32-bit value but is larger than the signed maximum of 2147483647.
FAKE_API BOOL FAKE_EXPORT(GetCompressedSizeEx)(void*, int64_t* size) {
    *size = 4000000000LL;
    return TRUE;
}
#endif

// ---- What the tests read ----

FAKE_API const char* FAKE_EXPORT(TestLastCommand)() {
    // The pointer refers to g_lastCommand's buffer, which the next command or ExtractMem call
    // replaces.
    return g_lastCommand.c_str();
}
FAKE_API int FAKE_EXPORT(TestLastBufferNull)() {
    return g_lastBufferNull;
}
FAKE_API DWORD FAKE_EXPORT(TestLastSize)() {
    return g_lastSize;
}
FAKE_API int FAKE_EXPORT(TestCommandCalls)() {
    return g_commandCalls;
}
FAKE_API void FAKE_EXPORT(TestSetResult)(int result) {
    g_result = result;
}
FAKE_API int FAKE_EXPORT(TestLastCheckMode)() {
    return g_lastCheckMode;
}
FAKE_API const char* FAKE_EXPORT(TestLastCheckName)() {
    return g_lastCheckName.c_str();
}
FAKE_API HWND FAKE_EXPORT(TestOwner)() {
    return g_owner;
}
FAKE_API int FAKE_EXPORT(TestProgressAnswer)() {
    return g_progressAnswer;
}
FAKE_API int FAKE_EXPORT(TestCloseCalls)() {
    return g_closeCalls;
}
