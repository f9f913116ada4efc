#pragma once
// Which records can hold a parallel passage of a selection (passagealign.h), from the
// selection's character pairs, so that only those are aligned. Two steps, each only ever
// leaving out records that hold no hit:
//   1. the content index: a record must hold at least pairsNeeded() of the selection's pair
//      positions (a pair position counts when the record holds its two characters, or their
//      variant mates, next to each other with punctuation skipped);
//   2. the record's text: only the windows of it that hold enough of the selection's pairs
//      for their length can be a hit's span, and only the stretches these windows cover are
//      aligned (spans()), the text on either side of each hit narrowed down again; within
//      them, only the stretches of the selection that hold enough of the text's pairs
//      (partRows()).
//
// Why a hit cannot be missed (the q-gram lemma for pairs). Let q, t be a hit's spans with
// ed(q, t) = k, and read the alignment that makes k. A pair position of t (two neighbouring
// characters) whose two characters are both matched, to neighbouring characters of q, is a
// pair of q (up to variants). Each substituted or inserted character of t spoils at most the
// two pair positions it belongs to, each run of deleted characters the one it falls into;
// so at least |t| − 1 − 2k of the |t| − 1 pair positions of t are pairs of q, at distinct
// places of q. What k can be follows from the hit's definition (with α = (1 − S) / 2):
//   a part:   k ≤ α(|q| + |t| − 2L) and |q| ≤ |t| + k, so k ≤ 2α(|t| − L) / (1 − α), and
//             |t| − 1 − 2k ≥ |t|(1 − 5α)/(1 − α) + 4αL/(1 − α) − 1. For S ≥ 0.6 (α ≤ 0.2)
//             that grows with |t| and is L − 1 at |t| = L: an exact copy of L characters,
//             whose L − 1 pairs are all the selection's. So L − 1 pair positions.
//   a whole:  k ≤ α(m + |t|), |t| at least shortestWhole(), and for each length the largest
//             k allowed: the fewest pairs over those lengths (worked out, not bounded).
// pairsNeeded() is the smaller of the two; below S = 0.6 the pairs of a part prove nothing
// (a long part may lose more pairs to its differences than it has) and it is 0: every record
// is aligned. The same bound asks of each window of the text, [s, s + ℓ), holding C of the
// selection's pairs: a part needs C ≥ ℓ − 1 − 4α(ℓ − L)/(1 − α) for ℓ ≥ L, a whole passage
// C ≥ ℓ − 1 − 2α(m + ℓ) for ℓ ≥ shortestWhole(). Both are linear in ℓ: with running sums,
// the windows ending at e that qualify are those starting at or after the first start that
// does, so every end gives one interval, and spans() are the stretches these intervals
// cover, joined where they overlap. A hit's own span is one of the windows: it lies within
// one stretch. From the selection's side the lemma reads the same (a part keeps at least
// |q| − 1 − 2k of its pair positions, k ≤ 2α(|q| − L)/(1 − α)): partRows() are the
// selection's stretches covered by windows holding enough pairs of the text's span.
//
//   selection 桂枝湯主之 (m 5), L 4, S 0.8: a part needs 3 pair positions (an exact copy of 4
//   characters, 桂枝湯主, holds 3); a whole passage, 5 or 6 characters with one difference
//   (桂枝湯主治), needs 2: pairsNeeded() is 2. The text 桂枝加葛根湯主治 holds 桂枝 and 湯主,
//   too far apart for any window: spans() is empty. 白朮湯主之 holds 湯主 and 主之, as a
//   whole passage with one change would (桂X湯主之): spans() is all of it, though its two
//   changes make it no hit.

#include "search/passages/passagealign.h"

#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

namespace orlemis::search {

class ContentIndex;

class PairFilter : public SpanNarrowing {
public:
    explicit PairFilter(const PassageAligner& aligner);

    // The least number of the selection's pair positions a record with a hit holds.
    std::size_t pairsNeeded() const { return m_pairsNeeded; }

    // Step 1: the records holding at least pairsNeeded() of the selection's pair positions,
    // ascending; every record when pairsNeeded() is 0 (then the index is not read).
    std::vector<std::uint32_t> candidates(const ContentIndex& index, std::size_t recordCount) const;

    // Step 2: the stretches of `text` (read as the aligner reads it) that can hold a hit,
    // each hit lying within one of them; none when the text can hold no hit.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> spans(std::span<const char32_t> text) const override;
    // The stretches of the selection a part within `text` can take.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> partRows(std::span<const char32_t> text) const override;

private:
    bool isSelectionPair(std::uint64_t code) const;
    // The stretches of a sequence of n characters covered by windows that can be a hit's span
    // (a part's, or with `whole` also a whole passage's), given for each pair position
    // whether it is marked (held by the other side).
    std::vector<std::pair<std::uint32_t, std::uint32_t>> covered(const std::vector<std::uint8_t>& marked,
                                                                 bool whole) const;

    const PassageAligner& m_aligner;
    std::size_t m_pairsNeeded = 0;
    std::int64_t m_partNeeded = 0;
    std::int64_t m_wholeNeeded = 0;
    // The selection's distinct pairs, each with the number of its positions.
    struct Pair {
        char32_t a, b;
        std::size_t positions;
    };
    std::vector<Pair> m_pairs;
    // Every pair of text characters that is one of the selection's (mates included), with the
    // selection's pair positions it matches; and a bit a hash of each, to pass over most
    // pairs of a text without looking them up.
    std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> m_positionsOf;
    std::vector<std::uint64_t> m_pairBits;
};

}  // namespace orlemis::search
