#pragma once
// The concordance (逐處) of a result: every hit of every row as one line, the keyword as
// the text spells it in the middle, with the characters before and after it. The command
// line prints it (orlemis kwic), the study window shows it in a table.
//
// The hits are the ones `orlemis search --hits` counts (HitMatcher's spans), so a row has
// exactly as many lines as hits. Lines go by row, in the order of the result; a row's lines
// by position; hits at one position (two keywords) in keyword order.
//
//   keywords {"桂枝"}, one row "太陽病，桂枝湯主之。桂枝加葛根湯", context 2:
//     line(0, 2) -> row 0, position 4,  left "病，", form "桂枝", right "湯主"
//     line(1, 2) -> row 0, position 10, left "之。", form "桂枝", right "加葛"
//   keywords {"ab", "b"}, "xabab", context 1 (keywords may overlap each other, as counted):
//     (1, "x", "ab", "a")  (2, "a", "b", "a")  (3, "b", "ab", "")  (4, "a", "b", "")
//   keywords {"a%c"}, "xabcbc": (1, "x", "abc", "b")   (the shortest match, as counted)
//   keywords {"AB"}, "xab":     form "ab"                (as the text spells it)
//
// position: the characters (code points) of the record's content before the hit, counted
// as the matcher reads them (a byte that is no UTF-8 is one character). In the three
// texts a line break, carriage return or tab reads as one blank ("\r\n" as one), and a
// byte that is no UTF-8 as U+FFFD, as in snippets; context counts characters so read.
//
// Orders: each a stable sort of the lines above, so lines with equal keys stay by row,
// then position (then keyword). Characters compare by code point.
//   Left:  the left context read backwards, the character before the keyword first:
//          in the first example line 1 ("之。", 。 U+3002) comes before line 0 ("病，", ， U+FF0C);
//          a hit at the start of its record (nothing before it) comes first
//   Form:  the keyword as matched ("人參" before "人蔘"; "ab" before "abc")
//   Right: the right context from the character after the keyword (加 before 湯: line 1, 0)
//   Book:  the row's book, the folder of its path compared as books.h's bookKey does
//          (letter case ignored, / as \); the lines of one book stay by row and position
// Sort keys hold the first SortDepth characters of their field: lines equal that far
// keep their row order. Sorting reads each hit once and sorts in O(n log n) of them.
//
// Collocations: what follows the keyword (or precedes it), `length` characters, counted
// over the lines, most first, equal counts by the characters; lines with fewer than
// `length` characters on that side (at the record's edge) are not counted.
//   {"桂枝"} over "桂枝湯，桂枝湯，桂枝加" -> following(1): 湯 2, 加 1;  following(2): 湯， 2
//   preceding(2) reads left to right: "發熱，桂枝" counts "熱，"
//
// Laziness: the constructor only counts each row's hits (one pass over the result's
// texts, in `threads` parts); line(i) finds its row by a binary search over the counts and
// reads that row's hits (the last few rows read are kept), so the first screen of a large
// result costs the count and a screen of rows. sort() and the collocations read every hit
// once, and keep them. Lines past `cap` (the first `cap` lines in the order above) are not
// made: size() stops there, totalHits() tells how many there are.
//
// A Concordance is used from one thread at a time (line() fills its cache of rows).

#include "search/results/hits.h"
#include "search/store/resultrows.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace orlemis::search {

// The most lines a concordance makes; past it the user is told to narrow the search.
constexpr std::size_t ConcordanceCap = 200000;
// How many characters of a field a sort compares.
constexpr int SortDepth = 16;
// The longest collocation the window offers.
constexpr int MaxCollocationLength = 4;

enum class ConcordanceOrder { Result, Left, Form, Right, Book };
// The orders by the names the command line takes: "left", "form", "right", "book"
// (and "result", the result's own order); nothing for any other name.
std::optional<ConcordanceOrder> concordanceOrderNamed(const QString& name);

struct ConcordanceLine {
    std::size_t row = 0;  // row of the result
    qsizetype position = 0;  // characters of the record's content before the hit
    int keyword = 0;  // index into the keywords
    QString left;  // up to `context` characters before the hit
    QString form;  // the hit as the text spells it
    QString right;  // up to `context` characters after it
    bool operator==(const ConcordanceLine&) const = default;
};

enum class CollocationSide { Following, Preceding };

struct Collocation {
    QString text;  // the characters after (or before) the keyword
    QString form;  // the keyword's spelling met most often with them (of equal ones, the first by code point)
    int count = 0;
    bool operator==(const Collocation&) const = default;
};

class Concordance {
public:
    // Counts the hits of every row; may throw std::bad_alloc on a result too large for memory.
    Concordance(std::shared_ptr<const ResultRows> rows, const QStringList& keywords, std::size_t cap = ConcordanceCap,
                int threads = 1);
    ~Concordance();
    Concordance(const Concordance&) = delete;
    Concordance& operator=(const Concordance&) = delete;

    const std::shared_ptr<const ResultRows>& rows() const { return m_rows; }
    const QStringList& keywords() const { return m_matcher.keywords(); }

    // Lines made: the hits, at most the cap.
    std::size_t size() const { return m_size; }
    // Every hit of the result, past the cap too.
    std::uint64_t totalHits() const { return m_firstLine.empty() ? 0 : m_firstLine.back(); }
    bool capped() const { return totalHits() > m_size; }
    std::size_t cap() const { return m_cap; }

    // Line i (below size()) in the current order, its contexts `context` characters long.
    ConcordanceLine line(std::size_t i, int context) const;

    ConcordanceOrder order() const { return m_order; }
    void sort(ConcordanceOrder order);

    // length: 1 to any number; each distinct text once, most first.
    std::vector<Collocation> collocations(CollocationSide side, int length) const;

private:
    struct Hit;
    struct CachedRow;
    std::string_view content(std::size_t row) const;
    std::vector<Hit> hitsOfRow(std::size_t row) const;
    const std::vector<Hit>& cachedHitsOfRow(std::size_t row) const;
    const Hit& hitAt(std::size_t i) const;
    // Reads every line's hit once (threads as given to the constructor), for sorting and
    // collocations.
    void readAllHits() const;

    std::shared_ptr<const ResultRows> m_rows;
    HitMatcher m_matcher;
    std::size_t m_cap;
    int m_threads;
    std::size_t m_size = 0;
    // m_firstLine[r]: the lines of rows before r (all hits, past the cap too); one more
    // entry than rows, the last the total.
    std::vector<std::uint64_t> m_firstLine;
    ConcordanceOrder m_order = ConcordanceOrder::Result;
    // Every line's hit in the result's order, once read; m_sorted: the line order when sorted.
    mutable std::vector<Hit> m_all;
    std::vector<std::uint32_t> m_sorted;
    mutable std::vector<CachedRow> m_recent;
};

// The concordance as CSV, lines in its current order: UTF-8 with a byte-order mark, a
// header line, then path, position, left, keyword, right; fields as csvField writes them,
// lines ending in CR LF.
//   BOM + "位置,字位,左文,關鍵字,右文\r\n" + "a\\1.htm,4,病，,桂枝,湯主\r\n"
QByteArray concordanceCsv(const Concordance& concordance, int context);

}  // namespace orlemis::search
