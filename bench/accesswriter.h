#pragma once
// Writing rows into a Jet 4 (Access 2000) database, for benchmarks and reader tests: there
// is no Access writer on Linux, so a large Access store is made from an empty one.
//
// The template is an Access 2000 file whose `maindata(subject Text, htm Text, content Memo,
// date Date/Time)` table is empty (tests/fixtures/mdb/maindata_empty.mdb). Its pages are
// copied unchanged (system catalogue, table definitions, header); new pages are appended:
// data pages with the rows, long-value pages with the memo texts, and the usage map pages
// of the table. The table definition then gets the new row count, its usage map a reference
// to those map pages, and its free-space map is emptied (no page is offered for inserts).

#include "search/store/catalogue.h"
#include "search/base/result.h"

#include <QString>

namespace orlemis::bench {

// Writes `rows` into a copy of `templatePath` at `outPath`. Texts go in as UTF-16 (one byte
// per character, the compressed form, when every character fits in one byte); memo values
// inline when short, else on one long-value page or in a chain of them; dates ("YYYY-MM-DD
// HH:MM:SS") as days since 1899-12-30. NULL stays NULL. Fails on a value the table cannot
// hold (a text over 255 characters, a date in another form).
search::Status writeAccessStore(const QString& templatePath, const search::Catalogue& rows, const QString& outPath);

}  // namespace orlemis::bench
