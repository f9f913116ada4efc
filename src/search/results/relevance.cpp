/*
 * Ranks result rows by BM25: each keyword's hits per row come from countRows with a HitMatcher of
 * that keyword alone. The keyword's rarity comes from a search of the whole catalogue, or from the
 * rows themselves. Each row then sums, over the keywords, a term that grows with its hits and
 * shrinks with its length. scoreOrder turns the scores into a row order.
 */
#include "search/results/relevance.h"

#include "search/engine/cataloguesearch.h"
#include "search/results/hits.h"
#include "search/results/resultexport.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace orlemis::search {

namespace {

constexpr double K1 = 1.2;
constexpr double B = 0.75;

}  // namespace

std::vector<double> relevanceScores(const ResultRows& rows, const QStringList& keywords, const ContentIndex* index,
                                    int threads)
{
    const std::size_t n = rows.size();
    std::vector<double> scores(n, 0.0);
    if (n == 0 || keywords.isEmpty())
        return scores;
    const std::shared_ptr<const Catalogue>& catalogue = rows.catalogue();
    // Catalogue figures are used only when a catalogue is set and every row has a record; one row
    // without a record makes the rows themselves the store.
    bool byRecord = catalogue != nullptr;
    for (std::size_t r = 0; byRecord && r < n; ++r)
        byRecord = rows.hasRecord(r);

    // The store's size and mean length, from the catalogue, else from the rows.
    double records = 0;
    double meanLength = 0;
    if (byRecord) {
        records = double(catalogue->size());
        meanLength = double(catalogue->contentBytes()) / std::max(records, 1.0);
    } else {
        records = double(n);
        for (std::size_t r = 0; r < n; ++r)
            meanLength += double(rows.contentUtf8(r).value_or(std::string_view()).size());
        meanLength /= records;
    }
    // Floored at 1 so the length ratio below never divides by zero, as when every text is empty.
    meanLength = std::max(meanLength, 1.0);

    // Each keyword's hits in every row, and the records holding it.
    std::vector<std::vector<int>> tf;
    std::vector<double> idf;
    for (const QString& k : keywords) {
        std::vector<int> counts = countRows(rows, HitMatcher({k}), threads);
        double holding = 0;
        if (byRecord) {
            StatementPlan plan;
            // Wrapped in % so the catalogue search counts every record holding the keyword
            // anywhere in it.
            plan.patterns = {"%" + k.toStdString() + "%"};
            SearchOptions options;
            options.index = index;
            holding = double(searchCatalogue(*catalogue, plan, options).size());
        } else {
            holding = double(std::count_if(counts.begin(), counts.end(), [](int c) { return c > 0; }));
        }
        // With 10 records and 2 holding the keyword: ln(1 + 8.5 / 2.5) = ln 4.4 ≈ 1.48.
        idf.push_back(std::log(1.0 + (records - holding + 0.5) / (holding + 0.5)));
        tf.push_back(std::move(counts));
    }
    for (std::size_t r = 0; r < n; ++r) {
        const double length = double(rows.contentUtf8(r).value_or(std::string_view()).size());
        // A row of exactly mean length gets norm 1.2, so one hit adds idf · 2.2 / 2.2, the
        // keyword's idf itself.
        const double norm = K1 * (1.0 - B + B * length / meanLength);
        for (std::size_t k = 0; k < tf.size(); ++k) {
            const double f = tf[k][r];
            if (f > 0)
                scores[r] += idf[k] * f * (K1 + 1.0) / (f + norm);
        }
    }
    return scores;
}

std::vector<std::size_t> scoreOrder(const std::vector<double>& scores)
{
    std::vector<std::size_t> order(scores.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return scores[a] > scores[b]; });
    return order;
}

}  // namespace orlemis::search
