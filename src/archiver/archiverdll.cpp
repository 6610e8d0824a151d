/*
 * Binds the common archiver libraries and reports when they are absent. TCustomArchiverDll calls
 * its entry pointers: an unbound required one raises EEntryNotFound and an unbound optional one
 * answers false. After a successful search it completes the entry record. TArchiverDll loads the
 * library on first use and resolves each export on demand as prefix plus suffix. It keeps each
 * pointer until Unload empties them all and frees the module. ENoArchiverDLL builds the messages
 * for missing libraries and can be rebuilt to name an archive.
 */
#include "archiver/archiverdll.h"

#include <cstring>

#include "archiver/errors.h"
#include "archiver/options.h"
#include "platform/datetime.h"

namespace qd {

std::string LibraryFileOf(const std::string& dllName) {
    // The candidates are the name as given, then the shared object's name when it
    // differs: the last one is the file of this system.
    return LibraryCandidates(dllName).back();
}

// ---- ENoArchiverDLL ---------------------------------------------------------------------

namespace {

// %1 the family ("BGA 形式書庫", in English "BGA archives"), %2 the archive; a name that
// is empty or not given names none.
UiText UnsupportedFamilyText(const UiText& family, const std::string& archive) {
    if (archive.empty() || IsNotGiven(archive))
        return QD_TR("Archiver", "%1 are not supported on this system: no archiver library for "
                                 "them exists on Linux")
            .Arg(family);
    // The placeholders are numbered, so this text can show the archive (%2) before the family (%1)
    // while Arg still supplies the family first.
    return QD_TR("Archiver", "Cannot handle \"%2\": %1 are not supported on this system, as no "
                             "archiver library for them exists on Linux")
        .Arg(family)
        .Arg(archive);
}

} // namespace

ENoArchiverDLL ENoArchiverDLL::Unsupported(const UiText& family, const std::string& archive) {
    // The family is stored with the message so ForArchive can rebuild the text later with an
    // archive name.
    return ENoArchiverDLL(UnsupportedFamilyText(family, archive), family);
}

ENoArchiverDLL ENoArchiverDLL::ForArchive(const std::string& archive) const {
    // Only an unsupported-family error is rebuilt; any other ENoArchiverDLL, such as one for a
    // missing installable library, comes back as an unchanged copy.
    return FamilyUnsupported() ? Unsupported(family_, archive) : *this;
}

// ---- TCustomArchiverDll ---------------------------------------------------------------

TCustomArchiverDll::~TCustomArchiverDll() = default;

// All fifteen pointers must be emptied: ResolveEntry skips any pointer already set, so one left
// behind would point into a freed module after a reload.
void TCustomArchiverDll::Unload() {
    FCommand = nullptr;
    FOpenArchive = nullptr;
    FCloseArchive = nullptr;
    FFindFirst = nullptr;
    FFindNext = nullptr;
    FExtractMem = nullptr;
    FCheckArchive = nullptr;
    FSetOwnerWindowEx = nullptr;
    FKillOwnerWindowEx = nullptr;
    FGetWriteTimeEx = nullptr;
    FGetCreateTimeEx = nullptr;
    FGetAccessTimeEx = nullptr;
    FGetOriginalSizeEx = nullptr;
    FGetCompressedSizeEx = nullptr;
    FGetArchiveType = nullptr;
}

namespace {

// An entry that a subclass failed to bind: the call cannot be made.
template <typename Proc> Proc Bound(Proc p, const char* what) {
    // The message carries the short entry name given by the caller; on success the pointer is
    // returned itself so the call can follow directly.
    if (!p)
        throw EEntryNotFound(QD_TR("Archiver", "entry not bound: %1").Arg(what));
    return p;
}

} // namespace

int TCustomArchiverDll::Command(HWND wnd, const std::string& cmdLine, char* output, DWORD size) {
    return Bound(FCommand, "command")(wnd, cmdLine.c_str(), size == 0 ? nullptr : output, size);
}

int TCustomArchiverDll::CheckArchive(const std::string& arcFile, int mode) {
    return Bound(FCheckArchive, "CheckArchive")(arcFile.c_str(), mode);
}

int TCustomArchiverDll::CloseArchive(HARC arc) {
    return Bound(FCloseArchive, "CloseArchive")(arc);
}

int TCustomArchiverDll::ExtractMem(HWND wnd, const std::string& cmdLine, BYTE* buffer, DWORD size,
                                   DWORD* time, WORD* attr, DWORD* writeSize) {
    return Bound(FExtractMem, "ExtractMem")(wnd, cmdLine.c_str(), buffer, size, time, attr,
                                            writeSize);
}

int TCustomArchiverDll::FindFirst(HARC arc, const std::string& wildName, TEntryInfoEx& info) {
    const int r = Bound(FFindFirst, "FindFirst")(arc, wildName.c_str(), &info.Info);
    // On a nonzero result the library's answer is returned as is, and the times and 64-bit sizes
    // keep whatever they held before the call.
    if (r == 0)
        CompleteEntryInfo(arc, info);
    return r;
}

int TCustomArchiverDll::FindNext(HARC arc, TEntryInfoEx& info) {
    const int r = Bound(FFindNext, "FindNext")(arc, &info.Info);
    if (r == 0)
        CompleteEntryInfo(arc, info);
    return r;
}

int TCustomArchiverDll::KillOwnerWindowEx(HWND wnd) {
    return Bound(FKillOwnerWindowEx, "KillOwnerWindowEx")(wnd);
}

HARC TCustomArchiverDll::OpenArchive(HWND wnd, const std::string& arcFile, DWORD mode) {
    return Bound(FOpenArchive, "OpenArchive")(wnd, arcFile.c_str(), mode);
}

int TCustomArchiverDll::SetOwnerWindowEx(HWND wnd, ARCHIVERPROC proc) {
    return Bound(FSetOwnerWindowEx, "SetOwnerWindowEx")(wnd, proc);
}

bool TCustomArchiverDll::GetWriteTimeEx(HARC arc, FILETIME& time) {
    // Any nonzero answer of the library counts as success; the four getters below follow the same
    // rule.
    return FGetWriteTimeEx && FGetWriteTimeEx(arc, &time);
}

bool TCustomArchiverDll::GetCreateTimeEx(HARC arc, FILETIME& time) {
    return FGetCreateTimeEx && FGetCreateTimeEx(arc, &time);
}

bool TCustomArchiverDll::GetAccessTimeEx(HARC arc, FILETIME& time) {
    return FGetAccessTimeEx && FGetAccessTimeEx(arc, &time);
}

bool TCustomArchiverDll::GetOriginalSizeEx(HARC arc, int64_t& size) {
    return FGetOriginalSizeEx && FGetOriginalSizeEx(arc, &size);
}

bool TCustomArchiverDll::GetCompressedSizeEx(HARC arc, int64_t& size) {
    return FGetCompressedSizeEx && FGetCompressedSizeEx(arc, &size);
}

int TCustomArchiverDll::GetArchiveType(const std::string& arcFile) {
    return Bound(FGetArchiveType, "GetArchiveType")(arcFile.c_str());
}

void TCustomArchiverDll::CompleteEntryInfo(HARC arc, TEntryInfoEx& info) {
    // The record is packed: work on aligned copies of its fields.
    WORD dosDate, dosTime;
    DWORD size32, packed32;
    std::memcpy(&dosDate, &info.Info.wDate, sizeof dosDate);
    std::memcpy(&dosTime, &info.Info.wTime, sizeof dosTime);
    std::memcpy(&size32, &info.Info.dwOriginalSize, sizeof size32);
    std::memcpy(&packed32, &info.Info.dwCompressedSize, sizeof packed32);

    // The DOS time is converted once and used for every time the library does not supply, so an
    // entry without the Ex entries shows the same write, access and creation time.
    FILETIME dosFileTime{0, 0};
    DosDateTimeToFileTime(dosDate, dosTime, dosFileTime);
    auto fill = [&](bool got, const FILETIME& t, FILETIME* field) {
        const FILETIME v = got ? t : dosFileTime;
        std::memcpy(field, &v, sizeof v);
    };
    // t is reused across the three getters; after a failed one its content is ignored, as fill
    // then picks the DOS time.
    FILETIME t{0, 0};
    bool got = GetWriteTimeEx(arc, t);
    fill(got, t, &info.LastWriteTime);
    got = GetAccessTimeEx(arc, t);
    fill(got, t, &info.LastAccessTime);
    got = GetCreateTimeEx(arc, t);
    fill(got, t, &info.CreationTime);

    int64_t size = 0;
    if (!GetOriginalSizeEx(arc, size))
        size = static_cast<int64_t>(size32);
    std::memcpy(&info.OriginalSize, &size, sizeof size);
    size = 0;
    if (!GetCompressedSizeEx(arc, size))
        size = static_cast<int64_t>(packed32);
    std::memcpy(&info.CompressedSize, &size, sizeof size);
}

// ---- TArchiverDll ---------------------------------------------------------------------

TArchiverDll::TArchiverDll(const UiText& description, const std::string& dllName,
                           const std::string& prefix, TLibraryAvailability availability)
    : Description_(description), DllName_(dllName), Prefix_(prefix), Availability_(availability) {}

TArchiverDll::~TArchiverDll() {
    // Empties the pointers and frees the module when the binding is destroyed.
    TArchiverDll::Unload();
}

void TArchiverDll::Load() {
    // A loaded handle is kept, so repeated Loads do no work until Unload.
    if (!Handle_)
        Handle_ = LoadLibraryA(DllName_.c_str());
    // A family with no library here still tries the load first; only when it fails is the family
    // reported unsupported, and callers may rebuild that error naming an archive with ForArchive.
    if (!Handle_ && Availability_ == laNoneOnThisSystem)
        throw ENoArchiverDLL::Unsupported(Description_);
    if (!Handle_)
        // %1 the family, %2 the library's Windows name, %3 the file looked for here.
        throw ENoArchiverDLL(QD_TR("Archiver", "%1 を扱うには %2 が 必要です。")
                                 .Arg(Description_)
                                 .Arg(DllName_)
                                 .Arg(LibraryFileOf(DllName_)));
}

void TArchiverDll::Unload() {
    // Pointers are emptied before the module is freed; clearing Handle_ makes the next Load load
    // the library again, and the exports are then looked up anew.
    TCustomArchiverDll::Unload();
    if (Handle_) {
        FreeLibrary(Handle_);
        Handle_ = nullptr;
    }
}

void* TArchiverDll::LookupExport(const std::string& exportName, bool required) {
    if (void* p = GetProcAddress(Handle_, exportName.c_str()))
        return p;
    if (required) {
        // The message names the loaded module's path, read into this buffer, together with the
        // missing export.
        char path[257];
        GetModuleFileNameA(Handle_, path, sizeof path);
        throw EEntryNotFound(QD_TR("Archiver", "%1 に %2 のエントリが見つかりません。")
                                 .Arg(std::string(path))
                                 .Arg(exportName));
    }
    // A missing optional export leaves its pointer empty, so it is looked up again on every later
    // call.
    return nullptr;
}

int TArchiverDll::Command(HWND wnd, const std::string& cmdLine, char* output, DWORD size) {
    // Load must come before ResolveEntry, because the lookup needs the module handle. The command
    // entry's export name is the prefix alone: with prefix Pfx it is Pfx, while the other entries
    // append a suffix, as in PfxCheckArchive.
    Load();
    ResolveEntry(FCommand, Prefix_, true);
    return TCustomArchiverDll::Command(wnd, cmdLine, output, size);
}

int TArchiverDll::CheckArchive(const std::string& arcFile, int mode) {
    Load();
    // Resolved on the first call only; later calls find the pointer set and skip the lookup.
    ResolveEntry(FCheckArchive, Prefix_ + "CheckArchive", true);
    return TCustomArchiverDll::CheckArchive(arcFile, mode);
}

int TArchiverDll::CloseArchive(HARC arc) {
    Load();
    ResolveEntry(FCloseArchive, Prefix_ + "CloseArchive", true);
    return TCustomArchiverDll::CloseArchive(arc);
}

int TArchiverDll::ExtractMem(HWND wnd, const std::string& cmdLine, BYTE* buffer, DWORD size,
                             DWORD* time, WORD* attr, DWORD* writeSize) {
    // Does not call Load: the library is expected to have been loaded by an earlier call on the
    // same binding.
    ResolveEntry(FExtractMem, Prefix_ + "ExtractMem", true);
    return TCustomArchiverDll::ExtractMem(wnd, cmdLine, buffer, size, time, attr, writeSize);
}

int TArchiverDll::FindFirst(HARC arc, const std::string& wildName, TEntryInfoEx& info) {
    Load();
    ResolveEntry(FFindFirst, Prefix_ + "FindFirst", true);
    return TCustomArchiverDll::FindFirst(arc, wildName, info);
}

int TArchiverDll::FindNext(HARC arc, TEntryInfoEx& info) {
    // No Load here either; a search starts with FindFirst, which loads.
    ResolveEntry(FFindNext, Prefix_ + "FindNext", true);
    return TCustomArchiverDll::FindNext(arc, info);
}

int TArchiverDll::KillOwnerWindowEx(HWND wnd) {
    // Like ExtractMem, this relies on an earlier Load.
    ResolveEntry(FKillOwnerWindowEx, Prefix_ + "KillOwnerWindowEx", true);
    return TCustomArchiverDll::KillOwnerWindowEx(wnd);
}

HARC TArchiverDll::OpenArchive(HWND wnd, const std::string& arcFile, DWORD mode) {
    Load();
    ResolveEntry(FOpenArchive, Prefix_ + "OpenArchive", true);
    return TCustomArchiverDll::OpenArchive(wnd, arcFile, mode);
}

int TArchiverDll::SetOwnerWindowEx(HWND wnd, ARCHIVERPROC proc) {
    ResolveEntry(FSetOwnerWindowEx, Prefix_ + "SetOwnerWindowEx", true);
    return TCustomArchiverDll::SetOwnerWindowEx(wnd, proc);
}

bool TArchiverDll::GetWriteTimeEx(HARC arc, FILETIME& time) {
    // When ResolveEntry answers false, the call ends with false and nothing is called; the base
    // then checks the pointer again before calling.
    return ResolveEntry(FGetWriteTimeEx, Prefix_ + "GetWriteTimeEx", false) &&
           TCustomArchiverDll::GetWriteTimeEx(arc, time);
}

bool TArchiverDll::GetCreateTimeEx(HARC arc, FILETIME& time) {
    return ResolveEntry(FGetCreateTimeEx, Prefix_ + "GetCreateTimeEx", false) &&
           TCustomArchiverDll::GetCreateTimeEx(arc, time);
}

bool TArchiverDll::GetAccessTimeEx(HARC arc, FILETIME& time) {
    return ResolveEntry(FGetAccessTimeEx, Prefix_ + "GetAccessTimeEx", false) &&
           TCustomArchiverDll::GetAccessTimeEx(arc, time);
}

bool TArchiverDll::GetOriginalSizeEx(HARC arc, int64_t& size) {
    return ResolveEntry(FGetOriginalSizeEx, Prefix_ + "GetOriginalSizeEx", false) &&
           TCustomArchiverDll::GetOriginalSizeEx(arc, size);
}

bool TArchiverDll::GetCompressedSizeEx(HARC arc, int64_t& size) {
    return ResolveEntry(FGetCompressedSizeEx, Prefix_ + "GetCompressedSizeEx", false) &&
           TCustomArchiverDll::GetCompressedSizeEx(arc, size);
}

int TArchiverDll::GetArchiveType(const std::string& arcFile) {
    Load();
    // Required: a library without this export raises EEntryNotFound rather than answering false.
    ResolveEntry(FGetArchiveType, Prefix_ + "GetArchiveType", true);
    return TCustomArchiverDll::GetArchiveType(arcFile);
}

} // namespace qd
