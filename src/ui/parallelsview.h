#pragma once
// The parallel passages (互見) of a selected text, as a view of its own: above, the hits
// grouped by book (book, then each hit's record title, passage, similarity and length);
// below, the selection and the chosen hit side by side, with what differs in colour.
//
//   view->setCatalogue(catalogue, index);
//   view->find(selectedText, options);     returns at once; the search runs on a thread of
//                                          its own and the list fills when it is done (a
//                                          find while another runs cancels that one)
//   view->showReuse(title, content, passages)
//                                          the reuse map of a record (ReuseFinder finds it):
//                                          each passage with the records and books holding
//                                          it, its hits under it; a hit's two sides are the
//                                          record's passage and the other record's
//   Enter or a double click on a hit       -> openRecord(path, start, length)
//
// The search is search::findParallelHits (the same road as `orlemis parallels`); the view
// only shows it. Object names for tests: parallelsStatus (the line above the list),
// parallelsList (the tree), parallelsSelection and parallelsPassage (the two sides),
// parallelsLegend.

#include "search/store/catalogue.h"
#include "search/index/contentindex.h"
#include "search/passages/parallels.h"

#include <QWidget>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

class QLabel;
class QTextBrowser;
class QTreeWidget;
class QTreeWidgetItem;

namespace orlemis::ui {

class ParallelsView : public QWidget {
    Q_OBJECT
public:
    explicit ParallelsView(QWidget* parent = nullptr);
    ~ParallelsView() override;

    // The store searched: its rows and, when it has one, its index (else every record's text
    // is read; the hits are the same).
    void setCatalogue(std::shared_ptr<const search::Catalogue> catalogue,
                      std::shared_ptr<const search::ContentIndex> index = {});

    // Finds the parallels of `text`. The options' index and cancel flag are the view's own;
    // give sourceRecord and its span when the text was selected in a record, so that the
    // selection itself is not listed.
    void find(const QString& text, const search::ParallelOptions& options = {});
    bool searching() const { return m_searching; }

    // Shows the passages of the record titled `title`, whose content is `content`, that other
    // records hold, as found under `options`; `error` says why there are none when the map
    // failed. Stops a search.
    void showReuse(const QString& title, const QString& content, std::vector<search::ReusedPassage> passages,
                   const search::ParallelOptions& options, const QString& error = {});

    // The hits on show after find(), in the list's order (books, then their hits).
    const std::vector<search::ParallelBook>& books() const { return m_books; }
    // The passages on show after showReuse().
    const std::vector<search::ReusedPassage>& reused() const { return m_reused; }

signals:
    void openRecord(const QString& path, int start, int length);
    // A search has ended and its result is on show: the number of hits (0 when none or it
    // failed, the status line saying why).
    void finished(int hits);

private:
    struct Outcome {
        std::vector<search::ParallelBook> books;
        QString error;
    };
    void stopSearch();
    void showOutcome(unsigned generation, Outcome outcome);
    void clearList();
    QTreeWidgetItem* addHit(QTreeWidgetItem* parent, const search::ParallelHit& hit, std::size_t group, std::size_t index,
                            const QString& title);
    void showHit(QTreeWidgetItem* item);
    const search::ParallelHit* hitOf(QTreeWidgetItem* item) const;
    QString recordText(std::uint32_t record, search::Catalogue::Column column) const;

    QLabel* m_status = nullptr;
    QTreeWidget* m_list = nullptr;
    QLabel* m_selectionTitle = nullptr;
    QLabel* m_passageTitle = nullptr;
    QTextBrowser* m_selectionSide = nullptr;
    QTextBrowser* m_passageSide = nullptr;

    std::shared_ptr<const search::Catalogue> m_catalogue;
    std::shared_ptr<const search::ContentIndex> m_index;
    QString m_text;
    search::ParallelOptions m_options;
    std::vector<search::ParallelBook> m_books;
    std::vector<search::ReusedPassage> m_reused;
    // The hits under each top item of the list, whichever of the two is on show.
    std::vector<const std::vector<search::ParallelHit>*> m_groups;

    std::thread m_worker;
    std::shared_ptr<std::atomic<bool>> m_cancel;
    unsigned m_generation = 0;
    bool m_searching = false;
};

}  // namespace orlemis::ui
