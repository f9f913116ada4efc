#include "snippetdelegate.h"

#include "resultgrid.h"

#include <QApplication>
#include <QPainter>

namespace orlemis::ui {

void SnippetDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QString text = opt.text;
    opt.text.clear();
    QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
    if (text.isEmpty())
        return;

    const QRect area = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, opt.widget).adjusted(2, 0, -2, 0);
    const bool selected = opt.state & QStyle::State_Selected;
    const QColor plain = opt.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);

    // Runs of plain text and of keyword spans, left to right.
    struct Run {
        qsizetype start, length;
        QColor colour;
        bool keyword;
    };
    QList<Run> runs;
    qsizetype at = 0;
    for (const QVariant& v : index.data(ResultGridModel::SpansRole).toList()) {
        const QVariantList span = v.toList();
        if (span.size() != 3)
            continue;
        const qsizetype start = span[0].toLongLong();
        const qsizetype end = std::min<qsizetype>(start + span[1].toLongLong(), text.size());
        if (start < at || start >= end)
            continue;  // overlaps the span before: that one keeps its colour
        if (start > at)
            runs.append({at, start - at, plain, false});
        // On the selection's colour the keyword colours would be hard to read: keep them
        // apart by weight instead.
        runs.append({start, end - start, selected ? plain : QColor(span[2].toString()), true});
        at = end;
    }
    if (at < text.size())
        runs.append({at, text.size() - at, plain, false});

    painter->save();
    painter->setClipRect(area);
    QFont bold = opt.font;
    bold.setBold(true);
    const QFontMetrics metrics(opt.font);
    const QFontMetrics boldMetrics(bold);
    int x = area.left();
    const int baseline = area.top() + (area.height() - metrics.height()) / 2 + metrics.ascent();
    for (const Run& run : runs) {
        if (x > area.right())
            break;
        const QString piece = text.mid(run.start, run.length);
        const bool heavy = selected && run.keyword;
        painter->setFont(heavy ? bold : opt.font);
        painter->setPen(run.colour);
        painter->drawText(x, baseline, piece);
        x += (heavy ? boldMetrics : metrics).horizontalAdvance(piece);
    }
    painter->restore();
}

}  // namespace orlemis::ui
