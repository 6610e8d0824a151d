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

    // The operations in slot order. The base answers OpenArchive with no handle,
    // FindFirst/FindNext with -1, CloseArchive with 0; PackFiles to CheckArchive raise
    // EArchiver with the matching not-supported message.
    virtual HARC OpenArchive(HWND wnd, const std::string& arcFileName, DWORD mode);
    virtual int FindFirst(HARC arc, TEntryInfoEx& info, const std::string& wildName);
    virtual int FindNext(HARC arc, TEntryInfoEx& info);
    virtual int CloseArchive(HARC arc);
    virtual int ExtractFiles(HWND wnd, const std::string& arcFileName,
                             const TArchiverOptions& options, const std::string& baseDir,
                             const TFileArgs& files, bool useResFile, std::string& output) = 0;
    virtual int PackFiles(HWND wnd, const std::string& arcFileName, const TArchiverOptions& options,
                          const std::string& baseDir, const TFileArgs& files, bool useResFile,
                          std::string& output);
    virtual int DeleteFiles(HWND wnd, const std::string& arcFileName,
                            const TArchiverOptions& options, const std::string& baseDir,
                            const TFileArgs& files, bool useResFile, std::string& output);
    virtual int UpdateFiles(HWND wnd, const std::string& arcFileName,
                            const TArchiverOptions& options, const std::string& baseDir,
                            const TFileArgs& files, bool useResFile, std::string& output);
    virtual int MakeSfx(HWND wnd, const std::string& arcFileName, const TArchiverOptions& options,
                        const std::string& outDir, std::string& output);
    virtual int ExtractMem(HWND wnd, const std::string& arcFileName,
                           const TArchiverOptions& options, const std::string& entryName,
                           BYTE* buffer, DWORD size, DWORD* writeSize);
    virtual int CheckArchive(const std::string& arcFileName, int mode, int flags);
    // Records the window (the base answers false); drivers forward it to the library.
    virtual bool SetOwnerWindow(HWND wnd, ARCHIVERPROC proc);
    // Clears the recorded window (the base answers false).
    virtual bool KillOwnerWindow(HWND wnd);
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

protected:
    // Runs the class's LoadDLL, so the family's library is bound once a driver exists.
    explicit TArchiver(const TArchiverClass& cls);

    HWND OwnerWindow_ = nullptr;
    std::string CommandLine_;

private:
    const TArchiverClass* class_;
};

} // namespace qd
