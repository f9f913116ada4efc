#pragma once
// The controls for reading a result list, in one row for the window's strip: the reading
// columns on or off, a colour per keyword or all red (「關鍵字分色」), the order (date or hits), the books of the result with a switch that
// limits the search to the ticked ones, the hit steps of the record view with the position
// ("第 3／17 處"), export to CSV, copying a citation, the study window (研讀) and the
// parallel passages (互見: of the selection, or the record's passages found elsewhere, with
// a switch that marks those in the record view). The strip
// only reports what the reader asks for; the window does the work.

#include "search/results/books.h"
#include "search/results/resultorder.h"

#include <QStringList>
#include <QWidget>

#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QToolButton;

namespace orlemis::ui {

class BookScopePanel;

class ResultStrip : public QWidget {
    Q_OBJECT
public:
    explicit ResultStrip(QWidget* parent = nullptr);

    bool readingColumns() const;
    // Each keyword in a colour of its own in the list and the record view; off: all red.
    bool keywordColours() const;
    // Sets the tick without reporting a change (the remembered choice at the start).
    void setKeywordColours(bool eachOwn);
    // The record's passages found elsewhere marked in the record view (off at first).
    bool reuseMarks() const;
    // Sets the switch without reporting a change.
    void setReuseMarks(bool on);
    // The order picked in the list of orders (依日期, 依次數, 依相關).
    search::RowOrder rowOrder() const;
    // The ticked books' folders while the switch is on; empty otherwise (the whole store).
    QStringList scopeFolders() const;
    bool scopeOn() const;

    // The books of the latest result; ticks stay on the books that are still there.
    void setBooks(const std::vector<search::Book>& books);
    // Ticks exactly these books (folders) and turns the scope on: the list shows them only.
    void limitToBooks(const QStringList& folders);
    void setHitPosition(int position, int total);
    QString hitPositionText() const;

signals:
    void readingColumnsToggled(bool on);
    void keywordColoursToggled(bool eachOwn);
    void sortChanged(bool byHits);
    void scopeChanged();
    void previousHitRequested();
    void nextHitRequested();
    void exportRequested();
    void copyCitationRequested();
    void studyRequested();
    void parallelsRequested();
    void reuseRequested();
    void reuseMarksToggled(bool on);

private:
    void updateScopeText();
    void showBookList();
    void changeTicks(const QStringList& folders, bool ticked);

    QCheckBox* m_columns;
    QCheckBox* m_colours;
    QComboBox* m_sort;
    QToolButton* m_booksButton;
    BookScopePanel* m_bookPanel;
    QCheckBox* m_scope;
    QToolButton* m_previous;
    QLabel* m_position;
    QToolButton* m_next;
    QToolButton* m_export;
    QToolButton* m_cite;
    QToolButton* m_study;
    QToolButton* m_parallels;
    QAction* m_reuseMarks;
    QStringList m_ticked;  // book keys, kept across searches
};

}  // namespace orlemis::ui
