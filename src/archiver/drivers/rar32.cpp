/*
 * Drives the RAR library for reading only: extraction, memory extraction and checks. Three options
 * become switches on the command line, and a probe answers whether the library can open a file.
 */
#include "archiver/drivers/rar32.h"

#include "archiver/drivers/probe.h"

namespace qd {

const TArchiverClass TRar32::ClassInfo{"TRar32", &TRar32::LoadDLL, &TRar32::FreeDLL};

void TRar32::LoadDLL() {
    LoadFamily(QD_TR("Archiver", "RAR 形式書庫"), "UNRAR32.DLL", "Unrar");
}

TRar32::TRar32() : TFamilyArchiver(ClassInfo) {}

int TRar32::DoExtractFiles(const TArchiveOp& op, std::string& output) {
    // The option x chooses the verb.
    return FileCommand(op.Options.x() == 0 ? "-e" : "-x", op.WithResFileUsage(ruOnUnpack), output);
}

int TRar32::DoExtractMem(const TArchiveOp& op, const std::string& entryName, BYTE* buffer,
                         DWORD size, DWORD* writeSize) {
    return MemCommand(op, entryName, buffer, size, writeSize);
}

int TRar32::DoCheckArchive(const std::string& arcFileName, int mode, int flags) {
    return Binding().CheckArchive(arcFileName, CheckedSum(mode, flags));
}

void TRar32::MakeCommandLine(const std::string& verb, const TArchiveOp& op, std::string& cmdLine) {
    const TArchiverOptions& o = op.Options;
    TCmdOpt cmd;
    // c below 1 sends "-u"; m and p above 0 send "-y" and "-s".
    if (o.c() < 1)
        cmd.Add("-u");
    if (o.m() > 0)
        cmd.Add("-y");
    if (o.p() > 0)
        cmd.Add("-s");
    EndCommandLine(cmd, verb, op, cmdLine);
}

bool IsRarArchive(const std::string& fileName) {
    // The file does not have to exist beforehand; the open itself decides.
    return ProbeByOpen(&TRar32::LoadDLL, &TRar32::Dll, fileName, false);
}

} // namespace qd
