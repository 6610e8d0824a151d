/*
 * Builds and runs the editor window for one job card of the main form's model. LoadCard copies the
 * card at cardIndex_ into fixed-position fields and clears modified_, which later edits set again.
 * The schedule fields redraw the next due times from CardOfFields, a card built from the fields
 * without touching the model. Write goes through StoreCard, which refuses commas and line breaks
 * and then writes the card and its list line back. Closing asks whether to store pending changes
 * and then hands the card back with ReleaseEditor.
 */
#include "scheduler/itemedit.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QUrl>

#include "controls/fmtedit.h"
#include "controls/newopendialog.h"
#include "controls/sanumedit.h"
#include "platform/clock.h"
#include "platform/datetime.h"
#include "platform/dialogs.h"
#include "platform/paths.h"
#include "platform/qt/translation.h"
#include "scheduler/nextruns.h"
#include "scheduler/quorinform.h"

namespace qd {

namespace {

// Every tick is 18 pixels high; the width defaults to 56, which fits the short day names.
QCheckBox* Box(QWidget* parent, const char* name, const QString& text, int x, int y, int w = 56) {
    auto* b = new QCheckBox(text, parent);
    b->setObjectName(name);
    b->setGeometry(x, y, w, 18);
    return b;
}

// A label naming `buddy` (its accessible name).
QLabel* Label(QWidget* parent, const QString& text, QWidget* buddy, int x, int y,
              bool bold = false) {
    auto* l = new QLabel(text, parent);
    l->setBuddy(buddy);
    l->setGeometry(x, y, 70, 18);
    if (bold) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
    }
    return l;
}
} // namespace

// With delete-on-close off, closing only hides the window, so the same editor object can be shown
// again for another card.
TItemForm::TItemForm(TQuorinForm& mainForm) : QWidget(nullptr), main_(mainForm) {
    setAttribute(Qt::WA_DeleteOnClose, false);
    BuildWindow();
}

TItemForm::~TItemForm() = default;

void TItemForm::BuildWindow() {
    setObjectName("TItemForm");
    setWindowTitle(tr("Item Editor"));
    // The customize hint limits the frame to a title, a system menu and a close button, so there
    // is no minimize or maximize button.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    // The fields' area, and below it the next due times.
    setFixedSize(312, 297);

    CheckBox13 = Box(this, "CheckBox13", tr("Active"), 8, 8, 64);
    QFont bold = CheckBox13->font();
    bold.setBold(true);
    CheckBox13->setFont(bold);
    Edit3 = new QLineEdit(this);
    Edit3->setObjectName("Edit3");
    Edit3->setGeometry(120, 6, 184, 22);
    Label(this, tr("NOTE"), Edit3, 84, 8);

    CheckBox3 = Box(this, "CheckBox3", tr("MON"), 8, 36);
    CheckBox4 = Box(this, "CheckBox4", tr("TUE"), 8, 54);
    CheckBox5 = Box(this, "CheckBox5", tr("WED"), 8, 72);
    CheckBox6 = Box(this, "CheckBox6", tr("THU"), 8, 90);
    CheckBox7 = Box(this, "CheckBox7", tr("FRI"), 8, 108);
    CheckBox8 = Box(this, "CheckBox8", tr("SAT"), 66, 36);
    CheckBox8->setStyleSheet("QCheckBox { color: teal; }");
    CheckBox9 = Box(this, "CheckBox9", tr("SUN"), 66, 54);
    CheckBox9->setStyleSheet("QCheckBox { color: red; }");

    CheckBox10 = Box(this, "CheckBox10", tr("Day"), 128, 36, 48);
    DayNoEdit1 = new TSaNumEdit(this);
    DayNoEdit1->setObjectName("DayNoEdit1");
    DayNoEdit1->SetIntegerFixed(true);
    // Two digits are enough for any day of a month.
    DayNoEdit1->SetIntegerLength(2);
    DayNoEdit1->setGeometry(178, 34, 36, 22);
    //: The name a screen reader gives the edit beside the "Day" tick.
    DayNoEdit1->setAccessibleName(tr("Day number"));
    CheckBox11 = Box(this, "CheckBox11", tr("Every month first day"), 128, 60, 176);
    CheckBox12 = Box(this, "CheckBox12", tr("Every month last day   "), 128, 80, 176);
    TimeEdit1 = new TTimeEdit(this);
    TimeEdit1->setObjectName("TimeEdit1");
    // The time edit reaches the last millisecond of a day, so it can never hold the next day.
    TimeEdit1->SetMaxTime(EncodeTime(23, 59, 59, 999));
    TimeEdit1->setGeometry(190, 102, 96, 22);
    Label(this, tr("Start UP"), TimeEdit1, 128, 104);

    Edit1 = new QLineEdit(this);
    Edit1->setObjectName("Edit1");
    Edit1->setGeometry(80, 132, 196, 22);
    Label(this, tr("Program"), Edit1, 8, 134, true);
    ChoiceBtn = new QPushButton(tr("..."), this);
    ChoiceBtn->setObjectName("ChoiceBtn");
    ChoiceBtn->setGeometry(280, 132, 24, 22);
    //: The name a screen reader gives the "..." button.
    ChoiceBtn->setAccessibleName(tr("Choose the program"));
    Edit2 = new QLineEdit(this);
    Edit2->setObjectName("Edit2");
    Edit2->setGeometry(80, 158, 160, 22);
    Label(this, tr("Argument"), Edit2, 8, 160, true);
    CheckBox14 = Box(this, "CheckBox14", tr("TRUE"), 246, 160);
    //: The name a screen reader gives the "TRUE" tick: the argument is passed.
    CheckBox14->setAccessibleName(tr("Pass the argument"));

    Button3 = new QPushButton(tr("Clear All"), this);
    Button3->setObjectName("Button3");
    Button3->setGeometry(8, 188, 80, 26);
    // A plain text with no buddy: the button beside it carries its own name.
    Label12 = new QLabel(tr("Save"), this);
    Label12->setObjectName("Label12");
    Label12->setGeometry(136, 192, 80, 18);
    WriteInButton = new QPushButton(tr("Write"), this);
    WriteInButton->setObjectName("WriteInButton");
    WriteInButton->setGeometry(224, 188, 80, 26);

    NextRunsLabel = new QLabel(this);
    NextRunsLabel->setObjectName("NextRunsLabel");
    NextRunsLabel->setGeometry(8, 219, 296, 48);
    NextRunsLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    NextRunsLabel->setWordWrap(true);
    NextRunsLabel->setStyleSheet("QLabel { color: #404040; }");

    LastRunLabel = new QLabel(this);
    LastRunLabel->setObjectName("LastRunLabel");
    LastRunLabel->setGeometry(8, 269, 216, 22);
    LastRunLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    OutputButton = new QPushButton(tr("&Output"), this);
    OutputButton->setObjectName("OutputButton");
    OutputButton->setToolTip(tr("Open the file that keeps what this card's program printed"));
    OutputButton->setGeometry(224, 267, 80, 26);
    // The path is computed at click time from cardIndex_, so it follows whichever card the editor
    // holds then.
    connect(OutputButton, &QPushButton::clicked, this, [this] {
        QDesktopServices::openUrl(
            QUrl::fromLocalFile(QString::fromStdString(main_.Model().OutputPath(cardIndex_))));
    });

    OpenDialog1 = new TNewOpenDialog(this);
    OpenDialog1->setObjectName("OpenDialog1");
    OpenDialog1->SetShowPlacesBar(true);

    // The controls whose change marks the editor as modified.
    for (QLineEdit* e : {Edit1, Edit2, Edit3})
        connect(e, &QLineEdit::textChanged, this, [this] { OnChange_(); });
    // These use clicked, which fires only on user action, so the setChecked calls in LoadCard do
    // not mark the editor as modified. The line edits' textChanged does fire on setText, which is
    // why LoadCard resets modified_ afterwards.
    for (QCheckBox* b : {CheckBox3, CheckBox4, CheckBox5, CheckBox6, CheckBox7, CheckBox8,
                         CheckBox9, CheckBox10, CheckBox11, CheckBox12, CheckBox14})
        connect(b, &QCheckBox::clicked, this, [this] { OnChange_(); });
    // The next due times follow every field of the schedule.
    for (QCheckBox* b : {CheckBox3, CheckBox4, CheckBox5, CheckBox6, CheckBox7, CheckBox8,
                         CheckBox9, CheckBox10, CheckBox11, CheckBox12, CheckBox13})
        connect(b, &QCheckBox::toggled, this, [this] { ShowNextRuns(); });
    // The day number and the time refresh the next due times but are not among the controls that
    // set modified_.
    DayNoEdit1->OnChange = [this](TSaNumEdit*) { ShowNextRuns(); };
    TimeEdit1->OnChange = [this](TDateTimeEdit*) { ShowNextRuns(); };
    // Both the edit's own OnChange and Qt's timeChanged lead to the same refresh.
    connect(TimeEdit1, &QDateTimeEdit::timeChanged, this, [this] { ShowNextRuns(); });
    connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
    connect(WriteInButton, &QPushButton::clicked, this, [this] { WriteInButtonClick(); });
    connect(ChoiceBtn, &QPushButton::clicked, this, [this] { ChoiceBtnClick(); });

    // The keyboard: the fields in reading order (the days column by column, then the
    // day rules, the time, program and argument, the buttons); Enter that a field leaves
    // alone writes as "Write" does, Enter on a button presses that button, and Esc closes
    // the editor from any field (with its question when something was changed).
    QWidget* const order[] = {
        CheckBox13, Edit3,     CheckBox3,  CheckBox4,  CheckBox5,  CheckBox6,     CheckBox7,
        CheckBox8,  CheckBox9, CheckBox10, DayNoEdit1, CheckBox11, CheckBox12,    TimeEdit1,
        Edit1,      ChoiceBtn, Edit2,      CheckBox14, Button3,    WriteInButton, OutputButton};
    // Chains each pair of neighbours, so Tab walks all 21 controls in the order listed.
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
    // "Write" stays the default; the others take Enter while they have the focus.
    for (QPushButton* b : {ChoiceBtn, Button3, OutputButton})
        b->setAutoDefault(true);
    WriteInButton->setAutoDefault(false);
    // Write is not autoDefault but is the default, so Enter in a field presses it, while the
    // autoDefault buttons take Enter only while they have the focus.
    WriteInButton->setDefault(true);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // close() goes through closeEvent, so Esc asks the same question as the window's close button.
    connect(escape, &QShortcut::activated, this, [this] { close(); });
}

void TItemForm::keyPressEvent(QKeyEvent* event) {
    // A key with Ctrl, Alt or Meta held goes on to the base handler; only plain, Shift or keypad
    // keys are handled here.
    if (event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier)) {
        QWidget::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Only keys that no focused field consumed reach the form, so Return here means Write.
        WriteInButton->click();
        break;
    default:
        QWidget::keyPressEvent(event);
    }
}

void TItemForm::OnChange_() {
    modified_ = true;
}

void TItemForm::LoadCard() {
    // cardIndex_ must already name a valid card; the index is not checked here.
    const TJOB_CARD& c = main_.Model().JobCards[cardIndex_];
    CheckBox3->setChecked(c.Mon);
    CheckBox4->setChecked(c.Tue);
    CheckBox5->setChecked(c.Wed);
    CheckBox6->setChecked(c.Thu);
    CheckBox7->setChecked(c.Fri);
    CheckBox8->setChecked(c.Sat);
    CheckBox9->setChecked(c.Sun);
    CheckBox10->setChecked(c.DayCheck);
    CheckBox11->setChecked(c.FirstDay);
    CheckBox12->setChecked(c.LastDay);
    CheckBox13->setChecked(c.Active);
    CheckBox14->setChecked(c.ArgCheck);
    Edit1->setText(QString::fromStdString(c.Program));
    Edit2->setText(QString::fromStdString(c.Argument));
    Edit3->setText(QString::fromStdString(c.Note));
    DayNoEdit1->SetText(IntToText(c.DayNo));
    // A card without a valid start time (a never-used card, a hand-edited file) shows
    // the current time; nothing is stored until the user writes.
    TDateTime t;
    // When the stored text is not a time, TimeEdit shows the current time.
    if (!TryStrToTime(c.StartTime, t))
        t = Time();
    TimeEdit1->SetTime(t);
    // setText on the line edits has just set modified_ through textChanged; this undoes that, so a
    // freshly loaded card counts as unchanged.
    modified_ = false;
    ShowNextRuns();
    ShowLastRuns();
}

void TItemForm::ShowLastRuns() {
    // Does nothing while the label does not exist.
    if (!LastRunLabel)
        return;
    const QuorinModel& model = main_.Model();
    const std::deque<CardRun>& runs = model.Runs(cardIndex_);
    QString last = tr("Not run yet");
    if (!runs.empty()) {
        // With its heading where the label has the room.
        last = Translate(RunShortText(runs.back(), LocalSecondOf(clock::Now()).wall));
        //: The editor's line of the card's last result (✔ ok 02:00:12, 12 s).
        const QString headed = FillArgs(tr("Last run: %1"), {last});
        // The "Last run:" heading is used only when the full text fits the label's width;
        // otherwise the bare short form is shown.
        if (LastRunLabel->fontMetrics().horizontalAdvance(headed) <= LastRunLabel->width())
            last = headed;
    }
    LastRunLabel->setText(last);
    LastRunLabel->setToolTip(LastRunsText(runs));
    // Enabled from whether the file exists at this call; it is not rechecked until ShowLastRuns
    // runs again.
    OutputButton->setEnabled(FileExists(model.OutputPath(cardIndex_)));
}

// Shared by CardOfFields and StoreCard. It reads only the ticks that bear on the schedule plus
// Active; the argument tick and the texts are read elsewhere.
void TItemForm::ReadDayFlags(TJOB_CARD& c) const {
    c.Active = CheckBox13->isChecked();
    c.Mon = CheckBox3->isChecked();
    c.Tue = CheckBox4->isChecked();
    c.Wed = CheckBox5->isChecked();
    c.Thu = CheckBox6->isChecked();
    c.Fri = CheckBox7->isChecked();
    c.Sat = CheckBox8->isChecked();
    c.Sun = CheckBox9->isChecked();
    c.DayCheck = CheckBox10->isChecked();
    c.FirstDay = CheckBox11->isChecked();
    c.LastDay = CheckBox12->isChecked();
}

TJOB_CARD TItemForm::CardOfFields() const {
    TJOB_CARD c;
    ReadDayFlags(c);
    // A day number that is no integer counts as none here; "Write" reports it.
    const std::string day = DayNoEdit1->Text();
    c.DayNo = 0;
    // Digits only and at most eight of them, so stoi cannot overflow: 99999999 is below INT_MAX.
    // "31" gives 31, while "-3", "3a" and "" stay 0.
    if (!day.empty() && day.find_first_not_of("0123456789") == std::string::npos && day.size() < 9)
        c.DayNo = std::stoi(day);
    // Program, Argument and Note stay empty in this card because the due times do not depend on
    // them.
    c.StartTime = TimeToStr(TimeEdit1->Time());
    return c;
}

void TItemForm::ShowNextRuns() {
    if (NextRunsLabel)
        NextRunsLabel->setText(NextRunsText(CardOfFields(), 3, ",  "));
}

bool TItemForm::TextsFitJobList() const {
    // The job list keeps one card per line with its fields separated by commas and no
    // quoting: a comma or a line break would come back as another card.
    const std::pair<UiText, QLineEdit*> texts[] = {{QD_TR("qd::TItemForm", "Program"), Edit1},
                                                   {QD_TR("qd::TItemForm", "Argument"), Edit2},
                                                   {QD_TR("qd::TItemForm", "NOTE"), Edit3}};
    for (const auto& [name, edit] : texts) {
        const std::string text = edit->text().toStdString();
        // Stops at the first field that fails, in the order Program, Argument, NOTE, so only one
        // message is shown.
        if (text.find_first_of(",\r\n") != std::string::npos) {
            //: %1 is the name of a field of the editor (Program, Argument, NOTE).
            ShowMessage(QD_TR("qd::TItemForm",
                              "%1 cannot hold a comma or a line break: the job list file "
                              "separates its fields with commas and its cards with line breaks.")
                            .Arg(name));
            return false;
        }
    }
    return true;
}

bool TItemForm::StoreCard() {
    if (!TextsFitJobList())
        return false;
    // Writes straight into the model's card. Nothing below can fail, so the card is never left
    // half written once the check has passed.
    TJOB_CARD& c = main_.Model().JobCards[cardIndex_];
    ReadDayFlags(c);
    c.ArgCheck = CheckBox14->isChecked();
    c.Program = Edit1->text().toStdString();
    c.Argument = Edit2->text().toStdString();
    c.Note = Edit3->text().toStdString();
    c.DayNo = TextToInt(DayNoEdit1->Text());
    c.StartTime = TimeToStr(TimeEdit1->Time());
    // Updates the main form's list line with the new note and Active tick.
    main_.SetLine(cardIndex_, c.Note, c.Active);
    modified_ = false;
    return true;
}

void TItemForm::WriteInButtonClick() {
    // On success modified_ is already false, so the close that follows releases the editor without
    // asking.
    if (StoreCard())
        close();
}

bool TItemForm::FormClose() {
    // The conditions short-circuit. Unmodified closes at once; a No answer closes without storing;
    // a Yes whose store is refused keeps the window open.
    if (modified_ &&
        MessageDlg(QD_TR("qd::TItemForm", "Does the data preserve be renewed?"),
                   TMsgDlgType::mtConfirmation, mbYes | mbNo) == mrYes &&
        !StoreCard())
        return false;
    // Hands the card back to the main form; this runs on every close that goes through.
    main_.ReleaseEditor(cardIndex_);
    return true;
}

void TItemForm::closeEvent(QCloseEvent* event) {
    event->accept();
    // A close request arriving while the first is still being handled (for example during the
    // question box) is accepted without asking again.
    if (closing_)
        return;
    closing_ = true;
    if (!FormClose()) {
        // Keeps the window open after a refused store, and lets a later close ask once more.
        event->ignore();
        closing_ = false;
    }
}

void TItemForm::Button3Click() {
    // The model's card and the main form's line are cleared at once, not as a pending edit.
    // Reloading then shows the cleared card and leaves modified_ false.
    main_.Model().ClearCard(cardIndex_);
    main_.ClearLine(cardIndex_);
    LoadCard();
}

void TItemForm::ChoiceBtnClick() {
    // The new text fires textChanged, so a chosen program marks the editor as modified.
    if (OpenDialog1->Execute())
        Edit1->setText(QString::fromStdString(OpenDialog1->FileName()));
}

} // namespace qd
