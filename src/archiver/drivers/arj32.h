// The ARJ driver: extraction with the LHA command line through UNARJ32J.DLL (prefix
// "Unarj"), listing, checking and the ARJ archive probe. ARJ archives are never changed:
// packing, deleting, updating, self-extractors and extraction to memory are refused as
// the driver base refuses them (handing an ARJ archive to the LHA library would make it
// write an LHA archive under the ARJ name or fail on a format it does not know).
#pragma once
#include "archiver/drivers/family.h"
#include <string>

#include "archiver/drivers/lha32.h"

namespace qd {

class TArj32 : public TFamilyArchiver<TArj32, TArchiverDll, TLha32> {
public:
    static const TArchiverClass ClassInfo;
    static void LoadDLL();

    TArj32();

protected:
    // The LHA line with verb "x" and the caller's UseResFile, sent to "Unarj".
    int DoExtractFiles(const TArchiveOp& op, std::string& output) override;
    int DoPackFiles(const TArchiveOp& op, std::string& output) override;
    int DoDeleteFiles(const TArchiveOp& op, std::string& output) override;
    int DoUpdateFiles(const TArchiveOp& op, std::string& output) override;
    int DoMakeSfx(const TArchiveOp& op, std::string& output) override;
    int DoExtractMem(const TArchiveOp& op, const std::string& entryName, BYTE* buffer, DWORD size,
                     DWORD* writeSize) override;
    int DoCheckArchive(const std::string& arcFileName, int mode, int flags) override;
};

// True when the ARJ library opens the file as an archive; never raises.
bool IsArjArchive(const std::string& fileName);

} // namespace qd
