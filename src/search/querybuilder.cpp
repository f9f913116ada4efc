/*
 * Turns query box text into a BuiltQuery. It trims the outer blanks, escapes apostrophes, reads
 * the mode from the first character, cuts the rest into keywords at each space, and writes the
 * statement for that mode. buildQuery calls these steps in that order, so the mode character is
 * read after escaping, and a leading apostrophe leaves the text in mod3a.
 */
#include "querybuilder.h"

namespace orlemis::search {

bool isTrimBlank(QChar c)
{
    return c == QChar(0x20) || c == QChar(0x3000);
}

QString trimBlanks(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isTrimBlank(text[begin]))
        ++begin;
    while (end > begin && isTrimBlank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

QStringList splitKeywords(const QString& keywordText)
{
    if (keywordText.isEmpty())
        return {};
    return keywordText.split(QChar(0x20), Qt::KeepEmptyParts, Qt::CaseSensitive);
}

QString escapeApostrophes(const QString& text)
{
    QString out = text;
    out.replace(QLatin1Char('\''), QStringLiteral("'&chr(39)&'"));
    return out;
}

BuiltQuery buildQuery(const QString& queryBoxText, int previousKeyIndex)
{
    BuiltQuery q;
    q.trimmed = trimBlanks(queryBoxText);
    const QString escaped = escapeApostrophes(q.trimmed);

    // An all-blank box trims to empty and lists every record, keeping the previous keyword
    // counter.
    if (escaped.isEmpty()) {
        q.modeKey = QStringLiteral("mod1");
        q.sqlText = QStringLiteral("select subject,htm from  maindata order by date desc");
        q.keyIndex = previousKeyIndex;
        return q;
    }
    const QChar first = escaped[0];
    if (first == QLatin1Char('-')) {
        q.modeKey = QStringLiteral("mod3");
        // A lone "-" or "+" leaves an empty keyword text and so no keywords.
        q.keywordText = escaped.mid(1);
    } else if (first == QLatin1Char('+')) {
        q.modeKey = QStringLiteral("mod4");
        q.keywordText = escaped.mid(1);
    } else {
        q.modeKey = QStringLiteral("mod3a");
        q.keywordText = escaped;
    }
    q.keywords = splitKeywords(q.keywordText);
    q.sqlText = buildStatement(q.modeKey, q.keywords);
    q.keyIndex = int(q.keywords.size());
    return q;
}

QString buildStatement(const QString& modeKey, const QStringList& keywords)
{
    if (modeKey == QLatin1String("mod1"))
        return QStringLiteral("select subject,htm from  maindata order by date desc");
    QString base;
    QString opening;
    QString tail;
    if (modeKey == QLatin1String("mod4")) {
        base = QStringLiteral("select subject,htm from  maindata where 1=2");
        opening = QStringLiteral("  or content like '%");
    } else {
        base = QStringLiteral("select subject,htm from  maindata where 1=1");
        opening = QStringLiteral(" and content like '%");
        tail = QStringLiteral("order by [date] desc ");
    }
    const QString closing = QStringLiteral("%' ");
    // The exact length is summed first so that the statement's space is reserved up front.
    qsizetype length = base.size() + tail.size();
    for (const QString& keyword : keywords)
        length += opening.size() + keyword.size() + closing.size();
    QString sql;
    sql.reserve(length);
    sql.append(base);
    for (const QString& keyword : keywords) {
        sql += opening;
        sql += keyword;
        sql += closing;
    }
    sql += tail;
    return sql;
}

}  // namespace orlemis::search
