#pragma once
// One search run without a window: the statement is run against the content store and
// the outcome is rows, the no-result message, or a content store failure.

#include "querybuilder.h"
#include "resultrows.h"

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

}  // namespace orlemis::search
