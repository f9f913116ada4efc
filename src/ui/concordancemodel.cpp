/*
 * Shows a shared search::Concordance as a four-column table, with one row per line. lineAt builds
 * each line's texts with the current context only when a view first asks for them, and keeps them
 * in a QCache indexed by row. setContext and setOrder empty that cache, because the texts it holds
 * depend on the context and their row numbers on the order. The source column and the path role
 * come from the concordance's rows, and are looked up again on each call.
 */
#include "concordancemodel.h"

#include "search/results/hits.h"

#include <QColor>

namespace orlemis::ui {

namespace {

// A few screens of lines: scrolling back and forth reads no line twice.
constexpr int KeptLines = 2000;

// headerData checks that the section is in range before calling this function.
QString headerText(int column)
{
    static const char16_t* const Names[] = {u"左文", u"關鍵字", u"右文", u"出處"};
    return QString::fromUtf16(Names[column]);
}

}  // namespace

// Every line is inserted with the default cost of 1, so the cache holds at most KeptLines lines
// and evicts the least recently used ones.
ConcordanceModel::ConcordanceModel(QObject* parent)
    : QAbstractTableModel(parent)
    , m_lines(KeptLines)
{ }

void ConcordanceModel::setConcordance(std::shared_ptr<search::Concordance> concordance)
{
    beginResetModel();
    m_concordance = std::move(concordance);
    m_lines.clear();
    m_linesMade = 0;
    endResetModel();
}

// The row count stays the same, so it signals changed data instead of a reset, and only for the
// three text columns; the source column does not depend on the context.
void ConcordanceModel::setContext(int context)
{
    if (context == m_context)
        return;
    m_context = context;
    m_lines.clear();
    if (rowCount() > 0)
        emit dataChanged(index(0, LeftColumn), index(rowCount() - 1, RightColumn));
}

// sort reorders the concordance object itself, which is shared through the shared_ptr, and the
// row-keyed cache is invalid afterwards.
void ConcordanceModel::setOrder(search::ConcordanceOrder order)
{
    if (!m_concordance || m_concordance->order() == order)
        return;
    beginResetModel();
    m_concordance->sort(order);
    m_lines.clear();
    endResetModel();
}

// Callers must have set a concordance and pass a row below rowCount. data checks the row first.
const search::ConcordanceLine& ConcordanceModel::lineAt(int row) const
{
    if (const search::ConcordanceLine* kept = m_lines.object(row))
        return *kept;
    auto* line = new search::ConcordanceLine(m_concordance->line(std::size_t(row), m_context));
    ++m_linesMade;
    m_lines.insert(row, line);  // the cache owns it from here
    return *line;
}

int ConcordanceModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() || !m_concordance ? 0 : int(m_concordance->size());
}

int ConcordanceModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ConcordanceModel::data(const QModelIndex& index, int role) const
{
    // rowCount is 0 with no concordance, so this check also keeps the calls below from running on
    // a null concordance.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    switch (role) {
    case Qt::DisplayRole: {
        const search::ConcordanceLine& line = lineAt(index.row());
        switch (index.column()) {
        case LeftColumn:
            return line.left;
        case FormColumn:
            return line.form;
        case RightColumn:
            return line.right;
        default:
            return m_concordance->rows()->subject(line.row);
        }
    }
    case Qt::TextAlignmentRole:
        // The keywords stand in one column, their contexts pressed against it from both sides.
        switch (index.column()) {
        case LeftColumn:
            return int(Qt::AlignRight | Qt::AlignVCenter);
        case FormColumn:
            return int(Qt::AlignCenter);
        default:
            return int(Qt::AlignLeft | Qt::AlignVCenter);
        }
    case Qt::ForegroundRole:
        if (index.column() == FormColumn)
            return QColor(search::keywordColour(0));
        return {};
    case Qt::ToolTipRole: {
        const search::ConcordanceLine& line = lineAt(index.row());
        if (index.column() == FormColumn)
            return line.form;
        if (index.column() == SourceColumn)
            return QStringLiteral("%1\n%2　第 %3 字")
                .arg(m_concordance->rows()->subject(line.row), m_concordance->rows()->htm(line.row))
                .arg(line.position + 1);
        return {};
    }
    case PathRole:
        return m_concordance->rows()->htm(lineAt(index.row()).row);
    case PositionRole:
        return qlonglong(lineAt(index.row()).position);
    default:
        return {};
    }
}

QVariant ConcordanceModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < ColumnCount)
        return headerText(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

}  // namespace orlemis::ui
