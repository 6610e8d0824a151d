// TArchiveFile: a component standing for one archive file. Its name (or content) selects
// the archiver driver; PackFiles filters the file list and packs it through the driver;
// the library's messages land in OutputBuffer and its progress reports reach OnProgress.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "archiver/arcapi.h"
#include "archiver/archiver.h"
#include "archiver/component.h"
#include "archiver/options.h"

namespace qd {

enum TArchiverType {
    atLha,
    atZip,
    atCab,
    atArj,
    atTar,
    atTgz,
    atBZ2,
    atRar,
    atBga,
    atYz1,
    atGCA,
    atBel,
    at7z,
    atNone,
    atAutoDetect
};

class TArchiveFile;
// Sender, the library's progress state, its progress record (passed on unread), and
// Abort: set it to true to ask the library to stop.
using TArchiverProgressEvent =
    std::function<void(TArchiveFile* Sender, int State, LPEXTRACTINGINFOEX lpEis, bool& Abort)>;

// The archive type of a file: by its extension (".exe" asks the content), or by its
// content (every family's probe in a fixed order; the last that claims the file wins).
TArchiverType DetectArchiverType(const std::string& fileName, bool byExtension);
// The driver class of a type in this build, or nullptr.
const TArchiverClass* ArchiverClassOf(TArchiverType type);

class TArchiveFile : public TComponent {
public:
    explicit TArchiveFile(TComponent* owner);
    ~TArchiveFile() override;

    std::string ClassName() const override { return "TArchiveFile"; }

    // Setting the name selects the type of its extension first; when that raises, the
    // name stays as it was. Initially NotGivenText.
    const std::string& FileName() const { return FileName_; }
    void SetFileName(const std::string& value);

    // Selecting a type with a driver creates that driver (loading its library); atNone
    // changes nothing; atAutoDetect keeps the driver and decides at the next operation.
    // A family this system does not support is reported naming the file, when one is set
    // (by SetFileName, the new name).
    TArchiverType ArchiverType() const { return ArchiverType_; }
    void SetArchiverType(TArchiverType value);

    // The switch set used when an operation is given none; owned.
    TArchiverOptions& Options() { return *Options_; }
    const TArchiverOptions& Options() const { return *Options_; }

    // Length of OutputBuffer in characters; setting it empties the text.
    int OutputSize() const { return static_cast<int>(OutputBuffer_.size()); }
    void SetOutputSize(int n);
    // The buffer the library writes its messages into (OutputSize characters).
    const std::string& OutputBuffer() const { return OutputBuffer_; }
    // The buffer's text up to its first NUL.
    std::string OutputText() const;

    const TArchiverProgressEvent& OnProgress() const { return OnProgress_; }
    void SetOnProgress(TArchiverProgressEvent handler) { OnProgress_ = std::move(handler); }

    // The command line the driver built for the last operation.
    const std::string& CommandLine() const { return CommandLine_; }
    // The selected driver, or nullptr.
    TArchiver* Archiver() const { return Archiver_.get(); }
    // The hidden window receiving the library's progress messages (nullptr until needed).
    HWND ProgressWindow() const { return ProgressWindow_; }

    // Puts the files into the archive. wnd owns what the library shows; options nullptr
    // means Options(); baseDir is the folder the names are relative to ("" for none).
    // Returns the library's result (0 = success), 0 when the filter left nothing to
    // pack, ERROR_USER_CANCEL (32800) when the progress handler cancelled the filter.
    int PackFiles(HWND wnd, const TArchiverOptions* options, const std::string& baseDir,
                  const TFileArgs& files);

    // Calls OnProgress when assigned.
    void DoProgress(int state, LPEXTRACTINGINFOEX info, bool& abort);

private:
    // SetArchiverType with the name of the file it is for.
    void SelectArchiverType(TArchiverType value, const std::string& fileName);
    void RequireArchiver();
    int DoPack(HWND wnd, const TArchiverOptions& options, const std::string& baseDir,
               const TFileArgs& files);
    void BeginProgress();
    void EndProgress();
    static LRESULT ProgressWndProc(void* user, HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);

    std::string FileName_ = NotGivenText;
    TArchiverType ArchiverType_ = atAutoDetect;
    std::unique_ptr<TArchiverOptions> Options_;
    std::unique_ptr<TArchiver> Archiver_;
    std::string OutputBuffer_;
    TArchiverProgressEvent OnProgress_;
    std::string CommandLine_;
    HWND ProgressWindow_ = nullptr;
};

} // namespace qd
