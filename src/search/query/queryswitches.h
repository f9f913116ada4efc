#pragma once
// The three switches of the search and what they do to a query:
//   variants     「異體通檢」 every character of a keyword also finds its variant and
//                simplified forms: the statement's keywords gain classes (variants.h);
//                and a simplified word also finds its traditional word: the keyword
//                becomes "(content like '%干姜%' or content like '%乾薑%')"
//                (simplifiedwords.h);
//   ignorePunct  「忽略標點」 punctuation, blanks and line breaks are skipped in the text and
//                dropped from the keywords;
//   advanced     「進階語法」 "A NEAR/n B" and "!X" are operators instead of keywords.
// All off: the query runs exactly as the query language builds it.
//
// A search with ignorePunct, NEAR or NOT runs in two steps: the statement picks the
// candidate records (its keywords are the positive keywords, each spread with "%" between
// its characters when punctuation is skipped), then a filter over each candidate's content
// decides by positions (RecordFilter).
//
//   "柴胡 NEAR/3 黃芩"  advanced: 柴胡 and 黃芩, some two of their occurrences at most 3
//                       characters apart, in either order (overlapping counts)
//   "柴胡 !柴胡湯"      advanced: records with a 柴胡 outside every 柴胡湯 (!X that holds a
//                       keyword K of the query sets aside only the K inside an X)
//   "桂枝 !麻黃"        advanced: records with 桂枝 and without 麻黃
//   "桂枝芍藥"          ignorePunct: also finds 桂枝，芍藥 and 桂枝\n芍藥
//
// NEAR tries every occurrence of both keywords. An occurrence is any stretch of the text
// that the keyword matches whole, so a keyword with "%" occurs from each place it can begin
// to each place it can end, not only in its shortest form. Occurrences [a, b) and [c, d)
// are at most n characters apart when c - b <= n and a - d <= n: n counts the characters
// between them, and touching or overlapping ones are 0 apart. With punctuation skipped the
// positions are those of the text without the skipped characters.
//   "發%熱 NEAR/3 頭_" in 發熱甲乙丙丁戊己庚辛壬癸頭痛甲乙丙丁戊熱: holds; 發熱 is 10
//                       characters from 頭痛, but 發…熱 up to the last 熱 overlaps it
//   "甲_ NEAR/0 丙"    in 甲乙丁丙: fails (甲乙 and 丙 are 1 apart); NEAR/1 holds
//   "%甲 NEAR/0 乙"    in 乙丙甲: holds, a leading "%" reaches back to the text's start
//   "柴胡 NEAR/1 黃芩" in 柴胡，黃芩 with punctuation skipped: holds, 0 apart
// A NOT term reads its occurrences the same way: "柴胡 !柴胡%湯" finds nothing in 柴胡柴胡湯,
// whose two 柴胡 both lie inside the stretch 柴胡柴胡湯.

#include "search/query/keywordcolours.h"
#include "search/query/keywordmatch.h"
#include "search/query/querybuilder.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <string_view>

namespace orlemis::search {

// The spellings a reader ticked for some keywords of a variant search: keyword as typed ->
// the spellings to look for instead of every variant form (each as the store writes it,
// looked for as it stands, punctuation skipped when that switch is on). Keywords with
// %, _ or [ take no choice.
using SpellingChoice = QHash<QString, QStringList>;

struct QuerySwitches {
    bool variants = false;
    bool ignorePunct = false;
    bool advanced = false;
    bool any() const { return variants || ignorePunct || advanced; }
    bool operator==(const QuerySwitches&) const = default;
};

// The keywords of a query as the switches read them (all plain text, apostrophes unescaped).
//   without advanced: every keyword is positive
//   advanced: "NEAR/n" between two positive keywords joins them; "!X" (X not empty) is a
//   NOT term; a NEAR/n without a positive keyword on both sides, and a lone "!", stay keywords.
struct KeywordRoles {
    QStringList positives;
    struct Near {
        int first = 0;   // indexes into positives
        int second = 0;
        int distance = 0;
    };
    QList<Near> nears;
    struct Not {
        QString text;
        QList<int> guarded;  // the positives that X contains: only their occurrences inside X are set aside
    };
    QList<Not> nots;
};
KeywordRoles readKeywordRoles(const QStringList& keywords, bool advanced);

// Decides for one record's content whether it holds the query, by positions.
class RecordFilter {
public:
    // anyMode: the "+" mode, where one keyword (or NEAR pair) is enough.
    RecordFilter(const KeywordRoles& roles, QuerySwitches switches, bool anyMode, const SpellingChoice& chosen = {});

    // NULL content holds no keyword, not even the empty one.
    bool matches(std::optional<std::string_view> utf8Content) const;

    // The text with every character that a positive keyword matched wrapped in
    // "<font color=red>" ... "</font>": each run of matched characters that stand side by
    // side in the text gets one pair, so skipped punctuation inside a hit stays unmarked.
    // With a colour per keyword, a character takes the colour of the first positive keyword
    // (in query order) that marked it, and a run is cut where its colour changes; the
    // colours are those of the list's snippets (keywordColour of colourIndices(positives)).
    // A keyword is marked in its shortest occurrence at each end (KeywordMatcher::find),
    // except where a NOT term sets it aside. A keyword of a NEAR pair is also marked where
    // it stands within n of its partner: at each end, in the shortest occurrence ending
    // there when that one is near, else in the longest when that one is, so the stretch
    // that makes the pair hold is marked:
    //   "發%熱 NEAR/3 頭_" on 發熱甲乙丙丁戊己庚辛壬癸頭痛甲乙丙丁戊熱 marks it all (發熱
    //   alone as without NEAR, then 發…熱 up to the last 熱 for the pair)
    QString mark(const QString& text, KeywordColours colours = KeywordColours::AllRed) const;

private:
    std::vector<std::vector<Occurrence>> positiveOccurrences(const std::vector<char32_t>& text, bool& excluded) const;

    KeywordRoles m_roles;
    QuerySwitches m_switches;
    bool m_anyMode = false;
    std::vector<KeywordMatcher> m_positives;
    std::vector<KeywordMatcher> m_nots;
    std::vector<bool> m_inNear;
    // Several positive keywords and no NEAR or NOT: all of them tested in one pass.
    std::shared_ptr<const KeywordSet> m_together;
};

// What runs for a query box text under the switches.
struct QueryPlan {
    BuiltQuery built;  // built.sqlText is the statement that runs (for the filter: the candidates)
    QuerySwitches switches;
    KeywordRoles roles;
    bool filtered = false;  // the statement's rows go through a RecordFilter
    QStringList planLines;  // how the filter decides, one line per step (empty when not filtered)
    // Each positive keyword as it ran, apostrophes plain: its own form (expanded, spread),
    // then the simplified word's traditional form when it has one; any of them will do.
    QList<QStringList> keywordForms;
    SpellingChoice chosen;  // the choices that were taken (variants on, keyword positive)
    RecordFilter filter() const;
};
// With variants on, a keyword that has a choice in `chosen` runs as the spellings chosen:
//   "人參" chosen {人參, 人蔘} -> (content like '%人參%' or content like '%人蔘%')
QueryPlan planQuery(const QString& queryBoxText, QuerySwitches switches, int previousKeyIndex = 0,
                    const SpellingChoice& chosen = {});

// Whether `keyword` can take a choice of spellings: plain text, no %, _ or [.
bool takesSpellingChoice(const QString& keyword);
// The choice for `keyword` in `chosen` when it has one that counts (the keyword takes a
// choice; at least one spelling, none with %, _ or [).
const QStringList* choiceFor(const SpellingChoice& chosen, const QString& keyword);

// Marking for the record view under the switches: the keywords text as the record view
// takes it from the query box (mode character already removed).
QString markWithSwitches(const QString& text, const QString& keywordsText, QuerySwitches switches,
                         KeywordColours colours = KeywordColours::AllRed, const SpellingChoice& chosen = {});

}  // namespace orlemis::search
