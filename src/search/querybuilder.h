#pragma once
// The query language: the query box text turned into a mode key, a keyword text and the
// statement that lists the matching records.
//
//   ""        -> mod1   "select subject,htm from  maindata order by date desc"
//   "a b"     -> mod3a  "select subject,htm from  maindata where 1=1 and content like '%a%'
//                        and content like '%b%' order by [date] desc "   (every blank counts)
//   "-a b"    -> mod3   the same statement as "a b"
//   "+a b"    -> mod4   "select subject,htm from  maindata where 1=2  or content like '%a%'
//                         or content like '%b%' "
//   "a'b"     -> mod3a  "... like '%a'&chr(39)&'b%' order by [date] desc "
//   "-"       -> mod3   "select subject,htm from  maindata where 1=1order by [date] desc "
//   "+"       -> mod4   "select subject,htm from  maindata where 1=2"

#include <QList>
#include <QString>
#include <QStringList>

namespace orlemis::search {

// The blanks that trimming removes: the space U+0020 and the ideographic space U+3000,
// which Chinese input methods type for the space bar. Inside a text U+3000 is an ordinary
// character: keywords are cut at U+0020 alone.
bool isTrimBlank(QChar c);
QString trimBlanks(const QString& text);

// Cuts at every U+0020: "a  b" -> ["a", "", "b"]; "" -> [] (no keywords at all).
QStringList splitKeywords(const QString& keywordText);

// Every apostrophe becomes the eleven characters '&chr(39)&'.
QString escapeApostrophes(const QString& text);

struct BuiltQuery {
    QString trimmed;      // written back into the query box
    QString modeKey;      // "mod1", "mod3", "mod3a" or "mod4"
    QString keywordText;  // shown in the no-result message
    QStringList keywords;
    QString sqlText;
    // The keyword counter after building: the number of keywords, or the previous value
    // for "mod1". It is wide enough for any number of keywords a text can hold.
    int keyIndex = 0;
};

BuiltQuery buildQuery(const QString& queryBoxText, int previousKeyIndex = 0);

// The statement of a mode key for keywords as they go into it (apostrophes escaped):
// buildQuery(t).sqlText == buildStatement(buildQuery(t).modeKey, buildQuery(t).keywords).
QString buildStatement(const QString& modeKey, const QStringList& keywords);
// The same with each keyword in one or more forms, any of which will do: a keyword of
// several forms is a parenthesised `or` of its patterns.
//   buildStatementOfForms("mod3a", [["a"], ["干姜", "乾薑"]])
//       -> "select subject,htm from  maindata where 1=1 and content like '%a%'  and
//           (content like '%干姜%' or content like '%乾薑%') order by [date] desc "
QString buildStatementOfForms(const QString& modeKey, const QList<QStringList>& keywords);

}  // namespace orlemis::search
