#pragma once
// `maindata` as the SQL engine sees it: a read-only virtual table over a catalogue in
// memory, and the content store dialect's `like` in place of the engine's own.

#include "catalogue.h"

#include <memory>

struct sqlite3;

namespace orlemis::search {

// Registers the table "maindata" and the function like(pattern, text) on `db`.
// Returns an SQLite result code.
int registerMaindataTable(sqlite3* db, std::shared_ptr<const Catalogue> catalogue);

}  // namespace orlemis::search
