/*
 * Drives ARJ archives through the ARJ family library while borrowing the LHA driver's command-line
 * builder. Extraction sends the LHA-style line to that library, and opening, listing and checking
 * go to the family binding. The operations that change an archive skip the LHA driver and fall
 * back to the generic archiver.
 */
#include "archiver/drivers/arj32.h"

#include "archiver/drivers/probe.h"

namespace qd {

const TArchiverClass TArj32::ClassInfo{"TArj32", &TArj32::LoadDLL, &TArj32::FreeDLL};

void TArj32::LoadDLL() {
    LoadFamily(QD_TR("Archiver", "ARJ 形式書庫"), "UNARJ32J.DLL", "Unarj");
}

// Based on TLha32 through the family template, so MakeCommandLine is the LHA one.
TArj32::TArj32() : TFamilyArchiver<TArj32, TArchiverDll, TLha32>(ClassInfo) {}

int TArj32::DoExtractFiles(const TArchiveOp& op, std::string& output) {
    std::string line;
    MakeCommandLine("x", op, line);
    CommandLine_ = line;
    // The output string's current size is the buffer length the library may fill, so the caller
    // must size it beforehand.
    return Binding().Command(op.Wnd, CommandLine_, output.data(),
                             static_cast<DWORD>(output.size()));
}

// The operations below would otherwise reach the LHA library with an ARJ archive.
int TArj32::DoPackFiles(const TArchiveOp& op, std::string& output) {
    return TArchiver::DoPackFiles(op, output);
}

int TArj32::DoDeleteFiles(const TArchiveOp& op, std::string& output) {
    return TArchiver::DoDeleteFiles(op, output);
}

int TArj32::DoUpdateFiles(const TArchiveOp& op, std::string& output) {
    return TArchiver::DoUpdateFiles(op, output);
}

int TArj32::DoMakeSfx(const TArchiveOp& op, std::string& output) {
    return TArchiver::DoMakeSfx(op, output);
}

int TArj32::DoExtractMem(const TArchiveOp& op, const std::string& entryName, BYTE* buffer,
                         DWORD size, DWORD* writeSize) {
    return TArchiver::DoExtractMem(op, entryName, buffer, size, writeSize);
}

int TArj32::DoCheckArchive(const std::string& arcFileName, int mode, int flags) {
    return Binding().CheckArchive(arcFileName, CheckedSum(mode, flags));
}

bool IsArjArchive(const std::string& fileName) {
    return ProbeByOpen(&TArj32::LoadDLL, &TArj32::Dll, fileName, false);
}

} // namespace qd
