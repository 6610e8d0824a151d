// The file-open dialog component TOpenDialog: Qt's own file dialog (not a native one),
// whose sidebar is the places bar, set up from the component's properties.
#pragma once
#include <QObject>
#include <string>
#include <vector>

namespace qd {

// The options that change what the dialog does: ofAllowMultiSelect lets several files
// be chosen, ofFileMustExist accepts existing files only. The others are kept for the
// caller: Qt's dialog never changes the current folder, has no read-only box and can
// always be resized.
enum TOpenOption : unsigned {
    ofReadOnly = 1u << 0,
    ofHideReadOnly = 1u << 1,
    ofNoChangeDir = 1u << 2,
    ofAllowMultiSelect = 1u << 3,
    ofPathMustExist = 1u << 4,
    ofFileMustExist = 1u << 5,
    ofEnableSizing = 1u << 6,
};

class TOpenDialog : public QObject {
    Q_OBJECT
public:
    explicit TOpenDialog(QObject* owner = nullptr);
    ~TOpenDialog() override;

    std::string FileName() const { return fileName_; }
    void SetFileName(const std::string& name) { fileName_ = name; }
    // "Description|patterns|Description|patterns", patterns separated by ";".
    std::string Filter() const { return filter_; }
    void SetFilter(const std::string& filter) { filter_ = filter; }
    int FilterIndex() const { return filterIndex_; }
    void SetFilterIndex(int index) { filterIndex_ = index; }
    std::string InitialDir() const { return initialDir_; }
    void SetInitialDir(const std::string& dir) { initialDir_ = dir; }
    std::string Title() const { return title_; }
    void SetTitle(const std::string& title) { title_ = title; }
    std::string DefaultExt() const { return defaultExt_; }
    void SetDefaultExt(const std::string& ext) { defaultExt_ = ext; }
    unsigned Options() const { return options_; }
    void SetOptions(unsigned options) { options_ = options; }
    // The chosen files of the last confirmed Execute.
    const std::vector<std::string>& Files() const { return files_; }

    // Shows the dialog; true when the user confirmed a choice.
    virtual bool Execute();

protected:
    // Shows the dialog with or without the places bar and, when the user confirms,
    // takes the chosen names into FileName, Files and FilterIndex.
    bool Run(bool showPlacesBar);

private:
    std::string fileName_;
    std::string filter_;
    int filterIndex_ = 1;
    std::string initialDir_;
    std::string title_;
    std::string defaultExt_;
    unsigned options_ = ofHideReadOnly | ofEnableSizing;
    std::vector<std::string> files_;
};

} // namespace qd
