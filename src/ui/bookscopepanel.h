#pragma once
// The books of a result for the search window's scope (限定書目): a window of its own, as
// tall as the list needs up to the screen's height, resizable, with a filter box and
// buttons that tick or untick every book shown. It reports the ticks; the strip keeps them.

#include "search/results/books.h"

#include <QDialog>
#include <QStringList>

#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;

namespace orlemis::ui {

class BookScopePanel : public QDialog {
    Q_OBJECT
public:
    explicit BookScopePanel(QWidget* parent = nullptr);

    // The books, ticked where their key (search::bookKey) is in `tickedKeys`.
    void setBooks(const std::vector<search::Book>& books, const QStringList& tickedKeys);
    // Ticks exactly the books whose keys are given, without reporting it.
    void setTicked(const QStringList& tickedKeys);
    // Shows the books whose label or folder holds `text` (letter case aside); all for "".
    void setFilter(const QString& text);

    // Opens beside `anchor`, as tall as the list needs, all of it on the anchor's screen.
    void showBeside(QWidget* anchor);

    QListWidget* list() const { return m_list; }

signals:
    // The reader ticked (or unticked) these books' folders.
    void ticksChanged(const QStringList& folders, bool ticked);

private:
    void tickShown(bool ticked);
    void updateCount();

    QLineEdit* m_filter;
    QListWidget* m_list;
    QLabel* m_count;
};

}  // namespace orlemis::ui
