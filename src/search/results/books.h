#pragma once
// Books and scope: a record's book is the folder of its document path, and a scope is a
// list of path prefixes that limits a result list to some books.
//
//   bookFolder("內科\\卷一\\a.htm") -> "內科\\卷一"    bookFolder("a.htm") -> ""
//   bookFolder("內科/卷一/a.htm")   -> "內科\\卷一"    (either slash; backslashes out)
//   bookKey("ABC\\x") == bookKey("abc\\X")            (letter case makes no other book)
//   bookLabel("全唐詩 卷十二 李白") -> "全唐詩"       bookLabel("傷寒論") -> "傷寒論"
//   inScope("Shang\\a.htm", {"shang\\"}) -> true     inScope("x.htm", {})   -> true
//   inScope("Shang\\a.htm", {"shang/"})  -> true     inScope("x.htm", {"y"}) -> false
//
// A book read as a table of contents: its records in path order, numbers by their value.
//   comparePaths("卷2.htm", "卷10.htm") < 0          comparePaths("a\\009.htm", "a\\010.htm") < 0
//   comparePaths("A\\x.htm", "a/X.htm") == 0        comparePaths("a\\7.htm", "a\\007.htm") < 0
//   tableOfContents(store, "shang") -> {shang\\1.htm 卷一, shang\\2.htm 卷二, shang\\10.htm 卷十}
//   neighbour(store, "shang\\2.htm", +1) -> "shang\\10.htm"
//   neighbour(store, "shang\\10.htm", +1) -> nothing           (the book's last record)

#include "search/store/resultrows.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace orlemis::search {

QString bookFolder(const QString& htm);
// The folder compared without letter case and with backslashes: books with equal keys are one.
QString bookKey(const QString& folder);
// The subject's first word: up to the first blank (U+0020, U+3000 or a tab).
QString bookLabel(const QString& subject);

struct Book {
    QString folder;  // as the first row of the book spells it
    QString label;   // from the subject of the book's first row
    int count = 0;
};

// The books of a result list with their row counts, most first; equal counts by folder.
std::vector<Book> listBooks(const ResultRows& rows);
// The same, and each row's book: (*rowBook)[r] is the index in the returned list of row r's book.
std::vector<Book> listBooks(const ResultRows& rows, std::vector<std::uint32_t>* rowBook);

// The books of the whole store in the store's order (the order of each book's first record),
// with every record counted; folder and label as listBooks gives them for the list of every
// record newest first (as `orlemis books` prints them for an empty query).
std::vector<Book> storeBooks(const Catalogue& catalogue);

// Two document paths in the order a reader expects of a table of contents: piece by piece,
// a run of ASCII digits by its number (a shorter run of equal value first, 7 before 007),
// any other character without letter case and a slash as a backslash. 0 only for paths
// that differ in nothing but letter case and slashes.
int comparePaths(const QString& a, const QString& b);

struct TocEntry {
    QString path;   // the record's document path, as stored
    QString title;  // the record's subject
    std::uint32_t record = 0;
    bool operator==(const TocEntry&) const = default;
};

// The records of book `folder` (compared as bookKey does) in path order (comparePaths);
// records of one path keep the store's order. Empty when no record lies in that book.
std::vector<TocEntry> tableOfContents(const Catalogue& catalogue, const QString& folder);

// The document `step` places before (negative) or after (positive) `path` in a table of
// contents, records of one path (letter case and slashes aside) taking one place; nothing
// past either end or when `path` is not in it.
std::optional<QString> neighbour(const std::vector<TocEntry>& toc, const QString& path, int step);
// The same in the table of contents of path's own book.
std::optional<QString> neighbour(const Catalogue& catalogue, const QString& path, int step);

// Whether a document path lies inside the scope: it starts with one of the prefixes,
// compared with backslashes for slashes and without letter case. No prefixes: everything.
bool inScope(const QString& htm, const QStringList& prefixes);

// The rows whose book is one of `folders` (compared as bookKey does), in their order; the
// same rows when no folder is given. Unlike a prefix, folder "a" takes neither "ab\\x.htm"
// nor "a\\b\\x.htm", and folder "" takes the documents at the top.
std::shared_ptr<const ResultRows> rowsInBooks(const std::shared_ptr<const ResultRows>& rows, const QStringList& folders);

// The rows inside the scope, in their order (the same rows when the scope is empty).
std::shared_ptr<const ResultRows> scopeRows(const std::shared_ptr<const ResultRows>& rows, const QStringList& prefixes);

}  // namespace orlemis::search
