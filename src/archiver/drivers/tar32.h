// The TAR drivers: TTar32 (tar), TTgz32 (gzip-compressed tar) and TBZ232
// (bzip2-compressed tar) share TAR32.DLL (prefix "Tar") and differ only in the
// compression switch of their command line and in MakeSfx.
#pragma once
#include <string>

#include "archiver/archivefile.h"
#include "archiver/archiver.h"
#include "archiver/drivers/family.h"

namespace qd {

class TTar32 : public TFamilyArchiver<TTar32> {
public:
    static const TArchiverClass ClassInfo;
    static void LoadDLL();

    TTar32();

    void MakeCommandLine(const std::string& verb, const TArchiveOp& op, std::string& cmdLine);

protected:
    int DoExtractFiles(const TArchiveOp& op, std::string& output) override;
    int DoPackFiles(const TArchiveOp& op, std::string& output) override;
    // Joins "kmtarsef.exe" and the archive into <name>.EXE without the library; refused
    // for bzip2 archives.
    int DoMakeSfx(const TArchiveOp& op, std::string& output) override;
    int DoExtractMem(const TArchiveOp& op, const std::string& entryName, BYTE* buffer, DWORD size,
                     DWORD* writeSize) override;
    // Mode + Flags is overflow-checked (EIntOverflow); the name is passed as given.
    int DoCheckArchive(const std::string& arcFileName, int mode, int flags) override;
    explicit TTar32(const TArchiverClass& cls) : TFamilyArchiver(cls) {}
};

class TTgz32 : public TTar32 {
public:
    static const TArchiverClass ClassInfo;
    TTgz32();
};

class TBZ232 : public TTar32 {
public:
    static const TArchiverClass ClassInfo;
    TBZ232();
};

// The library's archive kind of the file as a type: 1 atTar; 2 to 5 atTgz; 6, 7 atBZ2;
// anything else (and any failure) atNone.
TArchiverType TarArchiveType(const std::string& fileName);

} // namespace qd
