#pragma once
// Paints a concordance line's cells. Long contexts are cut where they matter least: the
// left one at its start, so that the characters next to the keyword stay; a long keyword
// (a % in it) in its middle. The text is drawn in one run at a computed place, without the
// general item text layout, so that a screen of lines paints well within a frame.

#include <QStyledItemDelegate>

namespace orlemis::ui {

class ConcordanceLineDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace orlemis::ui
