#include "archiver/drivers/bga32.h"

#include "archiver/drivers/probe.h"

namespace qd {

const TArchiverClass TBGA32::ClassInfo{"TBGA32", &TBGA32::LoadDLL, &TBGA32::FreeDLL};

void TBGA32::LoadDLL() {
    LoadFamily("BGA 形式書庫", "BGA32.DLL", "Bga");
}

TBGA32::TBGA32() : TFamilyArchiver(ClassInfo) {}

int TBGA32::ExtractFiles(HWND wnd, const std::string& arcFileName, const TArchiverOptions& options,
                         const std::string& baseDir, const TFileArgs& files, bool useResFile,
                         std::string& output) {
    return FileCommand("x", wnd, arcFileName, options, baseDir, files, useResFile, output);
}

int TBGA32::PackFiles(HWND wnd, const std::string& arcFileName, const TArchiverOptions& options,
                      const std::string& baseDir, const TFileArgs& files, bool useResFile,
                      std::string& output) {
    return FileCommand("a", wnd, arcFileName, options, baseDir, files, useResFile, output);
}

int TBGA32::DeleteFiles(HWND wnd, const std::string& arcFileName, const TArchiverOptions& options,
                        const std::string&, const TFileArgs& files, bool, std::string& output) {
    return FileCommand("d", wnd, arcFileName, options, "", files,
                       options.ResFileUsage().Contains(ruOnRemoveItem), output);
}

int TBGA32::MakeSfx(HWND wnd, const std::string& arcFileName, const TArchiverOptions& options,
                    const std::string& outDir, std::string& output) {
    return FileCommand("s", wnd, arcFileName, options, outDir, {},
                       options.ResFileUsage().Contains(ruOnRemoveItem), output);
}

int TBGA32::CheckArchive(const std::string& arcFileName, int mode, int flags) {
    return Binding().CheckArchive(arcFileName, CheckedSum(mode == 2 ? 1 : mode, flags));
}

void TBGA32::MakeCommandLine(const std::string& verb, const std::string& arcFileName,
                             const TArchiverOptions& o, const std::string& baseDir,
                             const TFileArgs& files, bool useResFile, std::string& cmdLine) {
    TCmdOpt cmd;
    if (o.a() > 0)
        cmd.Add("-a");
    cmd.Add(o.c() > 0 ? "-o" : "-n");
    if (o.n() > 0 || HasOwnerWindow())
        cmd.Add("-i");
    if (o.r() > 0)
        cmd.Add("-r");
    if (o.x() < 1)
        cmd.Add("-j");
    cmd.AddSwitch("l", o.jm());
    cmd.Add(o.UserOptions());
    AddArchiveAndDir(cmd, arcFileName, baseDir);
    AddFileNames(cmd, o, files, useResFile);
    cmdLine = verb + cmd.Text;
}

bool IsBgaArchive(const std::string& fileName) {
    return ProbeByOpen(&TBGA32::LoadDLL, &TBGA32::Dll, fileName, true);
}

} // namespace qd
