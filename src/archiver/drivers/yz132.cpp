/*
 * Drives the YZ1 archive family through one shared library binding. TYZ1Dll wraps whichever
 * library loaded and adds two optional entries for passwords. Its FindFirst retries after asking
 * the user for a password, using the window that the preceding OpenArchive recorded. TYZ1 turns
 * options into command lines run through FileCommand, builds self-extractors by joining a module,
 * the archive and a size trailer, and checks archives. IsYz1Archive probes a file by opening it
 * through the same binding.
 */
#include "archiver/drivers/yz132.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <memory>

#include "archiver/drivers/probe.h"
#include "archiver/drivers/szip32.h"
#include "platform/dynlib.h"

namespace qd {

// TYZ1::LoadDLL walks this list in order and keeps the first library that loads, so the order sets
// the preference.
const std::vector<std::string> Yz1DllNames{"YYZ32.DLL", "YZ1.DLL"};

namespace {

// The library's answer for an archive that needs a password.
constexpr int kPasswordNeeded = 0x800A;
// Caps how many times FindFirst calls the library while it keeps answering kPasswordNeeded.
constexpr int kMaxFindFirstCalls = 4;

UiText Yz1Family() {
    return QD_TR("Archiver", "YZ1 形式書庫");
}

// The full path found on the default search path. It is empty when nothing is found, or when
// SearchPathA reports a length that does not fit the 512-byte buffer.
std::string FindModule(const char* name) {
    char found[512];
    const DWORD n = SearchPathA(nullptr, name, nullptr, sizeof found, found, nullptr);
    return (n == 0 || n >= sizeof found) ? std::string() : std::string(found);
}

} // namespace

// ---- TYZ1Dll ------------------------------------------------------------------------

TYZ1Dll::TYZ1Dll(const std::string& dllName)
    : TArchiverDll(Yz1Family(), dllName, "Yz1", laNoneOnThisSystem) {}

// Forgets the optional entries before the base unload, so a later Load resolves them again from
// the module that is then loaded.
void TYZ1Dll::Unload() {
    FSetDefaultPassword = nullptr;
    FPasswordDialog = nullptr;
    TArchiverDll::Unload();
}

// The window is kept so a later FindFirst on this archive can own its password dialog.
HARC TYZ1Dll::OpenArchive(HWND wnd, const std::string& arcFile, DWORD mode) {
    PasswordOwner_ = wnd;
    return TArchiverDll::OpenArchive(wnd, arcFile, mode);
}

// Each kPasswordNeeded answer asks the user for a password, sets it on the archive and calls the
// library again. Any other answer is returned at once. A dialog result below zero also returns the
// library's answer, and that includes -1 when the library lacks the dialog entry.
int TYZ1Dll::FindFirst(HARC arc, const std::string& wildName, TEntryInfoEx& info) {
    int result = 0;
    for (int call = 0; call < kMaxFindFirstCalls; ++call) {
        result = TArchiverDll::FindFirst(arc, wildName, info);
        if (result != kPasswordNeeded)
            return result;
        char password[256] = {};
        if (PasswordDialog(PasswordOwner_, password, sizeof password) < 0)
            return result;
        // Forces a terminator so the conversion to std::string stops inside the buffer even when
        // the dialog fills all 256 bytes.
        password[sizeof password - 1] = '\0';
        SetDefaultPassword(arc, password);
    }
    return result;
}

// Load comes first so ResolveEntry has a module to search. The entry is optional, so a library
// without it yields -1 instead of an exception.
int TYZ1Dll::SetDefaultPassword(HARC arc, const std::string& password) {
    Load();
    if (!ResolveEntry(FSetDefaultPassword, Prefix() + "SetDefaultPassword", false))
        return -1;
    return FSetDefaultPassword(arc, password.c_str());
}

int TYZ1Dll::PasswordDialog(HWND wnd, char* buffer, DWORD size) {
    Load();
    if (!ResolveEntry(FPasswordDialog, Prefix() + "PasswordDialog", false))
        return -1;
    return FPasswordDialog(wnd, buffer, size);
}

// ---- TYZ1 ---------------------------------------------------------------------------

const TArchiverClass TYZ1::ClassInfo{"TYZ1", &TYZ1::LoadDLL, &TYZ1::FreeDLL};

// binding_ is shared by the family, so an existing binding is kept. A library that throws while
// loading is dropped before the next name is tried, so no half-loaded binding remains.
void TYZ1::LoadDLL() {
    if (binding_)
        return;
    for (const std::string& name : Yz1DllNames) {
        binding_ = std::make_unique<TYZ1Dll>(name);
        try {
            binding_->Load();
            return;
        } catch (...) {
            binding_.reset();
        }
    }
    throw ENoArchiverDLL::Unsupported(Yz1Family());
}

TYZ1::TYZ1() : TFamilyArchiver(ClassInfo) {}

int TYZ1::DoExtractFiles(const TArchiveOp& op, std::string& output) {
    return FileCommand("x", op, output);
}

int TYZ1::DoPackFiles(const TArchiveOp& op, std::string& output) {
    return FileCommand("c", op, output);
}

int TYZ1::DoMakeSfx(const TArchiveOp& op, std::string&) {
    const std::string& arcFileName = op.ArcFileName;
    std::string module;
    if (op.Options.gw() <= 0) {
        module = FindModule("yzdos16.sfx");
        if (module.empty())
            throw EArchiver(QD_TR(
                "Archiver", "yz1 書庫からのDOS自己解凍書庫の作成には yzdos16.sfx が必要です。"));
    } else {
        module = FindModule("yzw32cui.sfx");
        if (module.empty())
            module = FindModule("yzdec.exe");
        if (module.empty())
            throw EArchiver(QD_TR("Archiver", "yz1 書庫からのWin32自己解凍書庫の作成には "
                                              "yzw32cui.sfx か yzdec.exe が必要です。"));
    }
    const std::string outName = SfxOutputName(arcFileName, op.BaseDir, ".exe");
    // The output name is checked against the archive and module before any file is opened or
    // created.
    CheckSfxOutput(outName, arcFileName, module);
    FilePtr arc = OpenSfxInput(arcFileName);
    struct stat st {};
    if (fstat(fileno(arc.get()), &st) != 0)
        throw EInOutError(QD_TR("Archiver", "Cannot read file \"%1\"").Arg(arcFileName));
    // The trailer holds the size in 32 bits: a larger archive cannot be described.
    if (static_cast<uint64_t>(st.st_size) > UINT32_MAX)
        throw EInOutError(
            QD_TR("Archiver", "The archive \"%1\" is too large for a self-extracting archive")
                .Arg(arcFileName));
    const uint32_t size = static_cast<uint32_t>(st.st_size);
    FilePtr out = CreateSfxOutput(outName);
    FilePtr mod = OpenSfxInput(module);
    // Big-endian bytes of the archive size: a size of 0x00012345 is written as 00 01 23 45 after
    // the archive.
    const char trailer[4] = {static_cast<char>(size >> 24), static_cast<char>(size >> 16),
                             static_cast<char>(size >> 8), static_cast<char>(size)};
    WriteSfx(mod.get(), arc.get(), out.get(), outName, std::string_view(trailer, sizeof trailer));
    return 0;
}

int TYZ1::DoCheckArchive(const std::string& arcFileName, int mode, int flags) {
    // The library receives mode and flags folded into one mode value by CheckedSum.
    return Binding().CheckArchive(arcFileName, CheckedSum(mode, flags));
}

void TYZ1::MakeCommandLine(const std::string& verb, const TArchiveOp& op, std::string& cmdLine) {
    const TArchiverOptions& o = op.Options;
    // The speed mode m chooses the library's y level; level 2 also forces c to 2.
    int c = o.c();
    int y = -1;
    switch (o.m()) {
    case 0:
    case 2:
        y = 2;
        break;
    case 1:
        y = 1;
        break;
    case 9:
        y = 0;
        break;
    default:
        break;
    }
    // For example, m=0 with c=5 gives y=2, so the switches become c2 and y2. An m outside 0, 1, 2
    // and 9 leaves y at -1.
    if (y == 2)
        c = 2;
    TCmdOpt cmd;
    cmd.Add("-+");
    cmd.AddSwitch("c", c);
    cmd.AddSwitch("y", y);
    // The switch is also added whenever an owner window is set, even when n is 0.
    if (o.n() > 0 || HasOwnerWindow())
        cmd.Add("-i");
    cmd.AddSwitch("z", o.p());
    cmd.AddSwitch("x", o.x());
    EndCommandLine(cmd, verb, op, cmdLine);
}

bool IsYz1Archive(const std::string& fileName) {
    // The lambda hands ProbeByOpen the binding as its TArchiverDll base, after ProbeByOpen runs
    // TYZ1::LoadDLL.
    return ProbeByOpen(
        &TYZ1::LoadDLL, [] { return static_cast<TArchiverDll*>(TYZ1::Dll()); }, fileName, true);
}

} // namespace qd
