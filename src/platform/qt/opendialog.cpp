#include "platform/qt/opendialog.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>
#include <cstring>

namespace qd {

namespace {

struct ReportedVersion {
    DWORD platformId = VER_PLATFORM_WIN32_NT;
    DWORD major = 6;
    DWORD minor = 0;
};

ReportedVersion& Version() {
    static ReportedVersion version;
    return version;
}

DWORD& LastDialogError() {
    static DWORD error = 0;
    return error;
}

QString Q(const char* s) {
    return s ? QString::fromUtf8(s) : QString();
}

// "Description\0*.a;*.b\0...\0\0" as Qt name filters "Description (*.a *.b)".
QStringList NameFilters(const char* filter) {
    QStringList out;
    if (!filter)
        return out;
    const char* p = filter;
    while (*p) {
        const QString description = QString::fromUtf8(p);
        p += std::strlen(p) + 1;
        if (!*p)
            break;
        QString patterns = QString::fromUtf8(p);
        p += std::strlen(p) + 1;
        patterns.replace(';', ' ');
        out << description + " (" + patterns.simplified() + ")";
    }
    return out;
}

// Writes text and a terminating NUL into buf when it fits.
bool PutText(char* buf, DWORD size, const std::string& text) {
    if (!buf || text.size() + 1 > size)
        return false;
    std::memcpy(buf, text.data(), text.size());
    buf[text.size()] = '\0';
    return true;
}

} // namespace

BOOL GetVersionExA(OSVERSIONINFOA* info) {
    if (!info || info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA))
        return FALSE;
    info->dwMajorVersion = Version().major;
    info->dwMinorVersion = Version().minor;
    info->dwBuildNumber = 0;
    info->dwPlatformId = Version().platformId;
    info->szCSDVersion[0] = '\0';
    return TRUE;
}

void SetReportedVersion(DWORD platformId, DWORD major, DWORD minor) {
    Version() = ReportedVersion{platformId, major, minor};
}

void ResetReportedVersion() {
    Version() = ReportedVersion{};
}

DWORD CommDlgExtendedError() {
    return LastDialogError();
}

BOOL GetOpenFileNameA(OPENFILENAMEA* ofn) {
    LastDialogError() = 0;
    if (!ofn || (ofn->lStructSize != OPENFILENAME_SIZE_VERSION_400A &&
                 ofn->lStructSize != sizeof(OPENFILENAMEA))) {
        LastDialogError() = CDERR_STRUCTSIZE;
        return FALSE;
    }
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()) || !ofn->lpstrFile ||
        ofn->nMaxFile == 0) {
        LastDialogError() = CDERR_INITIALIZATION;
        return FALSE;
    }
    const bool extended = ofn->lStructSize == sizeof(OPENFILENAMEA);
    const bool multi = (ofn->Flags & OFN_ALLOWMULTISELECT) != 0;

    QFileDialog dialog(QApplication::activeWindow());
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (multi)
        dialog.setFileMode(QFileDialog::ExistingFiles);
    else if (ofn->Flags & OFN_FILEMUSTEXIST)
        dialog.setFileMode(QFileDialog::ExistingFile);
    else
        dialog.setFileMode(QFileDialog::AnyFile);
    if (ofn->lpstrTitle && *ofn->lpstrTitle)
        dialog.setWindowTitle(Q(ofn->lpstrTitle));
    if (ofn->lpstrDefExt && *ofn->lpstrDefExt)
        dialog.setDefaultSuffix(Q(ofn->lpstrDefExt));

    const QStringList filters = NameFilters(ofn->lpstrFilter);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        const int index = ofn->nFilterIndex >= 1 ? static_cast<int>(ofn->nFilterIndex) - 1 : 0;
        dialog.selectNameFilter(filters.value(index, filters.first()));
    }

    // The initial folder: the one asked for, else the folder of the initial name.
    const QString initialName = QString::fromUtf8(
        ofn->lpstrFile, static_cast<qsizetype>(strnlen(ofn->lpstrFile, ofn->nMaxFile)));
    QString folder = Q(ofn->lpstrInitialDir);
    if (folder.isEmpty() && !initialName.isEmpty())
        folder = QFileInfo(initialName).absolutePath();
    if (!folder.isEmpty())
        dialog.setDirectory(folder);
    if (!initialName.isEmpty())
        dialog.selectFile(initialName);

    if (extended && (ofn->FlagsEx & OFN_EX_NOPLACESBAR)) {
        if (QWidget* sidebar = dialog.findChild<QWidget*>("sidebar"))
            sidebar->hide();
    }

    if (dialog.exec() != QDialog::Accepted)
        return FALSE;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty())
        return FALSE;

    // The result: one full path, or the folder followed by the names.
    std::string result;
    size_t nameOffset = 0;
    if (multi && chosen.size() > 1) {
        const std::string dir = QFileInfo(chosen.first()).absolutePath().toStdString();
        result = dir;
        result += '\0';
        nameOffset = result.size();
        for (const QString& file : chosen) {
            result += QFileInfo(file).fileName().toStdString();
            result += '\0';
        }
    } else {
        result = QDir::cleanPath(chosen.first()).toStdString();
        const size_t slash = result.rfind('/');
        nameOffset = slash == std::string::npos ? 0 : slash + 1;
    }
    if (result.size() + 1 > ofn->nMaxFile) {
        // Too small: the first two bytes tell the size needed.
        const size_t needed = result.size() + 1;
        if (ofn->nMaxFile >= 2) {
            ofn->lpstrFile[0] = static_cast<char>(needed & 0xFF);
            ofn->lpstrFile[1] = static_cast<char>((needed >> 8) & 0xFF);
        }
        LastDialogError() = FNERR_BUFFERTOOSMALL;
        return FALSE;
    }
    std::memcpy(ofn->lpstrFile, result.data(), result.size());
    ofn->lpstrFile[result.size()] = '\0';
    ofn->nFileOffset = static_cast<WORD>(nameOffset);
    ofn->nFileExtension = 0;
    if (!(multi && chosen.size() > 1)) {
        const size_t dot = result.rfind('.');
        if (dot != std::string::npos && dot > nameOffset)
            ofn->nFileExtension = static_cast<WORD>(dot + 1);
        PutText(ofn->lpstrFileTitle, ofn->nMaxFileTitle, result.substr(nameOffset));
    }
    const int filterIndex = filters.indexOf(dialog.selectedNameFilter());
    if (filterIndex >= 0)
        ofn->nFilterIndex = static_cast<DWORD>(filterIndex + 1);
    return TRUE;
}

// --- TOpenDialog ---

TOpenDialog::TOpenDialog(QObject* owner) : QObject(owner) {}

TOpenDialog::~TOpenDialog() = default;

bool TOpenDialog::Execute() {
    return DoExecute(&GetOpenFileNameA) != 0;
}

BOOL TOpenDialog::DoExecute(OpenFileNameFunc func) {
    // "A|*.a|B|*.b" becomes "A\0*.a\0B\0*.b\0\0".
    std::string filter = filter_;
    for (char& c : filter)
        if (c == '|')
            c = '\0';
    filter.push_back('\0');
    filter.push_back('\0');

    const DWORD bufferSize = (options_ & ofAllowMultiSelect) ? 0xFFFF : 4096;
    std::vector<char> file(bufferSize, '\0');
    PutText(file.data(), bufferSize, fileName_);

    OPENFILENAMEA ofn;
    std::memset(&ofn, 0, sizeof ofn);
    ofn.lStructSize = OPENFILENAME_SIZE_VERSION_400A;
    ofn.lpstrFilter = filter_.empty() ? nullptr : filter.c_str();
    ofn.nFilterIndex = static_cast<DWORD>(filterIndex_);
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = bufferSize;
    ofn.lpstrInitialDir = initialDir_.empty() ? nullptr : initialDir_.c_str();
    ofn.lpstrTitle = title_.empty() ? nullptr : title_.c_str();
    ofn.lpstrDefExt = defaultExt_.empty() ? nullptr : defaultExt_.c_str();
    ofn.Flags = OFN_EXPLORER;
    if (options_ & ofReadOnly)
        ofn.Flags |= OFN_READONLY;
    if (options_ & ofHideReadOnly)
        ofn.Flags |= OFN_HIDEREADONLY;
    if (options_ & ofNoChangeDir)
        ofn.Flags |= OFN_NOCHANGEDIR;
    if (options_ & ofAllowMultiSelect)
        ofn.Flags |= OFN_ALLOWMULTISELECT;
    if (options_ & ofPathMustExist)
        ofn.Flags |= OFN_PATHMUSTEXIST;
    if (options_ & ofFileMustExist)
        ofn.Flags |= OFN_FILEMUSTEXIST;
    if (options_ & ofEnableSizing)
        ofn.Flags |= OFN_ENABLESIZING;

    const BOOL result = func(&ofn);
    if (!result)
        return result;

    // Read the names back: one path, or a folder and names separated by NULs.
    files_.clear();
    const char* p = file.data();
    const std::string first(p);
    p += first.size() + 1;
    // Several names follow the folder when the name offset points past its NUL.
    if ((options_ & ofAllowMultiSelect) && ofn.nFileOffset == first.size() + 1 && *p) {
        while (*p) {
            const std::string name(p);
            files_.push_back(first + "/" + name);
            p += name.size() + 1;
        }
    } else {
        files_.push_back(first);
    }
    fileName_ = files_.front();
    filterIndex_ = static_cast<int>(ofn.nFilterIndex);
    return result;
}

} // namespace qd
