#include "archiver/drivers/rar32.h"

#include <memory>

#include "archiver/drivers/probe.h"

namespace qd {

namespace {

std::unique_ptr<TArchiverDll> g_rarDll;

TArchiverDll& Binding() {
    return EnsureBinding(g_rarDll, &TRar32::LoadDLL);
}

} // namespace

const TArchiverClass TRar32::ClassInfo{"TRar32", &TRar32::LoadDLL, &TRar32::FreeDLL};

void TRar32::LoadDLL() {
    LoadBinding(g_rarDll, "RAR 形式書庫", "UNRAR32.DLL", "Unrar");
}

void TRar32::FreeDLL() {
    g_rarDll.reset();
}

TArchiverDll* TRar32::Dll() {
    return g_rarDll.get();
}

TRar32::TRar32() : TArchiver(ClassInfo) {}

HARC TRar32::OpenArchive(HWND wnd, const std::string& arcFileName, DWORD mode) {
    return Binding().OpenArchive(wnd, ProbePath(arcFileName), mode);
}

int TRar32::FindFirst(HARC arc, TEntryInfoEx& info, const std::string& wildName) {
    return Binding().FindFirst(arc, wildName, info);
}

int TRar32::FindNext(HARC arc, TEntryInfoEx& info) {
    return Binding().FindNext(arc, info);
}

int TRar32::CloseArchive(HARC arc) {
    return Binding().CloseArchive(arc);
}

int TRar32::ExtractFiles(HWND wnd, const std::string& arcFileName, const TArchiverOptions& options,
                         const std::string& baseDir, const TFileArgs& files, bool,
                         std::string& output) {
    std::string line;
    MakeCommandLine(options.x() == 0 ? "-e" : "-x", arcFileName, options, baseDir, files,
                    options.ResFileUsage().Contains(ruOnUnpack), line);
    CommandLine_ = line;
    return RunCommand(wnd, CommandLine_, output);
}

int TRar32::ExtractMem(HWND wnd, const std::string& arcFileName, const TArchiverOptions& options,
                       const std::string& entryName, BYTE* buffer, DWORD size, DWORD* writeSize) {
    std::string line;
    MakeCommandLine("", arcFileName, options, "", TFileArgs{entryName}, false, line);
    CommandLine_ = line;
    return Binding().ExtractMem(wnd, CommandLine_, buffer, size, nullptr, nullptr, writeSize);
}

int TRar32::CheckArchive(const std::string& arcFileName, int mode, int flags) {
    return Binding().CheckArchive(arcFileName, CheckedSum(mode, flags));
}

bool TRar32::SetOwnerWindow(HWND wnd, ARCHIVERPROC proc) {
    TArchiver::SetOwnerWindow(wnd, proc);
    return Binding().SetOwnerWindowEx(wnd, proc) != 0;
}

bool TRar32::KillOwnerWindow(HWND wnd) {
    const bool ok = Binding().KillOwnerWindowEx(wnd) != 0;
    TArchiver::KillOwnerWindow(wnd);
    return ok;
}

void TRar32::MakeCommandLine(const std::string& verb, const std::string& arcFileName,
                             const TArchiverOptions& o, const std::string& baseDir,
                             const TFileArgs& files, bool useResFile, std::string& cmdLine) {
    TCmdOpt cmd;
    if (o.c() < 1)
        cmd.Add("-u");
    if (o.m() > 0)
        cmd.Add("-y");
    if (o.p() > 0)
        cmd.Add("-s");
    cmd.Add(o.UserOptions());
    AddArchiveAndDir(cmd, arcFileName, baseDir);
    AddFileNames(cmd, o, files, useResFile);
    cmdLine = verb + cmd.Text;
}

int TRar32::RunCommand(HWND wnd, const std::string& cmdLine, std::string& output) {
    return RunBindingCommand(Binding(), wnd, cmdLine, output);
}

bool IsRarArchive(const std::string& fileName) {
    return ProbeByOpen(&TRar32::LoadDLL, &TRar32::Dll, fileName, false);
}

} // namespace qd
