// TArchiver, the abstract archiver driver: it turns one archive operation into a command
// line for its family's library and calls the library through the family's binding.
#pragma once
#include <string>

#include "archiver/arcapi.h"
#include "archiver/archiverdll.h"
#include "archiver/errors.h"
#include "archiver/options.h"

namespace qd {

// The class-level part of a driver class: loading and freeing the family's binding,
// which all drivers of the family share for the life of the process.
struct TArchiverClass {
    const char* ClassName;
    void (*LoadDLL)();
    void (*FreeDLL)();
};

// One file operation on an archive, as the caller gives it to a driver: the window the
// library reports to, the archive, the switches, the folder the names are relative to
// (for MakeSfx the folder the self-extractor is written to, empty for the archive's
// own), the names, and whether the names may go through the options' response file.
// Drivers that change a part for their library work on a copy (WithBaseDir,
// WithResFileUsage).
struct TArchiveOp {
    HWND Wnd = nullptr;
    std::string ArcFileName{};
    const TArchiverOptions& Options;
    std::string BaseDir{};
    TFileArgs Files{};
    bool UseResFile = false;

    // The same operation with another base folder.
    TArchiveOp WithBaseDir(const std::string& dir) const {
        TArchiveOp op = *this;
        op.BaseDir = dir;
        return op;
    }
    // The same operation with the response file used exactly when the options'
    // ResFileUsage names use (the drivers whose library takes the choice from there).
    TArchiveOp WithResFileUsage(TResFileUse use) const {
        TArchiveOp op = *this;
        op.UseResFile = Options.ResFileUsage().Contains(use);
        return op;
    }
};

// The operations callers use are public and not virtual; each one runs its protected
// Do... hook, which is what a driver overrides, so anything every driver must do before
// or after an operation is written once here: an operation on a named archive of a
// family this system does not support reports it naming that archive (NamingArchive).
class TArchiver {
public:
    // The base class: its LoadDLL and FreeDLL are abstract and raise EArchiver.
    static const TArchiverClass ClassInfo;

    virtual ~TArchiver();
    TArchiver(const TArchiver&) = delete;
    TArchiver& operator=(const TArchiver&) = delete;

    const TArchiverClass& ClassType() const { return *class_; }
    HWND OwnerWindow() const { return OwnerWindow_; }
    const std::string& CommandLine() const { return CommandLine_; }

    // The operations in slot order.
    HARC OpenArchive(HWND wnd, const std::string& arcFileName, DWORD mode) {
        return NamingArchive(arcFileName, [&] { return DoOpenArchive(wnd, arcFileName, mode); });
    }
    int FindFirst(HARC arc, TEntryInfoEx& info, const std::string& wildName) {
        return DoFindFirst(arc, info, wildName);
    }
    int FindNext(HARC arc, TEntryInfoEx& info) { return DoFindNext(arc, info); }
    int CloseArchive(HARC arc) { return DoCloseArchive(arc); }
    int ExtractFiles(const TArchiveOp& op, std::string& output) {
        return NamingArchive(op.ArcFileName, [&] { return DoExtractFiles(op, output); });
    }
    int PackFiles(const TArchiveOp& op, std::string& output) {
        return NamingArchive(op.ArcFileName, [&] { return DoPackFiles(op, output); });
    }
    int DeleteFiles(const TArchiveOp& op, std::string& output) {
        return NamingArchive(op.ArcFileName, [&] { return DoDeleteFiles(op, output); });
    }
    int UpdateFiles(const TArchiveOp& op, std::string& output) {
        return NamingArchive(op.ArcFileName, [&] { return DoUpdateFiles(op, output); });
    }
    // The self-extractor goes to op.BaseDir; op.Files and op.UseResFile are not used.
    int MakeSfx(const TArchiveOp& op, std::string& output) {
        return NamingArchive(op.ArcFileName, [&] { return DoMakeSfx(op, output); });
    }
    // The entry entryName of op's archive into buffer; op.BaseDir and op.Files are not
    // used.
    int ExtractMem(const TArchiveOp& op, const std::string& entryName, BYTE* buffer, DWORD size,
                   DWORD* writeSize) {
        return NamingArchive(op.ArcFileName,
                             [&] { return DoExtractMem(op, entryName, buffer, size, writeSize); });
    }
    int CheckArchive(const std::string& arcFileName, int mode, int flags) {
        return NamingArchive(arcFileName, [&] { return DoCheckArchive(arcFileName, mode, flags); });
    }
    // Records the window; drivers forward it to the library.
    bool SetOwnerWindow(HWND wnd, ARCHIVERPROC proc) { return DoSetOwnerWindow(wnd, proc); }
    // Clears the recorded window.
    bool KillOwnerWindow(HWND wnd) { return DoKillOwnerWindow(wnd); }
    // Loads the family's binding (the class's LoadDLL).
    void EnsureDLL();

    // The library is told to show no progress window of its own when this is true.
    bool HasOwnerWindow() const { return OwnerWindow_ != nullptr; }
    // The archive name in quotes, then the directory with a trailing '/' in quotes when
    // one is given.
    void AddArchiveAndDir(TCmdOpt& cmd, const std::string& arcFileName, const std::string& dir);
    // The names through the options' response file when useResFile is set and a
    // response file is named, else every name in quotes; then the raw UserFileList.
    // The number of names.
    int AddFileNames(TCmdOpt& cmd, const TArchiverOptions& options, const TFileArgs& files,
                     bool useResFile);
    // How most families end a command line: the options' UserOptions, the archive and
    // the directory (AddArchiveAndDir), the file names (AddFileNames); cmdLine is then
    // verb followed by everything in cmd.
    void EndCommandLine(TCmdOpt& cmd, const std::string& verb, const TArchiveOp& op,
                        std::string& cmdLine);

protected:
    // Runs the class's LoadDLL, so the family's library is bound once a driver exists.
    explicit TArchiver(const TArchiverClass& cls);

    // The hooks. The base answers OpenArchive with no handle, FindFirst/FindNext with
    // -1, CloseArchive with 0, SetOwnerWindow/KillOwnerWindow with false (after
    // recording or clearing the window); PackFiles to CheckArchive raise EArchiver with
    // the matching not-supported message. Every driver extracts.
    virtual HARC DoOpenArchive(HWND wnd, const std::string& arcFileName, DWORD mode);
    virtual int DoFindFirst(HARC arc, TEntryInfoEx& info, const std::string& wildName);
    virtual int DoFindNext(HARC arc, TEntryInfoEx& info);
    virtual int DoCloseArchive(HARC arc);
    virtual int DoExtractFiles(const TArchiveOp& op, std::string& output) = 0;
    virtual int DoPackFiles(const TArchiveOp& op, std::string& output);
    virtual int DoDeleteFiles(const TArchiveOp& op, std::string& output);
    virtual int DoUpdateFiles(const TArchiveOp& op, std::string& output);
    virtual int DoMakeSfx(const TArchiveOp& op, std::string& output);
    virtual int DoExtractMem(const TArchiveOp& op, const std::string& entryName, BYTE* buffer,
                             DWORD size, DWORD* writeSize);
    virtual int DoCheckArchive(const std::string& arcFileName, int mode, int flags);
    virtual bool DoSetOwnerWindow(HWND wnd, ARCHIVERPROC proc);
    virtual bool DoKillOwnerWindow(HWND wnd);

    HWND OwnerWindow_ = nullptr;
    std::string CommandLine_;

private:
    const TArchiverClass* class_;
};

} // namespace qd
