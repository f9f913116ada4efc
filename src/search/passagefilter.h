#pragma once
// Which records can hold a parallel passage of a selection (passagealign.h), from the
// selection's character pairs, so that only those are aligned. Two steps, each only ever
// leaving out records that hold no hit:
//   1. the content index: a record must hold at least pairsNeeded() of the selection's pair
//      positions (a pair position counts when the record holds its two characters, or their
//      variant mates, next to each other with punctuation skipped);
//   2. the record's text: some window of it must hold enough pairs of the selection for its
//      length (mayHold()).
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
// is aligned. mayHold() asks the same of each window of the text, [s, s + ℓ): a part needs
// C ≥ ℓ − 1 − 4α(ℓ − L)/(1 − α) of its pair positions to be the selection's, for some ℓ ≥ L;
// a whole C ≥ ℓ − 1 − 2α(m + ℓ), for some ℓ ≥ shortestWhole(). Both are linear in ℓ, so a
// running minimum over the window's start finds the best window for every end at once.
//
//   selection 桂枝湯主之 (m 5), L 4, S 0.8: a part needs 3 pair positions (an exact copy of 4
//   characters, 桂枝湯主, holds 3); a whole passage, 5 or 6 characters with one difference
//   (桂枝湯主治), needs 2: pairsNeeded() is 2. The text 桂枝加葛根湯主治 holds 桂枝 and 湯主,
//   too far apart for any window: mayHold() is false. 白朮湯主之 holds 湯主 and 主之, as a
//   whole passage with one change would (桂X湯主之): mayHold() is true, though its two
//   changes make it no hit.

#include "passagealign.h"

#include <cstdint>
#include <span>
#include <unordered_set>
#include <vector>

namespace orlemis::search {

class ContentIndex;

class PairFilter {
public:
    explicit PairFilter(const PassageAligner& aligner);

    // The least number of the selection's pair positions a record with a hit holds.
    std::size_t pairsNeeded() const { return m_pairsNeeded; }

    // Step 1: the records holding at least pairsNeeded() of the selection's pair positions,
    // ascending; every record when pairsNeeded() is 0 (then the index is not read).
    std::vector<std::uint32_t> candidates(const ContentIndex& index, std::size_t recordCount) const;

    // Step 2: whether `text` (read as the aligner reads it) has a window that can hold a hit.
    bool mayHold(std::span<const char32_t> text) const;

private:
    bool isSelectionPair(char32_t a, char32_t b) const;

    const PassageAligner& m_aligner;
    std::size_t m_pairsNeeded = 0;
    // The selection's distinct pairs, each with the number of its positions.
    struct Pair {
        char32_t a, b;
        std::size_t positions;
    };
    std::vector<Pair> m_pairs;
    // Every pair of text characters that is one of the selection's, mates included.
    std::unordered_set<std::uint64_t> m_textPairs;
};

}  // namespace orlemis::search
