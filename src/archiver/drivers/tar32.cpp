#include "archiver/drivers/tar32.h"

#include "archiver/drivers/probe.h"
#include "archiver/drivers/zip32.h"
#include "platform/dynlib.h"
#include "platform/paths.h"

namespace qd {

const TArchiverClass TTar32::ClassInfo{"TTar32", &TTar32::LoadDLL, &TTar32::FreeDLL};
const TArchiverClass TTgz32::ClassInfo{"TTgz32", &TTar32::LoadDLL, &TTar32::FreeDLL};
const TArchiverClass TBZ232::ClassInfo{"TBZ232", &TTar32::LoadDLL, &TTar32::FreeDLL};

void TTar32::LoadDLL() {
    LoadFamily("tar/tgz/taz/bz2 形式書庫", "TAR32.DLL", "Tar");
}

TTar32::TTar32() : TFamilyArchiver(ClassInfo) {}
TTgz32::TTgz32() : TTar32(ClassInfo) {}
TBZ232::TBZ232() : TTar32(ClassInfo) {}

int TTar32::ExtractFiles(HWND wnd, const std::string& arcFileName, const TArchiverOptions& options,
                         const std::string& baseDir, const TFileArgs& files, bool,
                         std::string& output) {
    return FileCommand("x", wnd, arcFileName, options, baseDir, files,
                       options.ResFileUsage().Contains(ruOnUnpack), output);
}

int TTar32::PackFiles(HWND wnd, const std::string& arcFileName, const TArchiverOptions& options,
                      const std::string& baseDir, const TFileArgs& files, bool,
                      std::string& output) {
    return FileCommand("c", wnd, arcFileName, options, baseDir, files,
                       options.ResFileUsage().Contains(ruOnPack), output);
}

int TTar32::MakeSfx(HWND, const std::string& arcFileName, const TArchiverOptions&,
                    const std::string& outDir, std::string&) {
    if (dynamic_cast<const TBZ232*>(this))
        throw EArchiver("BZ2 形式書庫は自己解凍形式にできません。");
    char found[512];
    const DWORD n = SearchPathA(nullptr, "kmtarsef.exe", nullptr, sizeof found, found, nullptr);
    if (n == 0 || n >= sizeof found)
        throw ESfxNoRequiredFile("tar/tgz", "", "kmtarsef.exe");
    const std::string outName = SfxOutputName(arcFileName, outDir, ".EXE");
    CheckSfxOutput(outName, arcFileName, found);
    JoinSfxModule(found, arcFileName, outName);
    return 0;
}

int TTar32::ExtractMem(HWND wnd, const std::string& arcFileName, const TArchiverOptions& options,
                       const std::string& entryName, BYTE* buffer, DWORD size, DWORD* writeSize) {
    std::string line;
    MakeCommandLine("", arcFileName, options, "", TFileArgs{entryName}, false, line);
    CommandLine_ = line;
    return Binding().ExtractMem(wnd, CommandLine_, buffer, size, nullptr, nullptr, writeSize);
}

int TTar32::CheckArchive(const std::string& arcFileName, int mode, int flags) {
    int sum;
    if (__builtin_add_overflow(mode, flags, &sum))
        throw EIntOverflow("Integer overflow");
    return Binding().CheckArchive(arcFileName, sum);
}

void TTar32::MakeCommandLine(const std::string& verb, const std::string& arcFileName,
                             const TArchiverOptions& o, const std::string& baseDir,
                             const TFileArgs& files, bool useResFile, std::string& cmdLine) {
    TCmdOpt cmd;
    cmd.SeparateValue = true;
    if (o.a() > 0)
        cmd.Add("-AH");
    if (o.a() == 0)
        cmd.Add("-I");
    if (!HasOwnerWindow() && o.n() > 0)
        cmd.Add("--display-dialog=0");
    if (o.o() > 0)
        cmd.Add("-g");
    cmd.AddSwitch("-check-all-path=", o.p());
    cmd.AddSwitch("-use-directory=", o.x());
    if (dynamic_cast<const TTgz32*>(this)) {
        if (o.jm() >= 1)
            cmd.AddSwitch("z", o.jm());
        else
            cmd.Add("-z");
    }
    if (dynamic_cast<const TBZ232*>(this)) {
        if (o.jm() >= 1)
            cmd.AddSwitch("B", o.jm());
        else
            cmd.Add("-B");
    }
    cmd.Add(o.UserOptions());
    if (!arcFileName.empty())
        cmd.AddFileName("f", arcFileName);
    if (!baseDir.empty())
        cmd.AddDir("o", baseDir);
    AddFileNames(cmd, o, files, useResFile);
    cmdLine = verb + cmd.Text;
}

TArchiverType TarArchiveType(const std::string& fileName) {
    try {
        TTar32::LoadDLL();
        switch (TTar32::Dll()->GetArchiveType(fileName)) {
        case 1:
            return atTar;
        case 2:
        case 3:
        case 4:
        case 5:
            return atTgz;
        case 6:
        case 7:
            return atBZ2;
        default:
            return atNone;
        }
    } catch (...) {
        return atNone;
    }
}

} // namespace qd
