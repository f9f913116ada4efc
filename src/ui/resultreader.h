#pragma once
// The search window's reading of a result: it keeps the rows a search found, gives the grid
// the rows to show (limited to the ticked books when the scope is on, sorted by hits when
// asked), gives the grid and the record view the keywords to count and step through, and
// does what the strip and the keys ask for: the hit steps, export to CSV, a citation.
//
// The window stays in charge of binding: when the reader changes the order or the scope of
// the rows on screen, it emits rowsChanged with the rows, and the window binds them as a
// search does (header texts, row 1 current, the record view).

#include "search/store/resultrows.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class QKeyEvent;
class QWidget;

namespace orlemis::ui {

class RecordWebView;
class ResultGrid;
class ResultStrip;

class ResultReader : public QObject {
    Q_OBJECT
public:
    ResultReader(QWidget* window, ResultGrid* grid, RecordWebView* view, ResultStrip* strip);

    // After a search that found rows: remembers them with the keywords whose hits they
    // show (search::hitKeywords of the search) and returns the rows to bind (every row
    // when the scope is off), or null when the scope leaves none of them (then nothing
    // changes and the window says so).
    // With `marksOfAnyText` (a search under the switches, whose marks hold variant forms
    // or skipped punctuation) the view steps through every mark of the keywords' colours.
    std::shared_ptr<const search::ResultRows> rowsFound(std::shared_ptr<const search::ResultRows> rows,
                                                        const QStringList& hitKeywords, bool marksOfAnyText = false);
    // The keywords of the search on screen, as counted in the grid and stepped in the view.
    const QStringList& keywords() const { return m_keywords; }

    // Writes the rows on screen as CSV; an empty text on success, else why it failed.
    QString exportTo(const QString& path) const;
    // The citation of the record view's selected text: 《book》〈title〉, its place in the
    // record and the text (citation.h); empty when
    // nothing is selected.
    QString citation() const;

    // Asks for a file and exports (Ctrl+E); copies the citation (Ctrl+Shift+C).
    void exportWithDialog();
    void copyCitation();
    // F3 and Shift+F3.
    void stepHit(bool back);

signals:
    void rowsChanged(std::shared_ptr<const search::ResultRows> rows);

private:
    std::shared_ptr<const search::ResultRows> arrange() const;
    void rearrange();
    void message(const QString& text) const;

    QWidget* m_window;
    ResultGrid* m_grid;
    RecordWebView* m_view;
    ResultStrip* m_strip;
    std::shared_ptr<const search::ResultRows> m_found;
    QStringList m_keywords;
};

}  // namespace orlemis::ui
