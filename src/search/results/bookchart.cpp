/*
 * Turns a result list into chart bars. tallyBooks joins listBooks' per-row book index with the
 * per-row hit counts and gives each book its place in the store's book list. chartBars sorts those
 * tallies, gives the first `top` of them bars of their own and folds the rest into a single bar of
 * others.
 */
#include "search/results/bookchart.h"

#include <QHash>

#include <algorithm>

namespace orlemis::search {

std::vector<BookTally> tallyBooks(const ResultRows& rows, const std::vector<int>& hits,
                                  const std::vector<Book>& storeOrder)
{
    std::vector<std::uint32_t> rowBook;
    const std::vector<Book> books = listBooks(rows, &rowBook);
    QHash<QString, std::size_t> place;
    for (std::size_t b = 0; b < storeOrder.size(); ++b)
        place.insert(bookKey(storeOrder[b].folder), b);
    std::vector<BookTally> tallies;
    tallies.reserve(books.size());
    for (std::size_t b = 0; b < books.size(); ++b) {
        const Book& book = books[b];
        // A book missing from storeOrder gets storeOrder.size() + b, which puts it after every
        // store book, in result order; e.g. with 3 store books, an unknown result book 1 gets
        // place 4.
        tallies.push_back({book.folder, book.label, book.count, 0,
                           place.value(bookKey(book.folder), storeOrder.size() + b)});
    }
    // Bounded by both sizes, so an empty or short hits vector leaves the remaining rows adding no
    // hits; tallies keeps listBooks' indices, so rowBook[r] indexes it directly.
    for (std::size_t r = 0; r < rowBook.size() && r < hits.size(); ++r)
        tallies[rowBook[r]].hits += hits[r];
    return tallies;
}

std::vector<BookBar> chartBars(std::vector<BookTally> tallies, BarOrder order, int top)
{
    auto byRecords = [](const BookTally& a, const BookTally& b) {
        if (a.records != b.records)
            return a.records > b.records;
        if (a.hits != b.hits)
            return a.hits > b.hits;
        return a.storePlace < b.storePlace;
    };
    auto byHits = [](const BookTally& a, const BookTally& b) {
        if (a.hits != b.hits)
            return a.hits > b.hits;
        if (a.records != b.records)
            return a.records > b.records;
        return a.storePlace < b.storePlace;
    };
    // ByStore takes the same first sort as ByRecords, so it picks the books with the most records
    // before reordering them.
    if (order == BarOrder::ByHits)
        std::stable_sort(tallies.begin(), tallies.end(), byHits);
    else
        std::stable_sort(tallies.begin(), tallies.end(), byRecords);
    // A negative top counts as zero, so every book then goes into the bar of the others.
    const std::size_t shown = std::min(tallies.size(), std::size_t(std::max(top, 0)));
    if (order == BarOrder::ByStore) {
        // Only the shown prefix is reordered by store place; the folded tail keeps its record
        // order, which does not change the summed bar.
        std::stable_sort(tallies.begin(), tallies.begin() + qsizetype(shown),
                         [](const BookTally& a, const BookTally& b) { return a.storePlace < b.storePlace; });
    }
    std::vector<BookBar> bars;
    bars.reserve(shown + 1);
    for (std::size_t t = 0; t < shown; ++t)
        bars.push_back({tallies[t].folder, tallies[t].label, tallies[t].records, tallies[t].hits, 1, false});
    if (shown < tallies.size()) {
        BookBar others{QString(), QString(), 0, 0, 0, true};
        for (std::size_t t = shown; t < tallies.size(); ++t) {
            others.records += tallies[t].records;
            others.hits += tallies[t].hits;
            ++others.books;
        }
        bars.push_back(others);
    }
    return bars;
}

}  // namespace orlemis::search
