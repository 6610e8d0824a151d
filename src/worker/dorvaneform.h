// The worker's dialog, "JOB CARD Dialog": one file job (copy, compress or delete a
// source file), its two options, the stored settings and the command-line words.
#pragma once
#include <QGroupBox>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/uitext.h"
#include "platform/wintypes.h"
#include "worker/job.h"

class QAction;
class QButtonGroup;
class QCheckBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolBar;

namespace qd {

class TNewOpenDialog;

// A titled group of radio buttons laid out in columns, filled down each column first;
// ItemIndex is the checked item or -1, and setting it limits the index to the items.
class TRadioGroup : public QGroupBox {
    Q_OBJECT
public:
    TRadioGroup(const QString& caption, const QStringList& items, int columns,
                QWidget* parent = nullptr);
    int ItemIndex() const;
    void SetItemIndex(int index);
    int Count() const;
    QRadioButton* Button(int index) const;

private:
    QButtonGroup* group_;
};

class TDorvaneForm : public QWidget {
    Q_OBJECT
public:
    // iniFileName: the settings file; the program passes the one beside the executable.
    explicit TDorvaneForm(std::string iniFileName, QWidget* parent = nullptr);
    ~TDorvaneForm() override;

    // Creation: reads the settings into the controls, then walks the command-line words
    // (the program's own name excluded): "exec" hides the dialog and runs the job,
    // "exit" asks the application to end. An error raised by a job leaves the walk.
    void FormCreate(const std::vector<std::string>& args);

    // Toolbar and button handlers.
    void APLTerminateSwOn(); // "Exit This Dialog"
    void SaveSwOn();         // "Save on Setting"
    void ClearSwOn();        // "Clear Setting"
    void ExecuteON();        // "Start Job"
    void FileNameSelectSwON(QPushButton* sender);

    // Runs the job shown in the dialog; true for success.
    bool DoJob();
    // Packs source into the new archive file `archive` and checks it; the archiver's
    // result, with the reason of a failure in `why` when given.
    int CompressFile(const std::string& source, const std::string& archive, UiText* why = nullptr);
    // Why the last job that failed failed (empty after a success).
    const UiText& LastFailure() const { return lastFailure_; }

    // The job as the controls show it.
    TJobSpec Job() const;
    void ShowJob(const TJobSpec& job);

    const std::string& IniFileName() const { return iniFileName_; }
    // A named job (`--job NAME`) shows its name in the caption.
    void SetJobName(const std::string& name);
    HWND Handle() const { return handle_; }
    // A desktop notice of an unattended job that failed, when "Notify failures" is ticked.
    void NoticeFailure(const UiText& why);
    // An unattended job that failed or raised an error: "dorvane: JOB failure: <why>" on
    // standard error, then the desktop notice.
    void ReportUnattendedFailure(const UiText& why);
    // How many jobs that "exec" ran returned failure.
    int ExecFailures() const { return execFailures_; }

    QToolBar* ToolBar1;
    QAction* ExitButton;
    QAction* SaveButton;
    QAction* ClearButton;
    QAction* StartButton;
    TRadioGroup* RadioGroup1;
    QLabel* Label1;
    QLineEdit* Edit1;
    QPushButton* Button1;
    QCheckBox* CheckBox1;
    QLabel* Label2;
    QLineEdit* Edit2;
    QPushButton* Button2;
    QCheckBox* CheckBox2;
    TNewOpenDialog* OpenDialog1; // used by both "..." buttons
    QCheckBox* NotifyBox;        // "Notify failures"

protected:
    // Return or Enter starts the job (asking first, as "Start Job" does); a "..." button
    // with the focus is pressed instead. Escape asks to exit, as "Exit This Dialog" does.
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::string iniFileName_;
    HWND handle_ = nullptr;
    int execFailures_ = 0;
    UiText lastFailure_;
    bool interactive_ = false; // a job started by "Start Job": progress is shown
};

} // namespace qd
