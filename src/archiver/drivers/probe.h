// Helpers shared by the family drivers: the lifetime of a family's module-level binding,
// the command run through it, the full path of an archive name, the overflow-checked
// check mode, and the probe that asks a family's library to open a file.
#pragma once
#include <cstdio>
#include <initializer_list>

#include <memory>
#include <string>
#include <string_view>

#include "archiver/archiverdll.h"

namespace qd {

// Creates the family binding on the first call and loads its library; with a binding
// already present nothing happens. A binding whose library failed to load stays in place.
void LoadBinding(std::unique_ptr<TArchiverDll>& binding, const UiText& description,
                 const std::string& dllName, const std::string& prefix,
                 TLibraryAvailability availability = laInstallable);

// The family binding, created again through loadDll should FreeDLL have released it
// while a driver still exists.
template <typename Dll> Dll& EnsureBinding(std::unique_ptr<Dll>& binding, void (*loadDll)()) {
    if (!binding)
        loadDll();
    return *binding;
}

// Runs a command line through the binding; output is the caller's sized buffer.
int RunBindingCommand(TArchiverDll& binding, HWND wnd, const std::string& cmdLine,
                      std::string& output);

// The name expanded to a full path ("" stays "").
std::string ProbePath(const std::string& name);

// mode + flags; EIntOverflow when the sum does not fit.
int CheckedSum(int mode, int flags);

// Loads the family (loadDll), then opens the file's full path with mode 0x800002 and
// closes the handle whatever it is; true for a non-zero handle. With mustExist the file
// has to exist first. Any failure (a missing library included) answers false.
bool ProbeByOpen(void (*loadDll)(), TArchiverDll* (*dll)(), const std::string& fileName,
                 bool mustExist);

// ---- self-extractors (a module followed by the archive) -----------------------------

using FilePtr = std::unique_ptr<FILE, int (*)(FILE*)>;

// Copies the rest of in to out; false on a read or write error.
bool CopyAll(FILE* in, FILE* out);

// The file opened for reading; EFOpenError naming it when it cannot be.
FilePtr OpenSfxInput(const std::string& name);
// The file created (or emptied) for writing; EFCreateError naming it when it cannot be.
FilePtr CreateSfxOutput(const std::string& name);
// Copies the whole module, then the whole archive, then trailer into out and flushes
// it; EInOutError naming outName when any of it fails.
void WriteSfx(FILE* module, FILE* archive, FILE* out, const std::string& outName,
              std::string_view trailer = {});

// Where a self-extractor made from arcFileName goes: the name with extension ext, in
// outDir when one is given.
std::string SfxOutputName(const std::string& arcFileName, const std::string& outDir,
                          const std::string& ext);

// Refuses (EFCreateError) an output that is the archive or the module itself: creating
// the output would empty the file that is about to be copied into it.
void CheckSfxOutput(const std::string& outName, const std::string& arcFileName,
                    const std::string& module);

// ---- command lines ---------------------------------------------------------------------

// Refuses (EArchiver) an archive name that its library would read as one of its quoted
// switches: the library takes a quoted word before the archive name that begins with
// one of `prefixes` for that switch, so such an archive name cannot be written safely.
void RefuseSwitchLikeArchive(const std::string& arcFileName,
                             std::initializer_list<const char*> prefixes);

} // namespace qd
