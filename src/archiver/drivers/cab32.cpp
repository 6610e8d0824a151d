/*
 * Builds CAB command lines from the archiver options and runs them through the CAB family binding.
 * Extraction to memory goes through MemCommand with a line that has no verb. Checking adds mode
 * and flags with an overflow check.
 */
#include "archiver/drivers/cab32.h"

#include "archiver/drivers/probe.h"
#include "platform/paths.h"

namespace qd {

const TArchiverClass TCab32::ClassInfo{"TCab32", &TCab32::LoadDLL, &TCab32::FreeDLL};

void TCab32::LoadDLL() {
    LoadFamily(QD_TR("Archiver", "CAB 形式書庫"), "CAB32.DLL", "Cab");
}

TCab32::TCab32() : TFamilyArchiver(ClassInfo) {}

int TCab32::DoExtractFiles(const TArchiveOp& op, std::string& output) {
    TArchiveOp full = op.WithResFileUsage(ruOnUnpack);
    // Only extraction replaces the archive name with ProbePath's result; packing passes the name
    // unchanged.
    full.ArcFileName = ProbePath(op.ArcFileName);
    return FileCommand("-x", full, output);
}

int TCab32::DoPackFiles(const TArchiveOp& op, std::string& output) {
    return FileCommand("-a", op.WithResFileUsage(ruOnPack), output);
}

int TCab32::DoMakeSfx(const TArchiveOp& op, std::string& output) {
    // Rebuilt from four fields, so neither the file arguments nor the caller's response-file usage
    // is passed on.
    return FileCommand("-f", {op.Wnd, op.ArcFileName, op.Options, op.BaseDir}, output);
}

int TCab32::DoExtractMem(const TArchiveOp& op, const std::string& entryName, BYTE* buffer,
                         DWORD size, DWORD* writeSize) {
    return MemCommand(op, entryName, buffer, size, writeSize);
}

int TCab32::DoCheckArchive(const std::string& arcFileName, int mode, int flags) {
    return Binding().CheckArchive(arcFileName, CheckedSum(mode, flags));
}

void TCab32::MakeCommandLine(const std::string& verb, const TArchiveOp& op, std::string& cmdLine) {
    const TArchiverOptions& o = op.Options;
    TCmdOpt cmd;
    // Unlike the BGA driver, only c() equal to 1 adds "-o", and x() must be exactly 0 for "-j".
    if (o.c() == 1)
        cmd.Add("-o");
    if (o.n() > 0 || HasOwnerWindow())
        cmd.Add("-i");
    if (o.r() > 0)
        cmd.Add("-r");
    cmd.AddDir("h", o.w());
    if (o.x() == 0)
        cmd.Add("-j");
    if (o.ji() > 0)
        cmd.Add("-q");
    EndCommandLine(cmd, verb, op, cmdLine);
}

bool IsCabArchive(const std::string& fileName) {
    return ProbeByOpen(&TCab32::LoadDLL, &TCab32::Dll, fileName, false);
}

} // namespace qd
