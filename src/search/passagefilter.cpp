#include "passagefilter.h"

#include "contentindex.h"

#include <algorithm>
#include <cstdlib>
#include <map>

namespace orlemis::search {

namespace {

std::uint64_t pairCode(char32_t a, char32_t b) { return (std::uint64_t(a) << 32) | b; }

// The fewest pair positions of a whole passage: for each length the passage can have, the
// largest distance its score allows, and the pairs that leave (never below 0).
std::size_t wholePairsNeeded(const PassageAligner& aligner)
{
    const std::int64_t m = std::int64_t(aligner.selection().size());
    const std::int64_t sp = aligner.rule().similarityMille;
    std::int64_t fewest = m;  // more than any length can need
    for (std::int64_t t = std::int64_t(aligner.shortestWhole());; ++t) {
        const std::int64_t most = (1000 - sp) * (m + t) / 2000;
        if (t > m && t - m > most)
            break;  // longer passages differ by their length alone more than allowed
        if (most < std::abs(m - t))
            continue;
        fewest = std::min(fewest, std::max<std::int64_t>(0, t - 1 - 2 * most));
    }
    return std::size_t(fewest);
}

}  // namespace

PairFilter::PairFilter(const PassageAligner& aligner) : m_aligner(aligner)
{
    const std::vector<char32_t>& q = aligner.selection();
    const PassageRule& rule = aligner.rule();
    if (aligner.shortestHit() == 0)
        return;
    std::map<std::pair<char32_t, char32_t>, std::size_t> positions;
    for (std::size_t i = 0; i + 1 < q.size(); ++i)
        ++positions[{q[i], q[i + 1]}];
    for (const auto& [pair, count] : positions) {
        m_pairs.push_back({pair.first, pair.second, count});
        for (char32_t a : aligner.sameAs(pair.first)) {
            for (char32_t b : aligner.sameAs(pair.second))
                m_textPairs.insert(pairCode(a, b));
        }
    }
    if (rule.similarityMille >= 600)
        m_pairsNeeded = std::min(std::size_t(rule.minLength - 1), wholePairsNeeded(aligner));
}

bool PairFilter::isSelectionPair(char32_t a, char32_t b) const { return m_textPairs.count(pairCode(a, b)) > 0; }

std::vector<std::uint32_t> PairFilter::candidates(const ContentIndex& index, std::size_t recordCount) const
{
    std::vector<std::uint32_t> out;
    if (m_pairsNeeded == 0) {
        out.resize(recordCount);
        for (std::size_t r = 0; r < recordCount; ++r)
            out[r] = std::uint32_t(r);
        return out;
    }
    // For each record, the selection's pair positions it holds; a record holding a pair under
    // several spellings (a pair and its variant) counts its positions once.
    std::vector<std::uint32_t> held(recordCount, 0);
    std::vector<std::uint32_t> lastPair(recordCount, ~std::uint32_t(0));
    for (std::size_t p = 0; p < m_pairs.size(); ++p) {
        const Pair& pair = m_pairs[p];
        for (char32_t a : m_aligner.sameAs(pair.a)) {
            for (char32_t b : m_aligner.sameAs(pair.b)) {
                for (std::uint32_t r : index.recordsWithNeighbours(a, b)) {
                    if (r >= recordCount || lastPair[r] == p)
                        continue;
                    lastPair[r] = std::uint32_t(p);
                    held[r] += std::uint32_t(pair.positions);
                }
            }
        }
    }
    for (std::size_t r = 0; r < recordCount; ++r) {
        if (held[r] >= m_pairsNeeded)
            out.push_back(std::uint32_t(r));
    }
    return out;
}

bool PairFilter::mayHold(std::span<const char32_t> text) const
{
    const std::size_t n = text.size();
    if (m_aligner.shortestHit() == 0 || n < m_aligner.shortestHit())
        return false;
    const std::int64_t sp = m_aligner.rule().similarityMille;
    const std::int64_t L = m_aligner.rule().minLength;
    const std::int64_t m = std::int64_t(m_aligner.selection().size());
    const std::size_t wholeLength = m_aligner.shortestWhole();

    // held[p]: the selection's pairs among the pair positions before p.
    std::vector<std::int64_t> held(n, 0);
    for (std::size_t p = 0; p + 1 < n; ++p)
        held[p + 1] = held[p] + (isSelectionPair(text[p], text[p + 1]) ? 1 : 0);

    // A part in the window [s, e): with C = held[e - 1] - held[s] and ℓ = e - s ≥ L,
    // (1000 + sp)C − (5sp − 3000)ℓ ≥ 4(1000 − sp)L − (1000 + sp), that is
    // V(e − 1) − V(s) ≥ 4(1000 − sp)(L − 1) for V(p) = (1000 + sp)held[p] − (5sp − 3000)p.
    auto partValue = [&](std::size_t p) { return (1000 + sp) * held[p] - (5 * sp - 3000) * std::int64_t(p); };
    const std::int64_t partNeeded = 4 * (1000 - sp) * (L - 1);
    std::int64_t lowest = 0;
    for (std::size_t e = std::size_t(L); e <= n; ++e) {
        const std::int64_t v = partValue(e - std::size_t(L));
        lowest = e == std::size_t(L) ? v : std::min(lowest, v);
        if (partValue(e - 1) - lowest >= partNeeded)
            return true;
    }
    // A whole passage in [s, e), ℓ ≥ shortestWhole(): 1000C − sp·ℓ ≥ −1000 − (1000 − sp)m, that
    // is U(e − 1) − U(s) ≥ −(1000 − sp)(m + 1) for U(p) = 1000·held[p] − sp·p.
    if (wholeLength > 0 && n >= wholeLength) {
        auto wholeValue = [&](std::size_t p) { return 1000 * held[p] - sp * std::int64_t(p); };
        const std::int64_t wholeNeeded = -(1000 - sp) * (m + 1);
        for (std::size_t e = wholeLength; e <= n; ++e) {
            const std::int64_t v = wholeValue(e - wholeLength);
            lowest = e == wholeLength ? v : std::min(lowest, v);
            if (wholeValue(e - 1) - lowest >= wholeNeeded)
                return true;
        }
    }
    return false;
}

}  // namespace orlemis::search
