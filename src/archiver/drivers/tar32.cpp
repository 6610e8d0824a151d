/*
 * Three drivers for tar, tgz and bz2 share TTar32's loader, releaser and one binding. They differ
 * only where MakeCommandLine and DoMakeSfx test the dynamic type with dynamic_cast. TarArchiveType
 * maps the library's type code to an archiver type and never raises.
 */
#include "archiver/drivers/tar32.h"

#include "archiver/drivers/probe.h"
#include "archiver/drivers/zip32.h"
#include "platform/dynlib.h"
#include "platform/paths.h"

namespace qd {

const TArchiverClass TTar32::ClassInfo{"TTar32", &TTar32::LoadDLL, &TTar32::FreeDLL};
// TTgz32 and TBZ232 point at TTar32's functions, so all three drivers load and free the same
// binding.
const TArchiverClass TTgz32::ClassInfo{"TTgz32", &TTar32::LoadDLL, &TTar32::FreeDLL};
const TArchiverClass TBZ232::ClassInfo{"TBZ232", &TTar32::LoadDLL, &TTar32::FreeDLL};

void TTar32::LoadDLL() {
    LoadFamily(QD_TR("Archiver", "tar/tgz/taz/bz2 形式書庫"), "TAR32.DLL", "Tar");
}

TTar32::TTar32() : TFamilyArchiver(ClassInfo) {}
TTgz32::TTgz32() : TTar32(ClassInfo) {}
TBZ232::TBZ232() : TTar32(ClassInfo) {}

int TTar32::DoExtractFiles(const TArchiveOp& op, std::string& output) {
    return FileCommand("x", op.WithResFileUsage(ruOnUnpack), output);
}

int TTar32::DoPackFiles(const TArchiveOp& op, std::string& output) {
    return FileCommand("c", op.WithResFileUsage(ruOnPack), output);
}

int TTar32::DoMakeSfx(const TArchiveOp& op, std::string&) {
    const std::string& arcFileName = op.ArcFileName;
    // The dynamic type check refuses BZ2 before any file is searched for.
    if (dynamic_cast<const TBZ232*>(this))
        throw EArchiver(QD_TR("Archiver", "BZ2 形式書庫は自己解凍形式にできません。"));
    char found[512];
    // Only the search path is tried; no installation folder is looked up.
    const DWORD n = SearchPathA(nullptr, "kmtarsef.exe", nullptr, sizeof found, found, nullptr);
    if (n == 0 || n >= sizeof found)
        throw ESfxNoRequiredFile("tar/tgz", "", "kmtarsef.exe");
    const std::string outName = SfxOutputName(arcFileName, op.BaseDir, ".EXE");
    CheckSfxOutput(outName, arcFileName, found);
    // JoinSfxModule joins the module and the archive into the output.
    JoinSfxModule(found, arcFileName, outName);
    return 0;
}

int TTar32::DoExtractMem(const TArchiveOp& op, const std::string& entryName, BYTE* buffer,
                         DWORD size, DWORD* writeSize) {
    return MemCommand(op, entryName, buffer, size, writeSize);
}

int TTar32::DoCheckArchive(const std::string& arcFileName, int mode, int flags) {
    return Binding().CheckArchive(arcFileName, CheckedSum(mode, flags));
}

void TTar32::MakeCommandLine(const std::string& verb, const TArchiveOp& op, std::string& cmdLine) {
    const TArchiverOptions& o = op.Options;
    TCmdOpt cmd;
    // SeparateValue is set before any switch is added, so it applies to every switch that follows.
    cmd.SeparateValue = true;
    // a above 0 sends "-AH", a of 0 sends "-I", and a negative a sends neither.
    if (o.a() > 0)
        cmd.Add("-AH");
    if (o.a() == 0)
        cmd.Add("-I");
    // The dialog is turned off only when there is no owner window.
    if (!HasOwnerWindow() && o.n() > 0)
        cmd.Add("--display-dialog=0");
    if (o.o() > 0)
        cmd.Add("-g");
    cmd.AddSwitch("-check-all-path=", o.p());
    cmd.AddSwitch("-use-directory=", o.x());
    if (dynamic_cast<const TTgz32*>(this)) {
        // A jm of 1 or more sends the level with the switch; otherwise plain "-z" is sent (and
        // "-B" for bz2 below).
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
    // An empty archive name or base directory is left off the line entirely.
    if (!op.ArcFileName.empty())
        cmd.AddFileName("f", op.ArcFileName);
    if (!op.BaseDir.empty())
        cmd.AddDir("o", op.BaseDir);
    AddFileNames(cmd, o, op.Files, op.UseResFile);
    cmdLine = verb + cmd.Text;
}

TArchiverType TarArchiveType(const std::string& fileName) {
    try {
        TTar32::LoadDLL();
        // Codes 1 to 7 map to tar, tgz or bz2; any other code, or an exception while loading or
        // querying, gives atNone.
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
