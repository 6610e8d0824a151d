/*
 * Holds what the family drivers share. It keeps one lazily created binding per family, runs
 * command lines through it, and probes files by opening them. It also builds self-extractors by
 * copying a module and an archive into one output through FILE handles that close themselves.
 * Further helpers refuse archive names that a library would read as switches.
 */
#include "archiver/drivers/probe.h"

#include <filesystem>

#include "archiver/drivers/filters.h"
#include "archiver/errors.h"
#include "archiver/options.h"
#include "platform/exceptions.h"
#include "platform/paths.h"

namespace qd {

void LoadBinding(std::unique_ptr<TArchiverDll>& binding, const UiText& description,
                 const std::string& dllName, const std::string& prefix,
                 TLibraryAvailability availability) {
    // A binding already present, even one whose earlier load failed, makes this a no-op.
    if (binding)
        return;
    binding = std::make_unique<TArchiverDll>(description, dllName, prefix, availability);
    // The binding is stored before Load, so if Load throws, the stored binding stays and the
    // exception reaches the caller.
    binding->Load();
}

int RunBindingCommand(TArchiverDll& binding, HWND wnd, const std::string& cmdLine,
                      std::string& output) {
    // The caller's string serves as the output buffer and its current size as the limit; an empty
    // string passes size 0.
    return binding.Command(wnd, cmdLine, output.data(), static_cast<DWORD>(output.size()));
}

std::string ProbePath(const std::string& name) {
    return name.empty() ? name : ExpandFileName(name);
}

int CheckedSum(int mode, int flags) {
    int sum;
    // Example: mode INT_MAX with flags 1 does not fit and raises instead of wrapping.
    if (__builtin_add_overflow(mode, flags, &sum))
        throw EIntOverflow(QD_TR("Archiver", "Integer overflow"));
    return sum;
}

bool ProbeByOpen(void (*loadDll)(), TArchiverDll* (*dll)(), const std::string& fileName,
                 bool mustExist) {
    try {
        loadDll();
        TArchiverDll* binding = dll();
        // A family whose loader leaves no binding answers false without opening anything.
        if (!binding)
            return false;
        const std::string path = ProbePath(fileName);
        if (mustExist && !FileExists(path))
            return false;
        HARC arc = binding->OpenArchive(nullptr, path, 0x800002);
        binding->CloseArchive(arc);
        return arc != nullptr;
    } catch (...) {
        return false;
    }
}

bool CopyAll(FILE* in, FILE* out) {
    char buf[65536];
    size_t n;
    // The loop ends when fread returns 0, at end of file or on a read error; ferror then tells the
    // two apart.
    while ((n = std::fread(buf, 1, sizeof buf, in)) > 0)
        if (std::fwrite(buf, 1, n, out) != n)
            return false;
    return std::ferror(in) == 0;
}

FilePtr OpenSfxInput(const std::string& name) {
    // The unique_ptr deleter closes the file when it goes out of scope, including when a later
    // step throws.
    FilePtr f(std::fopen(name.c_str(), "rb"), &std::fclose);
    if (!f)
        throw EFOpenError(QD_TR("Archiver", "Cannot open file \"%1\"").Arg(name));
    return f;
}

FilePtr CreateSfxOutput(const std::string& name) {
    FilePtr f(std::fopen(name.c_str(), "wb"), &std::fclose);
    if (!f)
        throw EFCreateError(QD_TR("Archiver", "Cannot create file \"%1\"").Arg(name));
    return f;
}

void WriteSfx(FILE* module, FILE* archive, FILE* out, const std::string& outName,
              std::string_view trailer) {
    // An empty trailer is not written at all: fwrite must not be given its null data.
    if (!CopyAll(module, out) || !CopyAll(archive, out) ||
        (!trailer.empty() &&
         std::fwrite(trailer.data(), 1, trailer.size(), out) != trailer.size()) ||
        std::fflush(out) != 0)
        throw EInOutError(QD_TR("Archiver", "Cannot write file \"%1\"").Arg(outName));
}

std::string SfxOutputName(const std::string& arcFileName, const std::string& outDir,
                          const std::string& ext) {
    // Example: "C:/a/b.7z" with ext ".exe" and outDir "D:/out" becomes "D:/out/b.exe"; with an
    // empty outDir it stays "C:/a/b.exe".
    std::string outName = ChangeFileExt(arcFileName, ext);
    if (!outDir.empty() && !IsNotGiven(outDir))
        outName = JoinPath(outDir, ExtractFileName(outName));
    return outName;
}

void CheckSfxOutput(const std::string& outName, const std::string& arcFileName,
                    const std::string& module) {
    // The error_code overload does not throw; a path that does not exist yet yields false, so a
    // new output passes.
    std::error_code ec;
    for (const std::string& input : {arcFileName, module})
        if (std::filesystem::equivalent(outName, input, ec))
            throw EFCreateError(
                QD_TR("Archiver", "Cannot create file \"%1\": it is the file to be copied into it")
                    .Arg(outName));
}

void RefuseSwitchLikeArchive(const std::string& arcFileName,
                             std::initializer_list<const char*> prefixes) {
    for (const char* p : prefixes)
        if (arcFileName.rfind(p, 0) == 0)
            throw EArchiver(
                QD_TR("Archiver", "スイッチと読まれる書庫名はコマンドラインに渡せません: %1")
                    .Arg(arcFileName));
}

} // namespace qd
