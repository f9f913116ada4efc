/*
 * Connects the result strip, the grid and the record view around the rows a search found. The
 * constructor wires the strip's signals and two window shortcuts to the reader's slots. rowsFound
 * stores the rows and keywords and hands the arranged rows back for the window to bind, and
 * rearrange repeats the same arrangement when the strip's sort or scope changes, emitting
 * rowsChanged instead of binding. Export and citation read what the grid has bound (boundRows and
 * its current row), not m_found, so they follow the order and scope on screen. Failures and empty
 * cases end in an information message on the window.
 */
#include "resultreader.h"
#include "messagebox.h"

#include "recordwebview.h"
#include "resultgrid.h"
#include "resultstrip.h"

#include "search/results/books.h"
#include "search/results/citation.h"
#include "search/results/hits.h"
#include "search/base/messages.h"
#include "search/results/resultexport.h"
#include "search/results/resultorder.h"
#include "search/base/workshare.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QKeySequence>
#include <QSaveFile>
#include <QShortcut>


namespace orlemis::ui {

ResultReader::ResultReader(QWidget* window, ResultGrid* grid, RecordWebView* view, ResultStrip* strip)
    : QObject(window), m_window(window), m_grid(grid), m_view(view), m_strip(strip)
{
    setObjectName(QStringLiteral("resultReader"));
    // The column toggle goes straight to the grid; sort and scope changes share one slot because
    // both only need the rows arranged again.
    connect(m_strip, &ResultStrip::readingColumnsToggled, m_grid, &ResultGrid::setReadingColumns);
    connect(m_strip, &ResultStrip::sortChanged, this, &ResultReader::rearrange);
    connect(m_strip, &ResultStrip::scopeChanged, this, &ResultReader::rearrange);
    // The previous-hit button maps to stepHit(true), the next-hit button to stepHit(false).
    connect(m_strip, &ResultStrip::previousHitRequested, this, [this] { stepHit(true); });
    connect(m_strip, &ResultStrip::nextHitRequested, this, [this] { stepHit(false); });
    connect(m_strip, &ResultStrip::exportRequested, this, &ResultReader::exportWithDialog);
    connect(m_strip, &ResultStrip::copyCitationRequested, this, &ResultReader::copyCitation);
    // The view reports its hit position straight to the strip's counter, without passing through
    // the reader.
    connect(m_view, &RecordWebView::hitPositionChanged, m_strip, &ResultStrip::setHitPosition);

    // Both shortcuts are parented to the window, so they work anywhere in it and are deleted with
    // it.
    auto* exportKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_E), window);
    connect(exportKey, &QShortcut::activated, this, &ResultReader::exportWithDialog);
    auto* citeKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C), window);
    connect(citeKey, &QShortcut::activated, this, &ResultReader::copyCitation);
}

std::shared_ptr<const search::ResultRows> ResultReader::rowsFound(std::shared_ptr<const search::ResultRows> rows,
                                                                  const QStringList& hitKeywords,
                                                                  bool marksOfAnyText)
{
    // Kept so that a search whose rows all fall outside the scope can be undone; arrange reads
    // m_found and m_keywords, so they must be replaced before it is called.
    const auto previous = m_found;
    const QStringList previousKeywords = m_keywords;
    m_found = std::move(rows);
    m_keywords = hitKeywords;
    std::shared_ptr<const search::ResultRows> shown = arrange();
    if (!shown || shown->size() == 0) {
        // The grid keeps the earlier result, so the reader keeps its rows too.
        m_found = previous;
        m_keywords = previousKeywords;
        return nullptr;
    }
    // The book list, the grid's keywords and the view's keywords are updated only once the rows
    // are accepted, so a rejected search leaves all three as they were.
    m_strip->setBooks(search::listBooks(*m_found));
    m_grid->gridModel()->setHitKeywords(m_keywords);
    m_view->setHitKeywords(m_keywords, marksOfAnyText);
    return shown;
}

std::shared_ptr<const search::ResultRows> ResultReader::arrange() const
{
    // Nothing has been found yet.
    if (!m_found)
        return nullptr;
    // Scope is applied first, then the order; the strip returns an empty folder list while the
    // scope is off, and the order counts the current search's keywords.
    return search::arrangeRows(search::rowsInBooks(m_found, m_strip->scopeFolders()), m_strip->rowOrder(), m_keywords,
                               search::threadCount());
}

void ResultReader::rearrange()
{
    if (!m_found)
        return;
    // The wait cursor covers arranging, which runs to completion inside this call.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    std::shared_ptr<const search::ResultRows> rows = arrange();
    QApplication::restoreOverrideCursor();
    // Unlike rowsFound, nothing is restored here because m_found was never changed; the grid keeps
    // its rows and only a message is shown.
    if (!rows || rows->size() == 0) {
        message(search::messages::scopeEmpty());
        return;
    }
    // The window binds these rows; the reader never binds the grid itself.
    emit rowsChanged(rows);
}

QString ResultReader::exportTo(const QString& path) const
{
    // Exports what the grid shows, in its order and scope, rather than everything in m_found.
    const std::shared_ptr<const search::ResultRows> rows = m_grid->boundRows();
    if (!rows || rows->size() == 0)
        return search::messages::nothingToExport();
    const search::HitMatcher matcher(m_keywords);
    // Hits and snippets are worked out again for every row with the default context; the grid's
    // kept readings are not used.
    const QByteArray csv = search::resultCsv(*rows, search::readRows(*rows, matcher, search::DefaultSnippetContext, search::threadCount()));
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed or
    // short write leaves an existing file untouched.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(csv) != csv.size() || !file.commit())
        return search::messages::exportFailed(path, file.errorString());
    return {};
}

void ResultReader::exportWithDialog()
{
    const QString path = QFileDialog::getSaveFileName(m_window, search::messages::exportTitle(),
                                                      search::messages::exportDefaultName(),
                                                      search::messages::exportFilter());
    // An empty path means the dialog was cancelled.
    if (path.isEmpty())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QString failure = exportTo(path);
    QApplication::restoreOverrideCursor();
    if (!failure.isEmpty())
        message(failure);
}

QString ResultReader::citation() const
{
    const QString text = m_view->selectedText();
    // A selection made only of whitespace counts as nothing selected.
    if (text.trimmed().isEmpty())
        return {};
    // The record's text, where the passage's place is read from.
    QString content;
    const std::shared_ptr<const search::ResultRows> rows = m_grid->boundRows();
    // Grid row 1 is bound row 0. A header row (giving -1) or a row past the bound set leaves
    // content empty, and cite gets no record text.
    const int row = m_grid->row() - 1;
    if (rows && row >= 0 && std::size_t(row) < rows->size()) {
        if (const std::optional<std::string_view> utf8 = rows->contentUtf8(std::size_t(row)))
            content = QString::fromUtf8(utf8->data(), qsizetype(utf8->size()));
    }
    // Column 0 of the current grid row is the title.
    return search::cite(m_grid->textMatrix(m_grid->row(), 0), content, text);
}

void ResultReader::copyCitation()
{
    const QString text = citation();
    // An empty citation leaves the clipboard unchanged.
    if (text.isEmpty()) {
        message(search::messages::nothingSelected());
        return;
    }
    QApplication::clipboard()->setText(text);
}

void ResultReader::stepHit(bool back)
{
    if (back)
        m_view->previousHit();
    else
        m_view->nextHit();
}

void ResultReader::message(const QString& text) const
{
    showMessage(m_window, text, MessageIcon::Information);
}

}  // namespace orlemis::ui
