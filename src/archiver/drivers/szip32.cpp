#include "archiver/drivers/szip32.h"

#include <cstdio>

#include "archiver/drivers/filters.h"
#include "archiver/drivers/probe.h"
#include "platform/dynlib.h"
#include "platform/paths.h"
#include "platform/registry.h"

namespace qd {

const std::vector<std::string> SfxModules{"7z.sfx", "7zC.sfx", "7zCon.sfx", "7zS.sfx", "7zSD.sfx"};

const TArchiverClass TSevenZip32::ClassInfo{"TSevenZip32", &TSevenZip32::LoadDLL,
                                            &TSevenZip32::FreeDLL};

void TSevenZip32::LoadDLL() {
    LoadFamily("7z 形式書庫", "7-zip32.dll", "SevenZip");
}

TSevenZip32::TSevenZip32() : TFamilyArchiver(ClassInfo) {}

int TSevenZip32::ExtractFiles(HWND wnd, const std::string& arcFileName,
                              const TArchiverOptions& options, const std::string& baseDir,
                              const TFileArgs& files, bool, std::string& output) {
    return FileCommand("x", wnd, arcFileName, options, baseDir, files,
                       options.ResFileUsage().Contains(ruOnUnpack), output);
}

int TSevenZip32::PackFiles(HWND wnd, const std::string& arcFileName,
                           const TArchiverOptions& options, const std::string& baseDir,
                           const TFileArgs& files, bool, std::string& output) {
    return FileCommand("u", wnd, arcFileName, options, baseDir, files,
                       options.ResFileUsage().Contains(ruOnPack), output);
}

int TSevenZip32::DeleteFiles(HWND wnd, const std::string& arcFileName,
                             const TArchiverOptions& options, const std::string&,
                             const TFileArgs& files, bool, std::string& output) {
    return FileCommand("d", wnd, arcFileName, options, "", files,
                       options.ResFileUsage().Contains(ruOnRemoveItem), output);
}

std::string SevenZipInstallDir() {
    TRegistry reg;
    reg.SetRootKey(TRootKey::HKEY_LOCAL_MACHINE);
    if (!reg.OpenKeyReadOnly("SOFTWARE\\7-ZIP"))
        return "";
    return reg.ReadString("Path");
}

int TSevenZip32::MakeSfx(HWND, const std::string& arcFileName, const TArchiverOptions& options,
                         const std::string& outDir, std::string&) {
    const std::string installDir = SevenZipInstallDir();
    if (options.gw() <= 0)
        throw EArchiver("16bit SFX を作成することはできません。");
    const std::string& moduleName = SfxModules.front();
    char found[512];
    DWORD n = 0;
    if (!installDir.empty())
        n = SearchPathA(installDir.c_str(), moduleName.c_str(), nullptr, sizeof found, found,
                        nullptr);
    if (n == 0 || n >= sizeof found)
        n = SearchPathA(nullptr, moduleName.c_str(), nullptr, sizeof found, found, nullptr);
    if (n == 0 || n >= sizeof found)
        throw ESfxNoRequiredFile("7z", "", moduleName);
    const std::string outName = SfxOutputName(arcFileName, outDir, ".exe");
    CheckSfxOutput(outName, arcFileName, found);
    // The output is made first; the module and the archive are opened after it.
    FilePtr out(std::fopen(outName.c_str(), "wb"), &std::fclose);
    if (!out)
        throw EFCreateError("Cannot create file \"" + outName + "\"");
    FilePtr mod(std::fopen(found, "rb"), &std::fclose);
    if (!mod)
        throw EFOpenError("Cannot open file \"" + std::string(found) + "\"");
    FilePtr arc(std::fopen(arcFileName.c_str(), "rb"), &std::fclose);
    if (!arc)
        throw EFOpenError("Cannot open file \"" + arcFileName + "\"");
    if (!CopyAll(mod.get(), out.get()) || !CopyAll(arc.get(), out.get()) ||
        std::fflush(out.get()) != 0)
        throw EInOutError("Cannot write file \"" + outName + "\"");
    return 0;
}

int TSevenZip32::CheckArchive(const std::string& arcFileName, int mode, int flags) {
    int sum;
    if (__builtin_add_overflow(mode, flags, &sum))
        throw EIntOverflow("Integer overflow");
    return Binding().CheckArchive(arcFileName, sum);
}

void TSevenZip32::MakeCommandLine(const std::string& verb, const std::string& arcFileName,
                                  const TArchiverOptions& o, const std::string& baseDir,
                                  const TFileArgs& files, bool useResFile, std::string& cmdLine) {
    // Before the archive name the library reads a quoted -x! word as an exclusion.
    RefuseSwitchLikeArchive(arcFileName, {"-x!"});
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
    cmd.Add("-ms=off");
    if (o.n() > 0)
        cmd.Add("-hide");
    if (o.r() == 0)
        cmd.Add("-r-");
    if (o.r() > 1)
        cmd.Add("-r");
    cmd.AddDir("w", o.w());
    if (o.y() > 0)
        cmd.Add("-y");
    cmd.AddFiles("x!", TFileArgs{o.jx()});
    cmd.AddDir("o", baseDir);
    cmd.Add(o.UserOptions());
    cmd.AddFileName("", arcFileName);
    AddFileNames(cmd, o, files, useResFile);
    const std::string v = (verb == "x" && o.x() == 0) ? "e" : verb;
    cmdLine = v + cmd.Text;
}

} // namespace qd
