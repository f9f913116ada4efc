#pragma once
// The concordance (逐處) of a result as a widget: every hit one line, its left context
// right-aligned against the keyword (in red) and its right context after it, so that the
// keywords stand in one column; the title of its record beside. Above the lines: the
// count, the order (原序, 左文, 字形, 右文, 書), the characters either side, and 「匯出」
// (CSV); beside them, what follows the keyword and what precedes it, with counts.
//
// The widget takes a result through setResult and does the rest itself; double-clicking a
// line asks the window to open its record at the hit (openHit).
//
// Object names, for tests: concordanceTable, countLabel, capNote, sortOrder, contextWidth,
// exportButton, collocationLength, followingList, precedingList.

#include "search/results/concordance.h"
#include "search/store/resultrows.h"

#include <QStringList>
#include <QWidget>

#include <memory>

class QComboBox;
class QLabel;
class QModelIndex;
class QPushButton;
class QSpinBox;
class QTableView;
class QTreeWidget;

namespace orlemis::ui {

class ConcordanceModel;
struct CollocationLists;
struct CollocationMailbox;

class ConcordanceView : public QWidget {
    Q_OBJECT
public:
    explicit ConcordanceView(QWidget* parent = nullptr);
    ~ConcordanceView() override;

    // The result to list and the keywords whose hits make its lines (search::hitKeywords
    // of its search). Null rows or no keywords: an empty list that says why. A result
    // given while the widget is hidden (its tab not shown) is read when it is shown.
    void setResult(std::shared_ptr<const search::ResultRows> rows, QStringList hitKeywords);
    // The most lines made (search::ConcordanceCap unless set); for the next setResult.
    void setLineCap(std::size_t cap) { m_cap = cap; }

    // Writes the lines, in their order and width on screen, as CSV; an empty text on
    // success, else why it failed.
    QString exportTo(const QString& path) const;
    // Asks for a file and exports to it, saying so when it fails.
    void exportWithDialog();

    ConcordanceModel* model() const { return m_model; }

signals:
    // Double-click on a line: the record's document path (as stored) and the characters
    // of its content before the hit.
    void openHit(const QString& documentPath, int position);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void readResult();
    void showCount(const QString& failure = {});
    void fitColumns();
    // Collocations are counted beside the window once the lines are shown.
    void countCollocations();
    void collocationsCounted(int generation, std::shared_ptr<const CollocationLists> lists);
    void fillCollocations();
    void lineActivated(const QModelIndex& index);
    void orderChosen(int index);

    ConcordanceModel* m_model;
    QTableView* m_table;
    QLabel* m_count;
    QLabel* m_capNote;
    QComboBox* m_order;
    QSpinBox* m_context;
    QPushButton* m_export;
    QSpinBox* m_collocationLength;
    QTreeWidget* m_following;
    QTreeWidget* m_preceding;
    std::size_t m_cap = search::ConcordanceCap;
    // Counts reported for an older result than the one shown are dropped.
    int m_generation = 0;
    std::shared_ptr<const CollocationLists> m_collocations;
    std::shared_ptr<CollocationMailbox> m_mailbox;
    // The result given last, until it is read.
    std::shared_ptr<const search::ResultRows> m_pendingRows;
    QStringList m_pendingKeywords;
    bool m_pending = false;
};

}  // namespace orlemis::ui
