#include "archiver/drivers/bga32.h"

#include <memory>

#include "archiver/drivers/probe.h"

namespace qd {

namespace {

std::unique_ptr<TArchiverDll> g_bgaDll;

TArchiverDll& Binding() {
    return EnsureBinding(g_bgaDll, &TBGA32::LoadDLL);
}

} // namespace

const TArchiverClass TBGA32::ClassInfo{"TBGA32", &TBGA32::LoadDLL, &TBGA32::FreeDLL};

void TBGA32::LoadDLL() {
    LoadBinding(g_bgaDll, "BGA 形式書庫", "BGA32.DLL", "Bga");
}

void TBGA32::FreeDLL() {
    g_bgaDll.reset();
}

TArchiverDll* TBGA32::Dll() {
    return g_bgaDll.get();
}

TBGA32::TBGA32() : TArchiver(ClassInfo) {}

HARC TBGA32::OpenArchive(HWND wnd, const std::string& arcFileName, DWORD mode) {
    return Binding().OpenArchive(wnd, ProbePath(arcFileName), mode);
}

int TBGA32::FindFirst(HARC arc, TEntryInfoEx& info, const std::string& wildName) {
    return Binding().FindFirst(arc, wildName, info);
}

int TBGA32::FindNext(HARC arc, TEntryInfoEx& info) {
    return Binding().FindNext(arc, info);
}

int TBGA32::CloseArchive(HARC arc) {
    return Binding().CloseArchive(arc);
}

int TBGA32::FileCommand(const char* verb, HWND wnd, const std::string& arcFileName,
                        const TArchiverOptions& options, const std::string& baseDir,
                        const TFileArgs& files, bool useResFile, std::string& output) {
    std::string line;
    MakeCommandLine(verb, arcFileName, options, baseDir, files, useResFile, line);
    CommandLine_ = line;
    return RunCommand(wnd, CommandLine_, output);
}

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

bool TBGA32::SetOwnerWindow(HWND wnd, ARCHIVERPROC proc) {
    TArchiver::SetOwnerWindow(wnd, proc);
    return Binding().SetOwnerWindowEx(wnd, proc) != 0;
}

bool TBGA32::KillOwnerWindow(HWND wnd) {
    const bool ok = Binding().KillOwnerWindowEx(wnd) != 0;
    TArchiver::KillOwnerWindow(wnd);
    return ok;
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

int TBGA32::RunCommand(HWND wnd, const std::string& cmdLine, std::string& output) {
    return RunBindingCommand(Binding(), wnd, cmdLine, output);
}

bool IsBgaArchive(const std::string& fileName) {
    return ProbeByOpen(&TBGA32::LoadDLL, &TBGA32::Dll, fileName, true);
}

} // namespace qd
