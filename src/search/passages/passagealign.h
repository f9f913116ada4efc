#pragma once
// What counts as a parallel passage, and the alignment that finds the passages of one record.
// Every other part of the parallel-passage search (parallels.h) keeps to these definitions:
// the candidate filter (passagefilter.h) proves it never loses a hit, and the tests and the
// fuzz target check the alignment against a plain enumeration of every pair of spans.
//
// Both texts are read as the punctuation-blind search reads them (prepareUtf8 with
// ignorePunct): folded code points, punctuation, blanks and line breaks left out. There:
//   same(q, t)    t == q, or, with variants, t is one of variantMates(q) (as 異體通檢 reads a
//                 keyword's character q in the text)
//   ed(q, t)      the edit distance: the fewest insertions, deletions and substitutions of
//                 one character that turn q into t, characters compared by same()
//   similarity    1 − ed / ((|q| + |t|) / 2): the differences against the mean length
//   score         (1 − S) · (|q| + |t|) / 2 − ed; score ≥ 0 exactly when similarity ≥ S
// The mean length rather than the longer one makes the score a sum over the alignment's
// columns (a match adds 1 − S, a substitution takes S, an insertion or deletion (1 + S) / 2),
// so the best passage is found by one pass of dynamic programming, and a passage with a
// stretch of foreign text at an end scores less than the passage alone.
//
// For a selection Q of m characters, minimum length L and similarity S, a record T holds
//   a whole passage  t = T[s,e) with m ≥ L and score(Q, t) ≥ 0 (similarity ≥ S);
//   a part           q = Q[i,j), t = T[s,e) with score(q, t) ≥ (1 − S) · L: the mean length
//                    is at least L plus 1 / (1 − S) characters for each difference. A part
//                    thus has at least L characters on both sides and similarity ≥ S; at
//                    S = 0.8, L = 8: an exact copy of 8 characters, one difference in 13,
//                    two in 18. (A part only as long as L with differences is the common
//                    phrase every text shares; the longer a part, the nearer its allowance
//                    comes to the fraction 1 − S.)
// The hits of a record are chosen in a span G of it, at first the whole text:
//   1. if G holds a whole passage, the best one: highest score, then the earliest end, then
//      the latest start (a stretch that adds nothing to the score is left out);
//   2. else if G holds a part, the best: highest score, then the earliest end in the record,
//      the earliest end in the selection, the latest start in the record, the latest start
//      in the selection;
//   3. else none.
// The hit splits G into the text before it and the text after it, each chosen in the same
// way. So the hits of a record never overlap, every whole passage and every part of the
// record overlaps one of them, and a record with no hit holds no whole passage and no part.
//
//   selection 太陽病發熱汗出惡風脈緩者名為中風, L 8, S 0.8
//     record ...太陽病發熱汗出惡風脈緩者名曰中風...  -> whole, ed 1, similarity 0.94
//     record ...太陽病發熱汗出... (7 characters)     -> none (a part needs 8)
//     record ...惡風脈緩者名為中風...              -> part 惡風脈緩者名為中風, ed 0
//
// Scores are kept as integers: S in thousandths (sp, 0 to 990) and every score times 2000, so
// a match adds 2(1000 − sp), a substitution takes 2sp and a gap 1000 + sp.

#include "search/query/keywordmatch.h"

#include <cstdint>
#include <span>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace orlemis::search {

struct PassageRule {
    int minLength = 8;            // L, characters
    int similarityMille = 800;    // S in thousandths, 0 to MaxSimilarityMille
    bool variants = false;        // same() also takes variant mates
    static constexpr int MaxSimilarityMille = 990;
    // Scores times 2000 (see above).
    std::int64_t matchScore() const { return 2 * (1000 - similarityMille); }
    std::int64_t substitutionScore() const { return -2 * similarityMille; }
    std::int64_t gapScore() const { return -(1000 + similarityMille); }
    // The least score of a part, (1 − S) · L times 2000.
    std::int64_t partScore() const { return 2 * std::int64_t(1000 - similarityMille) * minLength; }
    // ed of spans of lengths a and b whose score (times 2000) is `score`.
    std::int64_t distanceOf(std::int64_t a, std::int64_t b, std::int64_t score) const
    {
        return ((1000 - similarityMille) * (a + b) - score) / 2000;
    }
};

// prepareUtf8(text, true) into `out`, whose buffers are kept for the next text: the same
// characters, origins and widths, read faster where most of a text is, the ideographs of
// U+3400–U+9FFF, which are neither skipped nor folded.
void preparePassageText(std::string_view text, PreparedText& out);

// same(q, t) of the definitions above: t is q, or with `variants` one of q's variant mates
// (folded as the text is).
bool sameCharacter(char32_t q, char32_t t, bool variants);
// The characters t with same(q, t): q first, then its mates.
std::vector<char32_t> charactersSameAs(char32_t q, bool variants);

// The longest selection the alignment takes (its scores must stay within 32 bits).
inline constexpr std::size_t MaxPassageSelection = 200000;

// One hit: the selection's [selBegin, selEnd) and the record's [begin, end), in characters
// of the texts read with punctuation skipped.
struct AlignedPassage {
    std::uint32_t selBegin = 0;
    std::uint32_t selEnd = 0;
    std::uint32_t begin = 0;
    std::uint32_t end = 0;
    std::uint32_t distance = 0;
    bool whole = false;
    friend bool operator==(const AlignedPassage&, const AlignedPassage&) = default;
};

// Narrows a span of a record's text down to the spans that can hold a hit, every hit lying
// within one of them (passagefilter.h proves it for its narrowing). Spans are [from, to) of
// the text given.
// With it, the best part of a span is looked for only in the stretches of the selection that
// can take a part within that span (every part lying within one of them).
class SpanNarrowing {
public:
    virtual ~SpanNarrowing() = default;
    virtual std::vector<std::pair<std::uint32_t, std::uint32_t>> spans(std::span<const char32_t> text) const = 0;
    virtual std::vector<std::pair<std::uint32_t, std::uint32_t>> partRows(std::span<const char32_t> text) const = 0;
};

// The selection and the rule, ready to align against any number of records, on any number of
// threads (each with its own Scratch).
class PassageAligner {
public:
    // `selection`: at most MaxPassageSelection characters, read as above.
    PassageAligner(std::vector<char32_t> selection, PassageRule rule);

    const std::vector<char32_t>& selection() const { return m_selection; }
    const PassageRule& rule() const { return m_rule; }
    bool same(char32_t q, char32_t t) const { return sameCharacter(q, t, m_rule.variants); }
    std::vector<char32_t> sameAs(char32_t q) const { return charactersSameAs(q, m_rule.variants); }

    // The fewest characters of a record's text that can hold a hit (none when the selection
    // is shorter than L): texts shorter need no alignment.
    std::size_t shortestHit() const { return m_shortestHit; }
    // The fewest characters of a whole passage (m(1000 + sp) / (3000 − sp), rounded up: from
    // m − |t| ≤ ed ≤ (1 − S)(m + |t|) / 2); 0 when the selection is shorter than L.
    std::size_t shortestWhole() const { return m_shortestWhole; }

    // Working memory for align(), one per thread.
    struct Scratch {
        std::vector<std::int32_t> score;
        std::vector<std::int32_t> startRecord;
        std::vector<std::int32_t> startSelection;
        std::vector<std::int32_t> textIds;
        std::vector<std::uint8_t> sameRow;
    };
    // The hits of a record's text, by their place in it. With `narrowing`, each span is
    // narrowed down before it is aligned (the record's text first, then the text on either
    // side of each hit); the hits are the same, as no hit crosses the edge of a narrowed span,
    // and the hits of a span are those of the spans it holds when no hit crosses between them.
    std::vector<AlignedPassage> align(std::span<const char32_t> text, Scratch& scratch,
                                      const SpanNarrowing* narrowing = nullptr) const;

private:
    struct Best {
        std::int64_t score = -1;
        std::uint32_t end = 0;
        std::uint32_t selEnd = 0;
        bool found = false;
    };
    // The selection characters a record character is the same as: their ids, or -1 for
    // none, or -2 - k for the k-th list of several.
    std::int32_t idsOf(char32_t t) const;
    // Fills scratch.sameRow for a text character of several ids.
    void fillSameRow(std::int32_t id, Scratch& scratch) const;
    Best bestWhole(std::uint32_t from, std::uint32_t to, Scratch& scratch) const;
    Best bestPart(std::uint32_t from, std::uint32_t to, std::uint32_t r0, std::uint32_t r1, Scratch& scratch) const;
    std::uint32_t wholeStart(std::uint32_t from, const Best& best, Scratch& scratch) const;
    std::pair<std::uint32_t, std::uint32_t> partStart(std::uint32_t from, const Best& best, std::uint32_t r0,
                                                      Scratch& scratch) const;

    std::vector<char32_t> m_selection;
    PassageRule m_rule;
    std::vector<std::int32_t> m_selectionIds;  // id of each selection character
    std::unordered_map<char32_t, std::int32_t> m_idsOfText;
    std::vector<std::int32_t> m_idsOfBmp;  // the same for the characters below U+10000
    std::vector<std::vector<std::int32_t>> m_idLists;  // lists of several ids
    std::size_t m_shortestHit = 0;
    std::size_t m_shortestWhole = 0;
};

}  // namespace orlemis::search
