#include "archiver/drivers/cab32.h"

#include <memory>

#include "archiver/drivers/probe.h"
#include "platform/paths.h"

namespace qd {

namespace {

std::unique_ptr<TArchiverDll> g_cabDll;

TArchiverDll& Binding() {
    return EnsureBinding(g_cabDll, &TCab32::LoadDLL);
}

} // namespace

const TArchiverClass TCab32::ClassInfo{"TCab32", &TCab32::LoadDLL, &TCab32::FreeDLL};

void TCab32::LoadDLL() {
    LoadBinding(g_cabDll, "CAB 形式書庫", "CAB32.DLL", "Cab");
}

void TCab32::FreeDLL() {
    g_cabDll.reset();
}

TArchiverDll* TCab32::Dll() {
    return g_cabDll.get();
}

TCab32::TCab32() : TArchiver(ClassInfo) {}

HARC TCab32::OpenArchive(HWND wnd, const std::string& arcFileName, DWORD mode) {
    return Binding().OpenArchive(wnd, ProbePath(arcFileName), mode);
}

int TCab32::FindFirst(HARC arc, TEntryInfoEx& info, const std::string& wildName) {
    return Binding().FindFirst(arc, wildName, info);
}

int TCab32::FindNext(HARC arc, TEntryInfoEx& info) {
    return Binding().FindNext(arc, info);
}

int TCab32::CloseArchive(HARC arc) {
    return Binding().CloseArchive(arc);
}

int TCab32::FileCommand(const char* verb, HWND wnd, const std::string& arcFileName,
                        const TArchiverOptions& options, const std::string& baseDir,
                        const TFileArgs& files, bool useResFile, std::string& output) {
    std::string line;
    MakeCommandLine(verb, arcFileName, options, baseDir, files, useResFile, line);
    CommandLine_ = line;
    return RunCommand(wnd, CommandLine_, output);
}

int TCab32::ExtractFiles(HWND wnd, const std::string& arcFileName, const TArchiverOptions& options,
                         const std::string& baseDir, const TFileArgs& files, bool,
                         std::string& output) {
    return FileCommand("-x", wnd, ProbePath(arcFileName), options, baseDir, files,
                       options.ResFileUsage().Contains(ruOnUnpack), output);
}

int TCab32::PackFiles(HWND wnd, const std::string& arcFileName, const TArchiverOptions& options,
                      const std::string& baseDir, const TFileArgs& files, bool,
                      std::string& output) {
    return FileCommand("-a", wnd, arcFileName, options, baseDir, files,
                       options.ResFileUsage().Contains(ruOnPack), output);
}

int TCab32::MakeSfx(HWND wnd, const std::string& arcFileName, const TArchiverOptions& options,
                    const std::string& outDir, std::string& output) {
    return FileCommand("-f", wnd, arcFileName, options, outDir, {}, false, output);
}

int TCab32::ExtractMem(HWND wnd, const std::string& arcFileName, const TArchiverOptions& options,
                       const std::string& entryName, BYTE* buffer, DWORD size, DWORD* writeSize) {
    std::string line;
    MakeCommandLine("", arcFileName, options, "", TFileArgs{entryName}, false, line);
    CommandLine_ = line;
    return Binding().ExtractMem(wnd, CommandLine_, buffer, size, nullptr, nullptr, writeSize);
}

int TCab32::CheckArchive(const std::string& arcFileName, int mode, int flags) {
    return Binding().CheckArchive(arcFileName, CheckedSum(mode, flags));
}

bool TCab32::SetOwnerWindow(HWND wnd, ARCHIVERPROC proc) {
    TArchiver::SetOwnerWindow(wnd, proc);
    return Binding().SetOwnerWindowEx(wnd, proc) != 0;
}

bool TCab32::KillOwnerWindow(HWND wnd) {
    const bool ok = Binding().KillOwnerWindowEx(wnd) != 0;
    TArchiver::KillOwnerWindow(wnd);
    return ok;
}

void TCab32::MakeCommandLine(const std::string& verb, const std::string& arcFileName,
                             const TArchiverOptions& o, const std::string& baseDir,
                             const TFileArgs& files, bool useResFile, std::string& cmdLine) {
    TCmdOpt cmd;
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
    cmd.Add(o.UserOptions());
    AddArchiveAndDir(cmd, arcFileName, baseDir);
    AddFileNames(cmd, o, files, useResFile);
    cmdLine = verb + cmd.Text;
}

int TCab32::RunCommand(HWND wnd, const std::string& cmdLine, std::string& output) {
    return RunBindingCommand(Binding(), wnd, cmdLine, output);
}

bool IsCabArchive(const std::string& fileName) {
    return ProbeByOpen(&TCab32::LoadDLL, &TCab32::Dll, fileName, false);
}

} // namespace qd
