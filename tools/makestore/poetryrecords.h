#pragma once
// The sample texts as records of a content store: poems and books read from the JSON of
// the chinese-poetry package, packed into volumes of a realistic size, and written as
// HTML documents.

#include "search/base/result.h"

#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

namespace orlemis::makestore {

// One poem, chapter or preface: a heading, a line naming the author, paragraphs.
struct Section {
    QString heading;
    QString byline;
    QStringList paragraphs;
};

// What one record's document is made of before it is packed: a poet's poems, a book.
struct Work {
    QString name; // poet or book: "李白", "三字經"
    QList<Section> sections;
};

struct Record {
    QString subject; // "全唐詩 卷十二 李白（三）"
    QList<Section> sections;
};

// A book of the medical part: its name, the folder of its documents in the store, and
// its chapters (headings and paragraphs, no bylines).
struct Book {
    QString name; // "傷寒論"
    QString folder; // "shanghanlun"
    QList<Section> chapters;
};

// A book file's text: the first line "# " and the book's name, then each chapter as a
// line "## " and its title followed by its paragraphs, one a line; blank lines are
// skipped. Anything else (text before the first chapter, a chapter without text, a
// book without chapters) fails with the number of the line at fault.
search::Result<Book> parseBook(QStringView text, const QString& folder);

// 1 -> "一", 12 -> "十二", 105 -> "一百零五", 2010 -> "二千零一十"
QString chineseNumber(int n);

// False when the text is written in Simplified characters: judged by how often the
// Simplified forms of common characters occur against their Traditional forms.
bool isTraditional(QStringView text);

// Every string inside a JSON value, joined: what isTraditional() looks at.
QString allText(const QJsonValue& value);

// Tang poems ([{author, title, paragraphs}, ...], files in order) as one work per poet, the
// poets in the order of their first poem, each poet's poems in source order.
QList<Work> poetsFromPoems(const QList<QJsonValue>& files);

// One volume of the imperial edition ([{title, author, biography, paragraphs, notes,
// volume}, ...]) as a work named after its authors; each author's biography heads the
// first of that author's poems.
Work volumeWork(const QJsonValue& file);

// A book of any shape (title, author, abstract, chapters, nested contents) as a work: each
// object with a title, chapter or type becomes a section, its strings its paragraphs.
Work bookWork(const QJsonValue& file, const QString& fallbackName);

// Works packed into records. A work larger than maxBytes is split into parts of about
// equal size ("李白（一）", "李白（二）"); works smaller than minBytes are joined, in
// their order, until the record reaches minBytes ("王績等五家"); larger works between them
// do not cut the group short. Records are numbered as volumes
// of the collection: "全唐詩 卷一 太宗皇帝".
QList<Record> packWorks(
    const QString& collection, const QList<Work>& works, qsizetype minBytes, qsizetype maxBytes);

// The record's document: an HTML page in code page 950 (declared as big5) whose
// characters the code page cannot hold are written as numeric character references.
QString recordHtml(const Record& record);

// HTML text to bytes of code page 950, every character the code page cannot hold (or
// would read back as another) written as "&#N;".
QByteArray encodeHtml(QStringView html);

} // namespace orlemis::makestore
