#include "scheduler/nextruns.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCoreApplication>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>
#include <algorithm>

#include "platform/clock.h"
#include "platform/qt/translation.h"
#include "scheduler/duetimes.h"

namespace qd {

namespace {
QString NeverDue(const QString& why) {
    //: Why a card is never launched (the card is not active, ...).
    return FillArgs(QCoreApplication::translate("NextRuns", "Never due: %1"), {why});
}
} // namespace

QString NextRunsText(const TJOB_CARD& card, int count, const char* separator) {
    const UiText why = NeverDueReason(card);
    if (!why.Empty())
        return NeverDue(Translate(why));
    const int64_t now = LocalSecondOf(clock::Now()).wall;
    std::string times;
    bool first = true;
    for (const LocalSecond& s : NextDueSeconds(card, now, count)) {
        times += (first ? "" : separator) + SecondText(s);
        first = false;
    }
    //: The next due dates and times of a card, separated by commas or lines.
    return FillArgs(QCoreApplication::translate("NextRuns", "Next: %1"),
                    {QString::fromStdString(times)});
}

QString NextRunShort(const TJOB_CARD& card) {
    //: Beside a job list line: the card is never due.
    const QString never = QCoreApplication::translate("NextRuns", "never");
    if (!NeverDueReason(card).Empty())
        return never;
    const std::vector<LocalSecond> next = NextDueSeconds(card, LocalSecondOf(clock::Now()).wall, 1);
    if (next.empty())
        return never;
    // "yyyy mmm/dd hh:mm:ss" without the year.
    return QString::fromStdString(SecondText(next.front()).substr(5));
}

QString LastRunsText(const std::deque<CardRun>& runs) {
    if (runs.empty())
        return {};
    QString text = QCoreApplication::translate("NextRuns", "Last runs:");
    for (auto it = runs.rbegin(); it != runs.rend(); ++it)
        text += "\n      " + Translate(RunLongText(*it));
    return text;
}

QString JobLineDetails(const TJOB_CARD& card, bool ticked, const std::deque<CardRun>* runs) {
    QString text =
        ticked ? NextRunsText(card, 3, "\n      ")
               : NeverDue(QCoreApplication::translate("NextRuns", "the line is not ticked"));
    if (runs && !runs->empty())
        text += "\n" + LastRunsText(*runs);
    return text;
}

NextDueDelegate::NextDueDelegate(CardOf cardOf, RunsOf runsOf, QObject* parent)
    : QStyledItemDelegate(parent), cardOf_(std::move(cardOf)), runsOf_(std::move(runsOf)) {}

void NextDueDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
    const TJOB_CARD* card = cardOf_(index.row());
    if (!card || (!card->Active && card->Program.empty() && card->Note.empty())) {
        QStyledItemDelegate::paint(painter, option, index);
        return; // an empty line stays empty
    }
    const bool ticked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    //: Beside a job list line whose tick is off: the schedule passes the card.
    const QString next =
        ticked ? NextRunShort(*card) : QCoreApplication::translate("NextRuns", "off");
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget);
    const QFontMetrics& fm = opt.fontMetrics;

    // The last result in the most detail that leaves the note nearly half the line (or
    // all it needs): in words, shorter, or its symbol alone; the tooltip has it all.
    QString text = next;
    const std::deque<CardRun>* runs = runsOf_ ? runsOf_(index.row()) : nullptr;
    if (runs && !runs->empty()) {
        const int64_t today = LocalSecondOf(clock::Now()).wall;
        const CardRun& last = runs->back();
        const int keep = std::min(fm.horizontalAdvance(opt.text), textRect.width() * 9 / 20);
        for (const QString& result :
             {Translate(RunShortText(last, today)), Translate(RunCompactText(last, today)),
              QString::fromStdString(RunSymbol(last))}) {
            text = result + QString::fromUtf8("  \u2502 ") + next;
            if (textRect.width() - fm.horizontalAdvance(text) - 12 >= keep)
                break;
        }
    }

    // The note gives way to the texts at the right edge.
    const int room = textRect.width() - fm.horizontalAdvance(text) - 12;
    opt.text = fm.elidedText(opt.text, Qt::ElideRight, std::max(room, 0));
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

    painter->save();
    QColor colour = option.palette.color(QPalette::Text);
    if (option.state & QStyle::State_Selected)
        colour = option.palette.color(QPalette::HighlightedText);
    colour.setAlpha(150);
    painter->setPen(colour);
    painter->drawText(option.rect.adjusted(0, 0, -4, 0), Qt::AlignRight | Qt::AlignVCenter, text);
    painter->restore();
}

bool NextDueDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                const QStyleOptionViewItem& option, const QModelIndex& index) {
    const TJOB_CARD* card = cardOf_(index.row());
    if (!event || event->type() != QEvent::ToolTip || !card)
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const bool ticked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    QToolTip::showText(event->globalPos(),
                       JobLineDetails(*card, ticked, runsOf_ ? runsOf_(index.row()) : nullptr),
                       view);
    return true;
}

} // namespace qd
