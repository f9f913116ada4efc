/*
 * Builds a reordered copy of a result. A permutation of row numbers comes from BM25 scores, from
 * the hits in the caller's readings, or from a fresh count. The rows, and the readings when they
 * match, are copied in that order into a new ResultRows that shares the catalogue.
 */
#include "search/results/resultorder.h"

#include "search/results/relevance.h"
#include "search/results/resultexport.h"
#include "search/index/storeindex.h"

#include <utility>

namespace orlemis::search {

std::shared_ptr<const ResultRows> arrangeRows(const std::shared_ptr<const ResultRows>& rows, RowOrder order,
                                              const QStringList& keywords, int threads,
                                              std::vector<RowReading>* readings)
{
    if (!rows || order == RowOrder::Date || rows->size() < 2 || keywords.isEmpty())
        return rows;
    // Readings count only when there is one per row; otherwise hits are counted anew and the
    // readings are left untouched.
    const bool read = readings && readings->size() == rows->size();
    std::vector<std::size_t> rowOrder;
    if (order == RowOrder::Relevance) {
        const std::shared_ptr<const ContentIndex> index =
            rows->catalogue() ? publishedIndex(*rows->catalogue()) : nullptr;
        rowOrder = scoreOrder(relevanceScores(*rows, keywords, index.get(), threads));
    } else if (read) {
        std::vector<int> hits;
        hits.reserve(readings->size());
        for (const RowReading& r : *readings)
            hits.push_back(r.hits);
        rowOrder = hitOrder(hits);
    } else {
        rowOrder = hitOrder(countRows(*rows, HitMatcher(keywords), threads));
    }

    auto arranged = std::make_shared<ResultRows>();
    arranged->setCatalogue(rows->catalogue());
    for (std::size_t r : rowOrder)
        arranged->appendRow(*rows, r);
    if (read) {
        std::vector<RowReading> sorted;
        sorted.reserve(readings->size());
        for (std::size_t r : rowOrder)
            sorted.push_back(std::move((*readings)[r]));
        *readings = std::move(sorted);
    }
    return arranged;
}

}  // namespace orlemis::search
