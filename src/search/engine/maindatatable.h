#pragma once
// `maindata` as the SQL engine sees it: a read-only virtual table that serves the rows of a
// catalogue in memory, one after another, and the content store dialect's `like` in place
// of the engine's own. Neither searches: the engine evaluates every condition row by row.
// Statements of the query builder's shapes never come here (see cataloguesearch.h).

#include "search/store/catalogue.h"

#include <memory>

struct sqlite3;

namespace orlemis::search {

// Registers the table "maindata" and the function like(pattern, text) on `db`.
// Returns an SQLite result code.
int registerMaindataTable(sqlite3* db, std::shared_ptr<const Catalogue> catalogue);

}  // namespace orlemis::search
