// The ZIP driver: UNZIP32.DLL extracts, ZIP32J.DLL creates and changes archives, and
// LMZIP32.DLL can do both. One TZipDll binding loads all three (none of them is
// required) and looks each entry up in a fixed order of modules.
#pragma once
#include <initializer_list>
#include <string>

#include "archiver/archiver.h"
#include "archiver/drivers/family.h"

namespace qd {

class TZipDll : public TCustomArchiverDll {
public:
    TZipDll() = default;
    ~TZipDll() override;

    HMODULE UnzipModule() const { return UnzipModule_; }
    HMODULE LmZipModule() const { return LmZipModule_; }
    HMODULE Zip32jModule() const { return Zip32jModule_; }

    // Loads UNZIP32.DLL, ZIP32J.DLL and LMZIP32.DLL, each one not loaded yet; never
    // raises.
    void Load() override;
    // Frees the three modules and forgets every entry.
    void Unload() override;
    int CheckArchive(const std::string& arcFile, int mode) override;
    int CloseArchive(HARC arc) override;
    int ExtractMem(HWND wnd, const std::string& cmdLine, BYTE* buffer, DWORD size, DWORD* time,
                   WORD* attr, DWORD* writeSize) override;
    int FindFirst(HARC arc, const std::string& wildName, TEntryInfoEx& info) override;
    int FindNext(HARC arc, TEntryInfoEx& info) override;
    int KillOwnerWindowEx(HWND wnd) override;
    HARC OpenArchive(HWND wnd, const std::string& arcFile, DWORD mode) override;
    int SetOwnerWindowEx(HWND wnd, ARCHIVERPROC proc) override;
    bool GetWriteTimeEx(HARC arc, FILETIME& time) override;
    bool GetCreateTimeEx(HARC arc, FILETIME& time) override;
    bool GetAccessTimeEx(HARC arc, FILETIME& time) override;

    // The "Zip" entry (ZIP32J.DLL, then LMZIP32.DLL) and the "UnZip" entry (UNZIP32.DLL,
    // then LMZIP32.DLL); a size of 0 passes no buffer.
    int ZipCommand(HWND wnd, const std::string& cmdLine, char* output, DWORD size);
    int UnZipCommand(HWND wnd, const std::string& cmdLine, char* output, DWORD size);

    // Which modules an entry is looked for in, in order.
    enum TZipModule { zmUnzip, zmZip32j, zmLmZip };
    // The entry from the first loaded module that exports it (LMZIP32.DLL is asked for
    // the name with its third character lowered from 'Z' to 'z'). A missing required
    // entry raises EEntryNotFound; a missing optional one answers nullptr.
    void* ResolveZipEntry(const std::string& name, std::initializer_list<TZipModule> modules,
                          bool required) const;

private:
    HMODULE Module(TZipModule m) const;
    // SetOwnerWindowEx and KillOwnerWindowEx: UNZIP32.DLL only, looked up once.
    void* ResolveUnzipEntry(void* cached, const std::string& name) const;

    HMODULE UnzipModule_ = nullptr;
    HMODULE LmZipModule_ = nullptr;
    HMODULE Zip32jModule_ = nullptr;
    TArcCommandProc ZipEntry_ = nullptr;
    TArcCommandProc UnZipEntry_ = nullptr;
};

class TZip32 : public TFamilyArchiver<TZip32, TZipDll> {
public:
    static const TArchiverClass ClassInfo;
    // Creates the family binding when it does not exist and loads what it can.
    static void LoadDLL();

    TZip32();

    void MakeUnzipCommandLine(const std::string& verb, const TArchiveOp& op, std::string& cmdLine);
    void MakeZipCommandLine(const std::string& verb, const TArchiveOp& op, std::string& cmdLine);
    void MakeLmZipCommandLine(const std::string& verb, const TArchiveOp& op, std::string& cmdLine);
    int RunZip(HWND wnd, const std::string& cmdLine, std::string& output);
    int RunUnzip(HWND wnd, const std::string& cmdLine, std::string& output);

protected:
    int DoExtractFiles(const TArchiveOp& op, std::string& output) override;
    int DoPackFiles(const TArchiveOp& op, std::string& output) override;
    int DoDeleteFiles(const TArchiveOp& op, std::string& output) override;
    int DoUpdateFiles(const TArchiveOp& op, std::string& output) override;
    // Joins "sfx32gui.dat" (gw > 0) or "sfx16.dat" and the archive into <name>.EXE,
    // then has ZIP32J.DLL fix the offsets ("-A").
    int DoMakeSfx(const TArchiveOp& op, std::string& output) override;
    int DoExtractMem(const TArchiveOp& op, const std::string& entryName, BYTE* buffer, DWORD size,
                     DWORD* writeSize) override;
    // Mode only; flags are not used.
    int DoCheckArchive(const std::string& arcFileName, int mode, int flags) override;
    bool DoSetOwnerWindow(HWND wnd, ARCHIVERPROC proc) override;
};

// The file-name rewriting of the zip command lines: a leading '-' becomes "[-]", every
// '\' becomes '/' and every '[' becomes "[[]" (whole UTF-8 characters are copied as
// they are).
std::string ZipFileNameFilter(const std::string& name);

// Self-extractors made by joining a module and an archive (ZIP and TAR families): the
// join writes the whole module, then the whole archive (EFOpenError, EFCreateError or
// EInOutError on failure; an output already created stays).
void JoinSfxModule(const std::string& module, const std::string& arcFileName,
                   const std::string& outName);

// True when the file is a ZIP archive a loaded library can check and open; never raises.
bool IsZipArchive(const std::string& fileName);

} // namespace qd
