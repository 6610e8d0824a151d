// TDateTimeEdit and TTimeEdit: date and time pickers with their own lower and upper
// limits for the date and for the time of day (enforced, with a beep, whenever the user
// changes the value), an optional move to the next control on Enter, a custom display
// format, and conversions between the value and integers or texts.
#pragma once
#include <QDateTimeEdit>
#include <functional>
#include <string>

#include "controls/fmtedittext.h"
#include "controls/sanumedit.h"
#include "platform/datetime.h"
#include "platform/enumset.h"

namespace qd {

enum TDateTimeKind { dtkDate, dtkTime };
enum TDTDateMode { dmComboBox, dmUpDown };
enum TDateTimeEditMode { dmEnterNext };

using TDateTimeEditModes = EnumSet<TDateTimeEditMode>;

class TDateTimeEdit : public QDateTimeEdit {
    Q_OBJECT
public:
    explicit TDateTimeEdit(QWidget* parent = nullptr);
    ~TDateTimeEdit() override;

    // --- published properties ---
    const std::string& CustomFormat() const { return customFormat_; }
    void SetCustomFormat(const std::string& format);
    TDateTimeEditModes EditModes() const { return editModes_; }
    void SetEditModes(TDateTimeEditModes modes) { editModes_ = modes; }
    // The whole-day part of the control's value.
    TDateTime Date() const;
    void SetDate(TDateTime value);
    TDateTime MaxDate() const { return limits_.MaxDate(); }
    void SetMaxDate(TDateTime value);
    TDateTime MinDate() const { return limits_.MinDate(); }
    void SetMinDate(TDateTime value);
    // The time-of-day part of the control's value.
    TDateTime Time() const;
    void SetTime(TDateTime value);
    TDateTime MaxTime() const { return limits_.MaxTime(); }
    void SetMaxTime(TDateTime value);
    TDateTime MinTime() const { return limits_.MinTime(); }
    void SetMinTime(TDateTime value);
    TImeMode ImeMode() const { return imeMode_; }
    void SetImeMode(TImeMode mode);
    TDTDateMode DateMode() const { return dateMode_; }
    void SetDateMode(TDTDateMode mode);
    TDateTimeKind Kind() const { return kind_; }
    void SetKind(TDateTimeKind kind);

    // --- conversions ---
    virtual int DateNumber() const;
    virtual int TimeSeconds() const;
    virtual std::string ValueText() const;
    virtual std::string DateString() const;
    virtual std::string TimeString() const;
    virtual void SetDateNumber(int n);
    virtual void SetTimeSeconds(int n);
    virtual void SetValueText(const std::string& s);
    virtual void SetDateString(const std::string& s);
    virtual void SetTimeString(const std::string& s);

    // The control's whole value, date and time.
    TDateTime DateTimeValue() const;
    // After loading from a stored form: a date control gets the time 00:00:00.001.
    virtual void Loaded();

    // The stored limits (day and time as written).
    const TDateTimeLimits& Limits() const { return limits_; }

    // Raised after every change made by the user (after the limits are enforced).
    std::function<void(TDateTimeEdit*)> OnChange;
    // Raised for a typed character before the control handles it; 0 drops it.
    std::function<void(TDateTimeEdit*, char32_t& key)> OnKeyPress;

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    TDateTimeEdit(TDateTime now, QWidget* parent);
    void SetControlValue(TDateTime value);
    void ApplyDisplayFormat();
    void UserChanged();

    std::string customFormat_;
    TDateTimeEditModes editModes_;
    TDateTimeLimits limits_;
    TImeMode imeMode_ = imDisable;
    TDTDateMode dateMode_ = dmUpDown;
    TDateTimeKind kind_ = dtkDate;
    bool settingByCode_ = false;
};

class TTimeEdit : public TDateTimeEdit {
    Q_OBJECT
public:
    explicit TTimeEdit(QWidget* parent = nullptr);
};

// A QDateTime (wall-clock time, no zone) from a date-time value and back.
QDateTime ToQDateTime(TDateTime value);
TDateTime FromQDateTime(const QDateTime& value);

} // namespace qd
