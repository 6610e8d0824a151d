// The date and time edits as widgets: limits enforced on the user's changes, Enter with
// dmEnterNext, the display format and the conversions.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <chrono>
#include <functional>
#include <memory>

#include "controls/fmtedit.h"
#include "controls/fmteditbeep.h"
#include "platform/clock.h"
#include "platform/exceptions.h"
#include "support/qtwait.h"

namespace qd {
namespace {

using test::WaitFor;
using test::WaitForPostedEvents;

// The time of day h:m:s with zero milliseconds.
TDateTime At(int h, int m, int s = 0) {
    return EncodeTime(h, m, s, 0);
}

// A dialog holding a time edit, a line edit after it and a default OK button; beeps and OK clicks
// are counted.
class FmtEditWidget : public ::testing::Test {
protected:
    void SetUp() override {
        // The counting hook replaces the edit beep for the whole test; TearDown puts the previous
        // hook back.
        previousHook_ = SetEditBeepHook([this] { ++beeps; });
        form = std::make_unique<QDialog>();
        form->resize(300, 200);
        // All three widgets are children of form, so resetting form deletes them and the raw
        // pointers are never freed on their own.
        time = new TTimeEdit(form.get());
        after = new QLineEdit(form.get());
        ok = new QPushButton("OK", form.get());
        ok->setDefault(true);
        QObject::connect(ok, &QPushButton::clicked, [this] { ++okClicks; });
        time->move(0, 0);
        after->move(0, 40);
        ok->move(0, 80);
        form->show();
        QApplication::setActiveWindow(form.get());
        // Key clicks reach the focused widget only once the window is active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        time->setFocus();
    }
    void TearDown() override {
        // The dialog and its children go first, then the beep hook and the clock are restored.
        form.reset();
        SetEditBeepHook(previousHook_);
        clock::Reset();
    }

    std::unique_ptr<QDialog> form;
    TTimeEdit* time = nullptr;
    QLineEdit* after = nullptr;
    QPushButton* ok = nullptr;
    int beeps = 0;
    int okClicks = 0;

private:
    std::function<void()> previousHook_;
};

TEST_F(FmtEditWidget, StartsWithTodayAndItsTimeLimits) {
    // The fixed clock lets the edit's start value be compared with Now().
    clock::SetFixed(std::chrono::system_clock::from_time_t(1700000000));
    TDateTimeEdit edit;
    // A default TDateTimeEdit is a date edit holding the current moment. It has no date limits,
    // and its time limits span today.
    EXPECT_EQ(edit.Kind(), dtkDate);
    EXPECT_EQ(edit.DateTimeValue(), qd::Now());
    EXPECT_EQ(edit.MinDate(), 0);
    EXPECT_EQ(edit.MaxDate(), 0);
    EXPECT_EQ(edit.Limits().StoredMinTime(), qd::Date());
    EXPECT_EQ(edit.Limits().StoredMaxTime(), qd::Date() + MaxTimeOfDay);
    EXPECT_EQ(edit.CustomFormat(), "");
    EXPECT_TRUE((edit.EditModes() == TDateTimeEditModes{}));
    EXPECT_EQ(edit.ImeMode(), imDisable);
    EXPECT_EQ(edit.DateMode(), dmUpDown);
    EXPECT_FALSE(edit.calendarPopup());
    EXPECT_EQ(edit.displayFormat(), "yyyy/MM/dd");
    EXPECT_EQ(time->Kind(), dtkTime);
    EXPECT_EQ(time->displayFormat(), "HH:mm:ss");
}

// Only changes the user makes are checked: spinning past a limit puts the limit back and beeps
// once.
TEST_F(FmtEditWidget, TimeClampsToItsLimitsWithABeep) {
    time->SetMinTime(At(9, 0));
    time->SetMaxTime(At(17, 0));
    time->SetTime(At(9, 59));
    time->setCurrentSection(QDateTimeEdit::HourSection);
    QTest::keyClick(time, Qt::Key_Down); // the user spins to 08:59
    EXPECT_EQ(time->TimeString(), "09:00:00");
    EXPECT_EQ(time->text(), "09:00:00");
    EXPECT_EQ(beeps, 1);

    time->SetTime(At(17, 0));
    time->setCurrentSection(QDateTimeEdit::MinuteSection);
    QTest::keyClick(time, Qt::Key_Up); // 17:01
    EXPECT_EQ(time->TimeString(), "17:00:00");
    EXPECT_EQ(beeps, 2);

    // Fields spin round: minutes 00 down give 17:59, above the limit again.
    QTest::keyClick(time, Qt::Key_Down);
    EXPECT_EQ(time->TimeString(), "17:00:00");
    EXPECT_EQ(beeps, 3);
    // A change within the limits, and values written from code, pass without a beep.
    time->setCurrentSection(QDateTimeEdit::HourSection);
    QTest::keyClick(time, Qt::Key_Down);
    EXPECT_EQ(time->TimeString(), "16:00:00");
    // 06:00 written from code stays, even though it is below the 09:00 minimum.
    time->SetTime(At(6, 0));
    EXPECT_EQ(time->TimeString(), "06:00:00");
    EXPECT_EQ(beeps, 3);
}

TEST_F(FmtEditWidget, DateClampsToItsLimits) {
    // Owned by form and deleted with it.
    TDateTimeEdit* date = new TDateTimeEdit(form.get());
    date->show();
    date->setFocus();
    // The value is written before the limits, so it already lies inside them.
    date->SetDateString("2024/05/01");
    date->SetMinDate(EncodeDate(2024, 5, 1));
    date->SetMaxDate(EncodeDate(2024, 5, 31));
    date->setCurrentSection(QDateTimeEdit::MonthSection);
    QTest::keyClick(date, Qt::Key_Down); // 2024/04/01
    EXPECT_EQ(date->DateString(), "2024/05/01");
    EXPECT_EQ(beeps, 1);
    date->SetDateString("2024/05/31");
    date->setCurrentSection(QDateTimeEdit::MonthSection);
    QTest::keyClick(date, Qt::Key_Up); // 2024/06/30
    // The month step lands on 30 June because June has 30 days; that is above the maximum, so it
    // is pulled back to 31 May.
    EXPECT_EQ(date->DateString(), "2024/05/31");
    EXPECT_EQ(beeps, 2);
    // A maximum of 0 while the minimum is set takes the minimum's day: the user is held
    // to 2024/05/01.
    date->SetMaxDate(0);
    EXPECT_EQ(date->MaxDate(), EncodeDate(2024, 5, 1));
    QTest::keyClick(date, Qt::Key_Up); // 2024/06/30
    EXPECT_EQ(date->DateString(), "2024/05/01");
    EXPECT_EQ(beeps, 3);
    // Removing both limits lets the user go on.
    date->SetMinDate(0);
    date->SetMaxDate(0);
    date->setCurrentSection(QDateTimeEdit::MonthSection);
    QTest::keyClick(date, Qt::Key_Up);
    // The value was held at 1 May, so the month step gives 1 June.
    EXPECT_EQ(date->DateString(), "2024/06/01");
    EXPECT_EQ(beeps, 3);
}

TEST_F(FmtEditWidget, EnterNextMovesFocusAndStopsTheKey) {
    // Without dmEnterNext the dialog's default button takes Enter.
    QTest::keyClick(time, Qt::Key_Return);
    EXPECT_EQ(okClicks, 1);
    EXPECT_TRUE(time->hasFocus());

    time->SetEditModes({dmEnterNext});
    QTest::keyClick(time, Qt::Key_Return);
    // The focus move arrives later than the key, hence the wait.
    EXPECT_TRUE(WaitFor([&] { return after->hasFocus(); }));
    EXPECT_EQ(okClicks, 1);

    // A key-press handler sees the Enter first and may drop it.
    time->setFocus();
    int seen = 0;
    // The handler gets the key by reference; setting it to 0 drops the Enter before dmEnterNext
    // can act on it.
    time->OnKeyPress = [&](TDateTimeEdit*, char32_t& key) {
        if (key == 13) {
            ++seen;
            key = 0;
        }
    };
    QTest::keyClick(time, Qt::Key_Return);
    WaitForPostedEvents(); // a focus move would be a queued call
    EXPECT_EQ(seen, 1);
    // The Enter was dropped, so neither a focus move nor an OK click followed.
    EXPECT_TRUE(time->hasFocus());
}

TEST_F(FmtEditWidget, ConversionsKeepDateAndTime) {
    // A time edit also holds a date. Writing the date keeps the time, and writing the time keeps
    // the date.
    time->SetDateString("2003/07/15");
    // Six digits read as hhmmss.
    time->SetTimeString("123456");
    EXPECT_EQ(time->DateString(), "2003/07/15");
    EXPECT_EQ(time->TimeString(), "12:34:56");
    EXPECT_EQ(time->TimeSeconds(), 45296);
    // DateNumber is the whole-day part as an int.
    EXPECT_EQ(time->DateNumber(), static_cast<int>(EncodeDate(2003, 7, 15)));
    EXPECT_EQ(time->ValueText(), "12:34:56");
    time->SetTimeString("24:00");
    // 24:00 is capped at the day's last millisecond.
    EXPECT_EQ(FormatDateTime("hh:nn:ss.zzz", time->Time()), "23:59:59.999");
    time->SetTimeSeconds(3600);
    EXPECT_EQ(time->ValueText(), "01:00:00");
    time->SetValueText("7:05");
    EXPECT_EQ(time->TimeSeconds(), 7 * 3600 + 5 * 60);
    // SetValueText parses like the time writer: "7h" fails with EConvertError, and a field over
    // 65535 with ERangeError.
    EXPECT_THROW(time->SetValueText("7h"), EConvertError);
    EXPECT_THROW(time->SetTimeString("65536:00"), ERangeError);
    // Changing the day keeps the 07:05 time.
    time->SetDateNumber(40000);
    EXPECT_EQ(time->Date(), 40000);
    EXPECT_EQ(time->TimeSeconds(), 7 * 3600 + 5 * 60);

    TDateTimeEdit date;
    date.SetValueText("2010/2/3");
    // A date edit's ValueText is its date padded to yyyy/MM/dd.
    EXPECT_EQ(date.ValueText(), "2010/02/03");
    date.SetDateString("2003/02/30");
    // SetDateString carries out-of-range days, unlike StrToDate.
    EXPECT_EQ(date.DateString(), "2003/03/02");
    EXPECT_THROW(date.SetDateString("2003"), EConvertError);
    // A failed write leaves the previous value in place.
    EXPECT_EQ(date.DateString(), "2003/03/02");
    date.SetTime(At(15, 0));
    // After Loaded, the 15:00 time part reads as 00:00:00.001 while the day stays.
    date.Loaded();
    EXPECT_EQ(FormatDateTime("hh:nn:ss.zzz", date.Time()), "00:00:00.001");
    EXPECT_EQ(date.DateString(), "2003/03/02");
}

TEST_F(FmtEditWidget, CustomFormatIsShown) {
    time->SetDateString("2003/07/15");
    time->SetTimeString("08:09:10");
    // Quoted parts of the custom format are shown as literal text.
    time->SetCustomFormat("yyyy'年'M'月'd'日' HH:mm");
    EXPECT_EQ(time->text(), QString::fromUtf8("2003年7月15日 08:09"));
    // An empty custom format goes back to the edit's own format.
    time->SetCustomFormat("");
    EXPECT_EQ(time->text(), "08:09:10");
    EXPECT_EQ(time->DateString(), "2003/07/15");
}

} // namespace
} // namespace qd
