#include "archiver/drivers/arj32.h"

#include <memory>

#include "archiver/drivers/probe.h"

namespace qd {

namespace {

std::unique_ptr<TArchiverDll> g_arjDll;

TArchiverDll& Binding() {
    return EnsureBinding(g_arjDll, &TArj32::LoadDLL);
}

} // namespace

const TArchiverClass TArj32::ClassInfo{"TArj32", &TArj32::LoadDLL, &TArj32::FreeDLL};

void TArj32::LoadDLL() {
    LoadBinding(g_arjDll, "ARJ 形式書庫", "UNARJ32J.DLL", "Unarj");
}

void TArj32::FreeDLL() {
    g_arjDll.reset();
}

TArchiverDll* TArj32::Dll() {
    return g_arjDll.get();
}

TArj32::TArj32() : TLha32(ClassInfo) {}

HARC TArj32::OpenArchive(HWND wnd, const std::string& arcFileName, DWORD mode) {
    return Binding().OpenArchive(wnd, ProbePath(arcFileName), mode);
}

int TArj32::FindFirst(HARC arc, TEntryInfoEx& info, const std::string& wildName) {
    return Binding().FindFirst(arc, wildName, info);
}

int TArj32::FindNext(HARC arc, TEntryInfoEx& info) {
    return Binding().FindNext(arc, info);
}

int TArj32::CloseArchive(HARC arc) {
    return Binding().CloseArchive(arc);
}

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

bool TArj32::SetOwnerWindow(HWND wnd, ARCHIVERPROC proc) {
    TArchiver::SetOwnerWindow(wnd, proc);
    return Binding().SetOwnerWindowEx(wnd, proc) != 0;
}

bool TArj32::KillOwnerWindow(HWND wnd) {
    const bool ok = Binding().KillOwnerWindowEx(wnd) != 0;
    TArchiver::KillOwnerWindow(wnd);
    return ok;
}

bool IsArjArchive(const std::string& fileName) {
    return ProbeByOpen(&TArj32::LoadDLL, &TArj32::Dll, fileName, false);
}

} // namespace qd
