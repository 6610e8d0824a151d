// The BGA driver: command lines for BGA32.DLL (prefix "Bga") and the BGA archive probe
// (.gza and .bza archives).
#pragma once
#include <string>

#include "archiver/archiver.h"
#include "archiver/drivers/family.h"

namespace qd {

class TBGA32 : public TFamilyArchiver<TBGA32> {
public:
    static const TArchiverClass ClassInfo;
    static void LoadDLL();

    TBGA32();

    // Verb "x" with the caller's useResFile.
    int ExtractFiles(HWND wnd, const std::string& arcFileName, const TArchiverOptions& options,
                     const std::string& baseDir, const TFileArgs& files, bool useResFile,
                     std::string& output) override;
    // Verb "a" with the caller's useResFile.
    int PackFiles(HWND wnd, const std::string& arcFileName, const TArchiverOptions& options,
                  const std::string& baseDir, const TFileArgs& files, bool useResFile,
                  std::string& output) override;
    // Verb "d", no base directory.
    int DeleteFiles(HWND wnd, const std::string& arcFileName, const TArchiverOptions& options,
                    const std::string& baseDir, const TFileArgs& files, bool useResFile,
                    std::string& output) override;
    // Verb "s" through the library, outDir in the place of the base directory; an empty
    // response file is named when the options ask for one on removal.
    int MakeSfx(HWND wnd, const std::string& arcFileName, const TArchiverOptions& options,
                const std::string& outDir, std::string& output) override;
    // A Mode of 2 is sent as 1; then Mode + Flags (overflow-checked).
    int CheckArchive(const std::string& arcFileName, int mode, int flags) override;

    void MakeCommandLine(const std::string& verb, const std::string& arcFileName,
                         const TArchiverOptions& options, const std::string& baseDir,
                         const TFileArgs& files, bool useResFile, std::string& cmdLine);
};

// True when the file exists and the BGA library opens it as an archive; never raises.
bool IsBgaArchive(const std::string& fileName);

} // namespace qd
