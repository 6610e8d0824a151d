#include "archiver/drivers/lha32.h"

#include "archiver/drivers/probe.h"
#include "platform/paths.h"

namespace qd {

const TArchiverClass TLha32::ClassInfo{"TLha32", &TLha32::LoadDLL, &TLha32::FreeDLL};

void TLha32::LoadDLL() {
    LoadFamily("LHA 形式書庫", "UNLHA32.DLL", "Unlha");
}

TLha32::TLha32() : TFamilyArchiver(ClassInfo) {}

HARC TLha32::OpenArchive(HWND wnd, const std::string& arcFileName, DWORD mode) {
    return Binding().OpenArchive(wnd, ExpandFileName(arcFileName), mode);
}

int TLha32::ExtractFiles(HWND wnd, const std::string& arcFileName, const TArchiverOptions& options,
                         const std::string& baseDir, const TFileArgs& files, bool,
                         std::string& output) {
    return FileCommand("x", wnd, arcFileName, options, baseDir, files,
                       options.ResFileUsage().Contains(ruOnUnpack), output);
}

int TLha32::PackFiles(HWND wnd, const std::string& arcFileName, const TArchiverOptions& options,
                      const std::string& baseDir, const TFileArgs& files, bool,
                      std::string& output) {
    return FileCommand("u", wnd, arcFileName, options, baseDir, files,
                       options.ResFileUsage().Contains(ruOnPack), output);
}

int TLha32::DeleteFiles(HWND wnd, const std::string& arcFileName, const TArchiverOptions& options,
                        const std::string&, const TFileArgs& files, bool, std::string& output) {
    return FileCommand("d", wnd, arcFileName, options, "", files,
                       options.ResFileUsage().Contains(ruOnRemoveItem), output);
}

int TLha32::UpdateFiles(HWND wnd, const std::string& arcFileName, const TArchiverOptions& options,
                        const std::string& baseDir, const TFileArgs& files, bool,
                        std::string& output) {
    return FileCommand("f", wnd, arcFileName, options, baseDir, files,
                       options.ResFileUsage().Contains(ruOnUpdate), output);
}

int TLha32::MakeSfx(HWND wnd, const std::string& arcFileName, const TArchiverOptions& options,
                    const std::string& outDir, std::string& output) {
    return FileCommand("s", wnd, arcFileName, options, outDir, {}, false, output);
}

int TLha32::ExtractMem(HWND wnd, const std::string& arcFileName, const TArchiverOptions& options,
                       const std::string& entryName, BYTE* buffer, DWORD size, DWORD* writeSize) {
    std::string line;
    MakeCommandLine("", arcFileName, options, "", TFileArgs{entryName}, false, line);
    CommandLine_ = line;
    return Binding().ExtractMem(wnd, CommandLine_, buffer, size, nullptr, nullptr, writeSize);
}

int TLha32::CheckArchive(const std::string& arcFileName, int mode, int flags) {
    int sum;
    if (__builtin_add_overflow(mode, flags, &sum))
        throw EIntOverflow("Integer overflow");
    return Binding().CheckArchive(arcFileName, sum);
}

void TLha32::MakeCommandLine(const std::string& verb, const std::string& arcFileName,
                             const TArchiverOptions& o, const std::string& baseDir,
                             const TFileArgs& files, bool useResFile, std::string& cmdLine) {
    // Before the archive name the library reads these quoted words as its text switches.
    RefuseSwitchLikeArchive(arcFileName, {"-jx", "-jo", "-jz", "-gr"});
    TCmdOpt cmd;
    cmd.Add("-+");
    for (auto [name, value] : {std::pair{"a", o.a()},
                               {"c", o.c()},
                               {"e", o.e()},
                               {"f", o.f()},
                               {"h", o.h()},
                               {"i", o.i()},
                               {"l", o.l()},
                               {"m", o.m()}})
        cmd.AddSwitch(name, value);
    cmd.AddSwitch("n", HasOwnerWindow() ? 1 : o.n());
    for (auto [name, value] : {std::pair{"o", o.o()},
                               {"p", o.p()},
                               {"r", o.r()},
                               {"s", o.s()},
                               {"t", o.t()},
                               {"u", o.u()}})
        cmd.AddSwitch(name, value);
    cmd.AddDir("w", o.w());
    for (auto [name, value] : {std::pair{"x", o.x()},
                               {"y", o.y()},
                               {"z", o.z()},
                               {"jc", o.jc()},
                               {"jd", o.jd()},
                               {"je", o.je()},
                               {"jf", o.jf()},
                               {"jh", o.jh()},
                               {"ji", o.ji()},
                               {"jm", o.jm()},
                               {"jn", o.jn()}})
        cmd.AddSwitch(name, value);
    cmd.AddString("jo", o.jo());
    cmd.AddString("job", o.job());
    for (auto [name, value] : {std::pair{"jp", o.jp()},
                               {"jr", o.jr()},
                               {"jsb", o.jsb()},
                               {"jsc", o.jsc()},
                               {"jsd", o.jsd()},
                               {"jse", o.jse()},
                               {"jsf", o.jsf()},
                               {"jsl", o.jsl()},
                               {"jso", o.jso()},
                               {"jss", o.jss()},
                               {"jst", o.jst()},
                               {"jsv", o.jsv()},
                               {"jsz", o.jsz()},
                               {"jw", o.jw()}})
        cmd.AddSwitch(name, value);
    cmd.AddFiles("jx", TFileArgs{o.jx()});
    for (auto [name, value] : {std::pair{"jyc", o.jyc()},
                               {"jyd", o.jyd()},
                               {"jyk", o.jyk()},
                               {"jyn", o.jyn()},
                               {"jyo", o.jyo()}})
        cmd.AddSwitch(name, value);
    cmd.AddString("jz", o.jz());
    for (auto [name, value] : {std::pair{"ga", o.ga()},
                               {"gd", o.gd()},
                               {"ge", o.ge()},
                               {"gf", o.gf()},
                               {"gj", o.gj()},
                               {"gm", o.gm()},
                               {"gn", o.gn()},
                               {"go", o.go()},
                               {"gp", o.gp()}})
        cmd.AddSwitch(name, value);
    cmd.AddString("gr", o.gr());
    for (auto [name, value] : {std::pair{"gs", o.gs()}, {"gu", o.gu()}, {"gw", o.gw()}})
        cmd.AddSwitch(name, value);
    cmd.Add(o.UserOptions());
    AddArchiveAndDir(cmd, arcFileName, baseDir);
    AddFileNames(cmd, o, files, useResFile);
    cmdLine = verb + cmd.Text;
}

bool IsLhaArchive(const std::string& fileName) {
    try {
        TLha32::LoadDLL();
        TArchiverDll* dll = TLha32::Dll();
        const std::string path = ExpandFileName(fileName);
        if (dll->CheckArchive(path, 16) == 0)
            return false;
        HARC arc = dll->OpenArchive(nullptr, path, 0x800002);
        dll->CloseArchive(arc);
        return arc != nullptr;
    } catch (...) {
        return false;
    }
}

} // namespace qd
