#pragma once
// The parallel-passage hits of one record worked out the slow way, straight from the
// definitions of search/passagealign.h: the edit distance of every pair of spans (one plain
// table per pair of starts), every whole passage and part listed, and the best chosen by
// going through them all. Shared by the tests and the fuzz target; for texts of a few dozen
// characters (the work grows with the fourth power of the lengths).
//
//   ReferencePassages ref(selection, text, rule);
//   ref.hits()                      -> what PassageAligner::align must give
//   ref.qualifies(i, j, s, e)       -> whether Q[i,j) / T[s,e) is a whole passage or a part

#include "search/passages/passagealign.h"

#include <algorithm>
#include <cstdint>
#include <tuple>
#include <vector>

namespace orlemis::testing {

class ReferencePassages {
public:
    ReferencePassages(std::vector<char32_t> q, std::vector<char32_t> t, search::PassageRule rule)
        : m_q(std::move(q)), m_t(std::move(t)), m_rule(rule), m_m(m_q.size()), m_n(m_t.size())
    {
        m_rule.minLength = std::max(1, m_rule.minLength);
        m_ed.assign((m_m + 1) * (m_n + 1) * (m_m + 1) * (m_n + 1), 0);
        for (std::size_t i = 0; i <= m_m; ++i) {
            for (std::size_t s = 0; s <= m_n; ++s) {
                for (std::size_t j = i; j <= m_m; ++j) {
                    for (std::size_t e = s; e <= m_n; ++e) {
                        std::uint32_t v;
                        if (j == i)
                            v = std::uint32_t(e - s);
                        else if (e == s)
                            v = std::uint32_t(j - i);
                        else
                            v = std::min({ed(i, j - 1, s, e - 1)
                                              + (search::sameCharacter(m_q[j - 1], m_t[e - 1], m_rule.variants) ? 0u : 1u),
                                          ed(i, j - 1, s, e) + 1, ed(i, j, s, e - 1) + 1});
                        ed(i, j, s, e) = v;
                    }
                }
            }
        }
    }

    // ed(Q[i,j), T[s,e)).
    std::uint32_t distance(std::size_t i, std::size_t j, std::size_t s, std::size_t e) const
    {
        return m_ed[index(i, j, s, e)];
    }
    // The score times 2000.
    std::int64_t score(std::size_t i, std::size_t j, std::size_t s, std::size_t e) const
    {
        return std::int64_t(1000 - m_rule.similarityMille) * std::int64_t(j - i + e - s)
               - 2000 * std::int64_t(distance(i, j, s, e));
    }
    bool isWhole(std::size_t i, std::size_t j, std::size_t s, std::size_t e) const
    {
        return i == 0 && j == m_m && m_m >= std::size_t(m_rule.minLength) && score(i, j, s, e) >= 0;
    }
    bool isPart(std::size_t i, std::size_t j, std::size_t s, std::size_t e) const
    {
        return score(i, j, s, e) >= m_rule.partScore();
    }
    bool qualifies(std::size_t i, std::size_t j, std::size_t s, std::size_t e) const
    {
        return isWhole(i, j, s, e) || isPart(i, j, s, e);
    }

    std::vector<search::AlignedPassage> hits() const
    {
        std::vector<search::AlignedPassage> out;
        std::vector<std::pair<std::size_t, std::size_t>> spans{{0, m_n}};
        while (!spans.empty()) {
            const auto [from, to] = spans.back();
            spans.pop_back();
            bool found = false;
            search::AlignedPassage best;
            // (score, -end, start): larger is better.
            std::tuple<std::int64_t, std::int64_t, std::int64_t> wholeKey{};
            for (std::size_t s = from; s <= to; ++s) {
                for (std::size_t e = s; e <= to; ++e) {
                    if (!isWhole(0, m_m, s, e))
                        continue;
                    const std::tuple<std::int64_t, std::int64_t, std::int64_t> key{score(0, m_m, s, e), -std::int64_t(e),
                                                                                   std::int64_t(s)};
                    if (!found || key > wholeKey) {
                        found = true;
                        wholeKey = key;
                        best = {0, std::uint32_t(m_m), std::uint32_t(s), std::uint32_t(e), distance(0, m_m, s, e), true};
                    }
                }
            }
            if (!found) {
                // (score, -end, -selection end, start, selection start).
                std::tuple<std::int64_t, std::int64_t, std::int64_t, std::int64_t, std::int64_t> partKey{};
                for (std::size_t i = 0; i <= m_m; ++i) {
                    for (std::size_t j = i; j <= m_m; ++j) {
                        for (std::size_t s = from; s <= to; ++s) {
                            for (std::size_t e = s; e <= to; ++e) {
                                if (!isPart(i, j, s, e))
                                    continue;
                                const std::tuple<std::int64_t, std::int64_t, std::int64_t, std::int64_t, std::int64_t> key{
                                    score(i, j, s, e), -std::int64_t(e), -std::int64_t(j), std::int64_t(s), std::int64_t(i)};
                                if (!found || key > partKey) {
                                    found = true;
                                    partKey = key;
                                    best = {std::uint32_t(i), std::uint32_t(j), std::uint32_t(s), std::uint32_t(e),
                                            distance(i, j, s, e), false};
                                }
                            }
                        }
                    }
                }
            }
            if (!found)
                continue;
            out.push_back(best);
            if (best.begin > from)
                spans.emplace_back(from, best.begin);
            if (to > best.end)
                spans.emplace_back(best.end, to);
        }
        std::sort(out.begin(), out.end(),
                  [](const search::AlignedPassage& a, const search::AlignedPassage& b) { return a.begin < b.begin; });
        return out;
    }

private:
    std::size_t index(std::size_t i, std::size_t j, std::size_t s, std::size_t e) const
    {
        return ((i * (m_m + 1) + j) * (m_n + 1) + s) * (m_n + 1) + e;
    }
    std::uint32_t& ed(std::size_t i, std::size_t j, std::size_t s, std::size_t e) { return m_ed[index(i, j, s, e)]; }

    std::vector<char32_t> m_q;
    std::vector<char32_t> m_t;
    search::PassageRule m_rule;
    std::size_t m_m;
    std::size_t m_n;
    std::vector<std::uint32_t> m_ed;
};

}  // namespace orlemis::testing
