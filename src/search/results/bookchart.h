#pragma once
// The distribution of a result over its books: for each book the records found in it (as
// listBooks and `orlemis books` count them) and the hits in those records (as the hits
// column counts them), cut to the bars of a chart: the first `top` books in the chosen
// order and one bar for all the others.
//
//   tallies {甲 5 rec 9 hits, 乙 3 rec 20 hits, 丙 1 rec 1 hit}, books of the store 丙 乙 甲
//   chartBars(t, ByRecords, 2) -> 甲 5/9, 乙 3/20, 其他 (1 book) 1/1
//   chartBars(t, ByHits, 2)    -> 乙 3/20, 甲 5/9, 其他 (1 book) 1/1
//   chartBars(t, ByStore, 2)   -> 乙 3/20, 甲 5/9, 其他 (1 book) 1/1
//                                  (the two with the most records, in the store's order)
//   chartBars(t, ByRecords, 3) -> 甲, 乙, 丙   (no bar of others when every book has its own)

#include "search/results/books.h"
#include "search/store/resultrows.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace orlemis::search {

struct BookTally {
    QString folder;
    QString label;
    int records = 0;
    std::int64_t hits = 0;
    // The book's place among the store's books (storeBooks); books the store's list does
    // not hold come after all of them, in the order of the result.
    std::size_t storePlace = 0;
};

// The books of `rows` with their records and hits, most records first (as listBooks);
// `hits` holds each row's hits (countRows), or is empty for none.
std::vector<BookTally> tallyBooks(const ResultRows& rows, const std::vector<int>& hits,
                                  const std::vector<Book>& storeOrder);

enum class BarOrder {
    ByRecords,  // most records first, then most hits
    ByHits,     // most hits first, then most records
    ByStore,    // the books with the most records, in the store's order
};

struct BookBar {
    QString folder;  // empty for the bar of the others
    QString label;
    int records = 0;
    std::int64_t hits = 0;
    int books = 1;  // the books the bar counts: more than one only for the others
    bool others = false;
};

// Default number of books that get a bar of their own.
constexpr int ChartTopBooks = 30;

std::vector<BookBar> chartBars(std::vector<BookTally> tallies, BarOrder order, int top = ChartTopBooks);

}  // namespace orlemis::search
