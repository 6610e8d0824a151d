// What every family driver shares: its module-level binding of the family's library
// (created on first use, created again should FreeDLL have released it while a driver
// still exists), the archive handle operations passed straight to that binding, the
// owner window handed to it, and the command run through it.
#pragma once
#include <memory>
#include <string>

#include "archiver/archiver.h"
#include "archiver/drivers/probe.h"

namespace qd {

// Family is the driver class (it provides LoadDLL and, for FileCommand and MemCommand,
// MakeCommandLine); DllType the binding's class; Base the class the driver derives from.
template <typename Family, typename DllType = TArchiverDll, typename Base = TArchiver>
class TFamilyArchiver : public Base {
public:
    static void FreeDLL() { binding_.reset(); }
    // The family binding, or nullptr before the first LoadDLL.
    static DllType* Dll() { return binding_.get(); }
    // The family binding, loading the family first when needed.
    static DllType& Binding() { return EnsureBinding(binding_, &Family::LoadDLL); }

    // Calls the library's command entry with the whole buffer; its result unchanged.
    int RunCommand(HWND wnd, const std::string& cmdLine, std::string& output) {
        return RunBindingCommand(Binding(), wnd, cmdLine, output);
    }

protected:
    explicit TFamilyArchiver(const TArchiverClass& cls) : Base(cls) {}

    // The archive's full path to the library's OpenArchive.
    HARC DoOpenArchive(HWND wnd, const std::string& arcFileName, DWORD mode) override {
        return Binding().OpenArchive(wnd, ProbePath(arcFileName), mode);
    }
    int DoFindFirst(HARC arc, TEntryInfoEx& info, const std::string& wildName) override {
        return Binding().FindFirst(arc, wildName, info);
    }
    int DoFindNext(HARC arc, TEntryInfoEx& info) override { return Binding().FindNext(arc, info); }
    int DoCloseArchive(HARC arc) override { return Binding().CloseArchive(arc); }
    bool DoSetOwnerWindow(HWND wnd, ARCHIVERPROC proc) override {
        TArchiver::DoSetOwnerWindow(wnd, proc);
        return Binding().SetOwnerWindowEx(wnd, proc) != 0;
    }
    bool DoKillOwnerWindow(HWND wnd) override {
        const bool ok = Binding().KillOwnerWindowEx(wnd) != 0;
        TArchiver::DoKillOwnerWindow(wnd);
        return ok;
    }

    // Creates the binding of a plain family library and loads it (see LoadBinding); the
    // description names the family in messages, and availability tells whether the
    // family has a library on this system at all.
    static void LoadFamily(const UiText& description, const std::string& dllName,
                           const std::string& prefix,
                           TLibraryAvailability availability = laInstallable) {
        LoadBinding(binding_, description, dllName, prefix, availability);
    }

    // Builds the family's command line for verb, keeps it as CommandLine and runs it.
    int FileCommand(const char* verb, const TArchiveOp& op, std::string& output) {
        std::string line;
        static_cast<Family*>(this)->MakeCommandLine(verb, op, line);
        this->CommandLine_ = line;
        return RunCommand(op.Wnd, this->CommandLine_, output);
    }

    // Builds the family's command line without a verb for the one entry, keeps it as
    // CommandLine and has the library extract the entry into buffer.
    int MemCommand(const TArchiveOp& op, const std::string& entryName, BYTE* buffer, DWORD size,
                   DWORD* writeSize) {
        std::string line;
        static_cast<Family*>(this)->MakeCommandLine(
            "", TArchiveOp{op.Wnd, op.ArcFileName, op.Options, "", TFileArgs{entryName}}, line);
        this->CommandLine_ = line;
        return Binding().ExtractMem(op.Wnd, this->CommandLine_, buffer, size, nullptr, nullptr,
                                    writeSize);
    }

    inline static std::unique_ptr<DllType> binding_;
};

} // namespace qd
