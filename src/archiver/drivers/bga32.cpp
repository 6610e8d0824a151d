/*
 * Builds BGA command lines from the archiver options and runs them through the BGA family binding.
 * Each operation picks a verb and adjusts the op before FileCommand calls MakeCommandLine.
 */
#include "archiver/drivers/bga32.h"

#include "archiver/drivers/probe.h"

namespace qd {

const TArchiverClass TBGA32::ClassInfo{"TBGA32", &TBGA32::LoadDLL, &TBGA32::FreeDLL};

void TBGA32::LoadDLL() {
    // The BGA format is not documented, and no BGA library exists for this system.
    LoadFamily(QD_TR("Archiver", "BGA 形式書庫"), "BGA32.DLL", "Bga", laNoneOnThisSystem);
}

TBGA32::TBGA32() : TFamilyArchiver(ClassInfo) {}

int TBGA32::DoExtractFiles(const TArchiveOp& op, std::string& output) {
    return FileCommand("x", op, output);
}

int TBGA32::DoPackFiles(const TArchiveOp& op, std::string& output) {
    return FileCommand("a", op, output);
}

int TBGA32::DoDeleteFiles(const TArchiveOp& op, std::string& output) {
    return FileCommand("d", op.WithBaseDir("").WithResFileUsage(ruOnRemoveItem), output);
}

int TBGA32::DoMakeSfx(const TArchiveOp& op, std::string& output) {
    // A fresh op built from four fields only, so the caller's file arguments are dropped.
    return FileCommand(
        "s",
        TArchiveOp{op.Wnd, op.ArcFileName, op.Options, op.BaseDir}.WithResFileUsage(ruOnRemoveItem),
        output);
}

int TBGA32::DoCheckArchive(const std::string& arcFileName, int mode, int flags) {
    // Example: mode 2 with flags 4 is sent as 5, and mode 3 with flags 4 as 7.
    return Binding().CheckArchive(arcFileName, CheckedSum(mode == 2 ? 1 : mode, flags));
}

void TBGA32::MakeCommandLine(const std::string& verb, const TArchiveOp& op, std::string& cmdLine) {
    const TArchiverOptions& o = op.Options;
    TCmdOpt cmd;
    if (o.a() > 0)
        cmd.Add("-a");
    // Exactly one of "-o" and "-n" is always present, chosen by whether c() is positive.
    cmd.Add(o.c() > 0 ? "-o" : "-n");
    // An owner window forces "-i" even when n() is not positive.
    if (o.n() > 0 || HasOwnerWindow())
        cmd.Add("-i");
    if (o.r() > 0)
        cmd.Add("-r");
    if (o.x() < 1)
        cmd.Add("-j");
    cmd.AddSwitch("l", o.jm());
    EndCommandLine(cmd, verb, op, cmdLine);
}

bool IsBgaArchive(const std::string& fileName) {
    return ProbeByOpen(&TBGA32::LoadDLL, &TBGA32::Dll, fileName, true);
}

} // namespace qd
