// Bindings of the common archiver libraries: TCustomArchiverDll holds and calls the
// fifteen entry points; TArchiverDll loads the library by name and looks each export up
// once (prefix + suffix) until Unload.
#pragma once
#include <cstdint>
#include <string>

#include "archiver/arcapi.h"
#include "platform/dynlib.h"
#include "platform/uitext.h"

namespace qd {

#pragma pack(push, 1)
// The entry record of the search calls, completed with 64-bit times and sizes.
struct TEntryInfoEx {
    TEntryInfo Info;
    FILETIME LastWriteTime;
    FILETIME LastAccessTime;
    FILETIME CreationTime;
    int64_t OriginalSize;
    int64_t CompressedSize;
};
#pragma pack(pop)
static_assert(sizeof(TEntryInfoEx) == 558 + 3 * 8 + 2 * 8);

// The file the loader looks for on this system in place of a Windows library name
// ("UNARJ32J.DLL" -> "libunarj32j.so"; see LoadLibraryA), for messages that name a
// library the user has to install.
std::string LibraryFileOf(const std::string& dllName);

class TCustomArchiverDll {
public:
    TCustomArchiverDll() = default;
    virtual ~TCustomArchiverDll();
    TCustomArchiverDll(const TCustomArchiverDll&) = delete;
    TCustomArchiverDll& operator=(const TCustomArchiverDll&) = delete;

    virtual void Load() = 0;
    // Empties all fifteen entry points.
    virtual void Unload();
    // A size of 0 passes no buffer (a null pointer).
    virtual int Command(HWND wnd, const std::string& cmdLine, char* output, DWORD size);
    virtual int CheckArchive(const std::string& arcFile, int mode);
    virtual int CloseArchive(HARC arc);
    virtual int ExtractMem(HWND wnd, const std::string& cmdLine, BYTE* buffer, DWORD size,
                           DWORD* time, WORD* attr, DWORD* writeSize);
    // 0 = found; the record is then completed (CompleteEntryInfo).
    virtual int FindFirst(HARC arc, const std::string& wildName, TEntryInfoEx& info);
    virtual int FindNext(HARC arc, TEntryInfoEx& info);
    virtual int KillOwnerWindowEx(HWND wnd);
    virtual HARC OpenArchive(HWND wnd, const std::string& arcFile, DWORD mode);
    virtual int SetOwnerWindowEx(HWND wnd, ARCHIVERPROC proc);
    // The optional entries: false without a call when not bound.
    virtual bool GetWriteTimeEx(HARC arc, FILETIME& time);
    virtual bool GetCreateTimeEx(HARC arc, FILETIME& time);
    virtual bool GetAccessTimeEx(HARC arc, FILETIME& time);
    virtual bool GetOriginalSizeEx(HARC arc, int64_t& size);
    virtual bool GetCompressedSizeEx(HARC arc, int64_t& size);
    virtual int GetArchiveType(const std::string& arcFile);

protected:
    // Fills the times and 64-bit sizes after a successful FindFirst/FindNext, through
    // the optional entries, falling back to the DOS date and time and the 32-bit sizes.
    void CompleteEntryInfo(HARC arc, TEntryInfoEx& info);

    TArcCommandProc FCommand = nullptr;
    TArcOpenArchiveProc FOpenArchive = nullptr;
    TArcCloseArchiveProc FCloseArchive = nullptr;
    TArcFindFirstProc FFindFirst = nullptr;
    TArcFindNextProc FFindNext = nullptr;
    TArcExtractMemProc FExtractMem = nullptr;
    TArcCheckArchiveProc FCheckArchive = nullptr;
    TArcSetOwnerWindowExProc FSetOwnerWindowEx = nullptr;
    TArcKillOwnerWindowExProc FKillOwnerWindowEx = nullptr;
    TArcGetFileTimeProc FGetWriteTimeEx = nullptr;
    TArcGetFileTimeProc FGetCreateTimeEx = nullptr;
    TArcGetFileTimeProc FGetAccessTimeEx = nullptr;
    TArcGetSizeProc FGetOriginalSizeEx = nullptr;
    TArcGetSizeProc FGetCompressedSizeEx = nullptr;
    TArcGetArchiveTypeProc FGetArchiveType = nullptr;
};

// Whether an archiver library for a family exists on this system. A family without one
// is still loaded by name first (a library may appear one day); when that fails the
// error says that the family is not supported here, as no library could be installed.
enum TLibraryAvailability { laInstallable, laNoneOnThisSystem };

class TArchiverDll : public TCustomArchiverDll {
public:
    // Stores the family's description (a text shown in messages, "LHA 形式書庫"), the
    // library's name, the exports' prefix and whether such a library exists here; loads
    // and binds nothing.
    TArchiverDll(const UiText& description, const std::string& dllName, const std::string& prefix,
                 TLibraryAvailability availability = laInstallable);
    ~TArchiverDll() override;

    HMODULE Handle() const { return Handle_; }
    const UiText& Description() const { return Description_; }
    const std::string& DllName() const { return DllName_; }
    const std::string& Prefix() const { return Prefix_; }
    TLibraryAvailability Availability() const { return Availability_; }

    // Loads DllName when not loaded; ENoArchiverDLL when it cannot be loaded, naming the
    // family, DllName and the file the loader looked for (LibraryFileOf), or, for a
    // family with no library on this system, saying that the family is not supported
    // here (ENoArchiverDLL::Unsupported).
    void Load() override;
    // Empties the entry points and frees the library.
    void Unload() override;
    int Command(HWND wnd, const std::string& cmdLine, char* output, DWORD size) override;
    int CheckArchive(const std::string& arcFile, int mode) override;
    int CloseArchive(HARC arc) override;
    int ExtractMem(HWND wnd, const std::string& cmdLine, BYTE* buffer, DWORD size, DWORD* time,
                   WORD* attr, DWORD* writeSize) override;
    int FindFirst(HARC arc, const std::string& wildName, TEntryInfoEx& info) override;
    int FindNext(HARC arc, TEntryInfoEx& info) override;
    int KillOwnerWindowEx(HWND wnd) override;
    HARC OpenArchive(HWND wnd, const std::string& arcFile, DWORD mode) override;
    int SetOwnerWindowEx(HWND wnd, ARCHIVERPROC proc) override;
    bool GetWriteTimeEx(HARC arc, FILETIME& time) override;
    bool GetCreateTimeEx(HARC arc, FILETIME& time) override;
    bool GetAccessTimeEx(HARC arc, FILETIME& time) override;
    bool GetOriginalSizeEx(HARC arc, int64_t& size) override;
    bool GetCompressedSizeEx(HARC arc, int64_t& size) override;
    int GetArchiveType(const std::string& arcFile) override;

protected:
    // Binds entry from the module's export name unless bound already. A missing export
    // raises EEntryNotFound when required and answers false otherwise.
    template <typename Proc>
    bool ResolveEntry(Proc& entry, const std::string& exportName, bool required) {
        if (entry)
            return true;
        void* p = LookupExport(exportName, required);
        if (!p)
            return false;
        entry = reinterpret_cast<Proc>(p);
        return true;
    }
    // The export's address; nullptr or EEntryNotFound (required) when it is missing.
    void* LookupExport(const std::string& exportName, bool required);

private:
    HMODULE Handle_ = nullptr;
    UiText Description_;
    std::string DllName_;
    std::string Prefix_;
    TLibraryAvailability Availability_;
};

} // namespace qd
