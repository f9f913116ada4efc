#pragma once
// Result lists read and handed on: every row's hits and snippet, the order of the rows by
// hits (resultorder.h arranges them), and the list as CSV for a spreadsheet.
//
//   csvField("a,b") -> "\"a,b\""   csvField("say \"hi\"") -> "\"say \"\"hi\"\"\""   csvField("ab") -> "ab"
//   csvField("=1+1") -> "'=1+1"     (a text that opens like a formula stays text in a spreadsheet)
//   csvField("a\x1b[2Jb") -> "\"a\x1b[2Jb\""   csvField("a\0b") -> "a\uFFFDb"
//   resultCsv(rows, readings) -> BOM + "標題,位置,次數,摘錄\r\n" + "甲,a\\x.htm,2,…發熱…\r\n" ...
//   hitOrder({3, 0, 5, 3}) -> {2, 0, 3, 1}   (most hits first; equal hits keep their order)
//   booksCsv(books) -> BOM + "筆數,資料夾,書名\r\n" + "3,shang,傷寒論\r\n" ...

#include "search/results/books.h"
#include "search/results/hits.h"
#include "search/store/resultrows.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace orlemis::search {

// Hits and snippet of every row (a row without a record reads as no hits). The rows are
// read in `threads` parts of about equal text at once (workshare.h); a std::bad_alloc in
// any part is thrown to the caller.
std::vector<RowReading> readRows(const ResultRows& rows, const HitMatcher& matcher, int context, int threads = 1);
// Only the hits of every row, for sorting.
std::vector<int> countRows(const ResultRows& rows, const HitMatcher& matcher, int threads = 1);

// Row numbers in order of hits, most first; rows with equal hits keep their order.
std::vector<std::size_t> hitOrder(const std::vector<int>& hits);

// A CSV field: quoted when it holds a comma, a quote, a control character (line breaks
// and tabs among them) or a blank at either end; quotes inside doubled; a NUL written as
// U+FFFD, the other controls kept.
QString csvField(const QString& text);
// The list as CSV: UTF-8 with a byte-order mark, a header line, then per row its title,
// path, hits and snippet; lines end in CR LF.
QByteArray resultCsv(const ResultRows& rows, const std::vector<RowReading>& readings);
// The books of a result as CSV, in the columns of `orlemis books`: records, folder, label;
// UTF-8 with a byte-order mark and a header line, lines ending in CR LF.
QByteArray booksCsv(const std::vector<Book>& books);

}  // namespace orlemis::search
