// The alignment of passagealign.h. Each span of a record is read twice at most for each hit
// it yields: a first pass keeps only scores (a column of the selection's length) and finds
// the best end; only when that end makes a hit does a second pass, over the text up to it,
// carry each cell's start along to find where the hit begins. Most records hold no hit and
// take the first pass alone.
#include "search/passages/passagealign.h"

#include "search/query/likefold.h"
#include "search/base/utf8.h"
#include "search/query/variants.h"

#include <algorithm>
#include <limits>

namespace orlemis::search {

PassageAligner::PassageAligner(std::vector<char32_t> selection, PassageRule rule)
    : m_selection(std::move(selection)), m_rule(rule)
{
    m_rule.minLength = std::max(1, m_rule.minLength);
    m_rule.similarityMille = std::clamp(m_rule.similarityMille, 0, PassageRule::MaxSimilarityMille);
    if (m_selection.size() > MaxPassageSelection)
        m_selection.resize(MaxPassageSelection);

    // Ids of the distinct selection characters, and for every text character the ids it is
    // the same as.
    std::unordered_map<char32_t, std::int32_t> idOf;
    std::vector<char32_t> distinct;
    for (char32_t c : m_selection) {
        const auto [it, added] = idOf.emplace(c, std::int32_t(distinct.size()));
        if (added)
            distinct.push_back(c);
        m_selectionIds.push_back(it->second);
    }
    std::unordered_map<char32_t, std::vector<std::int32_t>> ids;
    for (std::size_t k = 0; k < distinct.size(); ++k) {
        for (char32_t t : sameAs(distinct[k])) {
            std::vector<std::int32_t>& list = ids[t];
            if (std::find(list.begin(), list.end(), std::int32_t(k)) == list.end())
                list.push_back(std::int32_t(k));
        }
    }
    for (auto& [t, list] : ids) {
        if (list.size() == 1) {
            m_idsOfText.emplace(t, list.front());
        } else {
            m_idsOfText.emplace(t, -2 - std::int32_t(m_idLists.size()));
            m_idLists.push_back(std::move(list));
        }
    }

    m_idsOfBmp.assign(0x10000, -1);
    for (const auto& [t, id] : m_idsOfText) {
        if (t < 0x10000)
            m_idsOfBmp[t] = id;
    }

    const std::size_t m = m_selection.size();
    const std::size_t L = std::size_t(m_rule.minLength);
    if (m >= L) {
        const std::size_t sp = std::size_t(m_rule.similarityMille);
        m_shortestWhole = std::max<std::size_t>(1, (m * (1000 + sp) + (3000 - sp) - 1) / (3000 - sp));
        m_shortestHit = std::min(L, m_shortestWhole);
    }
}

void preparePassageText(std::string_view text, PreparedText& out)
{
    // At most one character a byte: the buffers are sized once and cut to what was read.
    out.chars.resize(text.size());
    out.origin.resize(text.size());
    out.width.resize(text.size());
    std::size_t n = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t at = pos;
        const char32_t c = nextCodePoint(text, pos);
        // An invalid byte (0xDC00 + byte) is no punctuation: it stays a character, as
        // prepareUtf8 keeps it.
        const bool ideograph = c >= 0x3400 && c <= 0x9FFF;
        if (!ideograph && !(c >= 0xDC00 && c <= 0xDCFF) && isSkippedByPunctuationBlindSearch(c))
            continue;
        out.chars[n] = ideograph ? c : jetFold(c);
        out.origin[n] = std::uint32_t(at);
        out.width[n] = std::uint8_t(pos - at);
        ++n;
    }
    out.chars.resize(n);
    out.origin.resize(n);
    out.width.resize(n);
}

std::vector<char32_t> charactersSameAs(char32_t q, bool variants)
{
    std::vector<char32_t> out{q};
    if (variants) {
        for (char32_t mate : variantMates(q)) {
            const char32_t folded = jetFold(mate);
            if (std::find(out.begin(), out.end(), folded) == out.end())
                out.push_back(folded);
        }
    }
    return out;
}

bool sameCharacter(char32_t q, char32_t t, bool variants)
{
    if (q == t)
        return true;
    if (!variants)
        return false;
    for (char32_t mate : variantMates(q)) {
        if (jetFold(mate) == t)
            return true;
    }
    return false;
}

std::int32_t PassageAligner::idsOf(char32_t t) const
{
    if (t < m_idsOfBmp.size())
        return m_idsOfBmp[t];
    const auto it = m_idsOfText.find(t);
    return it == m_idsOfText.end() ? -1 : it->second;
}

void PassageAligner::fillSameRow(std::int32_t id, Scratch& scratch) const
{
    const std::vector<std::int32_t>& list = m_idLists[std::size_t(-2 - id)];
    scratch.sameRow.assign(m_selection.size(), 0);
    for (std::size_t j = 0; j < m_selection.size(); ++j)
        scratch.sameRow[j] = std::find(list.begin(), list.end(), m_selectionIds[j]) != list.end();
}

namespace {

// Whether selection character j (0-based) is the same as the text character of id `id`.
inline bool sameAt(std::int32_t id, std::int32_t selectionId, const std::uint8_t* row, std::size_t j)
{
    return id >= 0 ? id == selectionId : id != -1 && row[j];
}

}  // namespace

// The whole selection against the text [from, to): semi-global, the selection aligned in
// full, the text's ends free. Row 0 is 0 everywhere (a passage may start anywhere). A cell
// too low to reach 0 by the last row, even matching every character left, is held at a
// floor: that keeps the sums within 32 bits and changes no cell that can end at 0 or more.
PassageAligner::Best PassageAligner::bestWhole(std::uint32_t from, std::uint32_t to, Scratch& scratch) const
{
    const std::size_t m = m_selection.size();
    const std::int32_t match = std::int32_t(m_rule.matchScore());
    const std::int32_t substitution = std::int32_t(m_rule.substitutionScore());
    const std::int32_t gap = std::int32_t(m_rule.gapScore());
    const std::int32_t floor = -std::int32_t(m_rule.matchScore() * std::int64_t(m)) - 1;
    std::vector<std::int32_t>& g = scratch.score;
    g.assign(m + 1, 0);
    for (std::size_t j = 1; j <= m; ++j)
        g[j] = std::max(floor, g[j - 1] + gap);
    Best best;
    const std::int32_t* ids = m_selectionIds.data();
    for (std::uint32_t e = from; e < to; ++e) {
        const std::int32_t id = scratch.textIds[e];
        if (id < -1)
            fillSameRow(id, scratch);
        const std::uint8_t* row = scratch.sameRow.data();
        std::int32_t diag = 0;
        std::int32_t up = 0;
        for (std::size_t j = 1; j <= m; ++j) {
            const std::int32_t left = g[j];
            const std::int32_t step = sameAt(id, ids[j - 1], row, j - 1) ? match : substitution;
            const std::int32_t v = std::max(std::max(diag + step, floor), std::max(up, left) + gap);
            diag = left;
            g[j] = v;
            up = v;
        }
        if (g[m] >= 0 && g[m] > best.score) {
            best.score = g[m];
            best.end = e + 1;
            best.found = true;
        }
    }
    return best;
}

// Parts: local alignment of the selection's rows [r0, r1) with the text [from, to), every
// cell at least 0 (a part may start anywhere). The best cell in the order of the header:
// scanned by end in the record, then by end in the selection, only a higher score replaces it.
PassageAligner::Best PassageAligner::bestPart(std::uint32_t from, std::uint32_t to, std::uint32_t r0, std::uint32_t r1,
                                              Scratch& scratch) const
{
    const std::size_t m = r1 - r0;
    const std::int32_t match = std::int32_t(m_rule.matchScore());
    const std::int32_t substitution = std::int32_t(m_rule.substitutionScore());
    const std::int32_t gap = std::int32_t(m_rule.gapScore());
    std::vector<std::int32_t>& h = scratch.score;
    h.assign(m + 1, 0);
    Best best;
    std::int32_t bestScore = 0;
    const std::int32_t* ids = m_selectionIds.data() + r0;
    // Whether every cell of the column is 0: then a column of a character the selection
    // lacks is all 0 as well, and is passed over (most of a text is such characters).
    bool zero = true;
    for (std::uint32_t e = from; e < to; ++e) {
        const std::int32_t id = scratch.textIds[e];
        std::int32_t diag = 0;
        std::int32_t up = 0;
        std::int32_t* col = h.data();
        std::int32_t any = 0;
        if (id == -1) {
            if (zero)
                continue;
            // A character the selection lacks: no match in this column.
            for (std::size_t j = 1; j <= m; ++j) {
                const std::int32_t left = col[j];
                const std::int32_t v = std::max(std::max(diag + substitution, 0), std::max(up, left) + gap);
                diag = left;
                col[j] = v;
                up = v;
                any |= v;
            }
            zero = any == 0;
            // Such a column never holds the best: every cell of it is below a cell of the
            // column before (a substitution or gap only takes away).
            continue;
        }
        // The column's cells; `same(j)` tells whether selection row j matches the text here.
        auto column = [&](auto same) {
            for (std::size_t j = 1; j <= m; ++j) {
                const std::int32_t left = col[j];
                const std::int32_t step = same(j - 1) ? match : substitution;
                const std::int32_t v = std::max(std::max(diag + step, 0), std::max(up, left) + gap);
                diag = left;
                col[j] = v;
                up = v;
                any |= v;
                if (v > bestScore) {
                    bestScore = v;
                    best.end = e + 1;
                    best.selEnd = r0 + std::uint32_t(j);
                }
            }
        };
        if (id >= 0) {
            // Most columns: a character the same as one character of the selection only.
            column([&](std::size_t j) { return ids[j] == id; });
        } else {
            fillSameRow(id, scratch);
            const std::uint8_t* row = scratch.sameRow.data() + r0;
            column([&](std::size_t j) { return row[j] != 0; });
        }
        zero = any == 0;
    }
    if (bestScore >= m_rule.partScore()) {
        best.score = bestScore;
        best.found = true;
    }
    return best;
}

// The start of the best whole passage ending at best.end: the same recurrence, each cell
// carrying the start of its best path, a later start winning a tie.
std::uint32_t PassageAligner::wholeStart(std::uint32_t from, const Best& best, Scratch& scratch) const
{
    const std::size_t m = m_selection.size();
    const std::int32_t match = std::int32_t(m_rule.matchScore());
    const std::int32_t substitution = std::int32_t(m_rule.substitutionScore());
    const std::int32_t gap = std::int32_t(m_rule.gapScore());
    const std::int32_t floor = -std::int32_t(m_rule.matchScore() * std::int64_t(m)) - 1;
    std::vector<std::int32_t>& g = scratch.score;
    std::vector<std::int32_t>& start = scratch.startRecord;
    g.assign(m + 1, 0);
    start.assign(m + 1, std::int32_t(from));
    for (std::size_t j = 1; j <= m; ++j)
        g[j] = std::max(floor, g[j - 1] + gap);
    const std::int32_t* ids = m_selectionIds.data();
    // Of two candidates, the higher score, then the later start.
    auto better = [](std::int32_t v, std::int32_t s, std::int32_t bv, std::int32_t bs) {
        return v > bv || (v == bv && s > bs);
    };
    for (std::uint32_t e = from; e < best.end; ++e) {
        const std::int32_t id = scratch.textIds[e];
        if (id < -1)
            fillSameRow(id, scratch);
        const std::uint8_t* row = scratch.sameRow.data();
        std::int32_t diag = 0;
        std::int32_t diagStart = std::int32_t(e);
        std::int32_t up = 0;
        std::int32_t upStart = std::int32_t(e + 1);
        start[0] = std::int32_t(e + 1);
        for (std::size_t j = 1; j <= m; ++j) {
            const std::int32_t left = g[j];
            const std::int32_t leftStart = start[j];
            const std::int32_t step = sameAt(id, ids[j - 1], row, j - 1) ? match : substitution;
            std::int32_t v = diag + step;
            std::int32_t s = diagStart;
            if (better(up + gap, upStart, v, s)) {
                v = up + gap;
                s = upStart;
            }
            if (better(left + gap, leftStart, v, s)) {
                v = left + gap;
                s = leftStart;
            }
            v = std::max(v, floor);
            diag = left;
            diagStart = leftStart;
            g[j] = v;
            start[j] = s;
            up = v;
            upStart = s;
        }
    }
    return std::uint32_t(start[m]);
}

// The start of the best part ending at (best.selEnd, best.end): local alignment over the
// selection's rows [r0, best.selEnd), each cell carrying its start (in the record, then in
// the selection), a later start winning a tie.
std::pair<std::uint32_t, std::uint32_t> PassageAligner::partStart(std::uint32_t from, const Best& best, std::uint32_t r0,
                                                                  Scratch& scratch) const
{
    const std::size_t m = best.selEnd - r0;
    const std::int32_t match = std::int32_t(m_rule.matchScore());
    const std::int32_t substitution = std::int32_t(m_rule.substitutionScore());
    const std::int32_t gap = std::int32_t(m_rule.gapScore());
    std::vector<std::int32_t>& h = scratch.score;
    std::vector<std::int32_t>& startRecord = scratch.startRecord;
    std::vector<std::int32_t>& startSelection = scratch.startSelection;
    h.assign(m + 1, 0);
    startRecord.assign(m + 1, std::int32_t(from));
    startSelection.resize(m + 1);
    for (std::size_t j = 0; j <= m; ++j)
        startSelection[j] = std::int32_t(r0 + j);
    const std::int32_t* ids = m_selectionIds.data() + r0;
    struct Cell {
        std::int32_t v, s, i;
    };
    auto better = [](const Cell& a, const Cell& b) {
        return a.v != b.v ? a.v > b.v : a.s != b.s ? a.s > b.s : a.i > b.i;
    };
    for (std::uint32_t e = from; e < best.end; ++e) {
        const std::int32_t id = scratch.textIds[e];
        if (id < -1)
            fillSameRow(id, scratch);
        const std::uint8_t* row = scratch.sameRow.data() + (id < -1 ? r0 : 0);
        const std::int32_t here = std::int32_t(e + 1);
        const std::int32_t top = std::int32_t(r0);
        Cell diag{0, std::int32_t(e), top};  // cell (r0, e): the empty start there
        Cell up{0, here, top};               // cell (r0, e + 1)
        for (std::size_t j = 1; j <= m; ++j) {
            const Cell left{h[j], startRecord[j], startSelection[j]};
            const std::int32_t step = sameAt(id, ids[j - 1], row, j - 1) ? match : substitution;
            Cell c{0, here, top + std::int32_t(j)};  // an empty start in this very cell
            const Cell fromDiag{diag.v + step, diag.s, diag.i};
            const Cell fromUp{up.v + gap, up.s, up.i};
            const Cell fromLeft{left.v + gap, left.s, left.i};
            if (better(fromDiag, c))
                c = fromDiag;
            if (better(fromUp, c))
                c = fromUp;
            if (better(fromLeft, c))
                c = fromLeft;
            diag = left;
            h[j] = c.v;
            startRecord[j] = c.s;
            startSelection[j] = c.i;
            up = c;
        }
    }
    return {std::uint32_t(startRecord[m]), std::uint32_t(startSelection[m])};
}

std::vector<AlignedPassage> PassageAligner::align(std::span<const char32_t> text, Scratch& scratch,
                                                  const SpanNarrowing* narrowing) const
{
    std::vector<AlignedPassage> hits;
    if (m_shortestHit == 0 || text.size() < m_shortestHit)
        return hits;
    const std::size_t m = m_selection.size();
    // Spans still to be read, [from, to), and whether they are narrowed down already.
    struct Span {
        std::uint32_t from, to;
        bool narrowed;
    };
    std::vector<Span> spans;
    if (narrowing) {
        for (const auto& [a, b] : narrowing->spans(text))
            spans.push_back({a, b, true});
    } else {
        spans.push_back({0, std::uint32_t(text.size()), true});
    }
    // The selection's characters each character of the spans is the same as (no other
    // character of the text is read).
    scratch.textIds.resize(text.size());
    bool any = false;
    for (const Span& span : spans) {
        for (std::uint32_t e = span.from; e < span.to; ++e) {
            scratch.textIds[e] = idsOf(text[e]);
            any = any || scratch.textIds[e] != -1;
        }
    }
    // A text sharing no character with the selection holds no part, nor a whole passage,
    // whose score would be at most (1000 − sp)(m + |t|) − 2000·max(m, |t|) < 0; at S = 0
    // only, a passage of nothing but substitutions scores 0 and still counts.
    if (!any && m_rule.similarityMille > 0)
        return hits;

    while (!spans.empty()) {
        const auto [from, to, narrowed] = spans.back();
        spans.pop_back();
        const std::size_t length = to - from;
        if (length < m_shortestHit)
            continue;
        if (!narrowed) {
            for (const auto& [a, b] : narrowing->spans(text.subspan(from, length)))
                spans.push_back({from + a, from + b, true});
            continue;
        }
        AlignedPassage hit;
        bool found = false;
        if (m_shortestWhole > 0 && length >= m_shortestWhole) {
            const Best whole = bestWhole(from, to, scratch);
            if (whole.found) {
                hit.whole = true;
                hit.selBegin = 0;
                hit.selEnd = std::uint32_t(m);
                hit.end = whole.end;
                hit.begin = wholeStart(from, whole, scratch);
                hit.distance = std::uint32_t(m_rule.distanceOf(std::int64_t(m), hit.end - hit.begin, whole.score));
                found = true;
            }
        }
        if (!found && length >= std::size_t(m_rule.minLength)) {
            // The best part over the stretches of the selection a part can take here, in the
            // order of the header (score, then the earlier end in the record, in the selection).
            std::vector<std::pair<std::uint32_t, std::uint32_t>> rows;
            if (narrowing)
                rows = narrowing->partRows(text.subspan(from, length));
            else
                rows.emplace_back(0, std::uint32_t(m));
            Best part;
            std::uint32_t partRow = 0;
            for (const auto& [r0, r1] : rows) {
                const Best b = bestPart(from, to, r0, r1, scratch);
                if (b.found
                    && (!part.found || b.score > part.score
                        || (b.score == part.score && (b.end < part.end || (b.end == part.end && b.selEnd < part.selEnd))))) {
                    part = b;
                    partRow = r0;
                }
            }
            if (part.found) {
                const auto [begin, selBegin] = partStart(from, part, partRow, scratch);
                hit.begin = begin;
                hit.selBegin = selBegin;
                hit.end = part.end;
                hit.selEnd = part.selEnd;
                hit.distance = std::uint32_t(
                    m_rule.distanceOf(hit.selEnd - hit.selBegin, hit.end - hit.begin, part.score));
                found = true;
            }
        }
        if (!found)
            continue;
        hits.push_back(hit);
        if (hit.begin > from)
            spans.push_back({from, hit.begin, narrowing == nullptr});
        if (to > hit.end)
            spans.push_back({hit.end, to, narrowing == nullptr});
    }
    std::sort(hits.begin(), hits.end(), [](const AlignedPassage& a, const AlignedPassage& b) { return a.begin < b.begin; });
    return hits;
}

}  // namespace orlemis::search
