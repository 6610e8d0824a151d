// The YZ1 driver: command lines for YYZ32.DLL or YZ1.DLL (prefix "Yz1", the first of the
// two that loads), listing with a password retry, self-extractors joined from a module
// with a size trailer, and the YZ1 archive probe. The YZ1 format was never published and
// no YZ1 library exists for this system: both libraries are still looked for, and when
// neither is there the family is reported as not supported here.
#pragma once
#include <string>
#include <vector>

#include "archiver/archiver.h"
#include "archiver/drivers/family.h"

namespace qd {

// The library names tried in order.
extern const std::vector<std::string> Yz1DllNames;

// The YZ1 binding: its FindFirst asks for a password (up to four tries) when the
// library answers that the archive is encrypted.
class TYZ1Dll : public TArchiverDll {
public:
    explicit TYZ1Dll(const std::string& dllName);

    HWND PasswordOwner() const { return PasswordOwner_; }

    void Unload() override;
    // Records wnd as the owner of password questions, then opens.
    HARC OpenArchive(HWND wnd, const std::string& arcFile, DWORD mode) override;
    int FindFirst(HARC arc, const std::string& wildName, TEntryInfoEx& info) override;
    // The optional entries; -1 without a call when the library lacks them.
    int SetDefaultPassword(HARC arc, const std::string& password);
    int PasswordDialog(HWND wnd, char* buffer, DWORD size);

private:
    using TSetDefaultPasswordProc = int (*)(HARC, const char*);
    using TPasswordDialogProc = int (*)(HWND, char*, DWORD);

    HWND PasswordOwner_ = nullptr;
    TSetDefaultPasswordProc FSetDefaultPassword = nullptr;
    TPasswordDialogProc FPasswordDialog = nullptr;
};

class TYZ1 : public TFamilyArchiver<TYZ1, TYZ1Dll> {
public:
    static const TArchiverClass ClassInfo;
    // Binds the first library of Yz1DllNames that loads; ENoArchiverDLL::Unsupported
    // when none does (and no binding is left behind, so the next call tries again).
    static void LoadDLL();

    TYZ1();

    void MakeCommandLine(const std::string& verb, const TArchiveOp& op, std::string& cmdLine);

protected:
    // Verb "x" with the caller's UseResFile.
    int DoExtractFiles(const TArchiveOp& op, std::string& output) override;
    // Verb "c" with the caller's UseResFile.
    int DoPackFiles(const TArchiveOp& op, std::string& output) override;
    // Joins the module ("yzdos16.sfx" when gw <= 0, else "yzw32cui.sfx" or "yzdec.exe"),
    // the archive and the archive's size (4 bytes, big-endian) into <name>.exe.
    int DoMakeSfx(const TArchiveOp& op, std::string& output) override;
    int DoCheckArchive(const std::string& arcFileName, int mode, int flags) override;
};

// True when the file exists and the YZ1 library opens it as an archive; never raises.
bool IsYz1Archive(const std::string& fileName);

} // namespace qd
