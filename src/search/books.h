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

#include "resultrows.h"

#include <QString>
#include <QStringList>

#include <memory>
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
