// The file-open dialog of the platform: the version query, the record-driven open call
// (shown as Qt's own file dialog, whose sidebar is the places bar) and the dialog
// component TOpenDialog that builds the record from its properties.
#pragma once
#include <QObject>
#include <cstddef>
#include <string>
#include <vector>

#include "platform/wintypes.h"

namespace qd {

// --- version query ---

struct OSVERSIONINFOA {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    char szCSDVersion[128];
};
static_assert(sizeof(OSVERSIONINFOA) == 148);

constexpr DWORD VER_PLATFORM_WIN32s = 0;
constexpr DWORD VER_PLATFORM_WIN32_WINDOWS = 1;
constexpr DWORD VER_PLATFORM_WIN32_NT = 2;

// Fills the record when its size field is 148 and reports an NT-family version 6.0;
// FALSE for any other size.
BOOL GetVersionExA(OSVERSIONINFOA* info);
// Tests: the platform, major and minor version reported from now on (until reset).
void SetReportedVersion(DWORD platformId, DWORD major, DWORD minor);
void ResetReportedVersion();

// --- the open call ---

struct OPENFILENAMEA {
    DWORD lStructSize;
    HWND hwndOwner;
    HINSTANCE hInstance;
    const char* lpstrFilter; // pairs of description and patterns, each ends with NUL; NUL NUL
    char* lpstrCustomFilter;
    DWORD nMaxCustFilter;
    DWORD nFilterIndex; // 1-based
    char* lpstrFile;    // in: the initial name; out: the chosen name(s)
    DWORD nMaxFile;
    char* lpstrFileTitle;
    DWORD nMaxFileTitle;
    const char* lpstrInitialDir;
    const char* lpstrTitle;
    DWORD Flags;
    WORD nFileOffset;
    WORD nFileExtension;
    const char* lpstrDefExt;
    LPARAM lCustData;
    void* lpfnHook;
    const char* lpTemplateName;
    // The three fields of the extended record.
    void* pvReserved;
    DWORD dwReserved;
    DWORD FlagsEx;
};
// The record without the three trailing fields, as older systems know it.
constexpr DWORD OPENFILENAME_SIZE_VERSION_400A = offsetof(OPENFILENAMEA, pvReserved);

constexpr DWORD OFN_READONLY = 0x00000001;
constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
constexpr DWORD OFN_NOCHANGEDIR = 0x00000008;
constexpr DWORD OFN_ALLOWMULTISELECT = 0x00000200;
constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;
constexpr DWORD OFN_EXPLORER = 0x00080000;
constexpr DWORD OFN_ENABLESIZING = 0x00800000;
constexpr DWORD OFN_EX_NOPLACESBAR = 0x00000001;

constexpr DWORD CDERR_STRUCTSIZE = 0x0001;
constexpr DWORD CDERR_INITIALIZATION = 0x0002;
constexpr DWORD FNERR_BUFFERTOOSMALL = 0x3003;

// Shows the modal open dialog described by the record. TRUE when the user chose a
// file: lpstrFile then holds the full path (with OFN_ALLOWMULTISELECT and several
// files: the folder, NUL, each name, NUL, and a final NUL). FALSE when cancelled or
// when the dialog cannot be shown (CommDlgExtendedError tells which). The places bar
// is hidden only for an extended record whose FlagsEx has OFN_EX_NOPLACESBAR.
BOOL GetOpenFileNameA(OPENFILENAMEA* ofn);
DWORD CommDlgExtendedError();

using OpenFileNameFunc = BOOL (*)(OPENFILENAMEA*);

// --- the dialog component ---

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
    // Builds the record from the properties (in its older, shorter form), calls func
    // with it and, on success, reads the chosen names back. Returns func's result.
    BOOL DoExecute(OpenFileNameFunc func);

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
