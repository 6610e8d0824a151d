// The next due times of cards as the windows show them: beside each line of the job
// list and below the editor's fields.
#pragma once
#include <QString>
#include <QStyledItemDelegate>
#include <deque>
#include <functional>
#include <string>

#include "scheduler/cardruns.h"
#include "scheduler/jobcards.h"

namespace qd {

// The texts in the user's language; the dates and times as the log shows them.
// "Next: <time>, <time>, <time>" for up to `count` due times from now, or
// "Never due: <why>".
QString NextRunsText(const TJOB_CARD& card, int count, const char* separator = ", ");
// The short form beside a job list line: "Dec/17 02:00:00", or "never".
QString NextRunShort(const TJOB_CARD& card);
// "Last runs:" and a line for each, newest first; "" without runs.
QString LastRunsText(const std::deque<CardRun>& runs);
// What the tooltip of a job list line says: the next due times (or why none, also for an
// unticked line), and the last runs.
QString JobLineDetails(const TJOB_CARD& card, bool ticked, const std::deque<CardRun>* runs);

// Paints a job list line with the card's last result and its next due time at its right
// edge (the note is cut short where they need the room); the line's tooltip gives the
// full time or why the card is never due, and the last runs.
class NextDueDelegate : public QStyledItemDelegate {
public:
    using CardOf = std::function<const TJOB_CARD*(int row)>;
    using RunsOf = std::function<const std::deque<CardRun>*(int row)>;
    NextDueDelegate(CardOf cardOf, RunsOf runsOf, QObject* parent);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

private:
    CardOf cardOf_;
    RunsOf runsOf_;
};

} // namespace qd
