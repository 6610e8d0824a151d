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

    void MakeCommandLine(const std::string& verb, const TArchiveOp& op, std::string& cmdLine);

protected:
    // Verb "-x" with the archive's full path.
    int DoExtractFiles(const TArchiveOp& op, std::string& output) override;
    // Verb "-a" with the archive name as given.
    int DoPackFiles(const TArchiveOp& op, std::string& output) override;
    // Verb "-f" through the library, the output folder in the place of the base directory.
    int DoMakeSfx(const TArchiveOp& op, std::string& output) override;
    int DoExtractMem(const TArchiveOp& op, const std::string& entryName, BYTE* buffer, DWORD size,
                     DWORD* writeSize) override;
    int DoCheckArchive(const std::string& arcFileName, int mode, int flags) override;
};

// True when the CAB library opens the file as an archive; never raises.
bool IsCabArchive(const std::string& fileName);

} // namespace qd
