// The job item editor: one non-modal window per card, filled from the card, storing
// into it on "Write" or on a confirmed close.
#pragma once
#include <QWidget>

#include "scheduler/jobcards.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qd {

class TQuorinForm;
class TSaNumEdit;
class TTimeEdit;
class TNewOpenDialog;

class TItemForm : public QWidget {
    Q_OBJECT
public:
    explicit TItemForm(TQuorinForm& mainForm);
    ~TItemForm() override;

    int CardIndex() const { return cardIndex_; }
    void SetCardIndex(int index) { cardIndex_ = index; }
    bool Modified() const { return modified_; }

    void LoadCard();
    // The card's last result, again after a run started or ended.
    void ShowLastRuns();
    void WriteInButtonClick(); // "Write"
    // The closing steps: the question, then the slot is freed. False when the answer
    // was Yes but the texts cannot be stored; the editor then stays open.
    bool FormClose();
    void Button3Click();   // "Clear All"
    void ChoiceBtnClick(); // "..."
    void OnChange_();

    int32_t TextToInt(const std::string& text) const { return qd::TextToInt(text); }
    std::string IntToText(int32_t number) const { return qd::IntToText(number); }

    // Controls, for the window's own use and its tests.
    QCheckBox* CheckBox13 = nullptr; // "Active"
    QLineEdit* Edit3 = nullptr;      // NOTE
    QCheckBox* CheckBox3 = nullptr;  // MON
    QCheckBox* CheckBox4 = nullptr;  // TUE
    QCheckBox* CheckBox5 = nullptr;  // WED
    QCheckBox* CheckBox6 = nullptr;  // THU
    QCheckBox* CheckBox7 = nullptr;  // FRI
    QCheckBox* CheckBox8 = nullptr;  // SAT
    QCheckBox* CheckBox9 = nullptr;  // SUN
    QCheckBox* CheckBox10 = nullptr; // Day
    TSaNumEdit* DayNoEdit1 = nullptr;
    QCheckBox* CheckBox11 = nullptr; // first day
    QCheckBox* CheckBox12 = nullptr; // last day
    TTimeEdit* TimeEdit1 = nullptr;
    QLineEdit* Edit1 = nullptr; // Program
    QPushButton* ChoiceBtn = nullptr;
    QLineEdit* Edit2 = nullptr;      // Argument
    QCheckBox* CheckBox14 = nullptr; // "TRUE"
    QPushButton* Button3 = nullptr;  // "Clear All"
    QPushButton* WriteInButton = nullptr;
    QLabel* Label12 = nullptr;
    QLabel* NextRunsLabel = nullptr;     // the next three due times of the fields as they are
    QLabel* LastRunLabel = nullptr;      // the card's last result; its tooltip the last runs
    QPushButton* OutputButton = nullptr; // opens the card's output file
    TNewOpenDialog* OpenDialog1 = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void BuildWindow();
    // The active flag and the day rules as the check boxes show them.
    void ReadDayFlags(TJOB_CARD& c) const;
    // The card as the fields show it now.
    TJOB_CARD CardOfFields() const;
    void ShowNextRuns();
    bool StoreCard(); // false, with a message, when a text cannot be stored
    bool TextsFitJobList() const;

    TQuorinForm& main_;
    int cardIndex_ = 0;
    bool modified_ = false;
    bool closing_ = false;
};

} // namespace qd
