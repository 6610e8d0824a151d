/*
 * Wraps QDateTimeEdit as a picker whose value is a TDateTime, converted to and from a UTC
 * QDateTime at the edges. Writes from code go through SetControlValue with settingByCode_ raised.
 * Every dateTimeChanged signal reaches UserChanged, which applies the TDateTimeLimits only to
 * changes not flagged as code writes and then calls OnChange. Kind and custom format choose the
 * display format, and the date and time setters each replace one part of the value while keeping
 * the other. Enter can move the focus on when dmEnterNext is in the edit modes.
 */
#include "controls/fmtedit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <cmath>
#include <limits>

#include "controls/fmteditbeep.h"
#include "platform/exceptions.h"

namespace qd {

namespace {

// The range of dates the picker offers.
QDateTime FirstDateTime() {
    return QDateTime(QDate(1601, 1, 1), QTime(0, 0), Qt::UTC);
}
QDateTime LastDateTime() {
    return QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999), Qt::UTC);
}

// Milliseconds of the time-of-day part, 0 to 86399999.
int TimeOfDayMs(TDateTime v) {
    // TimePart is negative for values before day 0, hence fabs. Rounding can reach 86400000 for a
    // time just below midnight, such as 0.9999999999 of a day, and the cap keeps it at
    // 23:59:59.999 so the QTime stays valid.
    const long long ms = std::llround(std::fabs(TimePart(v)) * MSecsPerDay);
    return static_cast<int>(ms > 86399999 ? 86399999 : ms);
}

} // namespace

QDateTime ToQDateTime(TDateTime value) {
    int y, m, d, h, n, s, ms;
    DecodeDate(value, y, m, d);
    DecodeTime(value, h, n, s, ms);
    return QDateTime(QDate(y, m, d), QTime(h, n, s, ms), Qt::UTC);
}

TDateTime FromQDateTime(const QDateTime& value) {
    const QDate date = value.date();
    const QTime time = value.time();
    const TDateTime day = EncodeDate(date.year(), date.month(), date.day());
    // The time of day becomes a fraction of a day: 12:00 gives 43200000 / 86400000 = 0.5.
    const TDateTime t = time.msecsSinceStartOfDay() / MSecsPerDay;
    // Before day 0 the time of day counts away from zero, so it is subtracted: day -3 at 12:00
    // gives -3.5, which TimeOfDayMs reads back through fabs.
    return day >= 0 ? day + t : day - t;
}

// Now() is taken once and shared by the initial value and the time limits, so both start on the
// same day.
TDateTimeEdit::TDateTimeEdit(QWidget* parent) : TDateTimeEdit(qd::Now(), parent) {}

TDateTimeEdit::TDateTimeEdit(TDateTime now, QWidget* parent) : QDateTimeEdit(parent), limits_(now) {
    // Each construction installs QApplication::beep() as the default sound; a hook set through
    // SetEditBeepHook still takes precedence over it.
    SetDefaultEditBeep([] { QApplication::beep(); });
    setTimeSpec(Qt::UTC);
    setCalendarPopup(false);
    // Each field spins round within its range (59 minutes up gives 00), as in a
    // date-time picker.
    setWrapping(true);
    // Raised so that the signals fired during setup reach UserChanged and return at once, with no
    // clamping, no beep and no OnChange.
    settingByCode_ = true;
    ApplyDisplayFormat();
    setDateTime(ToQDateTime(now));
    settingByCode_ = false;
    SetImeMode(imDisable);
    lineEdit()->setAttribute(Qt::WA_InputMethodEnabled, false);
    // The signal also fires for code writes; only settingByCode_ tells them apart from user edits.
    connect(this, &QDateTimeEdit::dateTimeChanged, this, [this] { UserChanged(); });
}

TDateTimeEdit::~TDateTimeEdit() = default;

void TDateTimeEdit::ApplyDisplayFormat() {
    std::string format;
    // A custom format wins over the kind, so SetKind changes nothing on screen while a custom
    // format is set.
    if (!customFormat_.empty())
        format = fmtedit::PickerFormatToQt(customFormat_);
    else
        format = kind_ == dtkTime ? "HH:mm:ss" : "yyyy/MM/dd";
    // The flag is saved and restored rather than cleared, so that a call made inside the
    // constructor's code write does not end that write early.
    const bool wasByCode = settingByCode_;
    settingByCode_ = true;
    // The value is kept before the format change and written back after the range reset, so
    // neither step alters it.
    const QDateTime keep = dateTime();
    setDisplayFormat(QString::fromStdString(format));
    // A format without date (or time) fields narrows the range to one day (or drops
    // the time); the value keeps both parts whatever is shown.
    setDateTimeRange(FirstDateTime(), LastDateTime());
    if (keep.isValid())
        setDateTime(keep);
    settingByCode_ = wasByCode;
}

TDateTime TDateTimeEdit::DateTimeValue() const {
    return FromQDateTime(dateTime());
}

// Every code write passes through here. Because the flag is raised, the resulting signal skips
// UserChanged's clamping, which lets UserChanged call SetDate or SetTime without recursing or
// raising OnChange twice.
void TDateTimeEdit::SetControlValue(TDateTime value) {
    const bool wasByCode = settingByCode_;
    settingByCode_ = true;
    setDateTime(ToQDateTime(value));
    settingByCode_ = wasByCode;
}

// --- value properties ---

TDateTime TDateTimeEdit::Date() const {
    return DatePart(DateTimeValue());
}

void TDateTimeEdit::SetDate(TDateTime value) {
    const TDateTime current = DateTimeValue();
    const TDateTime day = DatePart(value);
    // Only the current time of day is kept: a current value of 2.75 (day 2, 18:00) and a new value
    // of 5.3 give 5.75.
    const TDateTime time = TimeOfDayMs(current) / MSecsPerDay;
    SetControlValue(day >= 0 ? day + time : day - time);
}

TDateTime TDateTimeEdit::Time() const {
    return TimePart(DateTimeValue());
}

void TDateTimeEdit::SetTime(TDateTime value) {
    const TDateTime day = DatePart(DateTimeValue());
    // Only the time of day of value counts, read as absolute milliseconds, so both 3.25 and -3.25
    // give 06:00.
    const TDateTime time = TimeOfDayMs(value) / MSecsPerDay;
    SetControlValue(day >= 0 ? day + time : day - time);
}

void TDateTimeEdit::SetMaxDate(TDateTime value) {
    // The limit stores the written day together with the control's current time of day.
    limits_.SetMaxDate(value, Time());
}

void TDateTimeEdit::SetMinDate(TDateTime value) {
    limits_.SetMinDate(value, Time());
}

void TDateTimeEdit::SetMaxTime(TDateTime value) {
    limits_.SetMaxTime(value, Date());
}

void TDateTimeEdit::SetMinTime(TDateTime value) {
    limits_.SetMinTime(value, Date());
}

void TDateTimeEdit::SetCustomFormat(const std::string& format) {
    if (format == customFormat_)
        return;
    customFormat_ = format;
    ApplyDisplayFormat();
}

void TDateTimeEdit::SetKind(TDateTimeKind kind) {
    if (kind == kind_)
        return;
    kind_ = kind;
    ApplyDisplayFormat();
}

void TDateTimeEdit::SetImeMode(TImeMode mode) {
    imeMode_ = mode;
    const bool enabled = mode != imDisable;
    setAttribute(Qt::WA_InputMethodEnabled, enabled);
    lineEdit()->setAttribute(Qt::WA_InputMethodEnabled, enabled);
}

void TDateTimeEdit::SetDateMode(TDTDateMode mode) {
    if (mode == dateMode_)
        return;
    dateMode_ = mode;
    // Only the combo-box mode shows the calendar popup.
    setCalendarPopup(mode == dmComboBox);
}

void TDateTimeEdit::Loaded() {
    if (kind_ == dtkDate)
        SetTime(1 / MSecsPerDay);
}

// --- conversions ---

int TDateTimeEdit::DateNumber() const {
    // Date already drops the fraction; a day outside the int32 range raises ERangeError before the
    // cast.
    const double day = Date();
    if (day < std::numeric_limits<int32_t>::min() || day > std::numeric_limits<int32_t>::max())
        throw ERangeError(QD_TR("FmtEdit", "Range check error"));
    return static_cast<int>(day);
}

void TDateTimeEdit::SetDateNumber(int n) {
    // The day number replaces the date, and the time of day is kept as in SetDate.
    SetDate(n);
}

int TDateTimeEdit::TimeSeconds() const {
    // Milliseconds are dropped: 12:00:00.900 gives 43200.
    return TimeToSeconds(Time());
}

void TDateTimeEdit::SetTimeSeconds(int n) {
    // A count of 86400 or more gives 23:59:59.999. A negative count keeps its absolute time of
    // day, so -3600 gives 01:00.
    SetTime(SecondsToTime(n));
}

std::string TDateTimeEdit::ValueText() const {
    // The kind decides which half becomes text; the other half is left out.
    return kind_ == dtkTime ? TimeToStr(Time()) : DateToStr(Date());
}

void TDateTimeEdit::SetValueText(const std::string& s) {
    if (kind_ == dtkTime)
        SetTime(StrToTime(s));
    else
        SetDate(fmtedit::StrToDate(s));
}

std::string TDateTimeEdit::DateString() const {
    // This pattern is fixed and does not follow the display format.
    return FormatDateTime("yyyy/mm/dd", Date());
}

void TDateTimeEdit::SetDateString(const std::string& s) {
    SetDate(ParseDateString(s));
}

std::string TDateTimeEdit::TimeString() const {
    return FormatDateTime("hh:mm:ss", Time());
}

void TDateTimeEdit::SetTimeString(const std::string& s) {
    SetTime(ParseTimeString(s));
}

// --- user changes ---

// Only a change made by the user is held to the limits: values written from code are
// taken as they are.
void TDateTimeEdit::UserChanged() {
    if (settingByCode_)
        return;
    // A date picker checks only the date limits, and a time picker only the time limits. For
    // example, with MinDate 100 and the user spinning to day 98, ClampDate gives 100, SetDate
    // keeps the time of day, and the beep sounds.
    const TDateTime value = DateTimeValue();
    if (kind_ == dtkDate) {
        if (const auto day = limits_.ClampDate(value)) {
            SetDate(*day);
            EditBeep();
        }
    } else {
        if (const auto time = limits_.ClampTime(value)) {
            SetTime(*time);
            EditBeep();
        }
    }
    // OnChange runs once per user change, even after a clamp, because the clamp's own signal
    // returns early.
    if (OnChange)
        OnChange(this);
}

void TDateTimeEdit::keyPressEvent(QKeyEvent* e) {
    const QString text = e->text();
    const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    if (OnKeyPress && (!text.isEmpty() || enter)) {
        // Enter arrives as 13. A handler that sets the key to 0 swallows the event; any other
        // value it writes is not used here.
        char32_t ch = enter ? 13 : text.toUcs4().value(0);
        OnKeyPress(this, ch);
        if (ch == 0) {
            e->accept();
            return;
        }
    }
    // Keys other than Enter, and Enter without dmEnterNext, get the usual handling.
    if (!enter || !editModes_.Contains(dmEnterNext)) {
        QDateTimeEdit::keyPressEvent(e);
        return;
    }
    // Enter: the picker takes what was typed, then the focus moves on and the key
    // goes no further.
    QDateTimeEdit::keyPressEvent(e);
    // A picker that is its own window has no form to move through. The focus move is queued so
    // that it runs after the base handling has taken the typed text, and the QPointer skips it if
    // the picker is deleted first.
    if (window() != this) {
        QPointer<TDateTimeEdit> self(this);
        QMetaObject::invokeMethod(
            this,
            [self] {
                // The picker's own override moves between its fields; the focus goes
                // to the next control of the form instead.
                if (self)
                    self->QWidget::focusNextPrevChild(true);
            },
            Qt::QueuedConnection);
    }
    e->accept();
}

TTimeEdit::TTimeEdit(QWidget* parent) : TDateTimeEdit(parent) {
    // The base constructor has already applied the date format; switching the kind here reapplies
    // the format as HH:mm:ss.
    SetKind(dtkTime);
}

} // namespace qd
