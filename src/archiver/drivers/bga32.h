// The BGA driver: command lines for BGA32.DLL (prefix "Bga") and the BGA archive probe
// (.gza and .bza archives). No BGA library exists for this system: the library is still
// looked for, and when it is missing the family is reported as not supported here.
#pragma once
#include <string>

#include "archiver/archiver.h"
#include "archiver/drivers/family.h"

namespace qd {

class TBGA32 : public TFamilyArchiver<TBGA32> {
public:
    static const TArchiverClass ClassInfo;
    // Creates and loads the family binding when it does not exist (it stays stored when
    // the load fails); ENoArchiverDLL::Unsupported when the library is missing.
    static void LoadDLL();

    TBGA32();

    void MakeCommandLine(const std::string& verb, const TArchiveOp& op, std::string& cmdLine);

protected:
    // Verb "x" with the caller's UseResFile.
    int DoExtractFiles(const TArchiveOp& op, std::string& output) override;
    // Verb "a" with the caller's UseResFile.
    int DoPackFiles(const TArchiveOp& op, std::string& output) override;
    // Verb "d", no base directory.
    int DoDeleteFiles(const TArchiveOp& op, std::string& output) override;
    // Verb "s" through the library, the output folder in the place of the base
    // directory; an empty response file is named when the options ask for one on
    // removal.
    int DoMakeSfx(const TArchiveOp& op, std::string& output) override;
    // A Mode of 2 is sent as 1; then Mode + Flags (overflow-checked).
    int DoCheckArchive(const std::string& arcFileName, int mode, int flags) override;
};

// True when the file exists and the BGA library opens it as an archive; never raises.
bool IsBgaArchive(const std::string& fileName);

} // namespace qd
