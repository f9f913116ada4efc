/*
 * Builds a citation for a selected passage: the subject's first word becomes the book in 《》, the
 * rest of the subject becomes the chapter in 〈〉, and then come the place of the passage in the
 * record's content and the passage itself. The place is found by matching the passage's non-blank
 * lines against the content's non-blank lines, and paragraphs and characters are counted from 1.
 */
#include "search/results/citation.h"

#include "search/results/books.h"

#include <QRegularExpression>
#include <QStringList>

namespace orlemis::search {

namespace {

qsizetype codePoints(QStringView s)
{
    // Counts code points rather than UTF-16 units, so a character outside the BMP counts as one.
    return qsizetype(s.toUcs4().size());
}

bool isBlank(QChar c)
{
    return c == QChar(0x20) || c == QChar(0x3000) || c == QLatin1Char('\t');
}

QString trimmedBlanks(const QString& s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && isBlank(s[b]))
        ++b;
    while (e > b && isBlank(s[e - 1]))
        --e;
    return s.mid(b, e - b);
}

// The lines of a text that hold more than blanks, each with blanks at either end left out.
QStringList paragraphs(const QString& text)
{
    // Accepts CRLF, CR or LF line breaks.
    static const QRegularExpression lineBreak(QStringLiteral("\\r\\n|\\r|\\n"));
    QStringList out;
    for (const QString& line : text.split(lineBreak)) {
        const QString t = trimmedBlanks(line);
        if (!t.isEmpty())
            out << t;
    }
    return out;
}

// Where the passage stands: "第 2 段第 7–8 字", or empty when it is not found.
QString place(const QString& content, const QString& selected)
{
    const QStringList record = paragraphs(content);
    const QStringList passage = paragraphs(selected);
    if (passage.isEmpty())
        return {};
    for (qsizetype p = 0; p < record.size(); ++p) {
        // Tries every occurrence of the passage's first line in every paragraph, earliest first,
        // so the first full match wins.
        for (qsizetype at = record[p].indexOf(passage.front()); at >= 0; at = record[p].indexOf(passage.front(), at + 1)) {
            const qsizetype lastParagraph = p + passage.size() - 1;
            // Too few paragraphs remain after p for the whole passage, and later occurrences in
            // this paragraph start at p too, so the search moves on to the next paragraph.
            if (lastParagraph >= record.size())
                break;
            // A passage of several lines must end its first paragraph with its first line, match
            // the middle paragraphs whole, and only begin the paragraph of its last line.
            bool follows = passage.size() == 1 || record[p].size() - at == passage.front().size();
            for (qsizetype k = 1; follows && k < passage.size(); ++k) {
                const bool last = k + 1 == passage.size();
                follows = last ? record[p + k].startsWith(passage[k]) : record[p + k] == passage[k];
            }
            if (!follows)
                continue;
            // This is the 1-based code-point position of the match; e.g. a match at index 6 of a
            // paragraph of BMP characters gives 7.
            const qsizetype first = codePoints(QStringView(record[p]).left(at)) + 1;
            if (passage.size() == 1) {
                const qsizetype end = first + codePoints(passage.front()) - 1;
                // A one-character passage names a single character instead of a range.
                return first == end ? QStringLiteral("第 %1 段第 %2 字").arg(p + 1).arg(first)
                                    : QStringLiteral("第 %1 段第 %2–%3 字").arg(p + 1).arg(first).arg(end);
            }
            // The end position is the last line's length, because that line starts its paragraph.
            return QStringLiteral("第 %1 段第 %2 字至第 %3 段第 %4 字")
                .arg(p + 1)
                .arg(first)
                .arg(lastParagraph + 1)
                .arg(codePoints(passage.back()));
        }
    }
    return {};
}

}  // namespace

QString cite(const QString& subject, const QString& content, const QString& selected)
{
    const QString title = trimmedBlanks(subject);
    const QString book = bookLabel(title);
    // The rest of the subject after its first word, trimmed; it is empty when the subject is a
    // single word, and then no chapter bracket is written.
    QString rest = title.mid(book.size());
    rest = trimmedBlanks(rest);
    QString out = QStringLiteral("《") + book + QStringLiteral("》");
    if (!rest.isEmpty())
        out += QStringLiteral("〈") + rest + QStringLiteral("〉");
    const QString where = place(content, selected);
    // When no place is found, the passage follows the titles directly.
    if (!where.isEmpty())
        out += where + QStringLiteral("：");
    return out + selected;
}

}  // namespace orlemis::search
