// The RAR driver: command lines for UNRAR32.DLL (prefix "Unrar") and the RAR archive
// probe. RAR archives are only read here: extracted, listed and checked.
#pragma once
#include <string>

#include "archiver/archiver.h"
#include "archiver/drivers/family.h"

namespace qd {

class TRar32 : public TFamilyArchiver<TRar32> {
public:
    static const TArchiverClass ClassInfo;
    static void LoadDLL();

    TRar32();

    // Verb "-x", or "-e" (no folders) when the option x is 0.
    int ExtractFiles(HWND wnd, const std::string& arcFileName, const TArchiverOptions& options,
                     const std::string& baseDir, const TFileArgs& files, bool useResFile,
                     std::string& output) override;
    int ExtractMem(HWND wnd, const std::string& arcFileName, const TArchiverOptions& options,
                   const std::string& entryName, BYTE* buffer, DWORD size,
                   DWORD* writeSize) override;
    int CheckArchive(const std::string& arcFileName, int mode, int flags) override;

    void MakeCommandLine(const std::string& verb, const std::string& arcFileName,
                         const TArchiverOptions& options, const std::string& baseDir,
                         const TFileArgs& files, bool useResFile, std::string& cmdLine);
};

// True when the RAR library opens the file as an archive; never raises.
bool IsRarArchive(const std::string& fileName);

} // namespace qd
