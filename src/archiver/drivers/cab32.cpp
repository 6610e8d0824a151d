#include "archiver/drivers/cab32.h"

#include "archiver/drivers/probe.h"
#include "platform/paths.h"

namespace qd {

const TArchiverClass TCab32::ClassInfo{"TCab32", &TCab32::LoadDLL, &TCab32::FreeDLL};

void TCab32::LoadDLL() {
    LoadFamily("CAB 形式書庫", "CAB32.DLL", "Cab");
}

TCab32::TCab32() : TFamilyArchiver(ClassInfo) {}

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

bool IsCabArchive(const std::string& fileName) {
    return ProbeByOpen(&TCab32::LoadDLL, &TCab32::Dll, fileName, false);
}

} // namespace qd
