// The exported entries of our ZIP and TAR libraries, loaded with dlopen from the build's
// bin folder, and a progress window that records what it is sent.
#pragma once
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/arcinterface.h"
#include "platform/winmsg.h"

namespace qd::arctest {

// Looks up an exported symbol and casts it to F. A null library handle or a missing symbol records
// a non-fatal failure and returns a null pointer, so the test keeps running with that entry unset.
template <typename F> F Entry(void* lib, const char* name) {
    void* p = lib ? dlsym(lib, name) : nullptr;
    if (!p)
        ADD_FAILURE() << "missing export " << name;
    return reinterpret_cast<F>(p);
}

using CommandFn = int (*)(HWND, const char*, char*, DWORD);
using OpenFn = HANDLE (*)(HWND, const char*, DWORD);
using CloseFn = int (*)(HANDLE);
using FindFirstFn = int (*)(HANDLE, const char*, ARC_INDIVIDUALINFO*);
using FindNextFn = int (*)(HANDLE, ARC_INDIVIDUALINFO*);
using CheckFn = BOOL (*)(const char*, int);
using ExtractMemFn = int (*)(HWND, const char*, BYTE*, DWORD, DWORD*, WORD*, DWORD*);
using OwnerFn = BOOL (*)(HWND, ARC_ARCHIVERPROC);
using KillFn = BOOL (*)(HWND);
using TypeFn = int (*)(const char*);

// One library: its command entry and the common entries under its prefix.
struct Lib {
    void* handle = nullptr;
    CommandFn Command = nullptr;
    OpenFn Open = nullptr;
    CloseFn Close = nullptr;
    FindFirstFn FindFirst = nullptr;
    FindNextFn FindNext = nullptr;
    CheckFn Check = nullptr;
    ExtractMemFn ExtractMem = nullptr;
    OwnerFn SetOwner = nullptr;
    KillFn KillOwner = nullptr;

    // Loads the file from QD_BIN_DIR, resolving every symbol at once (RTLD_NOW) and keeping them
    // out of the global namespace (RTLD_LOCAL). The command entry is exported under the bare
    // prefix, such as "Zip". The reading entries are looked up only when reading is true, so for a
    // writing-only library they stay null. A failed dlopen reports dlerror and leaves every entry
    // null.
    Lib(const char* file, const std::string& prefix, bool reading) {
        handle = dlopen((std::string(QD_BIN_DIR) + "/" + file).c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            ADD_FAILURE() << dlerror();
            return;
        }
        Command = Entry<CommandFn>(handle, prefix.c_str());
        if (!reading)
            return;
        Open = Entry<OpenFn>(handle, (prefix + "OpenArchive").c_str());
        Close = Entry<CloseFn>(handle, (prefix + "CloseArchive").c_str());
        FindFirst = Entry<FindFirstFn>(handle, (prefix + "FindFirst").c_str());
        FindNext = Entry<FindNextFn>(handle, (prefix + "FindNext").c_str());
        Check = Entry<CheckFn>(handle, (prefix + "CheckArchive").c_str());
        ExtractMem = Entry<ExtractMemFn>(handle, (prefix + "ExtractMem").c_str());
        SetOwner = Entry<OwnerFn>(handle, (prefix + "SetOwnerWindowEx").c_str());
        KillOwner = Entry<KillFn>(handle, (prefix + "KillOwnerWindowEx").c_str());
    }

    struct Result {
        int rc;
        std::string output;
    };
    // Fills the buffer with 0x7f before the call. The copy then reads up to the first NUL the
    // library writes, and never past the std::string's own terminator at index size. A size of 0
    // passes a null buffer and returns empty output, which checks that the entry accepts no buffer
    // at all.
    Result Run(const std::string& line, DWORD size = 8192) const {
        std::string buf(size, '\x7f');
        const int rc = Command(nullptr, line.c_str(), size ? buf.data() : nullptr, size);
        return {rc, size ? std::string(buf.c_str()) : std::string()};
    }

    // The names FindFirst/FindNext give for the archive.
    std::vector<std::string> Names(const std::string& archive, const char* wild = "*") const {
        std::vector<std::string> names;
        HANDLE h = Open(nullptr, archive.c_str(), 0);
        if (!h)
            return {"(not opened)"};
        ARC_INDIVIDUALINFO info;
        for (int rc = FindFirst(h, wild, &info); rc == 0; rc = FindNext(h, &info))
            names.push_back(info.szFileName);
        Close(h);
        return names;
    }
};

// A window that records the progress states and answers stop once `stopAt` reports of
// the in-process state have come.
struct ProgressLog {
    UINT msg = RegisterWindowMessageA("wm_arcextract");
    std::vector<WPARAM> states;
    // Proc increments the in-process count before it compares, so the count is 1 or more at each
    // comparison; -1 never matches, and by default no stop is asked.
    int stopAt = -1;
    int inProcess = 0;
    HWND wnd = nullptr;

    // The window holds this pointer as its user data, so the log must stay at the address where it
    // was constructed for as long as the window lives.
    ProgressLog() { wnd = QdCreateWindow("ZipTarTestOwner", &Proc, this); }
    ~ProgressLog() { QdDestroyWindow(wnd); }

    // Messages without the registered id are ignored. Each matching message has its WPARAM
    // appended as a state. Returning 1 is the stop answer. With stopAt 2, the first
    // ARC_STATE_INPROCESS gets 0 and the second gets 1.
    static LRESULT Proc(void* user, HWND, UINT msg, WPARAM state, LPARAM) {
        auto* log = static_cast<ProgressLog*>(user);
        if (msg != log->msg)
            return 0;
        log->states.push_back(state);
        if (state == ARC_STATE_INPROCESS && ++log->inProcess == log->stopAt)
            return 1;
        return 0;
    }
};

} // namespace qd::arctest
