#pragma once
// A result arranged for display: the one order the window's list (依日期, 依次數, 依相關) and
// `orlemis search --sort` show rows in.
//
//   Date:      the rows as the search gave them (newest first)
//   Hits:      most hits of the keywords first, equal hits in date order
//              rows with hits {1, 3, 0, 3} -> rows 1, 3, 0, 2
//   Relevance: highest BM25 score first (relevance.h), equal scores in date order
//
// Narrowing a result to books or path prefixes comes before, in books.h.

#include "search/results/hits.h"
#include "search/store/resultrows.h"

#include <QStringList>

#include <memory>
#include <vector>

namespace orlemis::search {

// In the order of the window's list and of the command line's --sort values.
enum class RowOrder { Date, Hits, Relevance };

// `rows` in `order`, each row with its record; `keywords` as hitKeywords gives them, the
// texts read in `threads` parts at once. Rows in date order, fewer than two rows or no
// keywords come back as they are (the same rows). `readings`, when given and read (one per
// row, as readRows gives them), lend their hits to the Hits order and are put in the rows'
// new order with them.
std::shared_ptr<const ResultRows> arrangeRows(const std::shared_ptr<const ResultRows>& rows, RowOrder order,
                                              const QStringList& keywords, int threads,
                                              std::vector<RowReading>* readings = nullptr);

}  // namespace orlemis::search
