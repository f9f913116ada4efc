/*
 * Works out, from the search mode and the query box, the keyword text to record, and marks
 * keywords in a text by wrapping each exact, case-sensitive occurrence in a red font tag.
 * markKeywords takes the keywords in list order, each over the result of the one before, so a
 * later keyword is searched in text that already holds earlier tags.
 */
#include "marking.h"

#include "querybuilder.h"

namespace orlemis::search {

namespace {
constexpr qsizetype OperatorKeywordLimit = 100;
const QString OpenTag = QStringLiteral("<font color=red>");
const QString CloseTag = QStringLiteral("</font>");
}  // namespace

bool isOperatorMode(const QString& searchMode)
{
    return searchMode == QLatin1String("mod3") || searchMode == QLatin1String("mod4");
}

QString keywordsForPlainMode(const QString& queryBoxText)
{
    return trimBlanks(queryBoxText);
}

QString keywordsForOperatorMode(const QString& queryBoxText)
{
    const QString trimmed = trimBlanks(queryBoxText);
    if (trimmed.size() < 2)
        return {};
    // Drops the first character and keeps at most the next 100: "+abc" gives "abc", and a trimmed
    // text of one character or none gives an empty string.
    return trimmed.mid(1, OperatorKeywordLimit);
}

QString recordKeywords(const QString& searchMode, const QString& queryBoxText)
{
    return isOperatorMode(searchMode) ? keywordsForOperatorMode(queryBoxText) : keywordsForPlainMode(queryBoxText);
}

QString markedForm(const QString& keyword)
{
    return OpenTag + keyword + CloseTag;
}

namespace {

// One pass of one keyword. Text without an occurrence is returned as it is (shared, no copy).
QString markOne(const QString& text, const QString& keyword)
{
    qsizetype found = text.indexOf(keyword, 0, Qt::CaseSensitive);
    if (found < 0)
        return text;

    const QString marked = markedForm(keyword);
    // Count first so the result is allocated once: the text grows by the tag length per hit.
    qsizetype hits = 0;
    // Each search resumes past the previous hit, so hits never overlap: "aa" in "aaa" counts once.
    for (qsizetype at = found; at >= 0; at = text.indexOf(keyword, at + keyword.size(), Qt::CaseSensitive))
        ++hits;

    QString out;
    // The two tags add 23 characters per hit, so "ab" in "xabyab" reserves 6 + 2 × 23 = 52.
    out.reserve(text.size() + hits * (marked.size() - keyword.size()));
    qsizetype from = 0;
    for (qsizetype at = found; at >= 0; at = text.indexOf(keyword, from, Qt::CaseSensitive)) {
        out.append(QStringView(text).mid(from, at - from));
        out.append(marked);
        from = at + keyword.size();
    }
    out.append(QStringView(text).mid(from));
    return out;
}

}  // namespace

QString markKeywords(const QString& text, const QStringList& keywords)
{
    QString working = text;
    for (const QString& keyword : keywords) {
        // An empty keyword is skipped, since both scans advance by the keyword's length and would
        // never move past its first hit.
        if (keyword.isEmpty())
            continue;
        working = markOne(working, keyword);
    }
    return working;
}

}  // namespace orlemis::search
