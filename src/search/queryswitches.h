#pragma once
// The three switches of the search and what they do to a query:
//   variants     「異體通檢」 every character of a keyword also finds its variant and
//                simplified forms: the statement's keywords gain classes (variants.h);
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

#include "keywordmatch.h"
#include "querybuilder.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <string_view>

namespace orlemis::search {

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
    RecordFilter(const KeywordRoles& roles, QuerySwitches switches, bool anyMode);

    // NULL content holds no keyword, not even the empty one.
    bool matches(std::optional<std::string_view> utf8Content) const;

    // The text with every character that a positive keyword matched wrapped in
    // "<font color=red>" ... "</font>": each run of matched characters that stand side by
    // side in the text gets one pair, so skipped punctuation inside a hit stays unmarked.
    QString mark(const QString& text) const;

private:
    std::vector<std::vector<Occurrence>> positiveOccurrences(const std::vector<char32_t>& text, bool& excluded) const;

    KeywordRoles m_roles;
    QuerySwitches m_switches;
    bool m_anyMode = false;
    std::vector<KeywordMatcher> m_positives;
    std::vector<KeywordMatcher> m_nots;
    std::vector<bool> m_inNear;
};

// What runs for a query box text under the switches.
struct QueryPlan {
    BuiltQuery built;  // built.sqlText is the statement that runs (for the filter: the candidates)
    QuerySwitches switches;
    KeywordRoles roles;
    bool filtered = false;  // the statement's rows go through a RecordFilter
    QStringList planLines;  // how the filter decides, one line per step (empty when not filtered)
    QStringList keywordForms;  // each positive keyword as it ran (expanded, spread), apostrophes plain
    RecordFilter filter() const;
};
QueryPlan planQuery(const QString& queryBoxText, QuerySwitches switches, int previousKeyIndex = 0);

// Marking for the record view under the switches: the keywords text as the record view
// takes it from the query box (mode character already removed).
QString markWithSwitches(const QString& text, const QString& keywordsText, QuerySwitches switches);

}  // namespace orlemis::search
