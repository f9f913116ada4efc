#pragma once
// One search run without a window: the statement is run against the content store and
// the outcome is rows, the no-result message, or a content store failure.

#include "search/store/catalogue.h"
#include "search/index/contentindex.h"
#include "search/query/querybuilder.h"
#include "search/query/queryswitches.h"
#include "search/store/resultrows.h"

#include <QString>

#include <memory>

namespace orlemis::search {

struct SearchOutcome {
    enum class Kind { Rows, NoResult, Failed };
    Kind kind = Kind::Failed;
    std::shared_ptr<const ResultRows> rows;  // for Kind::Rows
    QString message;                         // the no-result message, or why it failed
};

// Connection, first open, end-of-file test, close, second open: the steps of a search.
// The window and the command line both search through here. Without `useIndex` the
// statement is answered by a scan (the store's index and cache left aside).
SearchOutcome runSearch(const QString& connString, const BuiltQuery& query, bool useIndex = true);

// The same under the switches: the plan's statement runs, and when the plan filters, its
// rows are kept only for records whose content passes the plan's filter, in the
// statement's order. Rows that know their records are judged by them; other rows are told
// apart by subject and htm: of the rows that share both, as many are kept as there are
// records with them that pass.
SearchOutcome runSearch(const QString& connString, const QueryPlan& plan, bool useIndex = true);

// The filter step alone: the rows of `candidates` (the plan's statement run over
// `catalogue`) whose records pass the plan's filter, in their order. With `index` (the
// catalogue's), a punctuation-blind filter reads only the records the index leaves.
std::shared_ptr<const ResultRows> filterRows(const Catalogue& catalogue, const QueryPlan& plan,
                                             const ResultRows& candidates, const ContentIndex* index = nullptr);

}  // namespace orlemis::search
