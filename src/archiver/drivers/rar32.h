// The RAR driver: command lines for UNRAR32.DLL (prefix "Unrar") and the RAR archive
// probe. RAR archives are only read here: extracted, listed and checked.
#pragma once
#include <string>

#include "archiver/archiver.h"

namespace qd {

class TRar32 : public TArchiver {
public:
    static const TArchiverClass ClassInfo;
    static void LoadDLL();
    static void FreeDLL();
    // The family binding, or nullptr before the first LoadDLL.
    static TArchiverDll* Dll();

    TRar32();

    HARC OpenArchive(HWND wnd, const std::string& arcFileName, DWORD mode) override;
    int FindFirst(HARC arc, TEntryInfoEx& info, const std::string& wildName) override;
    int FindNext(HARC arc, TEntryInfoEx& info) override;
    int CloseArchive(HARC arc) override;
    // Verb "-x", or "-e" (no folders) when the option x is 0.
    int ExtractFiles(HWND wnd, const std::string& arcFileName, const TArchiverOptions& options,
                     const std::string& baseDir, const TFileArgs& files, bool useResFile,
                     std::string& output) override;
    int ExtractMem(HWND wnd, const std::string& arcFileName, const TArchiverOptions& options,
                   const std::string& entryName, BYTE* buffer, DWORD size,
                   DWORD* writeSize) override;
    int CheckArchive(const std::string& arcFileName, int mode, int flags) override;
    bool SetOwnerWindow(HWND wnd, ARCHIVERPROC proc) override;
    bool KillOwnerWindow(HWND wnd) override;

    void MakeCommandLine(const std::string& verb, const std::string& arcFileName,
                         const TArchiverOptions& options, const std::string& baseDir,
                         const TFileArgs& files, bool useResFile, std::string& cmdLine);
    int RunCommand(HWND wnd, const std::string& cmdLine, std::string& output);
};

// True when the RAR library opens the file as an archive; never raises.
bool IsRarArchive(const std::string& fileName);

} // namespace qd
