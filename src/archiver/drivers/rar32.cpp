#include "archiver/drivers/rar32.h"

#include "archiver/drivers/probe.h"

namespace qd {

const TArchiverClass TRar32::ClassInfo{"TRar32", &TRar32::LoadDLL, &TRar32::FreeDLL};

void TRar32::LoadDLL() {
    LoadFamily("RAR 形式書庫", "UNRAR32.DLL", "Unrar");
}

TRar32::TRar32() : TFamilyArchiver(ClassInfo) {}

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

bool IsRarArchive(const std::string& fileName) {
    return ProbeByOpen(&TRar32::LoadDLL, &TRar32::Dll, fileName, false);
}

} // namespace qd
