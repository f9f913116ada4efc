#pragma once
// The study window (研讀): views for reading a result and the books it comes from, in tabs
// of a window of its own beside the search window, so that the search window keeps its
// own layout. It opens with the catalogue (目錄: the store's books and their tables of
// contents) and the distribution (分布: the result's records and hits per book); further
// views come in through addView.
//
// The search window feeds it (setResult after every search, setCurrentRecord whenever it
// shows a record, setScope when the books it limits the result to change) and acts on
// what it asks for: openRecord (select the record in the list, or show it) and limitToBook.
// Nothing is read or counted while the window is hidden; it catches up when shown.
// Its size, place and whether it was maximized are kept in orlemis.conf (windowsettings.h).

#include "search/results/books.h"
#include "search/store/resultrows.h"

#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <vector>

class QTabWidget;

namespace orlemis::ui {

class CatalogueView;
class DistributionView;

class StudyWindow : public QWidget {
    Q_OBJECT
public:
    // The client size of the first opening.
    static constexpr QSize DefaultSize{720, 600};

    // With a parent it is still a window of its own, closed and destroyed with the parent.
    explicit StudyWindow(QWidget* parent = nullptr);
    ~StudyWindow() override;

    // A further view in a tab of its own, after the others; returns its tab index.
    int addView(QWidget* view, const QString& title);

    void setResult(std::shared_ptr<const search::ResultRows> rows, const QStringList& hitKeywords);
    void setCurrentRecord(const QString& documentPath);
    // The book keys (search::bookKey) the search window limits its list to; empty for none.
    void setScope(const QStringList& bookKeys);

    // Shows the window (at its remembered place the first time), raised and active.
    void showAndRaise();
    // Shows the tab of a view (the index addView gave) and the window.
    void showView(int index);

signals:
    void openRecord(const QString& documentPath);
    void limitToBook(const QString& folder);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();
    void restorePlacement();
    void savePlacement() const;

    QTabWidget* m_tabs;
    CatalogueView* m_catalogue;
    DistributionView* m_distribution;
    std::shared_ptr<const search::ResultRows> m_rows;
    QStringList m_keywords;
    QString m_currentPath;
    // The store the books were read from, and whether the views still wait for the result.
    std::shared_ptr<const search::Catalogue> m_store;
    bool m_stale = false;
    bool m_placed = false;
};

}  // namespace orlemis::ui
