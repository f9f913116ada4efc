#pragma once
// Reading a result row: how often the query's keywords occur in the record's text, and a
// snippet around the first occurrence. Keywords are matched as the search's `like` matches
// them (%, _, [..] classes, Latin letters in either case), by the same JetPattern.
//
//   hitKeywords("發熱 頭痛")   -> ["發熱", "頭痛"]      hitKeywords("-a  a b") -> ["a", "b"]
//   hitKeywords("+甲 乙")      -> ["甲", "乙"]          hitKeywords("")        -> []
//   hitKeywords("a'b")         -> ["a'b"]  (the apostrophe as typed, not its escape)
//
//   HitMatcher m({"ab", "b"});
//   m.count("abab")            -> 4    (each keyword's non-overlapping matches, summed)
//   m.count("aaa") with {"aa"} -> 1    m.count("xAbx") with {"ab"} -> 1
//   m.read("一二三四發熱五六七八", 2) -> snippet "三四發熱五六", hits 1, span {2, 2, keyword 0}
//   line breaks and tabs in the snippet read as one blank each ("\r\n" as one)

#include "search/query/keywordcolours.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace orlemis::search {

class JetPattern;
struct QueryPlan;

// The keywords of a query box text whose occurrences are counted: the keywords of the
// search (without the mode character), apostrophes as typed, empty ones and repeats left out.
QStringList hitKeywords(const QString& queryBoxText);
// The same for a search under the switches: with a switch on, the positive keywords as
// they ran (variants as classes, punctuation skipped as %), so that every record found
// shows its hits; with all off, hitKeywords of the query.
//   variants on:  "人參"  -> ["人[參参叅蔘薓]"]
QStringList hitKeywords(const QueryPlan& plan);

constexpr int DefaultSnippetContext = 12;
// The most context the command line takes: a snippet holds at most 2,000 characters
// besides its hit, whatever is asked for.
constexpr int MaxSnippetContext = 1000;

struct SnippetSpan {
    qsizetype start = 0;   // in the snippet, UTF-16 code units
    qsizetype length = 0;
    int keyword = 0;       // index into the keyword list, for its colour
    bool operator==(const SnippetSpan&) const = default;
};

// One occurrence of a keyword in a UTF-8 text, in bytes (begin on a character's first byte).
struct HitSpan {
    std::size_t begin = 0;
    std::size_t end = 0;
    int keyword = 0;  // index into the keyword list
    bool operator==(const HitSpan&) const = default;
};

struct RowReading {
    int hits = 0;
    QString snippet;                 // empty when no keyword occurs
    std::vector<SnippetSpan> spans;  // every occurrence inside the snippet, by start
};

class HitMatcher {
public:
    explicit HitMatcher(const QStringList& keywords);
    ~HitMatcher();
    HitMatcher(HitMatcher&&) noexcept;
    HitMatcher& operator=(HitMatcher&&) noexcept;

    const QStringList& keywords() const { return m_keywords; }
    bool isEmpty() const { return m_keys.empty(); }

    // The occurrences of all keywords in a UTF-8 text (NULL content: pass an empty text).
    int count(std::string_view utf8Text) const;
    // The occurrences count() counts, one span each: keyword by keyword, and each keyword's
    // in the order of the text, so spans(t).size() == count(t).
    //   {"ab", "b"}: spans("abab") -> [0,2) 0, [2,4) 0, [1,2) 1, [3,4) 1
    std::vector<HitSpan> spans(std::string_view utf8Text) const;
    // Hits, and the text from `context` characters before the first occurrence (the one
    // that starts first; of two starting together, the longer) to `context` characters
    // after its end. An occurrence longer than twice its keyword and one more (K
    // characters besides "%") shows its first K and last K characters joined by "…":
    //   read("甲發一二三四五六七八熱乙", 1) with {"發%熱"} -> "甲發一…八熱乙"
    // Takes time in proportion to the text and the window (the occurrences in it are
    // placed in the snippet with one pass over them).
    RowReading read(std::string_view utf8Text, int context = DefaultSnippetContext) const;

private:
    struct Key;
    struct Found {
        std::size_t begin, end;
        int keyword;
    };
    // Appends the text of bytes [from, to) to the snippet, and the spans of the
    // occurrences in `inside` (which start in it, their ends cut at `to`).
    static void place(std::string_view text, std::size_t from, std::size_t to, std::vector<Found> inside,
                      RowReading& reading);
    // The next occurrence of key k at or after byte `from`.
    std::optional<std::pair<std::size_t, std::size_t>> next(const Key& key, std::string_view text,
                                                             std::size_t from) const;
    QStringList m_keywords;
    std::vector<Key> m_keys;
};

// How many times, on this thread, read() has looked at an occurrence to place it in a
// snippet: at most twice an occurrence (its start, its end), never once per character.
std::size_t snippetPlacementSteps();


}  // namespace orlemis::search
