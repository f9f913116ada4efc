#pragma once
// The study window's catalogue (目錄): the store's books with a filter box, each opening
// into its records in path order with their titles, the book's table of contents. A
// double-click (or Enter) on a title asks for that record; 「上一篇」 and 「下一篇」 step to
// the record before or after the current one in its book and are off at the book's ends.
// The view only asks: the search window opens the record (openRecord) and tells the view
// which record it shows (setCurrentRecord).

#include "search/results/books.h"
#include "search/store/catalogue.h"

#include <QString>
#include <QWidget>

#include <memory>
#include <vector>

class QLabel;
class QLineEdit;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace orlemis::ui {

class CatalogueView : public QWidget {
    Q_OBJECT
public:
    explicit CatalogueView(QWidget* parent = nullptr);

    // The store and its books (search::storeBooks of it); the list is made anew only for
    // another store.
    void setStore(std::shared_ptr<const search::Catalogue> catalogue, const std::vector<search::Book>& books);
    // The record the search window shows; empty for none.
    void setCurrentRecord(const QString& path);
    QString currentRecord() const { return m_currentPath; }

    // The books' rows that match the filter (label or folder holding its text, letter case
    // aside), for the filter box.
    void setFilter(const QString& text);

signals:
    void openRecord(const QString& documentPath);

private:
    void fillBook(QTreeWidgetItem* book);
    void step(int direction);
    void updateSteps();
    void selectCurrent();
    QTreeWidgetItem* bookItem(const QString& folder) const;

    QLineEdit* m_filter;
    QTreeWidget* m_tree;
    QToolButton* m_previous;
    QToolButton* m_next;
    QLabel* m_current;
    std::shared_ptr<const search::Catalogue> m_catalogue;
    QString m_currentPath;
    // The table of contents of the current record's book, read when that book changes.
    QString m_currentBookKey;
    std::vector<search::TocEntry> m_currentToc;
};

}  // namespace orlemis::ui
