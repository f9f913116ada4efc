#pragma once
// The lines of a concordance as a table: left context, keyword, right context, and the
// record's title. A line's texts are made when the view asks for them, so a result of a
// hundred thousand hits opens with its first screen and scrolls a screen at a time; the
// lines asked for last are kept, since a view asks for each cell several times (text,
// alignment, colour) while it paints.

#include "search/results/concordance.h"

#include <QAbstractTableModel>
#include <QCache>

#include <memory>

namespace orlemis::ui {

class ConcordanceModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { LeftColumn, FormColumn, RightColumn, SourceColumn, ColumnCount };
    enum Role {
        PathRole = Qt::UserRole + 1,  // the record's document path (htm), as stored
        PositionRole,  // characters of the record's content before the hit
    };

    explicit ConcordanceModel(QObject* parent = nullptr);

    // The lines to show (none: an empty table).
    void setConcordance(std::shared_ptr<search::Concordance> concordance);
    const std::shared_ptr<search::Concordance>& concordance() const { return m_concordance; }
    // Characters either side of the keyword.
    void setContext(int context);
    int context() const { return m_context; }
    // Puts the lines in another order (a sort of every line: a reset of the table).
    void setOrder(search::ConcordanceOrder order);

    // Line `row` as shown, made when first asked for.
    const search::ConcordanceLine& lineAt(int row) const;
    // How many lines were made since the concordance was set (a screen's worth, not the result).
    std::size_t linesMade() const { return m_linesMade; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    std::shared_ptr<search::Concordance> m_concordance;
    int m_context = search::DefaultSnippetContext;
    mutable QCache<int, search::ConcordanceLine> m_lines;
    mutable std::size_t m_linesMade = 0;
};

}  // namespace orlemis::ui
