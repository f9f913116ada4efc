#pragma once
// The study window's distribution (分布): how the current result spreads over its books,
// as a bar chart drawn with QPainter. Each book has a row with two bars, its records (筆)
// and the hits of the keywords in them (次); the first 30 books in the chosen order have
// a row of their own, the rest share the row 「其他」. The order is chosen above the chart:
// most records, most hits, or the store's order of books. A click on a book's row asks the
// search window to limit the result to that book (limitToBook); the books the result is
// limited to are shaded.
//
// Counting the hits reads every record of the result, so it is done only while the view
// is on screen, once per result.

#include "search/results/bookchart.h"
#include "search/store/resultrows.h"

#include <QStringList>
#include <QWidget>

#include <memory>
#include <vector>

class QComboBox;
class QLabel;
class QScrollArea;

namespace orlemis::ui {

// The bars themselves; as tall as its rows, in a scroll area.
class BookChart : public QWidget {
    Q_OBJECT
public:
    explicit BookChart(QWidget* parent = nullptr);

    void setBars(std::vector<search::BookBar> bars);
    const std::vector<search::BookBar>& bars() const { return m_bars; }
    // Book keys (search::bookKey) of the books the result is limited to.
    void setScoped(const QStringList& bookKeys);
    // The bar under a point of the widget; -1 for none.
    int barAt(const QPoint& at) const;
    // The area of bar `index`'s row.
    QRect rowRect(int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void bookClicked(const QString& folder);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    int rowHeight() const;
    int headerHeight() const;
    int labelWidth() const;
    QString barLabel(const search::BookBar& bar) const;

    std::vector<search::BookBar> m_bars;
    QStringList m_scoped;
    int m_hover = -1;
};

class DistributionView : public QWidget {
    Q_OBJECT
public:
    explicit DistributionView(QWidget* parent = nullptr);

    // The books of the store in its order (search::storeBooks), for the order by book.
    void setStoreBooks(std::vector<search::Book> books);
    // The result found and the keywords whose hits are counted.
    void setResult(std::shared_ptr<const search::ResultRows> rows, const QStringList& hitKeywords);
    void setScoped(const QStringList& bookKeys);

    // The tallies of the current result, counted now if they are not yet.
    const std::vector<search::BookTally>& tallies();

signals:
    void limitToBook(const QString& folder);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void showBars();

    QComboBox* m_order;
    QLabel* m_summary;
    QScrollArea* m_scroll;
    BookChart* m_chart;
    std::vector<search::Book> m_storeBooks;
    std::shared_ptr<const search::ResultRows> m_rows;
    QStringList m_keywords;
    std::vector<search::BookTally> m_tallies;
    bool m_counted = false;
};

}  // namespace orlemis::ui
