// The 7-Zip driver: command lines for 7-zip32.dll (prefix "SevenZip"), and
// self-extracting archives joined from the "7z.sfx" module of 7-Zip's installation
// folder. 7z archives have no content probe: only the .7z extension selects them.
#pragma once
#include <string>
#include <vector>

#include "archiver/archiver.h"
#include "archiver/drivers/family.h"

namespace qd {

// The self-extractor modules; MakeSfx uses the first.
extern const std::vector<std::string> SfxModules;

class TSevenZip32 : public TFamilyArchiver<TSevenZip32> {
public:
    static const TArchiverClass ClassInfo;
    static void LoadDLL();

    TSevenZip32();

    void MakeCommandLine(const std::string& verb, const TArchiveOp& op, std::string& cmdLine);

protected:
    // Verb "x", or "e" when the option x is 0.
    int DoExtractFiles(const TArchiveOp& op, std::string& output) override;
    // Verb "u"; the base directory goes on the line as -o.
    int DoPackFiles(const TArchiveOp& op, std::string& output) override;
    // Verb "d", no base directory.
    int DoDeleteFiles(const TArchiveOp& op, std::string& output) override;
    // Joins "7z.sfx" and the archive into <name>.exe without the library. Needs gw > 0
    // (no 16-bit self-extractor); the module is looked for in the folder that the
    // registry names, then along the search path.
    int DoMakeSfx(const TArchiveOp& op, std::string& output) override;
    // Mode + Flags is overflow-checked (EIntOverflow); the name is passed as given.
    int DoCheckArchive(const std::string& arcFileName, int mode, int flags) override;
};

// 7-Zip's installation folder from the registry value "Path" of
// HKEY_LOCAL_MACHINE\SOFTWARE\7-ZIP; "" when the key does not exist.
std::string SevenZipInstallDir();

} // namespace qd
