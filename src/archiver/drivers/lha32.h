// The LHA driver: command lines for UNLHA32.DLL (prefix "Unlha") and the LHA archive
// probe. One binding serves every LHA driver and the probe for the life of the process.
#pragma once
#include <string>

#include "archiver/archiver.h"
#include "archiver/drivers/family.h"

namespace qd {

class TLha32 : public TFamilyArchiver<TLha32> {
public:
    static const TArchiverClass ClassInfo;
    // Creates and loads the family binding when it does not exist (the binding is stored
    // before it is loaded, and stays stored when the load fails).
    static void LoadDLL();

    // Creates the driver and loads the family's library (ENoArchiverDLL when missing).
    TLha32();

    // The verb followed directly by the switches, names and raw additions, each piece
    // after a blank.
    void MakeCommandLine(const std::string& verb, const TArchiveOp& op, std::string& cmdLine);

protected:
    HARC DoOpenArchive(HWND wnd, const std::string& arcFileName, DWORD mode) override;
    int DoExtractFiles(const TArchiveOp& op, std::string& output) override;
    int DoPackFiles(const TArchiveOp& op, std::string& output) override;
    int DoDeleteFiles(const TArchiveOp& op, std::string& output) override;
    int DoUpdateFiles(const TArchiveOp& op, std::string& output) override;
    int DoMakeSfx(const TArchiveOp& op, std::string& output) override;
    int DoExtractMem(const TArchiveOp& op, const std::string& entryName, BYTE* buffer, DWORD size,
                     DWORD* writeSize) override;
    // Mode + Flags is overflow-checked (EIntOverflow); the name is passed as given.
    int DoCheckArchive(const std::string& arcFileName, int mode, int flags) override;

    explicit TLha32(const TArchiverClass& cls) : TFamilyArchiver(cls) {}
};

// True when the file is an LHA archive the library can open; never raises.
bool IsLhaArchive(const std::string& fileName);

} // namespace qd
