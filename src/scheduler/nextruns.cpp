#include "scheduler/nextruns.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

#include "platform/clock.h"
#include "scheduler/duetimes.h"

namespace qd {

std::string NextRunsText(const TJOB_CARD& card, int count, const char* separator) {
    const std::string why = NeverDueReason(card);
    if (!why.empty())
        return "Never due: " + why;
    const int64_t now = LocalSecondOf(clock::Now()).wall;
    std::string text = "Next: ";
    bool first = true;
    for (const LocalSecond& s : NextDueSeconds(card, now, count)) {
        text += (first ? "" : separator) + SecondText(s);
        first = false;
    }
    return text;
}

std::string NextRunShort(const TJOB_CARD& card) {
    if (!NeverDueReason(card).empty())
        return "never";
    const std::vector<LocalSecond> next = NextDueSeconds(card, LocalSecondOf(clock::Now()).wall, 1);
    if (next.empty())
        return "never";
    // "yyyy mmm/dd hh:mm:ss" without the year.
    return SecondText(next.front()).substr(5);
}

NextDueDelegate::NextDueDelegate(CardOf cardOf, QObject* parent)
    : QStyledItemDelegate(parent), cardOf_(std::move(cardOf)) {}

void NextDueDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
    QStyledItemDelegate::paint(painter, option, index);
    const TJOB_CARD* card = cardOf_(index.row());
    if (!card || (!card->Active && card->Program.empty() && card->Note.empty()))
        return; // an empty line stays empty
    const bool ticked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    const QString text = QString::fromStdString(ticked ? NextRunShort(*card) : "off");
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
    const std::string tip =
        ticked ? NextRunsText(*card, 3, "\n      ") : "Never due: the line is not ticked";
    QToolTip::showText(event->globalPos(), QString::fromStdString(tip), view);
    return true;
}

} // namespace qd
