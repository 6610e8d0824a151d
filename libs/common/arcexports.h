// The bodies of the entries every archiver library exports, and macros that define a
// family's entries from its prefix (Cab, Tar, ...). A library keeps one LibraryState;
// the entries that differ between families (the extraction into memory, and the command
// entry and archive check of the zip libraries) are written by the library with the
// helpers below.
#pragma once

#include "arcread.h"
#include "morecmd.h"

#include <exception>
#include <mutex>
#include <string>
#include <utility>

namespace qd::arc {

// What a library keeps between calls: the lock that lets one command run at a time, the
// window told of progress and the open archive handles.
struct LibraryState {
    explicit LibraryState(HandleTable::Lister lister) : handles(std::move(lister)) {}
    // A library whose archives are listed through libarchive as `family`.
    explicit LibraryState(Family family)
        : LibraryState([family](const std::string& path, std::vector<EntryMeta>& out) {
              return ListArchive(family, path, out);
          }) {}
    std::mutex run;
    OwnerRegistry owner;
    HandleTable handles;
};

// The command entry: runs run(line, log) alone, copies its messages into output (bounded
// and NUL-terminated) and returns its code.
template <class Run>
int CommandEntry(std::mutex& lock, const char* cmdLine, char* output, DWORD size, Run&& run) {
    if (output != nullptr && size > 0)
        output[0] = 0;
    RunGuard guard(lock);
    if (!guard.Locked()) {
        CopyOutput("Another command is running\n", output, size);
        return ARC_ERROR_ALREADY_RUNNING;
    }
    if (cmdLine == nullptr) {
        CopyOutput("No command line\n", output, size);
        return ARC_ERROR_COMMAND_NAME;
    }
    std::string log;
    int rc;
    try {
        rc = run(std::string(cmdLine), log);
    } catch (const std::exception& e) {
        log += std::string("Failed: ") + e.what() + "\n";
        rc = ARC_ERROR_CANNOT_WRITE;
    }
    CopyOutput(log, output, size);
    return rc;
}

// TRUE while a command of the library runs.
inline BOOL RunningEntry(std::mutex& lock) {
    if (lock.try_lock()) {
        lock.unlock();
        return FALSE;
    }
    return TRUE;
}

// The archive check entry: check(fileName, full) where full asks for every entry's data.
template <class Check> BOOL CheckEntry(const char* fileName, int mode, Check&& check) {
    if (fileName == nullptr)
        return FALSE;
    try {
        return check(std::string(fileName), (mode & 3) == ARC_CHECK_FULLCRC) ? TRUE : FALSE;
    } catch (...) {
        return FALSE;
    }
}

// The extraction of the one entry named on a command line without a verb into buffer:
// parse(line, cmd, log) fills a Command with archive and files.
template <class Command, class Parse>
int ExtractMemEntry(std::mutex& lock, Family family, const char* cmdLine, BYTE* buffer, DWORD size,
                    DWORD* time, WORD* attr, DWORD* writeSize, Parse&& parse) {
    if (writeSize != nullptr)
        *writeSize = 0;
    RunGuard guard(lock);
    if (!guard.Locked())
        return ARC_ERROR_ALREADY_RUNNING;
    if (cmdLine == nullptr)
        return ARC_ERROR_COMMAND_NAME;
    Command cmd;
    std::string log;
    if (int rc = parse(std::string(cmdLine), cmd, log))
        return rc;
    if (cmd.archive.empty())
        return ARC_ERROR_NOT_FILENAME;
    if (cmd.files.size() != 1)
        return ARC_ERROR_COMMAND_NAME;
    try {
        return ExtractToMemory(family, cmd.archive, cmd.files[0], buffer,
                               buffer == nullptr ? 0 : size, time, attr, writeSize, log);
    } catch (...) {
        return ARC_ERROR_CANNOT_READ;
    }
}

// The extraction into memory of the libraries whose lines more::ParseCommand reads (CAB
// and RAR); quotedDirSwitch as there.
inline int MoreExtractMemEntry(std::mutex& lock, Family family, char quotedDirSwitch,
                               const char* cmdLine, BYTE* buffer, DWORD size, DWORD* time,
                               WORD* attr, DWORD* writeSize) {
    return ExtractMemEntry<more::Command>(
        lock, family, cmdLine, buffer, size, time, attr, writeSize,
        [quotedDirSwitch](const std::string& line, more::Command& cmd, std::string& log) {
            return more::ParseCommand(line, false, cmd, log, quotedDirSwitch);
        });
}

inline BOOL WriteTimeEntry(HandleTable& handles, void* arc, FILETIME* time) {
    EntryMeta e;
    if (!handles.Current(arc, e))
        return FALSE;
    return ToFileTime(e.mtime, time) ? TRUE : FALSE;
}

inline BOOL OriginalSizeEntry(HandleTable& handles, void* arc, int64_t* size) {
    EntryMeta e;
    if (size == nullptr || !handles.Current(arc, e))
        return FALSE;
    *size = static_cast<int64_t>(e.size);
    return TRUE;
}

} // namespace qd::arc

// Defines, inside extern "C", every entry of family P but the extraction into memory,
// for a library that reads its archives through libarchive as `family`:
// command(line, progress target, log) carries out one command line.
#define QD_ARC_DEFINE_FAMILY_EXPORTS(P, state, family, command)                                    \
    int P(HWND, const char* cmdLine, char* output, DWORD size) {                                   \
        return qd::arc::CommandEntry((state).run, cmdLine, output, size,                           \
                                     [](const std::string& line, std::string& log) {               \
                                         return command(line, (state).owner.Get(), log);           \
                                     });                                                           \
    }                                                                                              \
    BOOL P##CheckArchive(const char* fileName, int mode) {                                         \
        return qd::arc::CheckEntry(fileName, mode, [](const std::string& path, bool full) {        \
            return qd::arc::CheckArchive(family, path, full);                                      \
        });                                                                                        \
    }                                                                                              \
    QD_ARC_DEFINE_STATE_EXPORTS(P, state)                                                          \
    QD_ARC_DEFINE_WRITE_TIME_EXPORT(P##GetWriteTimeEx, state)

// Defines, inside extern "C", the entries of family P that only use the library's state:
// PGetVersion, PGetRunning, POpenArchive, PCloseArchive, PFindFirst, PFindNext,
// PSetOwnerWindowEx, PKillOwnerWindowEx and PGetOriginalSizeEx.
#define QD_ARC_DEFINE_STATE_EXPORTS(P, state)                                                      \
    WORD P##GetVersion(void) {                                                                     \
        return 100;                                                                                \
    }                                                                                              \
    BOOL P##GetRunning(void) {                                                                     \
        return qd::arc::RunningEntry((state).run);                                                 \
    }                                                                                              \
    HARC P##OpenArchive(HWND, const char* fileName, DWORD) {                                       \
        return (state).handles.Open(fileName);                                                     \
    }                                                                                              \
    int P##CloseArchive(HARC arc) {                                                                \
        return (state).handles.Close(arc);                                                         \
    }                                                                                              \
    int P##FindFirst(HARC arc, const char* wildName, ARC_INDIVIDUALINFO* info) {                   \
        return (state).handles.FindFirst(arc, wildName, info);                                     \
    }                                                                                              \
    int P##FindNext(HARC arc, ARC_INDIVIDUALINFO* info) {                                          \
        return (state).handles.FindNext(arc, info);                                                \
    }                                                                                              \
    BOOL P##SetOwnerWindowEx(HWND wnd, ARC_ARCHIVERPROC proc) {                                    \
        return (state).owner.Set(wnd, proc);                                                       \
    }                                                                                              \
    BOOL P##KillOwnerWindowEx(HWND wnd) {                                                          \
        return (state).owner.Kill(wnd);                                                            \
    }                                                                                              \
    BOOL P##GetOriginalSizeEx(HARC arc, int64_t* size) {                                           \
        return qd::arc::OriginalSizeEntry((state).handles, arc, size);                             \
    }

// Defines the entry `name` giving the write time of the current entry of a handle (a
// macro of its own: one family spells this entry's prefix differently).
#define QD_ARC_DEFINE_WRITE_TIME_EXPORT(name, state)                                               \
    BOOL name(HARC arc, FILETIME* time) {                                                          \
        return qd::arc::WriteTimeEntry((state).handles, arc, time);                                \
    }
