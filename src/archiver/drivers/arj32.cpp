#include "archiver/drivers/arj32.h"

#include "archiver/drivers/probe.h"

namespace qd {

const TArchiverClass TArj32::ClassInfo{"TArj32", &TArj32::LoadDLL, &TArj32::FreeDLL};

void TArj32::LoadDLL() {
    LoadFamily("ARJ 形式書庫", "UNARJ32J.DLL", "Unarj");
}

TArj32::TArj32() : TFamilyArchiver<TArj32, TArchiverDll, TLha32>(ClassInfo) {}

int TArj32::ExtractFiles(HWND wnd, const std::string& arcFileName, const TArchiverOptions& options,
                         const std::string& baseDir, const TFileArgs& files, bool useResFile,
                         std::string& output) {
    std::string line;
    MakeCommandLine("x", arcFileName, options, baseDir, files, useResFile, line);
    CommandLine_ = line;
    return Binding().Command(wnd, CommandLine_, output.data(), static_cast<DWORD>(output.size()));
}

// The operations below would otherwise reach the LHA library with an ARJ archive.
int TArj32::PackFiles(HWND wnd, const std::string& arcFileName, const TArchiverOptions& options,
                      const std::string& baseDir, const TFileArgs& files, bool useResFile,
                      std::string& output) {
    return TArchiver::PackFiles(wnd, arcFileName, options, baseDir, files, useResFile, output);
}

int TArj32::DeleteFiles(HWND wnd, const std::string& arcFileName, const TArchiverOptions& options,
                        const std::string& baseDir, const TFileArgs& files, bool useResFile,
                        std::string& output) {
    return TArchiver::DeleteFiles(wnd, arcFileName, options, baseDir, files, useResFile, output);
}

int TArj32::UpdateFiles(HWND wnd, const std::string& arcFileName, const TArchiverOptions& options,
                        const std::string& baseDir, const TFileArgs& files, bool useResFile,
                        std::string& output) {
    return TArchiver::UpdateFiles(wnd, arcFileName, options, baseDir, files, useResFile, output);
}

int TArj32::MakeSfx(HWND wnd, const std::string& arcFileName, const TArchiverOptions& options,
                    const std::string& outDir, std::string& output) {
    return TArchiver::MakeSfx(wnd, arcFileName, options, outDir, output);
}

int TArj32::ExtractMem(HWND wnd, const std::string& arcFileName, const TArchiverOptions& options,
                       const std::string& entryName, BYTE* buffer, DWORD size, DWORD* writeSize) {
    return TArchiver::ExtractMem(wnd, arcFileName, options, entryName, buffer, size, writeSize);
}

int TArj32::CheckArchive(const std::string& arcFileName, int mode, int flags) {
    return Binding().CheckArchive(arcFileName, CheckedSum(mode, flags));
}

bool IsArjArchive(const std::string& fileName) {
    return ProbeByOpen(&TArj32::LoadDLL, &TArj32::Dll, fileName, false);
}

} // namespace qd
