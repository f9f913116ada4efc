#include "concordancelinedelegate.h"

#include "concordancemodel.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>

namespace orlemis::ui {

namespace {
// Blank pixels at either side of a cell's text.
constexpr int CellMargin = 4;
}  // namespace

void ConcordanceLineDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    QString text = opt.text;
    opt.text.clear();
    QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
    // The background and selection only (the view has painted the row's own colour).
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, opt.widget);
    if (text.isEmpty())
        return;
    const QRect area = opt.rect.adjusted(CellMargin, 0, -CellMargin, 0);
    const bool selected = opt.state & QStyle::State_Selected;
    // On the selection's colour the keyword's red would be hard to read: it stands
    // apart by weight there instead.
    QFont font = opt.font;
    font.setBold(selected && index.column() == ConcordanceModel::FormColumn);
    const QFontMetrics metrics = font.bold() ? QFontMetrics(font) : opt.fontMetrics;
    int width = metrics.horizontalAdvance(text);
    if (width > area.width()) {
        const Qt::TextElideMode mode = index.column() == ConcordanceModel::LeftColumn   ? Qt::ElideLeft
                                       : index.column() == ConcordanceModel::FormColumn ? Qt::ElideMiddle
                                                                                        : Qt::ElideRight;
        text = metrics.elidedText(text, mode, area.width());
        width = metrics.horizontalAdvance(text);
    }
    const Qt::Alignment align = opt.displayAlignment & Qt::AlignHorizontal_Mask;
    const int x = align & Qt::AlignRight     ? area.right() + 1 - width
                  : align & Qt::AlignHCenter ? area.left() + (area.width() - width) / 2
                                             : area.left();
    const int baseline = area.top() + (area.height() - metrics.height()) / 2 + metrics.ascent();
    painter->save();
    painter->setClipRect(opt.rect);
    painter->setFont(font);
    painter->setPen(opt.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    painter->drawText(QPoint(x, baseline), text);
    painter->restore();
}

}  // namespace orlemis::ui
