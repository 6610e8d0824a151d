// The ARJ driver: extraction with the LHA command line through UNARJ32J.DLL (prefix
// "Unarj"), listing, checking and the ARJ archive probe. ARJ archives are never changed:
// packing, deleting, updating, self-extractors and extraction to memory are refused as
// the driver base refuses them (handing an ARJ archive to the LHA library would make it
// write an LHA archive under the ARJ name or fail on a format it does not know).
#pragma once
#include <string>

#include "archiver/drivers/lha32.h"

namespace qd {

class TArj32 : public TLha32 {
public:
    static const TArchiverClass ClassInfo;
    static void LoadDLL();
    static void FreeDLL();
    // The family binding, or nullptr before the first LoadDLL.
    static TArchiverDll* Dll();

    TArj32();

    HARC OpenArchive(HWND wnd, const std::string& arcFileName, DWORD mode) override;
    int FindFirst(HARC arc, TEntryInfoEx& info, const std::string& wildName) override;
    int FindNext(HARC arc, TEntryInfoEx& info) override;
    int CloseArchive(HARC arc) override;
    // The LHA line with verb "x" and the caller's useResFile, sent to "Unarj".
    int ExtractFiles(HWND wnd, const std::string& arcFileName, const TArchiverOptions& options,
                     const std::string& baseDir, const TFileArgs& files, bool useResFile,
                     std::string& output) override;
    int PackFiles(HWND wnd, const std::string& arcFileName, const TArchiverOptions& options,
                  const std::string& baseDir, const TFileArgs& files, bool useResFile,
                  std::string& output) override;
    int DeleteFiles(HWND wnd, const std::string& arcFileName, const TArchiverOptions& options,
                    const std::string& baseDir, const TFileArgs& files, bool useResFile,
                    std::string& output) override;
    int UpdateFiles(HWND wnd, const std::string& arcFileName, const TArchiverOptions& options,
                    const std::string& baseDir, const TFileArgs& files, bool useResFile,
                    std::string& output) override;
    int MakeSfx(HWND wnd, const std::string& arcFileName, const TArchiverOptions& options,
                const std::string& outDir, std::string& output) override;
    int ExtractMem(HWND wnd, const std::string& arcFileName, const TArchiverOptions& options,
                   const std::string& entryName, BYTE* buffer, DWORD size,
                   DWORD* writeSize) override;
    int CheckArchive(const std::string& arcFileName, int mode, int flags) override;
    bool SetOwnerWindow(HWND wnd, ARCHIVERPROC proc) override;
    bool KillOwnerWindow(HWND wnd) override;
};

// True when the ARJ library opens the file as an archive; never raises.
bool IsArjArchive(const std::string& fileName);

} // namespace qd
