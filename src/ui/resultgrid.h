#pragma once
// The result grid Grd1: a table over the rows of one search, seen by the program as a grid
// whose row 0 is the header row and rows 1..N are the records. Column 0 is the title,
// column 1 the document path. Lengths are in twips.
//
// The rows are shared, read-only and packed (search::ResultRows); the model makes no
// object per row, so the whole catalogue can be bound.
//
// Two reading columns follow the title on screen: the row's hits and a snippet around the
// first hit (model columns 2 and 3; the path column stays last, at zero width). They are
// worked out only when the view asks for a row, that is for the rows in view, and kept for
// the rows seen last, so a result of any size scrolls at the cost of one screen.

#include "search/results/hits.h"
#include "search/store/resultrows.h"

#include <QAbstractTableModel>
#include <QTableView>

#include <QHash>

#include <memory>

namespace orlemis::ui {

class ResultGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int HitsColumn = 2;
    static constexpr int SnippetColumn = 3;
    // The snippet's coloured spans, as a QList<QVariantList{start, length, colour}>.
    static constexpr int SpansRole = Qt::UserRole + 1;

    explicit ResultGridModel(QObject* parent = nullptr);

    // The keywords whose hits the reading columns show (empty: the columns stay blank).
    void setHitKeywords(const QStringList& keywords, int context = search::DefaultSnippetContext);
    const QStringList& hitKeywords() const { return m_matcher.keywords(); }
    // The snippets' keyword colours: all red (the default), or each keyword its own, as the
    // record view marks them.
    void setKeywordColours(search::KeywordColours colours);
    search::KeywordColours keywordColours() const { return m_colours; }
    // Hits and snippet of grid row r >= 1, worked out now if not kept.
    const search::RowReading& reading(int gridRow) const;
    // How many rows have been read since the rows or keywords changed (for tests and benchmarks).
    int rowsRead() const { return m_rowsRead; }

    // Binding replaces the rows and the header texts. Null: the design-time state, one
    // empty row.
    void bind(std::shared_ptr<const search::ResultRows> rows);
    void setHeaderText(int column, const QString& text);
    QString headerText(int column) const;
    // Grid row r >= 1 is model row r - 1.
    QString cellText(int gridRow, int column) const;
    int gridRowCount() const { return rowCount() + 1; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    std::shared_ptr<const search::ResultRows> m_rows;
    QString m_header[2];
    search::HitMatcher m_matcher{QStringList()};
    int m_context = search::DefaultSnippetContext;
    search::KeywordColours m_colours = search::KeywordColours::AllRed;
    mutable QHash<int, search::RowReading> m_readings;
    mutable int m_rowsRead = 0;
};

class ResultGrid : public QTableView {
    Q_OBJECT
public:
    explicit ResultGrid(QWidget* parent = nullptr);

    // Binds the rows of a search: everything is replaced, the header texts are cleared and
    // the current cell becomes row 1, column 0, without a RowColChange report.
    void bindRows(std::shared_ptr<const search::ResultRows> rows);
    std::shared_ptr<const search::ResultRows> boundRows() const { return m_boundRows; }

    int row() const { return m_row; }
    int col() const { return m_col; }
    void setRow(int row);
    void setCol(int col);
    int rows() const { return m_model->gridRowCount(); }
    ResultGridModel* gridModel() const { return m_model; }
    // Shows or hides the hits and snippet columns.
    void setReadingColumns(bool shown);
    bool readingColumns() const { return m_readingColumns; }
    // The width the reading columns would like (a snippet of the default context in full),
    // in pixels; 0 while they are hidden.
    int readingColumnsWidth() const;
    int cols() const { return 2; }

    QString textMatrix(int row, int col) const;
    // Index 0 and 1: the header cells of columns 0 and 1.
    void setTextArray(int index, const QString& text);
    QString textArray(int index) const;

    void setColWidth(int col, int twips);
    int colWidth(int col) const;
    int rowHeight(int row) const;  // twips; row 0 is the header row
    // Distance from the grid's top edge to row 1's top edge in the current scroll state.
    int rowPosition1() const;

    void setToolTipText(const QString& text);
    QString toolTipText() const { return m_toolTipText; }

    // Twips-based placement, as the window lays the grid out.
    void setLeftTwips(int twips);
    int leftTwips() const;
    void setWidthTwips(int twips);

    // Only rows scroll: the path column sits at the right edge at zero width, and making
    // it current must not push the titles out of view.
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

signals:
    void RowColChange();
    // Pointer position relative to the grid's top-left corner, in twips.
    void MouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, float x, float y);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void onCurrentChanged(const QModelIndex& current);
    void syncViewCurrent();
    void applyColumnWidths();
    void setCell(int row, int col);

    ResultGridModel* m_model;
    std::shared_ptr<const search::ResultRows> m_boundRows;
    int m_row = 1;
    int m_col = 0;
    int m_colWidthTwips[2] = {960, 960};
    bool m_settingCurrent = false;
    bool m_readingColumns = true;
    QString m_toolTipText;
};

}  // namespace orlemis::ui
