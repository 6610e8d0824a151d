/*
 * Drives ZIP archives through up to three libraries held by one TZipDll binding. Each library is
 * loaded on its own, and each entry is looked up per call from an ordered list of modules. TZip32
 * picks a library for each operation. Extraction needs UNZIP32.DLL or LMZIP32.DLL. Packing prefers
 * ZIP32J.DLL and falls back to LMZIP32.DLL. Delete, update and the self-extractor fix-up go
 * through the "Zip" entry. Every operation builds its line with a Make…CommandLine method, stores
 * it in CommandLine_ and runs it through RunZip or RunUnzip, which use the caller's output string
 * as the buffer. IsZipArchive probes a file with a check and then an open.
 */
#include "archiver/drivers/zip32.h"

#include <cstdio>
#include <memory>

#include "archiver/drivers/filters.h"
#include "archiver/drivers/probe.h"
#include "platform/dynlib.h"
#include "platform/paths.h"

namespace qd {

namespace {

// The three libraries of the family.
constexpr const char* kUnzipDll = "UNZIP32.DLL";
constexpr const char* kZip32jDll = "ZIP32J.DLL";
constexpr const char* kLmZipDll = "LMZIP32.DLL";

// The error raised by ResolveZipEntry when a required entry is exported by none of the modules it
// was asked of.
EEntryNotFound MissingZipEntry(const std::string& name) {
    return EEntryNotFound(
        QD_TR("Archiver", "%1 のエントリが DLL に見つかりませんでした。").Arg(name));
}

} // namespace

// ---- TZipDll --------------------------------------------------------------------------

TZipDll::~TZipDll() {
    // Calls TZipDll's own Unload by name, so the three modules are freed when the binding is
    // destroyed.
    TZipDll::Unload();
}

// Each module is loaded only while its handle is still null. A failed load leaves nullptr without
// raising, so a later Load tries that library again.
void TZipDll::Load() {
    if (!UnzipModule_)
        UnzipModule_ = LoadLibraryA(kUnzipDll);
    if (!Zip32jModule_)
        Zip32jModule_ = LoadLibraryA(kZip32jDll);
    if (!LmZipModule_)
        LmZipModule_ = LoadLibraryA(kLmZipDll);
}

// Every handle is freed and nulled, and the two cached command entries are cleared. The base
// Unload then clears the rest.
void TZipDll::Unload() {
    for (HMODULE* m : {&UnzipModule_, &LmZipModule_, &Zip32jModule_}) {
        if (*m) {
            FreeLibrary(*m);
            *m = nullptr;
        }
    }
    ZipEntry_ = nullptr;
    UnZipEntry_ = nullptr;
    TCustomArchiverDll::Unload();
}

HMODULE TZipDll::Module(TZipModule m) const {
    switch (m) {
    case zmUnzip:
        return UnzipModule_;
    case zmZip32j:
        return Zip32jModule_;
    case zmLmZip:
        return LmZipModule_;
    }
    // Reached only for a value outside the enum, which then counts as an unloaded module.
    return nullptr;
}

// Modules are tried in the caller's order and unloaded ones are skipped. For example,
// "UnZipFindFirst" is asked of LMZIP32.DLL as "UnzipFindFirst". "Zip" has 'p' third and is never
// changed. A name already spelt "Unzip…" is asked as it stands of every module.
void* TZipDll::ResolveZipEntry(const std::string& name, std::initializer_list<TZipModule> modules,
                               bool required) const {
    for (TZipModule m : modules) {
        HMODULE h = Module(m);
        if (!h)
            continue;
        std::string exportName = name;
        // LMZIP32.DLL spells its entries with a lower-case z ("Unzip...").
        if (m == zmLmZip && exportName.size() >= 3 && exportName[2] == 'Z')
            exportName[2] = 'z';
        if (void* p = GetProcAddress(h, exportName.c_str()))
            return p;
    }
    if (required)
        throw MissingZipEntry(name);
    return nullptr;
}

// Only UNZIP32.DLL is searched. Once found, the pointer is passed back in as cached, so the lookup
// happens once. On failure, the error names the module's path.
void* TZipDll::ResolveUnzipEntry(void* cached, const std::string& name) const {
    if (cached)
        return cached;
    if (void* p = GetProcAddress(UnzipModule_, name.c_str()))
        return p;
    char path[257];
    GetModuleFileNameA(UnzipModule_, path, sizeof path);
    throw EEntryNotFound(QD_TR("Archiver", "%1 に %2 のエントリが見つかりません。")
                             .Arg(std::string(path))
                             .Arg(name));
}

// Load runs first so a library installed since the last call can be used. The entry is resolved
// again on every call, from ZIP32J.DLL first and then LMZIP32.DLL.
int TZipDll::ZipCommand(HWND wnd, const std::string& cmdLine, char* output, DWORD size) {
    Load();
    ZipEntry_ =
        reinterpret_cast<TArcCommandProc>(ResolveZipEntry("Zip", {zmZip32j, zmLmZip}, true));
    return ZipEntry_(wnd, cmdLine.c_str(), size == 0 ? nullptr : output, size);
}

int TZipDll::UnZipCommand(HWND wnd, const std::string& cmdLine, char* output, DWORD size) {
    Load();
    UnZipEntry_ =
        reinterpret_cast<TArcCommandProc>(ResolveZipEntry("UnZip", {zmUnzip, zmLmZip}, true));
    return UnZipEntry_(wnd, cmdLine.c_str(), size == 0 ? nullptr : output, size);
}

// Open, close and listing prefer LMZIP32.DLL, then ZIP32J.DLL, then UNZIP32.DLL. Each override
// fills the base class's entry pointer before delegating to the base implementation.
HARC TZipDll::OpenArchive(HWND wnd, const std::string& arcFile, DWORD mode) {
    Load();
    FOpenArchive = reinterpret_cast<TArcOpenArchiveProc>(
        ResolveZipEntry("UnZipOpenArchive", {zmLmZip, zmZip32j, zmUnzip}, true));
    return TCustomArchiverDll::OpenArchive(wnd, arcFile, mode);
}

int TZipDll::CloseArchive(HARC arc) {
    Load();
    FCloseArchive = reinterpret_cast<TArcCloseArchiveProc>(
        ResolveZipEntry("UnZipCloseArchive", {zmLmZip, zmZip32j, zmUnzip}, true));
    return TCustomArchiverDll::CloseArchive(arc);
}

int TZipDll::FindFirst(HARC arc, const std::string& wildName, TEntryInfoEx& info) {
    Load();
    FFindFirst = reinterpret_cast<TArcFindFirstProc>(
        ResolveZipEntry("UnZipFindFirst", {zmLmZip, zmZip32j, zmUnzip}, true));
    return TCustomArchiverDll::FindFirst(arc, wildName, info);
}

// Unlike FindFirst, this does not call Load. It depends on the modules loaded by the OpenArchive
// and FindFirst that came before.
int TZipDll::FindNext(HARC arc, TEntryInfoEx& info) {
    FFindNext = reinterpret_cast<TArcFindNextProc>(
        ResolveZipEntry("UnZipFindNext", {zmLmZip, zmZip32j, zmUnzip}, true));
    return TCustomArchiverDll::FindNext(arc, info);
}

// Checking and memory extraction prefer UNZIP32.DLL instead.
int TZipDll::CheckArchive(const std::string& arcFile, int mode) {
    Load();
    FCheckArchive = reinterpret_cast<TArcCheckArchiveProc>(
        ResolveZipEntry("UnZipCheckArchive", {zmUnzip, zmZip32j, zmLmZip}, true));
    return TCustomArchiverDll::CheckArchive(arcFile, mode);
}

int TZipDll::ExtractMem(HWND wnd, const std::string& cmdLine, BYTE* buffer, DWORD size, DWORD* time,
                        WORD* attr, DWORD* writeSize) {
    FExtractMem = reinterpret_cast<TArcExtractMemProc>(
        ResolveZipEntry("UnZipExtractMem", {zmUnzip, zmZip32j, zmLmZip}, true));
    return TCustomArchiverDll::ExtractMem(wnd, cmdLine, buffer, size, time, attr, writeSize);
}

int TZipDll::SetOwnerWindowEx(HWND wnd, ARCHIVERPROC proc) {
    FSetOwnerWindowEx = reinterpret_cast<TArcSetOwnerWindowExProc>(
        ResolveUnzipEntry(reinterpret_cast<void*>(FSetOwnerWindowEx), "UnZipSetOwnerWindowEx"));
    return TCustomArchiverDll::SetOwnerWindowEx(wnd, proc);
}

int TZipDll::KillOwnerWindowEx(HWND wnd) {
    FKillOwnerWindowEx = reinterpret_cast<TArcKillOwnerWindowExProc>(
        ResolveUnzipEntry(reinterpret_cast<void*>(FKillOwnerWindowEx), "UnZipKillOwnerWindowEx"));
    return TCustomArchiverDll::KillOwnerWindowEx(wnd);
}

// The three time entries are optional, so a module lacking them stores nullptr instead of raising.
bool TZipDll::GetWriteTimeEx(HARC arc, FILETIME& time) {
    FGetWriteTimeEx = reinterpret_cast<TArcGetFileTimeProc>(
        ResolveZipEntry("UnzipGetWriteTimeEx", {zmLmZip, zmZip32j, zmUnzip}, false));
    return TCustomArchiverDll::GetWriteTimeEx(arc, time);
}

bool TZipDll::GetCreateTimeEx(HARC arc, FILETIME& time) {
    FGetCreateTimeEx = reinterpret_cast<TArcGetFileTimeProc>(
        ResolveZipEntry("UnZipGetCreateTimeEx", {zmLmZip, zmZip32j, zmUnzip}, false));
    return TCustomArchiverDll::GetCreateTimeEx(arc, time);
}

bool TZipDll::GetAccessTimeEx(HARC arc, FILETIME& time) {
    FGetAccessTimeEx = reinterpret_cast<TArcGetFileTimeProc>(
        ResolveZipEntry("UnZipGetAccessTimeEx", {zmLmZip, zmZip32j, zmUnzip}, false));
    return TCustomArchiverDll::GetAccessTimeEx(arc, time);
}

// ---- TZip32 ---------------------------------------------------------------------------

const TArchiverClass TZip32::ClassInfo{"TZip32", &TZip32::LoadDLL, &TZip32::FreeDLL};

// The binding is created once. Load runs on every call, so modules missing earlier are tried
// again.
void TZip32::LoadDLL() {
    if (!binding_)
        binding_ = std::make_unique<TZipDll>();
    binding_->Load();
}

TZip32::TZip32() : TFamilyArchiver(ClassInfo) {}

int TZip32::DoExtractFiles(const TArchiveOp& op, std::string& output) {
    TZipDll& dll = Binding();
    // The extraction is refused before any line is built when neither extracting library is
    // loaded.
    if (!dll.UnzipModule() && !dll.LmZipModule())
        // The libraries' names are in the text; %1 and %2 are the files looked for here.
        throw EArchiver(
            QD_TR("Archiver", "ZIP 形式書庫の解凍には UNZIP32.DLL または LMZIP32.DLL が必要です。")
                .Arg(LibraryFileOf(kUnzipDll))
                .Arg(LibraryFileOf(kLmZipDll)));
    std::string line;
    MakeUnzipCommandLine("-x", op, line);
    CommandLine_ = line;
    return RunUnzip(op.Wnd, CommandLine_, output);
}

int TZip32::DoPackFiles(const TArchiveOp& op, std::string& output) {
    TZipDll& dll = Binding();
    std::string line;
    // ZIP32J.DLL is used with no verb. LMZIP32.DLL is used only when ZIP32J.DLL is absent, with
    // "-ru" and an empty base directory.
    if (dll.Zip32jModule()) {
        MakeZipCommandLine("", op, line);
        CommandLine_ = line;
        return RunZip(op.Wnd, CommandLine_, output);
    }
    if (dll.LmZipModule()) {
        MakeLmZipCommandLine("-ru", op.WithBaseDir(""), line);
        CommandLine_ = line;
        // The archive is made anew from this call's files.
        std::remove(op.ArcFileName.c_str());
        return RunZip(op.Wnd, CommandLine_, output);
    }
    // The libraries' names are in the text; %1 and %2 are the files looked for here.
    throw EArchiver(
        QD_TR("Archiver", "ZIP 形式書庫の作成には ZIP32J.DLL または LMZIP32.DLL が必要です。")
            .Arg(LibraryFileOf(kZip32jDll))
            .Arg(LibraryFileOf(kLmZipDll)));
}

int TZip32::DoDeleteFiles(const TArchiveOp& op, std::string& output) {
    std::string line;
    // Deletion clears the base directory. Update (-f) keeps the caller's base directory.
    MakeZipCommandLine("-d", op.WithBaseDir(""), line);
    CommandLine_ = line;
    return RunZip(op.Wnd, CommandLine_, output);
}

int TZip32::DoUpdateFiles(const TArchiveOp& op, std::string& output) {
    std::string line;
    MakeZipCommandLine("-f", op, line);
    CommandLine_ = line;
    return RunZip(op.Wnd, CommandLine_, output);
}

// Writes the module and then the archive into the output file. Shared with the TAR
// drivers' self-extractors.
void JoinSfxModule(const std::string& module, const std::string& arcFileName,
                   const std::string& outName) {
    // The archive is opened before the output is created, so a missing archive fails without
    // leaving an output file behind.
    FilePtr arc = OpenSfxInput(arcFileName);
    FilePtr out = CreateSfxOutput(outName);
    FilePtr mod = OpenSfxInput(module);
    WriteSfx(mod.get(), arc.get(), out.get(), outName);
}

int TZip32::DoMakeSfx(const TArchiveOp& op, std::string& output) {
    const std::string& arcFileName = op.ArcFileName;
    // ZIP32J.DLL is required up front even though RunZip could fall back to LMZIP32.DLL.
    if (!Binding().Zip32jModule())
        throw ESfxNoRequiredFile("zip", "", kZip32jDll, LibraryFileOf(kZip32jDll));
    const bool gui = op.Options.gw() > 0;
    const std::string moduleName = gui ? "sfx32gui.dat" : "sfx16.dat";
    const std::string sfxKind = gui ? "Win32" : "DOS";
    char found[512];
    // A path longer than the 512-byte buffer is reported the same way as a module that is not
    // found.
    const DWORD n = SearchPathA(nullptr, moduleName.c_str(), nullptr, sizeof found, found, nullptr);
    if (n == 0 || n >= sizeof found)
        throw ESfxNoRequiredFile("zip", sfxKind, moduleName);
    const std::string outName = SfxOutputName(arcFileName, op.BaseDir, ".EXE");
    CheckSfxOutput(outName, arcFileName, found);
    // The library takes the rest of the line after "-A " as the name, without its
    // surrounding blanks.
    if (!outName.empty() && (outName.front() == ' ' || outName.front() == '\t' ||
                             outName.back() == ' ' || outName.back() == '\t'))
        throw EArchiver(
            QD_TR("Archiver", "前後に空白のある名前はコマンドラインに渡せません: %1").Arg(outName));
    // The joined file must exist before "-A" is run on it through the "Zip" entry.
    JoinSfxModule(found, arcFileName, outName);
    CommandLine_ = "-A " + outName;
    return RunZip(op.Wnd, CommandLine_, output);
}

int TZip32::DoExtractMem(const TArchiveOp& op, const std::string& entryName, BYTE* buffer,
                         DWORD size, DWORD* writeSize) {
    std::string line;
    // Builds a line for the single entry with no verb and an empty base directory. ExtractMem is
    // then asked for no time or attributes.
    MakeUnzipCommandLine("",
                         {op.Wnd, op.ArcFileName, op.Options, "",
                          TFileArgs{TFileArg{std::vector<std::string>{entryName}}}},
                         line);
    CommandLine_ = line;
    return Binding().ExtractMem(op.Wnd, CommandLine_, buffer, size, nullptr, nullptr, writeSize);
}

int TZip32::DoCheckArchive(const std::string& arcFileName, int mode, int) {
    return Binding().CheckArchive(arcFileName, mode);
}

bool TZip32::DoSetOwnerWindow(HWND wnd, ARCHIVERPROC proc) {
    // The library's answer is the result, but the base class records the owner either way.
    const bool ok = Binding().SetOwnerWindowEx(wnd, proc) != 0;
    TArchiver::DoSetOwnerWindow(wnd, proc);
    return ok;
}

void TZip32::MakeUnzipCommandLine(const std::string& verb, const TArchiveOp& op,
                                  std::string& cmdLine) {
    const TArchiverOptions& o = op.Options;
    TCmdOpt cmd;
    cmd.FileNameFilter = &ZipFileNameFilter;
    // The c==1 case maps to "-o" here and in the LMZIP32.DLL line.
    if (o.c() == 1)
        cmd.Add("-o");
    // "--i" is also added whenever an owner window is set.
    if (o.n() > 0 || HasOwnerWindow())
        cmd.Add("--i");
    if (o.x() == 0)
        cmd.Add("-j");
    EndCommandLine(cmd, verb, op, cmdLine);
}

void TZip32::MakeZipCommandLine(const std::string& verb, const TArchiveOp& op,
                                std::string& cmdLine) {
    const TArchiverOptions& o = op.Options;
    TCmdOpt cmd;
    cmd.FileNameFilter = &ZipFileNameFilter;
    // The a option selects the switches: 0 gives only "-D", 1 gives "-S" and "-D", and 2 or more
    // gives only "-S".
    if (o.a() > 0)
        cmd.Add("-S");
    if (o.a() < 2)
        cmd.Add("-D");
    if (o.l() > 0)
        cmd.Add("-v");
    // An n above 0 adds both "-q" and, below, "-o".
    if (o.n() > 0)
        cmd.Add("-q");
    if (o.r() > 0)
        cmd.Add("-r");
    if (o.n() > 0)
        cmd.Add("-o");
    if (o.u() > 0)
        cmd.Add("-u");
    if (o.x() == 0)
        cmd.Add("-j");
    if (o.jc() > 0)
        cmd.Add("-FF");
    if (o.ji() > 0)
        cmd.Add("-k");
    // The value of jm goes out as a switch with an empty name.
    cmd.AddSwitch("", o.jm());
    if (o.gd() > 0)
        cmd.Add("-J");
    EndCommandLine(cmd, verb, op, cmdLine);
}

void TZip32::MakeLmZipCommandLine(const std::string& verb, const TArchiveOp& op,
                                  std::string& cmdLine) {
    const TArchiverOptions& o = op.Options;
    TCmdOpt cmd;
    // LMZIP32.DLL gets only the overwrite and path switches, with no file-name filter.
    if (o.c() == 1)
        cmd.Add("-o");
    if (o.x() == 0)
        cmd.Add("-j");
    EndCommandLine(cmd, verb, op, cmdLine);
}

int TZip32::RunZip(HWND wnd, const std::string& cmdLine, std::string& output) {
    // The buffer size is output's current size, so the caller sizes it beforehand. An empty output
    // passes no buffer.
    return Binding().ZipCommand(wnd, cmdLine, output.data(), static_cast<DWORD>(output.size()));
}

int TZip32::RunUnzip(HWND wnd, const std::string& cmdLine, std::string& output) {
    return Binding().UnZipCommand(wnd, cmdLine, output.data(), static_cast<DWORD>(output.size()));
}

// For example, "-a\[b" becomes "[-]a/[[]b". Only a leading '-' is bracketed.
std::string ZipFileNameFilter(const std::string& name) {
    std::string out;
    out.reserve(name.size() + 8);
    size_t i = 0;
    if (!name.empty() && name[0] == '-') {
        out += "[-]";
        i = 1;
    }
    // '\' and '[' are ASCII and never occur inside a multi-byte UTF-8 character, so a
    // byte scan leaves every such character whole.
    for (; i < name.size(); ++i) {
        if (name[i] == '\\')
            out += '/';
        else if (name[i] == '[')
            out += "[[]";
        else
            out += name[i];
    }
    return out;
}

// The probe has two stages, each catching everything. First the check must answer above 0. Then
// the file must exist and open, and any handle opened is closed before answering.
bool IsZipArchive(const std::string& fileName) {
    try {
        TZip32::LoadDLL();
        const int r = TZip32::Dll()->CheckArchive(ProbePath(fileName), 24);
        if (r <= 0)
            return false;
    } catch (...) {
        return false;
    }
    try {
        TZip32::LoadDLL();
        const std::string path = ProbePath(fileName);
        if (!FileExists(path))
            return false;
        TZipDll* dll = TZip32::Dll();
        HARC arc = dll->OpenArchive(nullptr, path, 0x800002);
        if (arc)
            dll->CloseArchive(arc);
        return arc != nullptr;
    } catch (...) {
        return false;
    }
}

} // namespace qd
