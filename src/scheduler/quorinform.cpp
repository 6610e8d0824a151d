#include "scheduler/quorinform.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <functional>

#include "controls/icons/mainicon.h"
#include "controls/taskbar.h"
#include "platform/autostart.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/exceptions.h"
#include "platform/inifile.h"
#include "platform/paths.h"
#include "platform/qt/application.h"
#include "platform/qt/notify.h"
#include "platform/qt/translation.h"
#include "scheduler/itemedit.h"
#include "scheduler/nextruns.h"
#include "scheduler/runwatch.h"
#include "scheduler/toolicons.h"

namespace qd {

namespace {
// The text to standard error and the safe answer: for the end of the run, when a box
// would hold it up.
int AskNobody(TMsgDlgType, const UiText& text, unsigned buttons) {
    std::fprintf(stderr, "%s\n", TranslateUtf8(text).c_str());
    return (buttons & mbYes) ? int(mrNo) : int(mrOk);
}
} // namespace

// A line of the job list. Screen readers get, as its description, what its tooltip says
// (the next due times or why none, and the last runs), which the line shows at its edge.
class JobLineItem : public QListWidgetItem {
public:
    using Details = std::function<QString(int row, bool ticked)>;
    JobLineItem(const QString& text, QListWidget* list, Details details)
        : QListWidgetItem(text, list), details_(std::move(details)) {}
    QVariant data(int role) const override {
        if (role == Qt::AccessibleDescriptionRole && details_ && listWidget())
            return details_(listWidget()->row(this), checkState() == Qt::Checked);
        return QListWidgetItem::data(role);
    }

private:
    Details details_;
};

// The check list box on the "JOB" page as the model shows it.
class ListWidgetJobList : public IJobListView {
public:
    ListWidgetJobList(QListWidget* w, JobLineItem::Details details)
        : w_(w), details_(std::move(details)) {}
    void Clear() override { w_->clear(); }
    void Add(const std::string& text, bool ticked) override {
        auto* item = new JobLineItem(QString::fromStdString(text), w_, details_);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
    }
    void SetText(int i, const std::string& text) override {
        w_->item(i)->setText(QString::fromStdString(text));
    }
    void SetTicked(int i, bool ticked) override {
        w_->item(i)->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
    }
    int SelectedIndex() const override {
        for (int i = 0; i < w_->count(); ++i)
            if (w_->item(i)->isSelected())
                return i;
        return -1;
    }

private:
    QListWidget* w_;
    JobLineItem::Details details_;
};

// The log list on the "JOB Log" page.
class ListWidgetLogList : public ILogListView {
public:
    explicit ListWidgetLogList(QListWidget* w) : w_(w) {}
    int Count() const override { return w_->count(); }
    void Add(const std::string& line) override { w_->addItem(QString::fromStdString(line)); }
    void DeleteFirst() override { delete w_->takeItem(0); }
    void SelectLast() override {
        if (w_->count() > 0) {
            w_->setCurrentRow(w_->count() - 1);
            w_->scrollToBottom();
        }
    }

private:
    QListWidget* w_;
};

TQuorinForm::TQuorinForm(std::string settingsPath, std::string jobListPath, QWidget* parent)
    : QWidget(parent), settingsPath_(std::move(settingsPath)) {
    if (settingsPath_.empty())
        settingsPath_ = ProgramFilePath(".ini");
    const bool ownFiles = jobListPath.empty();
    if (ownFiles)
        jobListPath = ProgramFilePath(".Dat");
    // The program ends by its exit command, a close request or a signal, never because
    // its last visible window went away (an editor or a message box closed while this
    // window is hidden in the notification area).
    QGuiApplication::setQuitOnLastWindowClosed(false);
    const QString platform = QGuiApplication::platformName();
    headless_ = platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
    BuildWindow();
    jobListView_ = std::make_unique<ListWidgetJobList>(checkList_, [this](int row, bool ticked) {
        if (row < 0 || row >= MaxJobCards)
            return QString();
        return JobLineDetails(model_->JobCards[row], ticked, &model_->Runs(row));
    });
    logListView_ = std::make_unique<ListWidgetLogList>(logList_);
    model_ = std::make_unique<QuorinModel>(*jobListView_, *logListView_);
    model_->SetJobListPath(jobListPath);
    if (headless_)
        UsePresenter([this](TMsgDlgType, const UiText& text, unsigned buttons) {
            return HeadlessMessage(text, buttons);
        });
    if (ownFiles)
        model_->SetLogDir(ProgramLogDir());
    FormCreate();
}

TQuorinForm::~TQuorinForm() {
    // The lines ask the model for their details: they go before it.
    checkList_->clear();
    model_->SaveState();
    // Programs still running keep running; the runs file shows them as going.
    model_->WatchFd = nullptr;
    model_->RunsChanged = nullptr;
    model_->SaveRuns();
    if (ownPresenter_)
        SetMessagePresenter(previousPresenter_);
    for (TItemForm*& editor : itemForms_) {
        delete editor;
        editor = nullptr;
    }
}

void TQuorinForm::BuildWindow() {
    setObjectName("TQuorinForm");
    setWindowTitle(tr("Quorin V1.00"));
    // A fixed dialog frame with a minimize button and no close or maximize button; a
    // close request from the desktop still reaches closeEvent.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint);
    setWindowIcon(MainIcon());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    toolBar_ = new QToolBar(this);
    toolBar_->setObjectName("ToolBar1");
    toolBar_->setIconSize(QSize(16, 16));
    toolBar_->setMovable(false);
    toolBar_->setFloatable(false);
    toolBar_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    toolBar_->setStyleSheet("QToolBar { border: 0px; }");
    // The buttons show pictures only. Each action's text names its button for screen
    // readers, and a shortcut stands in for the button, which the Tab key does not reach.
    //: The exit button of the toolbar (a picture), as screen readers name it.
    exitAction_ = toolBar_->addAction(ToolIcon(ToolGlyph::Exit), tr("Exit"));
    exitAction_->setObjectName("ToolButton4");
    exitAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    toolBar_->addSeparator();
    saveAction_ = toolBar_->addAction(ToolIcon(ToolGlyph::Save), tr("Save for File"));
    saveAction_->setObjectName("ToolButton2");
    saveAction_->setToolTip(tr("Save for File"));
    saveAction_->setShortcut(QKeySequence::Save);
    openAction_ = toolBar_->addAction(ToolIcon(ToolGlyph::Open), tr("Job List Open"));
    openAction_->setObjectName("ToolButton6");
    // Its hint exists but is not shown when the pointer rests on the button.
    openAction_->setStatusTip(tr("Job List Open"));
    openAction_->setShortcut(QKeySequence::Open);
    toolBar_->addSeparator();
    deleteAllAction_ = toolBar_->addAction(ToolIcon(ToolGlyph::DeleteAll), tr("Delete ALL"));
    deleteAllAction_->setObjectName("ToolButton1");
    // It empties the whole table without a question: a chord no one presses by chance.
    deleteAllAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Delete));
    toolBar_->addSeparator();
    hideAction_ = toolBar_->addAction(ToolIcon(ToolGlyph::HideToTray), tr("HIde on Task Tray"));
    hideAction_->setObjectName("ToolButton3");
    hideAction_->setToolTip(tr("HIde on Task Tray"));
    hideAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    // The buttons without a hint show none (an action's text would serve as one).
    for (QAction* a : {exitAction_, openAction_, deleteAllAction_}) {
        if (QWidget* w = toolBar_->widgetForAction(a))
            w->setToolTip(QString());
    }
    // The toolbar's own button for the buttons that do not fit (shown only then).
    if (auto* more = toolBar_->findChild<QToolButton*>("qt_toolbar_ext_button")) {
        more->setAccessibleName(tr("More tools"));
        more->setFocusPolicy(Qt::TabFocus);
    }
    layout->addWidget(toolBar_);

    pageControl_ = new QTabWidget(this);
    pageControl_->setObjectName("PageControl1");
    pageControl_->setAccessibleName(tr("Pages"));
    pageControl_->addTab(BuildSettingPage(), tr("Setting"));

    checkList_ = new QListWidget;
    checkList_->setObjectName("CheckListBox1");
    checkList_->setContextMenuPolicy(Qt::CustomContextMenu);
    // Each line shows when its card is due next (and why never) beside the note.
    checkList_->setItemDelegate(new NextDueDelegate(
        [this](int row) -> const TJOB_CARD* {
            return row >= 0 && row < MaxJobCards ? &model_->JobCards[row] : nullptr;
        },
        [this](int row) -> const std::deque<CardRun>* {
            return row >= 0 && row < MaxJobCards ? &model_->Runs(row) : nullptr;
        },
        checkList_));
    checkList_->setAccessibleName(tr("Job list"));
    pageControl_->addTab(checkList_, tr("JOB"));

    logList_ = new QListWidget;
    logList_->setObjectName("ListBox1");
    logList_->setAccessibleName(tr("Job log"));
    logList_->setStyleSheet("QListWidget { background: navy; color: lime; }"
                            "QListWidget::item:selected { background: #0000c0; color: lime; }");
    pageControl_->addTab(logList_, tr("JOB Log"));
    layout->addWidget(pageControl_, 1);

    popup_ = new QMenu(this);
    popup_->setObjectName("PopupMenu1");
    QAction* editItem = popup_->addAction(tr("Edit Item"));
    editItem->setObjectName("EditItem1");
    QAction* itemDelete = popup_->addAction(tr("Item Delete"));
    itemDelete->setObjectName("ItemDelete1");
    QAction* deleteAll = popup_->addAction(tr("Delete ALL"));
    deleteAll->setObjectName("DeleteALL1");
    popup_->addSeparator();
    QAction* testLaunch = popup_->addAction(tr("TEST Launch"));
    testLaunch->setObjectName("N1");
    // The line's commands from the keyboard while the job list has the focus: Enter
    // opens the editor, Delete empties the card, Ctrl+T launches it (the menu key opens
    // the menu itself).
    editItem->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    itemDelete->setShortcut(QKeySequence::Delete);
    testLaunch->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    for (QAction* a : {editItem, itemDelete, testLaunch}) {
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        checkList_->addAction(a);
    }

    connect(exitAction_, &QAction::triggered, this, [this] { ToolButton4Click(); });
    connect(saveAction_, &QAction::triggered, this, [this] { ToolButton2Click(); });
    connect(openAction_, &QAction::triggered, this, [this] { ToolButton6Click(); });
    connect(deleteAllAction_, &QAction::triggered, this, [this] { DeleteAllON(); });
    connect(hideAction_, &QAction::triggered, this, [this] { Button1Click(); });
    connect(editItem, &QAction::triggered, this, [this] { EditorShowON(); });
    checkList_->viewport()->installEventFilter(this);
    connect(itemDelete, &QAction::triggered, this, [this] { ItemDelete1Click(); });
    connect(deleteAll, &QAction::triggered, this, [this] { DeleteAllON(); });
    connect(testLaunch, &QAction::triggered, this, [this] { N1Click(); });
    // A tick clicked in the list goes to the model, which keeps the ticks.
    connect(checkList_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        model_->SetTicked(checkList_->row(item), item->checkState() == Qt::Checked);
    });
    connect(checkList_, &QListWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { popup_->popup(checkList_->viewport()->mapToGlobal(pos)); });
    connect(pageControl_, &QTabWidget::currentChanged, this, [this] { PageControl1Change(); });
    connect(jobEnable_, &QCheckBox::toggled, this, [this](bool on) { model_->JOBEnable = on; });
    connect(logging_, &QCheckBox::toggled, this, [this](bool on) { model_->Logging = on; });
    connect(dayOption_, &QCheckBox::toggled, this, [this](bool on) { model_->DayOption = on; });
    connect(runMissed_, &QCheckBox::toggled, this, [this](bool on) { model_->RunMissed = on; });
    connect(notifyFailures_, &QCheckBox::toggled, this,
            [this](bool on) { model_->NotifyFailures = on; });
    connect(logResults_, &QCheckBox::toggled, this, [this](bool on) { model_->LogResults = on; });
    connect(keepOutput_, &QCheckBox::toggled, this, [this](bool on) { model_->KeepOutput = on; });
    connect(skipRunning_, &QCheckBox::toggled, this, [this](bool on) { model_->SkipRunning = on; });
    // The additions are stored as soon as the user changes them, whichever way the
    // program then ends.
    for (QCheckBox* box : {runMissed_, notifyFailures_, logResults_, keepOutput_, skipRunning_})
        connect(box, &QCheckBox::clicked, this, [this] {
            try {
                TIniFile ini(settingsPath_);
                WriteAdditions(ini);
            } catch (const Exception& e) {
                ShowMessage(e.Ui());
            }
        });
    connect(startAtLogin_, &QCheckBox::toggled, this, [this](bool on) { StartAtLoginClick(on); });

    timer1_ = new QTimer(this);
    timer1_->setObjectName("Timer1");
    timer1_->setSingleShot(true);
    timer1_->setTimerType(Qt::PreciseTimer);
    connect(timer1_, &QTimer::timeout, this, [this] {
        // The next tick is planned before this one runs, so that an error report or a
        // question shown during the pass does not stop the schedule.
        ScheduleNextTick();
        Timer1Timer();
    });
    FitToFont();
}

void TQuorinForm::FitToFont() {
    // A fixed frame: 308 x 274 where the desktop's font leaves the pages room enough,
    // larger where the pages need more (the wrapped text of the "Setting" page grows in
    // height at the window's width).
    QSize size = QSize(308, 274).expandedTo(layout()->totalMinimumSize());
    if (layout()->hasHeightForWidth())
        size.setHeight(std::max(size.height(), layout()->totalHeightForWidth(size.width())));
    if (size != minimumSize() || size != maximumSize())
        setFixedSize(size);
}

bool TQuorinForm::event(QEvent* event) {
    const bool done = QWidget::event(event);
    // A font or text that changes the room a page asks for (the desktop's font changed
    // while the window is open) reaches the window as a layout request.
    if (event->type() == QEvent::LayoutRequest && layout())
        FitToFont();
    return done;
}

QWidget* TQuorinForm::BuildSettingPage() {
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(8, 4, 8, 4);
    v->setSpacing(0);
    jobEnable_ = new QCheckBox(tr("JOB Enable"));
    jobEnable_->setObjectName("CheckBox1");
    QFont bold = jobEnable_->font();
    bold.setBold(true);
    jobEnable_->setFont(bold);
    logging_ = new QCheckBox(tr("Logging"));
    logging_->setObjectName("CheckBox2");
    dayOption_ = new QCheckBox(tr("Day Option"));
    dayOption_->setObjectName("CheckBox3");
    // The page's own additions carry mnemonics; the three ticks above keep their captions.
    runMissed_ = new QCheckBox(tr("&Run missed cards"));
    runMissed_->setObjectName("RunMissedBox");
    runMissed_->setToolTip(
        tr("At start, run once each card that was due while Quorin was not running"));
    notifyFailures_ = new QCheckBox(tr("&Notify failures"));
    notifyFailures_->setObjectName("NotifyFailuresBox");
    notifyFailures_->setToolTip(
        tr("Show a desktop notice when a scheduled card cannot be started"));
    startAtLogin_ = new QCheckBox(tr("&Start at login"));
    startAtLogin_->setObjectName("StartAtLogin");
    startAtLogin_->setToolTip(tr("Start Quorin hidden in the notification area at login"));
    logResults_ = new QCheckBox(tr("&Log results"));
    logResults_->setObjectName("LogResultsBox");
    logResults_->setToolTip(tr("Add a line to the job log when a program a card started ends"));
    keepOutput_ = new QCheckBox(tr("&Keep program output"));
    keepOutput_->setObjectName("KeepOutputBox");
    keepOutput_->setToolTip(
        tr("Keep what each card's program prints in a file of its own (the last 256 KiB)"));
    skipRunning_ = new QCheckBox(tr("Skip a &card while it is still running"));
    skipRunning_->setObjectName("SkipRunningBox");
    skipRunning_->setToolTip(
        tr("Do not start a card again while the program it started last is still running"));
    // Two columns of ticks, the longest across both, leave the text below its room in
    // the window's usual size.
    auto* ticks = new QGridLayout;
    ticks->setContentsMargins(0, 0, 0, 1);
    ticks->setHorizontalSpacing(8);
    ticks->setVerticalSpacing(0);
    QCheckBox* const columns[2][4] = {{jobEnable_, logging_, dayOption_, logResults_},
                                      {runMissed_, notifyFailures_, startAtLogin_, keepOutput_}};
    for (int c = 0; c < 2; ++c)
        for (int r = 0; r < 4; ++r)
            ticks->addWidget(columns[c][r], r, c);
    ticks->addWidget(skipRunning_, 4, 0, 1, 2);
    ticks->setColumnStretch(1, 1);
    v->addLayout(ticks);

    auto* about = new QFrame;
    about->setObjectName("AboutPanel");
    about->setFrameShape(QFrame::StyledPanel);
    about->setFrameShadow(QFrame::Sunken);
    auto* a = new QVBoxLayout(about);
    a->setContentsMargins(6, 2, 6, 2);
    a->setSpacing(0);
    auto* heading = new QLabel(tr("Adout Program"));
    heading->setObjectName("AboutHeading");
    heading->setStyleSheet("QLabel { color: navy; font-weight: bold; }");
    auto* icon = new QLabel;
    icon->setObjectName("AboutIcon");
    icon->setPixmap(windowIcon().pixmap(32, 32));
    // The icon stands beside the heading and the first line, which leaves the ticks above
    // the room of a line.
    auto* top = new QGridLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->setVerticalSpacing(0);
    top->addWidget(icon, 0, 0, 2, 1, Qt::AlignTop);
    top->addWidget(heading, 0, 1);
    bool first = true;
    for (const QString& text :
         {tr("This Program are Automatic Launcher ."),
          tr("The program is triggered in the date and time."), tr("C++20 and Qt 6 on Linux."),
          tr("By the Quorin and Dorvane developers."), tr("This program is free.")}) {
        auto* l = new QLabel(text);
        l->setWordWrap(true);
        if (first) {
            top->addWidget(l, 1, 1);
            top->setColumnStretch(1, 1);
            a->addLayout(top);
            first = false;
        } else {
            a->addWidget(l);
        }
    }
    v->addWidget(about, 1);
    return page;
}

void TQuorinForm::FormCreate() {
    try {
        TIniFile ini(settingsPath_);
        jobEnable_->setChecked(ini.ReadBool("System", "JOBEnable", true));
        logging_->setChecked(ini.ReadBool("System", "Logging", true));
        dayOption_->setChecked(ini.ReadBool("System", "DayOption", true));
        runMissed_->setChecked(ini.ReadBool("System", "RunMissed", false));
        notifyFailures_->setChecked(ini.ReadBool("System", "NotifyFailures", true));
        logResults_->setChecked(ini.ReadBool("System", "LogResults", false));
        keepOutput_->setChecked(ini.ReadBool("System", "KeepOutput", false));
        skipRunning_->setChecked(ini.ReadBool("System", "SkipRunning", false));
        model_->SetLogFileName(ini.ReadString("FILE", "LogFileName", "TaskLog"));
    } catch (const Exception&) {
        // An unreadable settings file leaves the defaults, as a missing one does.
        jobEnable_->setChecked(true);
        logging_->setChecked(true);
        dayOption_->setChecked(true);
        runMissed_->setChecked(false);
        notifyFailures_->setChecked(true);
        logResults_->setChecked(false);
        keepOutput_->setChecked(false);
        skipRunning_->setChecked(false);
    }
    model_->LogResults = logResults_->isChecked();
    model_->KeepOutput = keepOutput_->isChecked();
    model_->SkipRunning = skipRunning_->isChecked();
    model_->RunMissed = runMissed_->isChecked();
    model_->NotifyFailures = notifyFailures_->isChecked();
    model_->Notifier = [](const UiText& summary, const UiText& body) {
        SendDesktopNotice("Quorin", TranslateUtf8(summary), TranslateUtf8(body));
    };
    model_->JOBEnable = jobEnable_->isChecked();
    model_->Logging = logging_->isChecked();
    model_->DayOption = dayOption_->isChecked();
    ShowStartAtLogin();
    pageControl_->setCurrentIndex(0);
    ToolButton6Click();
    model_->LoadRuns();
    WatchRuns(this, *model_);
    model_->RunsChanged = [this](int index) { RunsChanged(index); };
    model_->RunMissedCards();
    ScheduleNextTick();
    CreateTrayIcon();
}

void TQuorinForm::RunsChanged(int index) {
    if (QListWidgetItem* item = checkList_->item(index))
        checkList_->update(checkList_->indexFromItem(item));
    if (index >= 0 && index < MaxJobCards && itemForms_[index])
        itemForms_[index]->ShowLastRuns();
}

void TQuorinForm::ShowStartAtLogin() {
    const QSignalBlocker quiet(startAtLogin_);
    startAtLogin_->setChecked(AutostartEnabled());
}

void TQuorinForm::StartAtLoginClick(bool on) {
    try {
        SetAutostart(on, ParamStr0());
    } catch (const Exception& e) {
        ShowMessage(e.Ui());
    }
    // The tick shows what is on disk, also after a failure.
    ShowStartAtLogin();
}

void TQuorinForm::WriteAdditions(TIniFile& ini) {
    // A default value is stored as the absence of its key, so that a settings file of a
    // user who never changed them keeps only the keys it always had.
    if (runMissed_->isChecked())
        ini.WriteBool("System", "RunMissed", true);
    else
        ini.DeleteKey("System", "RunMissed");
    if (notifyFailures_->isChecked())
        ini.DeleteKey("System", "NotifyFailures");
    else
        ini.WriteBool("System", "NotifyFailures", false);
    for (auto [box, key] :
         {std::pair{logResults_, "LogResults"}, std::pair{keepOutput_, "KeepOutput"},
          std::pair{skipRunning_, "SkipRunning"}}) {
        if (box->isChecked())
            ini.WriteBool("System", key, true);
        else
            ini.DeleteKey("System", key);
    }
}

void TQuorinForm::CreateTrayIcon() {
    trayIcon1_ = new TTrayIcon(this);
    trayIcon1_->setObjectName("TrayIcon1");
    trayIcon1_->SetLoading(true);
    trayIcon1_->SetAutoPopup(false);
    trayIcon1_->SetTipHelp(tr("TipHelp").toStdString());
    trayIcon1_->SetResourceIconID(-1);
    TIcon picture;
    picture.SetImage(PaintMainIcon(32));
    trayIcon1_->SetIcon(&picture);
    trayIcon1_->SetCheckSingleDoubleClick(true);
    trayIcon1_->SetBalloonHelpText("Quorin");
    trayIcon1_->SetBalloonHelpTimeOut(0);
    trayIcon1_->ToolTipStyle()->SetUseDefault(true);
    trayIcon1_->SetMinimized(false);
    trayIcon1_->SetHideOnTaskBar(false);
    trayIcon1_->OnDblClick = [this](QObject*) { TrayIcon1Click(); };
    // Visible stays at its default, so the icon is there from the start. Showing it may
    // wait for a notification area that is still starting, so it happens once the event
    // loop runs and the window is up; an icon that cannot be added is reported and comes
    // by itself when a notification area appears.
    QMetaObject::invokeMethod(
        this,
        [this] {
            trayIcon1_->SetLoading(false);
            trayIcon1_->Loaded();
        },
        Qt::QueuedConnection);
}

void TQuorinForm::Button1Click() {
    auto* app = Application::Instance();
    trayIcon1_->SetVisible(true);
    if (!trayIcon1_->IsInTray()) {
        // No notification area to come back from: minimize instead of hiding.
        showMinimized();
        return;
    }
    if (app)
        app->SetTaskbarButtonVisible(false);
    hiddenToTray_ = true;
    hide();
}

void TQuorinForm::TrayIcon1Click() {
    if (auto* app = Application::Instance())
        app->SetTaskbarButtonVisible(true);
    trayIcon1_->SetVisible(false);
    hiddenToTray_ = false;
    showNormal();
    raise();
    activateWindow();
}

void TQuorinForm::ScheduleNextTick() {
    // Fire just after the next second begins, so each tick falls inside the second it
    // examines.
    using namespace std::chrono;
    const auto ms = duration_cast<milliseconds>(clock::Now().time_since_epoch()).count() % 1000;
    timer1_->start(static_cast<int>(1000 - ms) + 5);
}

void TQuorinForm::UsePresenter(MessageShower presenter) {
    if (!ownPresenter_) {
        previousPresenter_ = MessagePresenter();
        ownPresenter_ = true;
    }
    SetMessagePresenter(std::move(presenter));
}

int TQuorinForm::HeadlessMessage(const UiText& text, unsigned buttons) {
    std::fprintf(stderr, "%s\n", TranslateUtf8(text).c_str());
    std::fflush(stderr);
    // The log gets the message on one line, in its source language as every log line. A
    // report about the log itself, made while this message is being logged, goes to
    // standard error only.
    if (!inHeadlessMessage_) {
        inHeadlessMessage_ = true;
        std::string line;
        for (char c : text.Text()) {
            if (c == '\r' || c == '\n') {
                if (!line.empty() && line.back() != ' ')
                    line += ' ';
            } else {
                line += c;
            }
        }
        model_->AddLog(line);
        inHeadlessMessage_ = false;
    }
    return (buttons & mbYes) ? mrNo : mrOk;
}

// A settings file that cannot be written is reported: otherwise the next start would
// quietly come up with other settings (a paused schedule running again, for example).
void TQuorinForm::WriteSettings() {
    try {
        TIniFile ini(settingsPath_);
        ini.WriteBool("System", "Logging", logging_->isChecked());
        ini.WriteBool("System", "DayOption", dayOption_->isChecked());
        ini.WriteBool("System", "JOBEnable", jobEnable_->isChecked());
        WriteAdditions(ini);
    } catch (const Exception& e) {
        ShowMessage(e.Ui());
    }
}

bool TQuorinForm::CloseEditors() {
    // In card order, each editor shown and closed with its own question, so that what
    // is stored there is in the table before the save question is asked.
    for (int i = 0; i < MaxJobCards; ++i) {
        TItemForm* editor = itemForms_[i];
        if (!editor)
            continue;
        editor->show();
        editor->raise();
        editor->close();
        if (itemForms_[i])
            return false;
    }
    return true;
}

bool TQuorinForm::FormClose() {
    if (!CloseEditors())
        return false;
    WriteSettings();
    if (MessageDlg(QD_TR("qd::TQuorinForm", "Welcome to Quorin. Save to JOB Card?"),
                   TMsgDlgType::mtConfirmation, mbYes | mbNo) == mrYes)
        ToolButton2Click();
    return true;
}

void TQuorinForm::closeEvent(QCloseEvent* event) {
    // The exit command ends the message loop directly; the windows closed on the way
    // out neither write the settings nor ask.
    auto* app = Application::Instance();
    if (app && app->Terminated()) {
        event->accept();
        return;
    }
    if (FormClose()) {
        event->accept();
        if (app)
            app->Terminate();
    } else {
        event->ignore();
    }
}

void TQuorinForm::ToolButton2Click() {
    model_->SaveJobList();
}
void TQuorinForm::ToolButton6Click() {
    model_->LoadJobList();
}

void TQuorinForm::ToolButton4Click() {
    for (int i = 0; i < MaxJobCards; ++i) {
        if (TItemForm* editor = itemForms_[i]) {
            editor->show();
            editor->raise();
            //: An editor is open: %1 is its card's index, counted from 0.
            ShowMessage(QD_TR("qd::TQuorinForm", "JOb Card #%1 Active!").Arg(std::to_string(i)));
            return;
        }
    }
    if (MessageDlg(QD_TR("qd::TQuorinForm", "Welcome to Quorin. Exit now?"),
                   TMsgDlgType::mtConfirmation, mbYes | mbNo) == mrYes) {
        if (auto* app = Application::Instance())
            app->Terminate();
    }
}

void TQuorinForm::DeleteAllON() {
    model_->ClearAll();
}
void TQuorinForm::ItemDelete1Click() {
    model_->DeleteSelected();
}
void TQuorinForm::N1Click() {
    model_->LaunchSelected();
}
void TQuorinForm::Timer1Timer() {
    model_->Tick();
    checkList_->viewport()->update(); // the next due times move on
}
int TQuorinForm::SelectedIndex() const {
    return jobListView_->SelectedIndex();
}

void TQuorinForm::ClearLine(int index) {
    model_->SetLine(index, "", false);
}

void TQuorinForm::SetLine(int index, const std::string& text, bool checked) {
    model_->SetLine(index, text, checked);
}

bool TQuorinForm::eventFilter(QObject* watched, QEvent* event) {
    // A left click on the job list opens the editor of the selected line; a click on a
    // line's tick only changes the tick.
    if (watched == checkList_->viewport() && event->type() == QEvent::MouseButtonRelease) {
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() == Qt::LeftButton) {
            QListWidgetItem* item = checkList_->itemAt(me->position().toPoint());
            bool onTick = false;
            if (item) {
                // The tick as the list's style draws it; a click up to its right edge is on it.
                QStyleOptionViewItem option;
                option.initFrom(checkList_);
                option.rect = checkList_->visualItemRect(item);
                option.features |= QStyleOptionViewItem::HasCheckIndicator;
                const QRect tick = checkList_->style()->subElementRect(
                    QStyle::SE_ItemViewItemCheckIndicator, &option, checkList_);
                onTick = me->position().x() <= tick.right();
            }
            if (!onTick) {
                // The list may drop the selection of an already selected line on the
                // button's release; the clicked line is the one meant.
                const int row = item ? checkList_->row(item) : -1;
                QMetaObject::invokeMethod(
                    this,
                    [this, row] {
                        if (row >= 0 && row < checkList_->count())
                            checkList_->item(row)->setSelected(true);
                        EditorShowON();
                    },
                    Qt::QueuedConnection);
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TQuorinForm::EditorShowON() {
    const int index = SelectedIndex();
    if (index < 0 || index >= MaxJobCards) {
        ShowMessage(
            QD_TR("qd::TQuorinForm", "Not Selected! or No Data %1").Arg(std::to_string(-1)));
        return;
    }
    TItemForm*& slot = itemForms_[index];
    if (!slot) {
        slot = new TItemForm(*this);
        slot->SetCardIndex(index);
        slot->Label12->setText(FillArgs(tr("Line %1"), {QString::number(index + 1)}));
        slot->setWindowTitle(FillArgs(tr("Item Edit :Line %1"), {QString::number(index + 1)}));
        slot->setWindowIcon(windowIcon());
        slot->LoadCard();
    }
    slot->show();
    slot->raise();
    slot->activateWindow();
    pageControl_->setCurrentIndex(1);
}

void TQuorinForm::ReleaseEditor(int index) {
    if (index < 0 || index >= MaxJobCards || !itemForms_[index])
        return;
    TItemForm* editor = itemForms_[index];
    itemForms_[index] = nullptr;
    editor->hide();
    editor->deleteLater();
}

void TQuorinForm::EndBySignal() {
    // From now on nobody is asked: a report (a settings file that cannot be written, an
    // editor's question while the windows close) goes to standard error with the safe
    // answer, instead of a box that would hold up the end.
    UsePresenter(AskNobody);
    if (auto* app = Application::Instance())
        app->Terminate();
    else
        QCoreApplication::quit();
    WriteSettings();
}

void TQuorinForm::StopAsking() {
    SetMessagePresenter(AskNobody);
    if (QWidget* box = QApplication::activeModalWidget())
        box->close();
}

void TQuorinForm::ActivateFromAnotherCopy() {
    // A window hidden to the notification area stays hidden.
    if (hiddenToTray_ || !isVisible())
        return;
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
}

} // namespace qd
