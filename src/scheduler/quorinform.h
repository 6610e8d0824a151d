// Quorin's main window: the "Setting", "JOB" and "JOB Log" pages, the toolbar, the job
// list's popup menu and the one-second schedule timer, over QuorinModel.
#pragma once
#include <QWidget>
#include <array>
#include <memory>

#include "platform/dialogs.h"
#include "scheduler/quorinmodel.h"

class QCheckBox;
class QListWidget;
class QMenu;
class QTabWidget;
class QTimer;
class QToolBar;
class QAction;

namespace qd {

class TIniFile;
class ListWidgetJobList;
class TItemForm;
class TTrayIcon;
class ListWidgetLogList;

class TQuorinForm : public QWidget {
    Q_OBJECT
public:
    // settingsPath/jobListPath empty: the program's own files (ProgramFilePath).
    explicit TQuorinForm(std::string settingsPath = {}, std::string jobListPath = {},
                         QWidget* parent = nullptr);
    ~TQuorinForm() override;

    QuorinModel& Model() { return *model_; }
    const std::string& SettingsPath() const { return settingsPath_; }

    // Handlers named as the window's commands.
    void FormCreate();
    // The close steps: each open editor is closed with its own question, then the
    // settings are written and the save question is asked. False when an editor stayed
    // open (it refused what it holds), and the window then stays too.
    bool FormClose();
    void ToolButton2Click(); // "Save for File"
    void ToolButton6Click(); // "Job List Open"
    void ToolButton4Click(); // exit
    void DeleteAllON();
    void ItemDelete1Click();
    void Button1Click();   // "HIde on Task Tray"
    void TrayIcon1Click(); // double click on the tray icon
    void N1Click();        // "TEST Launch"
    void PageControl1Change() {}
    void Timer1Timer();

    int SelectedIndex() const;
    void ClearLine(int index);
    // Line `index` of the job list shows `text` with the tick `checked`.
    void SetLine(int index, const std::string& text, bool checked);

    // Card editors: at most one per card, each an independent window.
    void EditorShowON();
    void ReleaseEditor(int index);
    TItemForm* ItemForms(int index) const { return itemForms_.at(index); }

    // A further copy of the program asked this one to come forward.
    void ActivateFromAnotherCopy();
    // An ending signal: the program ends as by the exit command, without a question,
    // and the settings are written.
    void EndBySignal();
    // An ending signal while the window is still being made: from now on messages go
    // to standard error, and an open message box is closed.
    static void StopAsking();
    // Without a display nobody can answer a message box: messages go to standard error
    // and to the log instead.
    bool Headless() const { return headless_; }

    // Widgets, for the program and its tests.
    QTabWidget* PageControl1() const { return pageControl_; }
    QListWidget* CheckListBox1() const { return checkList_; }
    QListWidget* ListBox1() const { return logList_; }
    QCheckBox* JobEnableBox() const { return jobEnable_; }
    QCheckBox* LoggingBox() const { return logging_; }
    QCheckBox* DayOptionBox() const { return dayOption_; }
    QCheckBox* RunMissedBox() const { return runMissed_; }
    QCheckBox* NotifyFailuresBox() const { return notifyFailures_; }
    QCheckBox* StartAtLoginBox() const { return startAtLogin_; }
    QCheckBox* LogResultsBox() const { return logResults_; }
    QCheckBox* KeepOutputBox() const { return keepOutput_; }
    QCheckBox* SkipRunningBox() const { return skipRunning_; }
    // "Start at login": writes or removes the autostart entry; a failure is reported.
    void StartAtLoginClick(bool on);
    QToolBar* ToolBar1() const { return toolBar_; }
    QMenu* PopupMenu1() const { return popup_; }
    QAction* ExitAction() const { return exitAction_; }
    QAction* SaveAction() const { return saveAction_; }
    QAction* OpenAction() const { return openAction_; }
    QAction* DeleteAllAction() const { return deleteAllAction_; }
    QAction* HideAction() const { return hideAction_; }
    TTrayIcon* TrayIcon1() const { return trayIcon1_; }
    // True while the window is hidden in the notification area.
    bool HiddenToTray() const { return hiddenToTray_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildWindow();
    // Sets the window's fixed size for the font now in use.
    void FitToFont();
    QWidget* BuildSettingPage();
    void CreateTrayIcon();
    void ScheduleNextTick();
    void WriteAdditions(TIniFile& ini); // "Run missed cards" and "Notify failures"
    void WriteSettings();
    bool CloseEditors();
    int HeadlessMessage(const UiText& text, unsigned buttons);
    // Messages go to `presenter` until this window goes away.
    void UsePresenter(MessageShower presenter);

    std::string settingsPath_;
    std::unique_ptr<ListWidgetJobList> jobListView_;
    std::unique_ptr<ListWidgetLogList> logListView_;
    std::unique_ptr<QuorinModel> model_;

    QToolBar* toolBar_ = nullptr;
    QAction* exitAction_ = nullptr;
    QAction* saveAction_ = nullptr;
    QAction* openAction_ = nullptr;
    QAction* deleteAllAction_ = nullptr;
    QAction* hideAction_ = nullptr;
    TTrayIcon* trayIcon1_ = nullptr;
    bool hiddenToTray_ = false;
    QTabWidget* pageControl_ = nullptr;
    QCheckBox* jobEnable_ = nullptr;
    QCheckBox* logging_ = nullptr;
    QCheckBox* dayOption_ = nullptr;
    QCheckBox* runMissed_ = nullptr;
    QCheckBox* notifyFailures_ = nullptr;
    QCheckBox* startAtLogin_ = nullptr;
    QCheckBox* logResults_ = nullptr;
    QCheckBox* keepOutput_ = nullptr;
    QCheckBox* skipRunning_ = nullptr;
    void ShowStartAtLogin(); // tick = the autostart entry exists
    // A card's run started or ended: its line and its editor show it.
    void RunsChanged(int index);
    QListWidget* checkList_ = nullptr;
    QListWidget* logList_ = nullptr;
    QMenu* popup_ = nullptr;
    QTimer* timer1_ = nullptr;
    std::array<TItemForm*, MaxJobCards> itemForms_{};
    bool headless_ = false;
    bool inHeadlessMessage_ = false;
    bool ownPresenter_ = false;
    MessageShower previousPresenter_;
};

} // namespace qd
