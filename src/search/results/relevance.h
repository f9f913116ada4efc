#pragma once
// Ordering a result by relevance: each record scored by its hits of each keyword, weighed
// by how rare the keyword is in the store and by the record's length (Okapi BM25, with the
// usual k1 = 1.2 and b = 0.75):
//
//   score(r) = Σ over keywords k of  idf(k) · tf · (k1 + 1) / (tf + k1 · (1 − b + b · len(r) / avglen))
//   idf(k)   = ln(1 + (N − n(k) + 0.5) / (n(k) + 0.5))
//
// tf is the keyword's hits in the record (as hits.h counts them), len the record's text in
// bytes, avglen that of the store's records, N the store's records and n(k) those holding
// k. A short record about the keyword ranks above a long one that mentions it once, and a
// rare keyword weighs more than a common one:
//   store {r0: "桂枝湯" ×1 in 40 bytes, r1: "桂枝" ×1 in 4,000 bytes}, keyword 桂枝
//       -> r0 before r1
// Rows without a record in a catalogue (a result of the SQL engine) count the result as
// the store.

#include "search/store/resultrows.h"

#include <QStringList>

#include <memory>
#include <vector>

namespace orlemis::search {

class ContentIndex;

// One score per row; `keywords` as hitKeywords gives them. `index` helps count n(k).
std::vector<double> relevanceScores(const ResultRows& rows, const QStringList& keywords, const ContentIndex* index,
                                    int threads = 1);

// Row numbers, highest score first; rows of equal score keep their order.
std::vector<std::size_t> scoreOrder(const std::vector<double>& scores);

}  // namespace orlemis::search
