#pragma once
// The query language: the query box text turned into a search mode, a keyword text and the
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

#include <optional>

namespace orlemis::search {

// The four shapes of a search, by what the query box starts with. Each keeps the key it
// has always had where a mode is stored or shown (the program state, the command line's
// output, the record view's choice of keywords); code compares the modes, never the keys.
//   List      "mod1"   an empty box: every record, newest first
//   All       "mod3a"  keywords: records holding all of them, newest first
//   AllMinus  "mod3"   "-" and keywords: the same search as All
//   Any       "mod4"   "+" and keywords: records holding any of them, in catalogue order
enum class SearchMode { List, All, AllMinus, Any };
QString modeKey(SearchMode mode);                             // SearchMode::Any -> "mod4"
std::optional<SearchMode> searchModeOfKey(const QString& key);  // "mod3" -> AllMinus; "MOD3" -> nothing
// The modes whose query starts with an operator ("-" or "+"), which the box's first
// character is taken off for.
inline bool startsWithOperator(SearchMode mode) { return mode == SearchMode::AllMinus || mode == SearchMode::Any; }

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
    SearchMode mode = SearchMode::List;
    QString keywordText;  // shown in the no-result message
    QStringList keywords;
    QString sqlText;
    // The keyword counter after building: the number of keywords, or the previous value
    // for List. It is wide enough for any number of keywords a text can hold.
    int keyIndex = 0;
};

BuiltQuery buildQuery(const QString& queryBoxText, int previousKeyIndex = 0);

// The statement of a mode for keywords as they go into it (apostrophes escaped):
// buildQuery(t).sqlText == buildStatement(buildQuery(t).mode, buildQuery(t).keywords).
QString buildStatement(SearchMode mode, const QStringList& keywords);
// The same with each keyword in one or more forms, any of which will do: a keyword of
// several forms is a parenthesised `or` of its patterns.
//   buildStatementOfForms(All, [["a"], ["干姜", "乾薑"]])
//       -> "select subject,htm from  maindata where 1=1 and content like '%a%'  and
//           (content like '%干姜%' or content like '%乾薑%') order by [date] desc "
QString buildStatementOfForms(SearchMode mode, const QList<QStringList>& keywords);

}  // namespace orlemis::search
