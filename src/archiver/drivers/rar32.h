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

    void MakeCommandLine(const std::string& verb, const TArchiveOp& op, std::string& cmdLine);

protected:
    // Verb "-x", or "-e" (no folders) when the option x is 0.
    int DoExtractFiles(const TArchiveOp& op, std::string& output) override;
    int DoExtractMem(const TArchiveOp& op, const std::string& entryName, BYTE* buffer, DWORD size,
                     DWORD* writeSize) override;
    int DoCheckArchive(const std::string& arcFileName, int mode, int flags) override;
};

// True when the RAR library opens the file as an archive; never raises.
bool IsRarArchive(const std::string& fileName);

} // namespace qd
