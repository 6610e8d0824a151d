/*
 * Turns each archive operation into a one-letter verb plus a command line for the LHA library, and
 * runs it through the family binding that every LHA driver shares. The Do* methods pick the verb
 * and adjust the operation, then hand it to FileCommand or MemCommand. Those call back into
 * MakeCommandLine, which writes the switches in a fixed order before EndCommandLine finishes the
 * line. IsLhaArchive answers the probe outside any driver instance by loading the family itself.
 */
#include "archiver/drivers/lha32.h"

#include "archiver/drivers/probe.h"
#include "platform/paths.h"

namespace qd {

// Registers the driver name with the static load and free functions, so the family machinery can
// create and release the shared binding without a driver instance.
const TArchiverClass TLha32::ClassInfo{"TLha32", &TLha32::LoadDLL, &TLha32::FreeDLL};

void TLha32::LoadDLL() {
    LoadFamily(QD_TR("Archiver", "LHA 形式書庫"), "UNLHA32.DLL", "Unlha");
}

TLha32::TLha32() : TFamilyArchiver(ClassInfo) {}

// The archive name is expanded to a full path before the library sees it.
HARC TLha32::DoOpenArchive(HWND wnd, const std::string& arcFileName, DWORD mode) {
    return Binding().OpenArchive(wnd, ExpandFileName(arcFileName), mode);
}

int TLha32::DoExtractFiles(const TArchiveOp& op, std::string& output) {
    return FileCommand("x", op.WithResFileUsage(ruOnUnpack), output);
}

int TLha32::DoPackFiles(const TArchiveOp& op, std::string& output) {
    return FileCommand("u", op.WithResFileUsage(ruOnPack), output);
}

int TLha32::DoDeleteFiles(const TArchiveOp& op, std::string& output) {
    // Deletion clears the base directory, so no folder is put on the line for it.
    return FileCommand("d", op.WithBaseDir("").WithResFileUsage(ruOnRemoveItem), output);
}

int TLha32::DoUpdateFiles(const TArchiveOp& op, std::string& output) {
    return FileCommand("f", op.WithResFileUsage(ruOnUpdate), output);
}

int TLha32::DoMakeSfx(const TArchiveOp& op, std::string& output) {
    // The self-extractor operation is rebuilt from only the window, archive name, options and base
    // directory, so it carries none of the file list or resource-file setting of op.
    return FileCommand("s", {op.Wnd, op.ArcFileName, op.Options, op.BaseDir}, output);
}

int TLha32::DoExtractMem(const TArchiveOp& op, const std::string& entryName, BYTE* buffer,
                         DWORD size, DWORD* writeSize) {
    return MemCommand(op, entryName, buffer, size, writeSize);
}

int TLha32::DoCheckArchive(const std::string& arcFileName, int mode, int flags) {
    // CheckedSum raises before the library is called, so an overflowing mode never reaches
    // CheckArchive.
    return Binding().CheckArchive(arcFileName, CheckedSum(mode, flags));
}

void TLha32::MakeCommandLine(const std::string& verb, const TArchiveOp& op, std::string& cmdLine) {
    const TArchiverOptions& o = op.Options;
    // Before the archive name the library reads these quoted words as its text switches.
    RefuseSwitchLikeArchive(op.ArcFileName, {"-jx", "-jo", "-jz", "-gr"});
    TCmdOpt cmd;
    // The order of the Add calls below is the order of the switches on the line, starting with
    // "-+".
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
    // With an owner window, n is always sent as 1, whatever the option holds.
    cmd.AddSwitch("n", HasOwnerWindow() ? 1 : o.n());
    for (auto [name, value] : {std::pair{"o", o.o()},
                               {"p", o.p()},
                               {"r", o.r()},
                               {"s", o.s()},
                               {"t", o.t()},
                               {"u", o.u()}})
        cmd.AddSwitch(name, value);
    // w is added as a directory, not as a numeric switch.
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
    // jo and job are string-valued, so they go through AddString rather than AddSwitch.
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
    // The jx exclusions are wrapped as a file list so that they are added through the list path.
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
    // EndCommandLine receives the switches built so far together with the verb and the operation.
    EndCommandLine(cmd, verb, op, cmdLine);
}

bool IsLhaArchive(const std::string& fileName) {
    try {
        TLha32::LoadDLL();
        TArchiverDll* dll = TLha32::Dll();
        const std::string path = ExpandFileName(fileName);
        // A zero result from CheckArchive rejects the file without opening it.
        if (dll->CheckArchive(path, 16) == 0)
            return false;
        // The handle is closed whatever it is; only whether it was non-null is kept as the answer.
        HARC arc = dll->OpenArchive(nullptr, path, 0x800002);
        dll->CloseArchive(arc);
        return arc != nullptr;
    } catch (...) {
        return false;
    }
}

} // namespace qd
