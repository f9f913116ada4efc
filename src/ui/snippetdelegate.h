#pragma once
// Paints a result row's snippet with each keyword in its colour: the spans come from the
// model's ResultGridModel::SpansRole (start, length, colour), the rest in the text colour.

#include <QStyledItemDelegate>

namespace orlemis::ui {

class SnippetDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace orlemis::ui
