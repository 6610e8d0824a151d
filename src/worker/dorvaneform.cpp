#include "worker/dorvaneform.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QEventLoop>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QToolBar>
#include <QVBoxLayout>

#include "controls/newopendialog.h"
#include "platform/dialogs.h"
#include "platform/qt/application.h"
#include "platform/qt/notify.h"
#include "platform/qt/translation.h"
#include "platform/winmsg.h"
#include "worker/compress.h"
#include "worker/jobname.h"
#include "worker/settings.h"

namespace qd {

// ---- TRadioGroup ---------------------------------------------------------------------

TRadioGroup::TRadioGroup(const QString& caption, const QStringList& items, int columns,
                         QWidget* parent)
    : QGroupBox(caption, parent), group_(new QButtonGroup(this)) {
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(6, 2, 6, 2);
    grid->setVerticalSpacing(0);
    const int rows = (static_cast<int>(items.size()) + columns - 1) / columns;
    for (int i = 0; i < items.size(); ++i) {
        auto* button = new QRadioButton(items[i], this);
        group_->addButton(button, i);
        grid->addWidget(button, i % rows, i / rows);
    }
}

int TRadioGroup::ItemIndex() const {
    return group_->checkedId();
}

void TRadioGroup::SetItemIndex(int index) {
    if (index >= Count())
        index = Count() - 1;
    if (index < 0) {
        // An exclusive group never unchecks its last checked button by itself.
        group_->setExclusive(false);
        for (QAbstractButton* b : group_->buttons())
            b->setChecked(false);
        group_->setExclusive(true);
        return;
    }
    group_->button(index)->setChecked(true);
}

int TRadioGroup::Count() const {
    return static_cast<int>(group_->buttons().size());
}

QRadioButton* TRadioGroup::Button(int index) const {
    return static_cast<QRadioButton*>(group_->button(index));
}

// ---- Toolbar pictures ------------------------------------------------------------------

namespace {

enum class Picture { Exit, Save, Clear, Start };

QIcon DrawPicture(Picture picture) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    switch (picture) {
    case Picture::Exit: { // an open door with an arrow leaving it
        p.setPen(QPen(QColor(90, 60, 20), 1));
        p.setBrush(QColor(190, 140, 70));
        p.drawRect(2, 1, 7, 13);
        p.setPen(QPen(QColor(170, 20, 20), 2));
        p.drawLine(7, 8, 14, 8);
        p.drawLine(11, 5, 14, 8);
        p.drawLine(11, 11, 14, 8);
        break;
    }
    case Picture::Save: { // a floppy disk
        p.setPen(QPen(QColor(20, 40, 110), 1));
        p.setBrush(QColor(60, 90, 190));
        p.drawRect(1, 1, 13, 13);
        p.setBrush(Qt::white);
        p.drawRect(4, 1, 7, 5);
        p.setBrush(QColor(200, 200, 200));
        p.drawRect(3, 9, 9, 5);
        break;
    }
    case Picture::Clear: { // an eraser
        QPainterPath path;
        path.moveTo(2, 11);
        path.lineTo(9, 3);
        path.lineTo(14, 7);
        path.lineTo(8, 14);
        path.lineTo(4, 14);
        path.closeSubpath();
        p.setPen(QPen(QColor(120, 30, 60), 1));
        p.setBrush(QColor(240, 140, 170));
        p.drawPath(path);
        p.drawLine(5, 8, 10, 12);
        break;
    }
    case Picture::Start: { // a green triangle
        QPolygon triangle({QPoint(4, 2), QPoint(14, 8), QPoint(4, 14)});
        p.setPen(QPen(QColor(10, 90, 10), 1));
        p.setBrush(QColor(40, 170, 40));
        p.drawPolygon(triangle);
        break;
    }
    }
    return QIcon(pixmap);
}

// A picture button whose hint is also its text (the name a screen reader says); the
// shortcut reaches it from the keyboard, as toolbar buttons take no focus.
QAction* AddToolButton(QToolBar* bar, Picture picture, const QString& hint,
                       const QKeySequence& shortcut) {
    QAction* action = bar->addAction(DrawPicture(picture), hint);
    action->setToolTip(hint);
    action->setShortcut(shortcut);
    return action;
}

// The worker's window answers no message of its own; the handle only names the dialog
// as the owner of whatever an archiver shows.
LRESULT FormWindowProc(void*, HWND, UINT, WPARAM, LPARAM) {
    return 0;
}

// Shows the progress of a compress started by hand, with a Cancel button that asks the
// archiver to stop. The dialog appears only when the work lasts a while.
class CompressProgressView {
public:
    explicit CompressProgressView(QWidget* owner) : owner_(owner) {}
    ~CompressProgressView() { delete dialog_; }

    // True when the user asked to stop.
    bool Report(const TCompressProgress& progress) {
        if (dialog_ == nullptr) {
            dialog_ = new QProgressDialog(owner_);
            dialog_->setWindowTitle(owner_->windowTitle());
            auto* label = new QLabel(dialog_);
            label->setTextFormat(Qt::PlainText); // file names are never markup
            dialog_->setLabel(label);
            dialog_->setWindowModality(Qt::WindowModal);
            dialog_->setMinimumDuration(500);
            dialog_->setAutoReset(false);
            dialog_->setAutoClose(false);
            dialog_->setRange(0, 1000);
            dialog_->setValue(0);
        }
        dialog_->setLabelText(QString::fromStdString(progress.FileName));
        if (progress.Total > 0) {
            const double part = static_cast<double>(progress.Done) / progress.Total;
            dialog_->setValue(static_cast<int>(std::min(1.0, std::max(0.0, part)) * 1000));
        }
        // Until the window-modal progress dialog is up, the form would take clicks (and
        // could start a second job inside this one): leave user input queued till then.
        QCoreApplication::processEvents(dialog_->isVisible() ? QEventLoop::AllEvents
                                                             : QEventLoop::ExcludeUserInputEvents);
        return dialog_->wasCanceled();
    }

private:
    QWidget* owner_;
    QProgressDialog* dialog_ = nullptr;
};

} // namespace

// ---- TDorvaneForm ----------------------------------------------------------------------

TDorvaneForm::TDorvaneForm(std::string iniFileName, QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint),
      iniFileName_(std::move(iniFileName)) {
    setObjectName(QStringLiteral("DorvaneForm"));
    setWindowTitle(Translate(JobCaption("")));
    OpenDialog1 = new TNewOpenDialog(this);
    OpenDialog1->SetShowPlacesBar(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 4);
    layout->setSpacing(2);

    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setIconSize(QSize(16, 16));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonIconOnly);
    ExitButton = AddToolButton(ToolBar1, Picture::Exit, tr("Exit This Dialog"),
                               QKeySequence(Qt::CTRL | Qt::Key_Q));
    SaveButton = AddToolButton(ToolBar1, Picture::Save, tr("Save on Setting"),
                               QKeySequence(Qt::CTRL | Qt::Key_S));
    ClearButton = AddToolButton(ToolBar1, Picture::Clear, tr("Clear Setting"),
                                QKeySequence(Qt::CTRL | Qt::Key_L));
    ToolBar1->addSeparator();
    StartButton =
        AddToolButton(ToolBar1, Picture::Start, tr("Start Job"), QKeySequence(Qt::Key_F5));
    layout->addWidget(ToolBar1);

    auto* body = new QVBoxLayout;
    body->setContentsMargins(6, 0, 6, 0);
    body->setSpacing(2);
    layout->addLayout(body);

    RadioGroup1 =
        new TRadioGroup(tr(" Function "), {tr("Copy"), tr("Compress"), tr("Delete")}, 2, this);
    RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
    body->addWidget(RadioGroup1);

    // The captions are the dialog's own words, without mnemonics: the label names its
    // edit (as its buddy and its accessible name), and the "..." button says what it
    // chooses.
    auto fileRow = [&](const QString& caption, QLabel*& label, QLineEdit*& edit,
                       QPushButton*& button, const QString& choose, QCheckBox*& check,
                       const QString& checkCaption, const char* suffix) {
        label = new QLabel(caption, this);
        edit = new QLineEdit(this);
        edit->setObjectName(QStringLiteral("Edit") + suffix);
        edit->setAccessibleName(caption);
        label->setBuddy(edit);
        button = new QPushButton(QStringLiteral("..."), this);
        button->setObjectName(QStringLiteral("Button") + suffix);
        button->setFixedWidth(24);
        button->setAccessibleName(choose);
        button->setToolTip(choose);
        // Return on the focused button presses it (the form takes Return otherwise).
        button->setAutoDefault(true);
        check = new QCheckBox(checkCaption, this);
        check->setObjectName(QStringLiteral("CheckBox") + suffix);
        body->addWidget(label);
        auto* row = new QHBoxLayout;
        row->setSpacing(2);
        row->addWidget(edit);
        row->addWidget(button);
        body->addLayout(row);
        body->addWidget(check);
    };
    fileRow(tr("Source"), Label1, Edit1, Button1, tr("Choose the source file"), CheckBox1,
            tr("Source Delete"), "1");
    fileRow(tr("Dist."), Label2, Edit2, Button2, tr("Choose the destination file"), CheckBox2,
            tr("Over Write Enable"), "2");
    NotifyBox = new QCheckBox(tr("&Notify failures"), this);
    NotifyBox->setObjectName(QStringLiteral("NotifyBox"));
    NotifyBox->setToolTip(tr("Show a desktop notice when an unattended job fails"));
    NotifyBox->setChecked(true);
    body->addWidget(NotifyBox);
    body->addStretch(1);

    // Reading order: the function, then each file's edit, button and option, then the
    // notice option (only the checked one of the radio buttons takes the Tab key).
    QWidget* chain[] = {RadioGroup1->Button(0),
                        RadioGroup1->Button(1),
                        RadioGroup1->Button(2),
                        Edit1,
                        Button1,
                        CheckBox1,
                        Edit2,
                        Button2,
                        CheckBox2,
                        NotifyBox};
    for (size_t i = 1; i < std::size(chain); ++i)
        setTabOrder(chain[i - 1], chain[i]);

    connect(ExitButton, &QAction::triggered, this, [this] { APLTerminateSwOn(); });
    connect(SaveButton, &QAction::triggered, this, [this] { SaveSwOn(); });
    connect(ClearButton, &QAction::triggered, this, [this] { ClearSwOn(); });
    connect(StartButton, &QAction::triggered, this, [this] { ExecuteON(); });
    connect(Button1, &QPushButton::clicked, this, [this] { FileNameSelectSwON(Button1); });
    connect(Button2, &QPushButton::clicked, this, [this] { FileNameSelectSwON(Button2); });

    // A fixed frame of 192 by 209 pixels, or larger where the fonts need more room.
    const QSize hint = sizeHint();
    setFixedSize(std::max(192, hint.width()), std::max(209, hint.height()));

    handle_ = QdCreateWindow("TDorvaneForm", FormWindowProc, this);
}

TDorvaneForm::~TDorvaneForm() {
    if (handle_ != nullptr)
        QdDestroyWindow(handle_);
}

void TDorvaneForm::SetJobName(const std::string& name) {
    setWindowTitle(Translate(JobCaption(name)));
}

void TDorvaneForm::FormCreate(const std::vector<std::string>& args) {
    ShowJob(LoadJobSettings(iniFileName_));
    NotifyBox->setChecked(LoadNotifyFailures(iniFileName_));
    WalkCommandLine(
        args,
        [this] {
            hide();
            if (!DoJob()) {
                // Nobody is asked or told under "exec": the reason goes to standard error.
                ++execFailures_;
                ReportUnattendedFailure(lastFailure_);
            }
        },
        [] {
            if (Application* app = Application::Instance())
                app->Terminate();
        });
}

TJobSpec TDorvaneForm::Job() const {
    TJobSpec job;
    job.Kind = RadioGroup1->ItemIndex();
    job.SourceFile = Edit1->text().toStdString();
    job.DistFile = Edit2->text().toStdString();
    job.SourDelete = CheckBox1->isChecked();
    job.OverWrite = CheckBox2->isChecked();
    return job;
}

void TDorvaneForm::ShowJob(const TJobSpec& job) {
    RadioGroup1->SetItemIndex(ClampJobKind(job.Kind));
    Edit1->setText(QString::fromStdString(job.SourceFile));
    Edit2->setText(QString::fromStdString(job.DistFile));
    CheckBox1->setChecked(job.SourDelete);
    CheckBox2->setChecked(job.OverWrite);
}

void TDorvaneForm::APLTerminateSwOn() {
    if (MessageDlg(tr("Welcome to JOB CARD Dialog. Exit now?").toStdString(),
                   TMsgDlgType::mtConfirmation, mbYes | mbNo) == mrYes) {
        if (Application* app = Application::Instance())
            app->Terminate();
    }
}

void TDorvaneForm::SaveSwOn() {
    SaveJobSettings(iniFileName_, Job());
    SaveNotifyFailures(iniFileName_, NotifyBox->isChecked());
}

void TDorvaneForm::NoticeFailure(const UiText& why) {
    if (!NotifyBox->isChecked())
        return;
    // The job on the first line, the reason on the second.
    QString body = Translate(JobDescription(Job()));
    if (body.isEmpty())
        body = tr("no function");
    if (!why.Empty())
        body += '\n' + Translate(why);
    // "Dorvane" names the application to the notice server: not a text to translate.
    SendDesktopNotice("Dorvane", tr("Dorvane: JOB failure").toStdString(), body.toStdString());
}

void TDorvaneForm::ReportUnattendedFailure(const UiText& why) {
    const QString line = FillArgs(tr("dorvane: JOB failure: %1"), {Translate(why)});
    std::fprintf(stderr, "%s\n", line.toStdString().c_str());
    std::fflush(stderr);
    NoticeFailure(why);
}

void TDorvaneForm::ClearSwOn() {
    ShowJob(TJobSpec{});
}

void TDorvaneForm::ExecuteON() {
    if (MessageDlg(JobQuestion(Job()), TMsgDlgType::mtConfirmation, mbYes | mbNo) != mrYes)
        return;
    interactive_ = true;
    bool ok = false;
    try {
        ok = DoJob();
    } catch (...) {
        // An error of the archive component leaves the handler; the application shows
        // it in the user's language in place of the outcome.
        interactive_ = false;
        throw;
    }
    interactive_ = false;
    // A failure says why on a line of its own below the outcome.
    QString outcome = ok ? tr("Successful!") : tr("JOB failure");
    if (!ok && !lastFailure_.Empty())
        outcome += '\n' + Translate(lastFailure_);
    ShowMessage(outcome.toStdString());
}

bool TDorvaneForm::DoJob() {
    UiText why;
    const bool ok = RunJob(
        Job(),
        [this](const std::string& source, const std::string& archive, UiText& reason) {
            return CompressFile(source, archive, &reason);
        },
        &why);
    lastFailure_ = ok ? UiText() : why;
    return ok;
}

void TDorvaneForm::keyPressEvent(QKeyEvent* event) {
    if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            StartButton->trigger();
            return;
        case Qt::Key_Escape:
            ExitButton->trigger();
            return;
        default:
            break;
        }
    }
    QWidget::keyPressEvent(event);
}

int TDorvaneForm::CompressFile(const std::string& source, const std::string& archive, UiText* why) {
    if (!interactive_)
        return qd::CompressFile(nullptr, handle_, source, archive, nullptr, why);
    CompressProgressView view(this);
    return qd::CompressFile(
        nullptr, handle_, source, archive,
        [&view](const TCompressProgress& p) { return view.Report(p); }, why);
}

void TDorvaneForm::FileNameSelectSwON(QPushButton* sender) {
    if (!OpenDialog1->Execute())
        return;
    (sender == Button1 ? Edit1 : Edit2)->setText(QString::fromStdString(OpenDialog1->FileName()));
}

} // namespace qd
