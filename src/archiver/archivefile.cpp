/*
 * Chooses and drives an archiver driver for one archive file. DetectArchiverType names a type from
 * the extension or by running content probes, and SelectArchiverType turns that type into a driver
 * owned in Archiver_. PackFiles either hands the file list straight to the driver or first narrows
 * it with FilterFiles. While OnProgress_ is set, a hidden window receives the library's registered
 * progress message and forwards it to that handler, whose abort flag becomes the window's answer.
 * CommandLine_ is copied from the driver after every pack that reached the driver, failing ones
 * included.
 */
#include "archiver/archivefile.h"

#include <strings.h>

#include "archiver/drivers/arj32.h"
#include "archiver/drivers/bga32.h"
#include "archiver/drivers/cab32.h"
#include "archiver/drivers/filters.h"
#include "archiver/drivers/lha32.h"
#include "archiver/drivers/rar32.h"
#include "archiver/drivers/szip32.h"
#include "archiver/drivers/tar32.h"
#include "archiver/drivers/yz132.h"
#include "archiver/drivers/zip32.h"
#include "platform/winmsg.h"

namespace qd {

namespace {

// ext keeps its leading dot, so it compares directly with what ExtensionOf returns.
struct TExtensionType {
    const char* ext;
    TArchiverType type;
};

// Extensions that select a type (compared without case). ".exe" asks the content.
const TExtensionType kExtensions[] = {
    {".lzh", atLha}, {".zip", atZip}, {".jar", atZip},  {".ear", atZip}, {".war", atZip},
    {".cab", atCab}, {".arj", atArj}, {".tar", atTar},  {".a", atTar},   {".lib", atTar},
    {".deb", atTar}, {".rpm", atTar}, {".cpio", atTar}, {".gz", atTgz},  {".tgz", atTgz},
    {".taz", atTgz}, {".z", atTgz},   {".bz2", atBZ2},  {".rar", atRar}, {".gza", atBga},
    {".bza", atBga}, {".yz1", atYz1}, {".gca", atGCA},  {".7z", at7z},
};

// The content probes in the order they run; the last that claims a file wins. The TAR
// probe comes first and answers with a type of its own. 7z archives have no probe.
using TProbe = bool (*)(const std::string& fileName);
struct TContentProbe {
    TArchiverType type;
    TProbe probe;
};
using TTarProbe = TArchiverType (*)(const std::string& fileName);
// This probe returns a type rather than a yes or no, so it seeds the result before the boolean
// probes, and any later claim overrides it.
const TTarProbe kTarProbe = &TarArchiveType;
const TContentProbe kProbes[] = {
    {atRar, &IsRarArchive}, {atArj, &IsArjArchive}, {atZip, &IsZipArchive}, {atBga, &IsBgaArchive},
    {atYz1, &IsYz1Archive}, {atCab, &IsCabArchive}, {atLha, &IsLhaArchive},
};

// atGCA, atBel and atAutoDetect have no case here and get nullptr.
std::unique_ptr<TArchiver> CreateDriver(TArchiverType type) {
    switch (type) {
    case atLha:
        return std::make_unique<TLha32>();
    case atZip:
        return std::make_unique<TZip32>();
    case atTar:
        return std::make_unique<TTar32>();
    case atTgz:
        return std::make_unique<TTgz32>();
    case atBZ2:
        return std::make_unique<TBZ232>();
    case atCab:
        return std::make_unique<TCab32>();
    case atArj:
        return std::make_unique<TArj32>();
    case atRar:
        return std::make_unique<TRar32>();
    case atBga:
        return std::make_unique<TBGA32>();
    case atYz1:
        return std::make_unique<TYZ1>();
    case at7z:
        return std::make_unique<TSevenZip32>();
    default:
        return nullptr;
    }
}

// A dot before the last slash belongs to a folder: "/a.b/file" gives "" (dot 3 < slash 4), while
// "x.tar.gz" gives ".gz", which maps to atTgz.
std::string ExtensionOf(const std::string& fileName) {
    const size_t slash = fileName.rfind('/');
    const size_t dot = fileName.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return "";
    return fileName.substr(dot);
}

// A function-local static is initialised exactly once, even when the first calls come from several
// threads.
UINT ArcExtractMessage() {
    // Registered on first use and kept for the life of the process.
    static const UINT message = RegisterWindowMessageA("wm_arcextract");
    return message;
}

} // namespace

const TArchiverClass* ArchiverClassOf(TArchiverType type) {
    switch (type) {
    case atLha:
        return &TLha32::ClassInfo;
    case atZip:
        return &TZip32::ClassInfo;
    case atTar:
        return &TTar32::ClassInfo;
    case atTgz:
        return &TTgz32::ClassInfo;
    case atBZ2:
        return &TBZ232::ClassInfo;
    case atCab:
        return &TCab32::ClassInfo;
    case atArj:
        return &TArj32::ClassInfo;
    case atRar:
        return &TRar32::ClassInfo;
    case atBga:
        return &TBGA32::ClassInfo;
    case atYz1:
        return &TYZ1::ClassInfo;
    case at7z:
        return &TSevenZip32::ClassInfo;
    default:
        return nullptr;
    }
}

TArchiverType DetectArchiverType(const std::string& fileName, bool byExtension) {
    if (byExtension) {
        const std::string ext = ExtensionOf(fileName);
        // "setup.EXE" matches without case and is decided by content alone; the extension table is
        // never consulted for it.
        if (strcasecmp(ext.c_str(), ".exe") == 0)
            return DetectArchiverType(fileName, false);
        for (const TExtensionType& e : kExtensions)
            if (strcasecmp(ext.c_str(), e.ext) == 0)
                return e.type;
        return atNone;
    }
    TArchiverType result = atNone;
    try {
        // A probe that throws counts as not claiming the file, so an unreadable file ends as
        // atNone rather than as an error.
        result = kTarProbe(fileName);
    } catch (...) {
        result = atNone;
    }
    // Every probe runs, even after one has claimed the file.
    for (const TContentProbe& p : kProbes) {
        bool claimed = false;
        if (p.probe) {
            try {
                claimed = p.probe(fileName);
            } catch (...) {
                claimed = false;
            }
        }
        // Because later claims overwrite earlier ones, a file claimed by both the ZIP and the LHA
        // probe ends as atLha.
        if (claimed)
            result = p.type;
    }
    return result;
}

TArchiveFile::TArchiveFile(TComponent* owner)
    : TComponent(owner), Options_(std::make_unique<TArchiverOptions>()) {}

TArchiveFile::~TArchiveFile() {
    // The window is created lazily by BeginProgress, so it exists only if some pack ran with a
    // progress handler.
    if (ProgressWindow_)
        QdDestroyWindow(ProgressWindow_);
    Archiver_.reset();
    Options_.reset();
}

void TArchiveFile::SetFileName(const std::string& value) {
    // The type is chosen before FileName_ changes, so if the selection throws, the component keeps
    // its old name and its old driver.
    SelectArchiverType(DetectArchiverType(value, true), value);
    FileName_ = value;
}

void TArchiveFile::SetArchiverType(TArchiverType value) {
    SelectArchiverType(value, FileName_);
}

void TArchiveFile::SelectArchiverType(TArchiverType value, const std::string& fileName) {
    // At design time only the value is stored; no driver is created.
    if (Designing()) {
        ArchiverType_ = value;
        return;
    }
    if (ArchiverClassOf(value)) {
        // The old driver stays when the new one cannot be created (its library is
        // missing).
        std::unique_ptr<TArchiver> driver =
            NamingArchive(fileName, [&] { return CreateDriver(value); });
        // Archiver_ and ArchiverType_ change only after creation has succeeded, so a throw leaves
        // both as they were.
        Archiver_ = std::move(driver);
        ArchiverType_ = value;
        return;
    }
    // atNone leaves both the type and the driver unchanged.
    if (value == atNone)
        return;
    if (value == atAutoDetect) {
        ArchiverType_ = value;
        return;
    }
    // atGCA, atBel, values beyond atAutoDetect, and families without a driver in this
    // build.
    if (Loading()) {
        // While loading, the value is stored without creating a driver, so loading does not throw
        // for it.
        ArchiverType_ = value;
        return;
    }
    throw EArchiver(QD_TR("Archiver", "書庫の形式を特定できませんでした。"));
}

void TArchiveFile::SetOutputSize(int n) {
    // A zero or negative n empties the buffer; otherwise n zero bytes, so OutputText gives ""
    // until a driver writes.
    OutputBuffer_.resize(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    if (n > 0)
        OutputBuffer_[0] = '\0';
}

std::string TArchiveFile::OutputText() const {
    // Reading up to the first NUL drops the unused tail of the fixed-size buffer.
    return std::string(OutputBuffer_.c_str());
}

void TArchiveFile::RequireArchiver() {
    if (!Archiver_)
        throw EArchiver(QD_TR("Archiver", "書庫の形式を判別できません。"));
}

int TArchiveFile::PackFiles(HWND wnd, const TArchiverOptions* options, const std::string& baseDir,
                            const TFileArgs& files) {
    if (ArchiverType_ == atAutoDetect)
        SetArchiverType(DetectArchiverType(FileName_, false));
    RequireArchiver();
    const TArchiverOptions& opts = options ? *options : *Options_;
    NamingArchive(FileName_, [this] { Archiver_->EnsureDLL(); });

    int result;
    if (opts.PackFilter() == pfArchiver) {
        result = DoPack(wnd, opts, baseDir, files);
    } else {
        // The work is done on a copy, so clearing the exclusions below never touches the caller's
        // options or Options_.
        TArchiverOptions work;
        work.Assign(opts);
        bool aborted = false;
        const std::vector<std::string> list = FilterFiles(
            work, baseDir, files, aborted, [this](int state, LPEXTRACTINGINFOEX info, bool& abort) {
                DoProgress(state, info, abort);
            });
        if (aborted)
            return ERROR_USER_CANCEL;
        if (!list.empty()) {
            // The filter has applied the exclusions already.
            work.jx().clear();
            result = DoPack(wnd, work, baseDir, TFileArgs{list});
        } else {
            // When no file passes the filter, nothing is packed, the output is emptied and the
            // result is 0; CommandLine_ then keeps the driver's previous line.
            if (!OutputBuffer_.empty())
                OutputBuffer_[0] = '\0';
            result = 0;
        }
    }
    CommandLine_ = Archiver_->CommandLine();
    return result;
}

int TArchiveFile::DoPack(HWND wnd, const TArchiverOptions& options, const std::string& baseDir,
                         const TFileArgs& files) {
    // EndProgress runs on the normal path and on the throwing path alike, so the owner window is
    // released either way.
    BeginProgress();
    int result;
    try {
        result = Archiver_->PackFiles(
            TArchiveOp{wnd, FileName_, options, baseDir, files}.WithResFileUsage(ruOnPack),
            OutputBuffer_);
    } catch (...) {
        CommandLine_ = Archiver_->CommandLine();
        EndProgress();
        throw;
    }
    CommandLine_ = Archiver_->CommandLine();
    EndProgress();
    return result;
}

void TArchiveFile::BeginProgress() {
    if (!OnProgress_)
        return;
    // The message id is registered before the driver gets the window, so ProgressWndProc can
    // recognise the first progress message.
    ArcExtractMessage();
    // A single window is reused by every later pack and is destroyed only in the destructor.
    if (!ProgressWindow_)
        ProgressWindow_ = QdCreateWindow("TArchiveFileProgress", &ProgressWndProc, this);
    try {
        Archiver_->SetOwnerWindow(ProgressWindow_, nullptr);
    } catch (...) {
        // Progress is a convenience: packing goes on without it.
    }
}

void TArchiveFile::EndProgress() {
    if (!OnProgress_)
        return;
    try {
        Archiver_->KillOwnerWindow(ProgressWindow_);
    } catch (...) {
    }
}

void TArchiveFile::DoProgress(int state, LPEXTRACTINGINFOEX info, bool& abort) {
    if (OnProgress_)
        OnProgress_(this, state, info, abort);
}

LRESULT TArchiveFile::ProgressWndProc(void* user, HWND, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == ArcExtractMessage()) {
        bool abort = false;
        static_cast<TArchiveFile*>(user)->DoProgress(
            static_cast<int>(wParam), reinterpret_cast<LPEXTRACTINGINFOEX>(lParam), abort);
        // The handler's abort flag is handed back to the library as 1, and a plain continue as 0.
        return abort ? 1 : 0;
    }
    // This platform's windows have no default processing for other messages.
    return 0;
}

} // namespace qd
