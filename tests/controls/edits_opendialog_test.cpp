// The open dialog with its places-bar switch, shown for real (Qt's own file dialog) and
// answered from a timer while it runs modally.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>

#include "controls/newopendialog.h"

namespace qd {
namespace {

// What the test saw of the dialog while it was open.
struct Seen {
    bool shown = false;
    bool sidebarVisible = false;
    QString title;
};

// Runs execute() while a timer finds the modal file dialog, records it and lets act
// answer it (reject when act is empty).
template <typename Execute>
Seen RunDialog(Execute execute, std::function<void(QFileDialog*)> act = {}) {
    Seen seen;
    QTimer timer;
    timer.setInterval(10);
    int ticks = 0;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            if (++ticks > 500)
                timer.stop(); // never shown; execute() has returned already
            return;
        }
        timer.stop();
        seen.shown = true;
        QWidget* sidebar = dialog->findChild<QWidget*>("sidebar");
        seen.sidebarVisible = sidebar && sidebar->isVisible();
        seen.title = dialog->windowTitle();
        if (act)
            act(dialog);
        else
            dialog->reject();
    });
    timer.start();
    execute();
    return seen;
}

// Answers the dialog as a user does: types into the file name box and presses Open.
// The box is written directly because selectFile() leaves a focused box alone while the
// folder is still loading in the background.
void TypeAndOpen(QFileDialog* dialog, const QString& typed) {
    auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(edit, nullptr);
    edit->setText(typed);
    static_cast<QDialog*>(dialog)->accept(); // QFileDialog::accept checks the choice
}

class EditsOpenDialog : public ::testing::Test {};

TEST_F(EditsOpenDialog, PlacesBarFollowsShowPlacesBar) {
    TNewOpenDialog shown, hidden;
    EXPECT_TRUE(shown.ShowPlacesBar());
    hidden.SetShowPlacesBar(false);
    // Two instances one after the other each get their own setting.
    Seen a = RunDialog([&] { EXPECT_FALSE(hidden.Execute()); });
    Seen b = RunDialog([&] { EXPECT_FALSE(shown.Execute()); });
    Seen c = RunDialog([&] { EXPECT_FALSE(hidden.Execute()); });
    ASSERT_TRUE(a.shown && b.shown && c.shown);
    EXPECT_FALSE(a.sidebarVisible);
    EXPECT_TRUE(b.sidebarVisible);
    EXPECT_FALSE(c.sidebarVisible);
}

TEST_F(EditsOpenDialog, ChoosingAndCancelling) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("prog ram.sh");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    TNewOpenDialog dialog;
    dialog.SetTitle("Pick");
    dialog.SetFilter("Scripts|*.sh|All files|*");
    dialog.SetInitialDir(dir.path().toStdString());
    dialog.SetFileName("/nowhere/before");
    Seen seen = RunDialog([&] { EXPECT_FALSE(dialog.Execute()); });
    EXPECT_EQ(seen.title, "Pick");
    EXPECT_EQ(dialog.FileName(), "/nowhere/before"); // cancelling changes nothing

    bool result = false;
    RunDialog([&] { result = dialog.Execute(); }, [&](QFileDialog* d) { TypeAndOpen(d, path); });
    EXPECT_TRUE(result);
    EXPECT_EQ(dialog.FileName(), path.toStdString());
    ASSERT_EQ(dialog.Files().size(), 1u);
    EXPECT_EQ(dialog.Files()[0], path.toStdString());
    EXPECT_EQ(dialog.FilterIndex(), 1);
}

TEST_F(EditsOpenDialog, MultipleFilesComeBackAsFullPaths) {
    QTemporaryDir dir;
    for (const char* name : {"a.txt", "b.txt"}) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    TNewOpenDialog dialog;
    dialog.SetOptions(dialog.Options() | ofAllowMultiSelect);
    dialog.SetInitialDir(dir.path().toStdString());
    bool result = false;
    RunDialog([&] { result = dialog.Execute(); },
              [&](QFileDialog* d) { TypeAndOpen(d, "\"a.txt\" \"b.txt\""); });
    ASSERT_TRUE(result);
    ASSERT_EQ(dialog.Files().size(), 2u);
    EXPECT_EQ(dialog.Files()[0], dir.filePath("a.txt").toStdString());
    EXPECT_EQ(dialog.Files()[1], dir.filePath("b.txt").toStdString());
    EXPECT_EQ(dialog.FileName(), dialog.Files()[0]);
}

TEST_F(EditsOpenDialog, TheBaseDialogShowsThePlacesBarAndFiltersSelectTheIndex) {
    QTemporaryDir dir;
    QFile f(dir.filePath("notes.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    TOpenDialog dialog;
    dialog.SetFilter("Scripts|*.sh|Texts|*.txt;*.text");
    dialog.SetFilterIndex(2);
    dialog.SetInitialDir(dir.path().toStdString());
    QStringList filters;
    QString selected;
    bool result = false;
    Seen seen = RunDialog([&] { result = dialog.Execute(); },
                          [&](QFileDialog* d) {
                              filters = d->nameFilters();
                              selected = d->selectedNameFilter();
                              TypeAndOpen(d, dir.filePath("notes.txt"));
                          });
    EXPECT_TRUE(seen.sidebarVisible);
    EXPECT_EQ(filters, QStringList({"Scripts (*.sh)", "Texts (*.txt *.text)"}));
    EXPECT_EQ(selected, "Texts (*.txt *.text)");
    EXPECT_TRUE(result);
    EXPECT_EQ(dialog.FilterIndex(), 2);
}

} // namespace
} // namespace qd
