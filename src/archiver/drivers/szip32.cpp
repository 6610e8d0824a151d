/*
 * Drives the 7-Zip library for extracting, packing and deleting. It also builds self-extractors
 * without the library, by copying the first module from SfxModules and then the archive into an
 * .exe. MakeCommandLine writes the whole line itself, including the archive and file names, rather
 * than handing it to EndCommandLine.
 */
#include "archiver/drivers/szip32.h"

#include <cstdio>

#include "archiver/drivers/filters.h"
#include "archiver/drivers/probe.h"
#include "platform/dynlib.h"
#include "platform/paths.h"
#include "platform/registry.h"

namespace qd {

// Only the first entry is searched for.
const std::vector<std::string> SfxModules{"7z.sfx", "7zC.sfx", "7zCon.sfx", "7zS.sfx", "7zSD.sfx"};

const TArchiverClass TSevenZip32::ClassInfo{"TSevenZip32", &TSevenZip32::LoadDLL,
                                            &TSevenZip32::FreeDLL};

void TSevenZip32::LoadDLL() {
    LoadFamily(QD_TR("Archiver", "7z 形式書庫"), "7-zip32.dll", "SevenZip");
}

TSevenZip32::TSevenZip32() : TFamilyArchiver(ClassInfo) {}

int TSevenZip32::DoExtractFiles(const TArchiveOp& op, std::string& output) {
    return FileCommand("x", op.WithResFileUsage(ruOnUnpack), output);
}

int TSevenZip32::DoPackFiles(const TArchiveOp& op, std::string& output) {
    return FileCommand("u", op.WithResFileUsage(ruOnPack), output);
}

int TSevenZip32::DoDeleteFiles(const TArchiveOp& op, std::string& output) {
    return FileCommand("d", op.WithBaseDir("").WithResFileUsage(ruOnRemoveItem), output);
}

std::string SevenZipInstallDir() {
    TRegistry reg;
    reg.SetRootKey(TRootKey::HKEY_LOCAL_MACHINE);
    if (!reg.OpenKeyReadOnly("SOFTWARE\\7-ZIP"))
        return "";
    return reg.ReadString("Path");
}

int TSevenZip32::DoMakeSfx(const TArchiveOp& op, std::string&) {
    const std::string& arcFileName = op.ArcFileName;
    const std::string installDir = SevenZipInstallDir();
    // gw of 0 or below is refused before any file is searched for or created.
    if (op.Options.gw() <= 0)
        throw EArchiver(QD_TR("Archiver", "16bit SFX を作成することはできません。"));
    const std::string& moduleName = SfxModules.front();
    char found[512];
    DWORD n = 0;
    if (!installDir.empty())
        n = SearchPathA(installDir.c_str(), moduleName.c_str(), nullptr, sizeof found, found,
                        nullptr);
    // SearchPathA returns the required size when the buffer is too small, so n >= sizeof found
    // means a truncated path and falls back to the search path.
    if (n == 0 || n >= sizeof found)
        n = SearchPathA(nullptr, moduleName.c_str(), nullptr, sizeof found, found, nullptr);
    if (n == 0 || n >= sizeof found)
        throw ESfxNoRequiredFile("7z", "", moduleName);
    const std::string outName = SfxOutputName(arcFileName, op.BaseDir, ".exe");
    // Checked before the output is created, since creating it empties the file.
    CheckSfxOutput(outName, arcFileName, found);
    // The output is made first; the module and the archive are opened after it.
    FilePtr out = CreateSfxOutput(outName);
    FilePtr mod = OpenSfxInput(found);
    FilePtr arc = OpenSfxInput(arcFileName);
    WriteSfx(mod.get(), arc.get(), out.get(), outName);
    return 0;
}

int TSevenZip32::DoCheckArchive(const std::string& arcFileName, int mode, int flags) {
    return Binding().CheckArchive(arcFileName, CheckedSum(mode, flags));
}

void TSevenZip32::MakeCommandLine(const std::string& verb, const TArchiveOp& op,
                                  std::string& cmdLine) {
    const TArchiverOptions& o = op.Options;
    // Before the archive name the library reads a quoted -x! word as an exclusion.
    RefuseSwitchLikeArchive(op.ArcFileName, {"-x!"});
    TCmdOpt cmd;
    // The overwrite mode matters only when extracting; at most one is sent.
    if (verb == "x") {
        if (o.m() == 2)
            cmd.Add("-aou");
        else if (o.jn() > 0)
            cmd.Add("-aos");
        else if (o.c() > 0)
            cmd.Add("-aoa");
    }
    // "-ms=off" is sent for every verb.
    cmd.Add("-ms=off");
    if (o.n() > 0)
        cmd.Add("-hide");
    // r of 0 sends "-r-", r above 1 sends "-r", and r of 1 sends neither.
    if (o.r() == 0)
        cmd.Add("-r-");
    if (o.r() > 1)
        cmd.Add("-r");
    cmd.AddDir("w", o.w());
    if (o.y() > 0)
        cmd.Add("-y");
    cmd.AddFiles("x!", TFileArgs{o.jx()});
    // The base directory goes on the line as -o for every verb.
    cmd.AddDir("o", op.BaseDir);
    cmd.Add(o.UserOptions());
    cmd.AddFileName("", op.ArcFileName);
    AddFileNames(cmd, o, op.Files, op.UseResFile);
    // Example: verb "x" with x() == 0 is sent as "e"; every other verb is sent as given.
    const std::string v = (verb == "x" && o.x() == 0) ? "e" : verb;
    cmdLine = v + cmd.Text;
}

} // namespace qd
