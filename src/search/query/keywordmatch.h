#pragma once
// Where a keyword occurs in a text, for the searches that need positions: the
// punctuation-blind search, NEAR and NOT, and their marking in the record view.
//
// A keyword is read as the inside of a `like '%...%'` pattern (%, _, [..], [!..], Latin
// letters without regard to case, exactly as the statement's matcher reads it), with two
// optional changes:
//   variants     every character also matches its variant mates (see variants.h), and a
//                simplified word also matches the traditional word it stands for
//                (simplifiedwords.h): the keyword and that word are alternatives, either
//                of which makes an occurrence;
//   ignorePunct  punctuation, blanks and line breaks (isSkippedByPunctuationBlindSearch)
//                are dropped from the keyword, and the text is searched with them skipped.
//
//   KeywordMatcher("桂枝芍藥", {.ignorePunct = true}) finds "桂枝，芍藥" at [0, 5)
//   KeywordMatcher("白术", {.variants = true})        finds "白朮"
//   KeywordMatcher("干姜", {.variants = true})        finds "干姜" and "乾薑"
//   KeywordMatcher("a_c", {})                         finds "xAbc" at [1, 4)
//
// Positions are code points of the text that is searched: the text with the skipped
// characters left out when ignorePunct is set. PreparedText maps them back.

#include "search/query/liketokens.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace orlemis::search {

struct MatchOptions {
    bool variants = false;
    bool ignorePunct = false;
};

// What the punctuation-blind search skips, in the text, in the keywords and between the
// two characters of the content index's bridging pairs (this one test serves all three):
//   - punctuation, blanks and line breaks: Unicode categories P and Z, and the control
//     and format characters of C;
//   - the few symbols that digitised classical texts set as punctuation:
//       ∶ U+2236 and ∷ U+2237 as a colon, ∙ U+2219 and ⋅ U+22C5 as a middle dot,
//       ○ U+25CB, ◎ U+25CE, ● U+25CF, △ U+25B3 and ▲ U+25B2 as section and emphasis marks.
//     (The other dots and colons in use, · ‧ ・ ﹒ ︰ ※ ＊ and the ideographic space, are
//     of categories P and Z already.)
// Not skipped: 〇 U+3007, the numeral zero (二〇; a ○ typed for it goes with the marks);
// □ U+25A1 and ■ U+25A0, which stand for a lost or illegible character and so hold its
// place (桂□芍 is not 桂芍, 桂_芍 finds it); every other symbol, as ASCII's $ + < = > ^ ` | ~
// and their full-width forms; and private-use and unassigned code points, where old texts
// carry rare characters.
bool isSkippedByPunctuationBlindSearch(char32_t c);

// A text as the matcher reads it: code points folded as the statement's matcher folds
// them, with the skipped characters left out when asked, and where each one came from.
struct PreparedText {
    std::vector<char32_t> chars;
    std::vector<std::uint32_t> origin;  // for chars[i]: its offset in the source text
    std::vector<std::uint8_t> width;    // for chars[i]: its length in the source's units
};
// From UTF-8 (offsets in bytes; an invalid byte counts as one character, as in `like`).
PreparedText prepareUtf8(std::string_view text, bool ignorePunct);
// From UTF-16 (offsets in code units). With skipMarkup, HTML tags (from a "<" before a
// letter, "/" or "!" to the next ">") are skipped too: a document's <br> between two
// halves of a hit is no more text than the line break of the searched content.
PreparedText prepareUtf16(const QString& text, bool ignorePunct, bool skipMarkup = false);

// One occurrence: the code points [begin, end) of the prepared text.
struct Occurrence {
    std::uint32_t begin = 0;
    std::uint32_t end = 0;
};

class KeywordMatcher {
public:
    // `keyword` as typed (apostrophes plain, not escaped).
    KeywordMatcher(const QString& keyword, MatchOptions options);
    // A keyword that stands for exactly these forms, each read as a keyword is (no
    // simplified words added; variant mates only when options.variants is set).
    KeywordMatcher(const QStringList& forms, MatchOptions options);

    // For every end position, the shortest occurrence ending there, left to right, leaving
    // out one whose start is that of the occurrence before it (it only reaches further). A
    // keyword of plain characters gives every occurrence, overlapping ones too; an empty
    // keyword gives an empty occurrence at every position.
    std::vector<Occurrence> find(const std::vector<char32_t>& text) const;

    // For every end position at which the keyword occurs, one occurrence ending there, left
    // to right: the shortest (its latest start) or the longest (its earliest start). The
    // two lists have the same ends; they differ only where a "%" lets the occurrences
    // ending at one place start at several.
    //   "發%熱" in "發發熱熱": shortest [1,3) [1,4), longest [0,3) [0,4); find() [1,3)
    enum class Form { Shortest, Longest };
    std::vector<Occurrence> atEveryEnd(const std::vector<char32_t>& text, Form form) const;
    bool occursIn(const std::vector<char32_t>& text) const;
    // The same answer straight from UTF-8, skipping as prepareUtf8 does, without building
    // the prepared text: for the records of a search that needs no positions.
    bool occursInUtf8(std::string_view text, bool ignorePunct) const;

    // The keyword as the statement runs it when positions are not needed: in Jet form,
    // with its skipped characters removed and, with `spread`, "%" between every two
    // items, so that it matches every text the keyword occurs in with skipped characters
    // anywhere between. Apostrophes are not escaped here. jetForm is the keyword's own;
    // jetForms has one for each alternative, the keyword's own first: a text holds the
    // keyword when it matches any of them.
    QString jetForm(bool spread) const;
    QStringList jetForms(bool spread) const;

private:
    struct Alternative {
        // The keyword's tokens as the statement's matcher runs them (liketokens.h), mates
        // added; they write back its Jet form.
        std::vector<LikeToken> items;
        // The UTF-8 of every character a match can begin with, when the first item is a
        // few characters that only they themselves match (no folding reaches them).
        std::vector<std::string> starts;
    };
    static Alternative compile(const QString& keyword, MatchOptions options);
    static std::vector<Occurrence> atEveryEnd(const Alternative& alt, const std::vector<char32_t>& text, Form form);
    static bool occursInUtf8(const Alternative& alt, std::string_view text, bool ignorePunct);
    static QString jetForm(const Alternative& alt, bool spread);

    std::vector<Alternative> m_alternatives;  // the keyword's own first

    friend class KeywordSet;
};

// Several keywords tested together over one text, for the searches that need no
// positions: whether every one occurs (all) or at least one (any), the answer their own
// occursInUtf8 gives, with the text read once instead of once a keyword.
//   {"桂枝", "芍藥", "%湯"}, ignorePunct: "桂枝，芍藥湯" all -> true; "桂，枝" all -> false,
//                                         any -> true
// An alternative of characters and classes (no "%") is tried where its first character
// stands in the text: the text's characters are looked up in a table of those first
// characters, or, when they are a few characters that only their own bytes match, found
// with one byte search for all of them; the other alternatives run on their own.
class KeywordSet {
public:
    KeywordSet(const std::vector<KeywordMatcher>& keywords, bool ignorePunct);
    bool occursIn(std::string_view utf8, bool all) const;

private:
    struct Entry {
        std::uint32_t keyword = 0;
        std::vector<LikeToken> rest;  // the items after the first
    };
    // Whether one of the entries [begin, end) occurs with its first character just before
    // next[0..available): the keywords of those that do are marked in `found`.
    bool tryEntries(std::uint32_t begin, std::uint32_t end, const char32_t* next, std::size_t available,
                    std::vector<std::uint8_t>& found, std::size_t& count, bool all) const;
    bool scanWithTable(std::string_view text, std::vector<std::uint8_t>& found, std::size_t& count, bool all) const;
    bool scanWithStarts(std::string_view text, std::vector<std::uint8_t>& found, std::size_t& count, bool all) const;

    std::size_t m_keywords = 0;
    bool m_ignorePunct = false;
    std::vector<Entry> m_entries;  // grouped by first character
    std::unordered_map<char32_t, std::pair<std::uint32_t, std::uint32_t>> m_byFirst;  // -> [begin, end)
    std::vector<std::uint64_t> m_firstBits;  // 65,536 bits: the low 16 bits of some first character
    std::size_t m_longestRest = 0;
    std::vector<std::string> m_starts;  // the first characters' bytes, when a byte search can find them
    std::vector<std::pair<std::uint32_t, KeywordMatcher::Alternative>> m_others;
};

}  // namespace orlemis::search
