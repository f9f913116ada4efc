/*
 * Turns the query box text into a search mode, a keyword list and the statement that selects
 * matching records. buildQuery trims blanks, escapes apostrophes, takes the mode from the first
 * character, splits the rest at spaces and hands the keywords to buildStatement. buildStatement
 * wraps each keyword as a one-form list for buildStatementOfForms, which writes the SQL. modeKey
 * and searchModeOfKey read the same table, so a mode and its stored key always agree.
 */
#include "search/query/querybuilder.h"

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
    // Qt's split turns an empty string into one empty part, so without this check "" would yield
    // one empty keyword instead of none.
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

namespace {

struct ModeKey {
    SearchMode mode;
    const char* key;
};
// A linear lookup table. A mode missing from it gives an empty key, and an unknown key, including
// a differently cased one, gives nullopt.
constexpr ModeKey ModeKeys[] = {
    {SearchMode::List, "mod1"}, {SearchMode::All, "mod3a"}, {SearchMode::AllMinus, "mod3"}, {SearchMode::Any, "mod4"}};

}  // namespace

QString modeKey(SearchMode mode)
{
    for (const ModeKey& m : ModeKeys) {
        if (m.mode == mode)
            return QString::fromLatin1(m.key);
    }
    return {};
}

std::optional<SearchMode> searchModeOfKey(const QString& key)
{
    for (const ModeKey& m : ModeKeys) {
        if (key == QLatin1String(m.key))
            return m.mode;
    }
    return std::nullopt;
}

BuiltQuery buildQuery(const QString& queryBoxText, int previousKeyIndex)
{
    BuiltQuery q;
    q.trimmed = trimBlanks(queryBoxText);
    const QString escaped = escapeApostrophes(q.trimmed);

    // An empty box keeps the previous keyword counter and leaves keywords and keywordText empty.
    if (escaped.isEmpty()) {
        q.mode = SearchMode::List;
        q.sqlText = QStringLiteral("select subject,htm from  maindata order by date desc");
        q.keyIndex = previousKeyIndex;
        return q;
    }
    // Escaping never touches a leading '-' or '+', so the operator is still the first character. A
    // lone "-" leaves an empty keywordText and no keywords.
    const QChar first = escaped[0];
    if (first == QLatin1Char('-')) {
        q.mode = SearchMode::AllMinus;
        q.keywordText = escaped.mid(1);
    } else if (first == QLatin1Char('+')) {
        q.mode = SearchMode::Any;
        q.keywordText = escaped.mid(1);
    } else {
        q.mode = SearchMode::All;
        q.keywordText = escaped;
    }
    q.keywords = splitKeywords(q.keywordText);
    q.sqlText = buildStatement(q.mode, q.keywords);
    // Empty parts count too: "a  b" sets keyIndex to 3.
    q.keyIndex = int(q.keywords.size());
    return q;
}

QString buildStatement(SearchMode mode, const QStringList& keywords)
{
    QList<QStringList> alternatives;
    alternatives.reserve(keywords.size());
    for (const QString& k : keywords)
        alternatives.append(QStringList{k});
    return buildStatementOfForms(mode, alternatives);
}

QString buildStatementOfForms(SearchMode mode, const QList<QStringList>& keywords)
{
    if (mode == SearchMode::List)
        return QStringLiteral("select subject,htm from  maindata order by date desc");
    QString base;
    QString opening;
    QString tail;
    if (mode == SearchMode::Any) {
        base = QStringLiteral("select subject,htm from  maindata where 1=2");
        opening = QStringLiteral("  or content like '%");
    } else {
        base = QStringLiteral("select subject,htm from  maindata where 1=1");
        opening = QStringLiteral(" and content like '%");
        tail = QStringLiteral("order by [date] desc ");
    }
    const QString closing = QStringLiteral("%' ");
    // This estimate only sizes the reservation. If it is too small, appending still works and only
    // reallocates.
    qsizetype length = base.size() + tail.size();
    for (const QStringList& forms : keywords) {
        for (const QString& form : forms)
            length += opening.size() + form.size() + closing.size() + 24;
    }
    QString sql;
    sql.reserve(length);
    sql.append(base);
    for (const QStringList& forms : keywords) {
        if (forms.size() == 1) {
            sql += opening;
            sql += forms.front();
            sql += closing;
            continue;
        }
        // Several forms of one keyword: any of them will do.
        //   " and (content like '%干姜%' or content like '%乾薑%') "
        sql += opening.left(opening.indexOf(QLatin1String("content")));
        sql += QLatin1Char('(');
        for (qsizetype i = 0; i < forms.size(); ++i) {
            if (i > 0)
                sql += QLatin1String(" or ");
            sql += QLatin1String("content like '%");
            sql += forms[i];
            sql += QLatin1String("%'");
        }
        sql += QLatin1String(") ");
    }
    // The tail is empty for Any, so its statement has no ordering.
    sql += tail;
    return sql;
}

}  // namespace orlemis::search
