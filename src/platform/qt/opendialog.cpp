/*
 * TOpenDialog::Run turns the component's properties into a non-native QFileDialog, runs it modally
 * and, on acceptance, writes the files, the file name and the filter index back; Execute is Run
 * with the places bar shown. NameFilters turns the pipe-separated filter into Qt name filters
 * whose positions match the 1-based FilterIndex.
 */
#include "platform/qt/opendialog.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>

namespace qd {

namespace {

// "Description|*.a;*.b|..." as Qt name filters "Description (*.a *.b)".
QStringList NameFilters(const std::string& filter) {
    QStringList out;
    const QStringList parts = QString::fromStdString(filter).split('|');
    // Text is read in pairs, and a final description without patterns is ignored:
    // "Text|*.txt;*.log|All|*" gives "Text (*.txt *.log)" and "All (*)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(';', ' ');
        out << parts[i] + " (" + patterns.simplified() + ")";
    }
    return out;
}

} // namespace

TOpenDialog::TOpenDialog(QObject* owner) : QObject(owner) {}

TOpenDialog::~TOpenDialog() = default;

bool TOpenDialog::Execute() {
    return Run(true);
}

bool TOpenDialog::Run(bool showPlacesBar) {
    // Without a widget application it returns false and leaves every property unchanged.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return false; // no widgets to show a dialog with
    const bool multi = (options_ & ofAllowMultiSelect) != 0;

    QFileDialog dialog(QApplication::activeWindow());
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // Multi-select takes precedence over ofFileMustExist; ExistingFiles accepts existing files
    // only anyway.
    if (multi)
        dialog.setFileMode(QFileDialog::ExistingFiles);
    else if (options_ & ofFileMustExist)
        dialog.setFileMode(QFileDialog::ExistingFile);
    else
        dialog.setFileMode(QFileDialog::AnyFile);
    if (!title_.empty())
        dialog.setWindowTitle(QString::fromStdString(title_));
    if (!defaultExt_.empty())
        dialog.setDefaultSuffix(QString::fromStdString(defaultExt_));

    const QStringList filters = NameFilters(filter_);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        // FilterIndex is 1-based: an index of 0 or below picks the first filter, and one beyond
        // the list falls back to the first through value's default.
        dialog.selectNameFilter(
            filters.value(filterIndex_ >= 1 ? filterIndex_ - 1 : 0, filters.first()));
    }

    // The initial folder: the one asked for, else the folder of the initial name.
    const QString initialName = QString::fromStdString(fileName_);
    QString folder = QString::fromStdString(initialDir_);
    if (folder.isEmpty() && !initialName.isEmpty())
        folder = QFileInfo(initialName).absolutePath();
    if (!folder.isEmpty())
        dialog.setDirectory(folder);
    if (!initialName.isEmpty())
        dialog.selectFile(initialName);

    if (!showPlacesBar) {
        // The places bar is hidden only when a child named "sidebar" is found; otherwise nothing
        // changes.
        if (QWidget* sidebar = dialog.findChild<QWidget*>("sidebar"))
            sidebar->hide();
    }

    if (dialog.exec() != QDialog::Accepted)
        return false;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty())
        return false;
    // files_ is replaced only after acceptance, so a cancelled dialog leaves the previous result
    // in place.
    files_.clear();
    for (const QString& file : chosen)
        files_.push_back(QDir::cleanPath(file).toStdString());
    fileName_ = files_.front();
    // An unmatched filter gives -1 and leaves FilterIndex as it was; otherwise the index is
    // shifted back to 1-based.
    const int index = static_cast<int>(filters.indexOf(dialog.selectedNameFilter()));
    if (index >= 0)
        filterIndex_ = index + 1;
    return true;
}

} // namespace qd
