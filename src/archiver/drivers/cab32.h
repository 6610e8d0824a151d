// The CAB driver: command lines for CAB32.DLL (prefix "Cab") and the CAB archive probe.
// Cabinets are made, extracted, listed and checked; entries are never deleted or
// updated in place.
#pragma once
#include <string>

#include "archiver/archiver.h"
#include "archiver/drivers/family.h"

namespace qd {

class TCab32 : public TFamilyArchiver<TCab32> {
public:
    static const TArchiverClass ClassInfo;
    static void LoadDLL();

    TCab32();

    // Verb "-x" with the archive's full path.
    int ExtractFiles(HWND wnd, const std::string& arcFileName, const TArchiverOptions& options,
                     const std::string& baseDir, const TFileArgs& files, bool useResFile,
                     std::string& output) override;
    // Verb "-a" with the archive name as given.
    int PackFiles(HWND wnd, const std::string& arcFileName, const TArchiverOptions& options,
                  const std::string& baseDir, const TFileArgs& files, bool useResFile,
                  std::string& output) override;
    // Verb "-f" through the library, outDir in the place of the base directory.
    int MakeSfx(HWND wnd, const std::string& arcFileName, const TArchiverOptions& options,
                const std::string& outDir, std::string& output) override;
    int ExtractMem(HWND wnd, const std::string& arcFileName, const TArchiverOptions& options,
                   const std::string& entryName, BYTE* buffer, DWORD size,
                   DWORD* writeSize) override;
    int CheckArchive(const std::string& arcFileName, int mode, int flags) override;

    void MakeCommandLine(const std::string& verb, const std::string& arcFileName,
                         const TArchiverOptions& options, const std::string& baseDir,
                         const TFileArgs& files, bool useResFile, std::string& cmdLine);
};

// True when the CAB library opens the file as an archive; never raises.
bool IsCabArchive(const std::string& fileName);

} // namespace qd
