#pragma once
// Keyword marking for the record view: every occurrence of every keyword wrapped in
// "<font color=red>" ... "</font>", working on characters (UTF-16 code units), never on
// bytes. When the reader chose a colour per keyword (KeywordColours::EachOwn), the first
// keyword stays red and the others take keywordColour(i).
//
//   markKeywords("ab ab", {"a"})        -> "<font color=red>a</font>b <font color=red>a</font>b"
//   markKeywords("ab", {"a", "b"})      -> "<font color=red>a</font><font color=red>b</font>"
//   markKeywords("ab", {"a", "b"}, KeywordColours::EachOwn)
//                                       -> "<font color=red>a</font><font color=#0033cc>b</font>"
//   markKeywords("aa", {"a", "a"})      -> each "a" wrapped twice
//   markKeywords("x", {"color"}) after "x" was marked: the tag's own "color" is marked too
//   recordKeywords("mod3", " -發熱 ") -> "發熱"     recordKeywords("mod1", " 發熱 ") -> "發熱"

#include <QString>
#include <QByteArray>
#include <QStringList>

#include "search/query/keywordcolours.h"

#include <optional>
#include <vector>

namespace orlemis::search {

// Branch B of the record view serves the modes whose query starts with an operator
// (the keys of SearchMode::AllMinus and SearchMode::Any, "mod3" and "mod4", compared exactly);
// every other value, the empty one included, is branch A.
bool isOperatorMode(const QString& searchMode);

// Branch A: the query box text trimmed of blanks.
QString keywordsForPlainMode(const QString& queryBoxText);
// Branch B: trimmed, then without its first code unit, then at most 100 code units
// (characters 2 to 101); empty when the trimmed text is shorter than 2 code units.
QString keywordsForOperatorMode(const QString& queryBoxText);
// The keywords text the record view uses for a search mode and a query box text.
QString recordKeywords(const QString& searchMode, const QString& queryBoxText);

// The marked form of one keyword: "<font color=red>" + keyword + "</font>".
QString markedForm(const QString& keyword);
// The marked form of the keyword with colour `index`: index 0 as above, others
// "<font color=" + keywordColour(index) + ">" + keyword + "</font>".
QString markedForm(const QString& keyword, int index);
// The colour index of each keyword of a list: the distinct non-empty keywords numbered in
// order; a repeat takes its first occurrence's number.
//   {"a", "", "b", "a"} -> {0, 0, 1, 0}
std::vector<int> colourIndices(const QStringList& keywords);

// Each keyword in list order makes one left-to-right pass over the text as the earlier
// keywords left it; occurrences do not overlap and inserted text is not scanned again by
// the same keyword. Exact comparison on code units; an empty keyword changes nothing.
QString markKeywords(const QString& text, const QStringList& keywords,
                     KeywordColours colours = KeywordColours::AllRed);

// The same marking done on a document's bytes in code page 950, without decoding it:
// encode(markKeywords(decode(bytes), keywords, c)) == markKeywordsInCodePage(bytes, keywords, c).
// A keyword matches only where a character of the document starts and ends, exactly as
// on the decoded text. Returns nothing for a keyword this cannot decide on bytes (one that
// holds an escape of an undecodable byte); the caller then marks the decoded text.
std::optional<QByteArray> markKeywordsInCodePage(const QByteArray& bytes, const QStringList& keywords,
                                                 KeywordColours colours = KeywordColours::AllRed);

}  // namespace orlemis::search
