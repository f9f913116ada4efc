#include "search/passages/passagefilter.h"

#include "search/index/contentindex.h"

#include <algorithm>
#include <cstdlib>
#include <map>

namespace orlemis::search {

namespace {

std::uint64_t pairCode(char32_t a, char32_t b) { return (std::uint64_t(a) << 32) | b; }

constexpr std::size_t PairBits = 1 << 16;
std::size_t pairBit(std::uint64_t code)
{
    code ^= code >> 29;
    code *= 0xbf58476d1ce4e5b9ULL;
    return std::size_t(code >> 48);
}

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
    m_pairBits.assign(PairBits / 64, 0);
    if (aligner.shortestHit() == 0)
        return;
    std::map<std::pair<char32_t, char32_t>, std::vector<std::uint32_t>> positions;
    for (std::size_t i = 0; i + 1 < q.size(); ++i)
        positions[{q[i], q[i + 1]}].push_back(std::uint32_t(i));
    for (const auto& [pair, at] : positions) {
        m_pairs.push_back({pair.first, pair.second, at.size()});
        for (char32_t a : aligner.sameAs(pair.first)) {
            for (char32_t b : aligner.sameAs(pair.second)) {
                const std::uint64_t code = pairCode(a, b);
                std::vector<std::uint32_t>& list = m_positionsOf[code];
                list.insert(list.end(), at.begin(), at.end());
                m_pairBits[pairBit(code) / 64] |= std::uint64_t(1) << (pairBit(code) % 64);
            }
        }
    }
    if (rule.similarityMille >= 600)
        m_pairsNeeded = std::min(std::size_t(rule.minLength - 1), wholePairsNeeded(aligner));

    const std::int64_t sp = rule.similarityMille;
    m_partNeeded = 4 * (1000 - sp) * (rule.minLength - 1);
    m_wholeNeeded = -(1000 - sp) * (std::int64_t(q.size()) + 1);
}

bool PairFilter::isSelectionPair(std::uint64_t code) const
{
    const std::size_t bit = pairBit(code);
    return (m_pairBits[bit / 64] >> (bit % 64) & 1) && m_positionsOf.count(code) > 0;
}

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

// A window [s, e) of ℓ = e − s characters holds C = held[e − 1] − held[s] marked pair positions
// (held[p]: the marked positions before p). A part needs (1000 + sp)C − (5sp − 3000)ℓ ≥
// 4(1000 − sp)L − (1000 + sp), that is V(e − 1) − V(s) ≥ 4(1000 − sp)(L − 1) for
// V(p) = (1000 + sp)held[p] − (5sp − 3000)p; a whole passage 1000C − sp·ℓ ≥ −1000 − (1000 − sp)m,
// that is U(e − 1) − U(s) ≥ −(1000 − sp)(m + 1) for U(p) = 1000·held[p] − sp·p. For an end e,
// the starts that qualify are those up to e − length whose value is low enough; the first of
// them is where the running minimum of the values (which only falls) first gets that low, so
// every qualifying window ending at e lies within the one from that start, itself one.
std::vector<std::pair<std::uint32_t, std::uint32_t>> PairFilter::covered(const std::vector<std::uint8_t>& marked,
                                                                         bool whole) const
{
    std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
    const std::size_t n = marked.size();
    const std::int64_t sp = m_aligner.rule().similarityMille;
    // Working memory of this thread, kept from one text to the next.
    thread_local std::vector<std::int64_t> held;
    thread_local std::vector<std::int32_t> cover;
    thread_local std::vector<std::int64_t> value;
    thread_local std::vector<std::int64_t> lowest;
    held.assign(n, 0);
    for (std::size_t p = 0; p + 1 < n; ++p)
        held[p + 1] = held[p] + marked[p];
    // cover[p]: windows starting at p, less those ending at p.
    cover.assign(n + 1, 0);
    bool any = false;
    value.resize(n);
    lowest.resize(n);
    // `fewest`: the fewest marked positions any qualifying window holds, when known; a
    // sequence with fewer has none (most texts, and the text beside a hit).
    auto windows = [&](std::size_t length, std::int64_t perPair, std::int64_t perCharacter, std::int64_t needed,
                       std::int64_t fewest) {
        if (length == 0 || n < length || held[n - 1] < fewest)
            return;
        for (std::size_t p = 0; p < n; ++p) {
            value[p] = perPair * held[p] - perCharacter * std::int64_t(p);
            lowest[p] = p == 0 ? value[p] : std::min(lowest[p - 1], value[p]);
        }
        for (std::size_t e = length; e <= n; ++e) {
            const std::int64_t most = value[e - 1] - needed;  // the highest value a start may have
            const std::size_t last = e - length;
            if (lowest[last] > most)
                continue;
            const auto first = std::partition_point(lowest.begin(), lowest.begin() + std::ptrdiff_t(last) + 1,
                                                    [&](std::int64_t v) { return v > most; });
            ++cover[std::size_t(first - lowest.begin())];
            --cover[e];
            any = true;
        }
    };
    // The pairs a whole passage's window needs grow with its length, and from S = 0.6 on so
    // do a part's: the fewest are those of the shortest window, W − 1 − 2α(m + W) for a whole
    // passage of W characters (rounded down), L − 1 for a part.
    const std::int64_t L = m_aligner.rule().minLength;
    const std::int64_t m = std::int64_t(m_aligner.selection().size());
    const std::int64_t W = std::int64_t(m_aligner.shortestWhole());
    windows(std::size_t(L), 1000 + sp, 5 * sp - 3000, m_partNeeded, sp >= 600 ? L - 1 : 0);
    if (whole)
        windows(std::size_t(W), 1000, sp, m_wholeNeeded,
                std::max<std::int64_t>(0, (1000 * (W - 1) - (1000 - sp) * (m + W)) / 1000));
    if (!any)
        return out;
    std::int32_t depth = 0;
    for (std::size_t p = 0; p < n; ++p) {
        const bool was = depth > 0;
        depth += cover[p];
        if (!was && depth > 0)
            out.emplace_back(std::uint32_t(p), std::uint32_t(p));
        if (depth > 0)
            out.back().second = std::uint32_t(p + 1);
    }
    return out;
}

std::vector<std::pair<std::uint32_t, std::uint32_t>> PairFilter::spans(std::span<const char32_t> text) const
{
    if (m_aligner.shortestHit() == 0 || text.size() < m_aligner.shortestHit())
        return {};
    thread_local std::vector<std::uint8_t> marked;
    marked.assign(text.size(), 0);
    for (std::size_t p = 0; p + 1 < text.size(); ++p)
        marked[p] = isSelectionPair(pairCode(text[p], text[p + 1])) ? 1 : 0;
    return covered(marked, m_aligner.shortestWhole() > 0);
}

std::vector<std::pair<std::uint32_t, std::uint32_t>> PairFilter::partRows(std::span<const char32_t> text) const
{
    // The selection's pair positions marked where `text` holds them.
    thread_local std::vector<std::uint8_t> marked;
    marked.assign(m_aligner.selection().size(), 0);
    for (std::size_t p = 0; p + 1 < text.size(); ++p) {
        const std::uint64_t code = pairCode(text[p], text[p + 1]);
        const std::size_t bit = pairBit(code);
        if (!(m_pairBits[bit / 64] >> (bit % 64) & 1))
            continue;
        const auto it = m_positionsOf.find(code);
        if (it == m_positionsOf.end())
            continue;
        for (std::uint32_t i : it->second)
            marked[i] = 1;
    }
    return covered(marked, false);
}

}  // namespace orlemis::search
