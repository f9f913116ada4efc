/*
 * Narrows the records a LIKE pattern can match by looking up keys made from its characters
 * (charKey, pairKey, skipKey, bridgeKey, firstKey, lastKey). Keys sit in ascending order in
 * buckets of BucketKeys gap-coded entries: listOf finds a key's entry through the buckets' first
 * keys, and recordsOf maps that entry's blocks to records through blockRecord. narrow builds one
 * constraint per literal pair or lone literal and intersects their record sets, lightest first;
 * lookup adds a cost limit on top.
 */
#include "search/index/contentindex.h"
#include "search/index/contentindexformat.h"

#include "search/query/keywordmatch.h"
#include "search/query/likefold.h"
#include "search/query/likepattern.h"
#include "search/base/utf8.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <new>
#include <optional>
#include <string_view>

namespace orlemis::search {
namespace {

using namespace indexformat;

// Both inputs must be ascending, as std::set_union requires; the output is ascending too, so
// results can be united or intersected again.
std::vector<std::uint32_t> unite(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b)
{
    std::vector<std::uint32_t> out;
    out.reserve(a.size() + b.size());
    std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
    return out;
}

std::vector<std::uint32_t> intersect(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b)
{
    std::vector<std::uint32_t> out;
    std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
    return out;
}

// The characters a class token admits when it is a few characters compared exactly.
std::optional<std::vector<char32_t>> classMembers(const LikeToken& t)
{
    // A negated class admits nearly every character, so it gives no members, and
    // punctuationBlindCandidates treats it as ending a run.
    if (t.negated)
        return std::nullopt;
    std::vector<char32_t> members;
    for (const auto& [lo, hi] : t.ranges) {
        // Each range, and the running total, is capped at MaxClassSize, so a wide range is refused
        // before it is spelled out; a reversed range is refused as well.
        if (hi < lo || hi - lo >= MaxClassSize)
            return std::nullopt;
        for (char32_t c = lo; c <= hi; ++c)
            members.push_back(c);
        if (members.size() > MaxClassSize)
            return std::nullopt;
    }
    if (members.empty())
        return std::nullopt;
    std::sort(members.begin(), members.end());
    members.erase(std::unique(members.begin(), members.end()), members.end());
    return members;
}

// The characters a class token lists when they are a few (its ranges spelled out), negated
// or not.
std::optional<std::vector<char32_t>> classChars(const LikeToken& t)
{
    // Unlike classMembers, this ignores negation and leaves it to segmentsOf; an empty range list
    // gives an empty vector rather than nullopt.
    std::vector<char32_t> members;
    for (const auto& [lo, hi] : t.ranges) {
        if (hi < lo || hi - lo >= MaxClassSize)
            return std::nullopt;
        for (char32_t c = lo; c <= hi; ++c)
            members.push_back(c);
        if (members.size() > MaxClassSize)
            return std::nullopt;
    }
    std::sort(members.begin(), members.end());
    members.erase(std::unique(members.begin(), members.end()), members.end());
    return members;
}

// One position of a segment (the tokens between two %s): a literal, the few folded
// characters it admits, or a wildcard. `exclude` is the wildcard's own few characters when
// it is a negated class ([!嗽]: 嗽), empty for _, and unknown for a large class.
struct Position {
    bool literal = false;
    std::vector<char32_t> members;  // literal: ascending
    bool anyOne = false;            // wildcard: _ (matches every character)
    std::optional<std::vector<char32_t>> exclude;
};

std::vector<std::vector<Position>> segmentsOf(const std::vector<LikeToken>& tokens)
{
    // Starts with one empty segment and opens a new one at each %, so %ab% gives three segments:
    // empty, [a, b], empty.
    std::vector<std::vector<Position>> segments(1);
    for (const LikeToken& t : tokens) {
        if (t.kind == LikeToken::Kind::AnyRun) {
            segments.emplace_back();
            continue;
        }
        Position p;
        if (t.kind == LikeToken::Kind::Char) {
            p.literal = true;
            p.members = {t.ch};
        } else if (t.kind == LikeToken::Kind::AnyOne) {
            p.anyOne = true;
            p.exclude = std::vector<char32_t>();
        } else if (const std::optional<std::vector<char32_t>> chars = classChars(t); chars && !t.negated) {
            p.literal = !chars->empty();
            p.members = *chars;
        } else if (t.negated) {
            p.exclude = chars;
        }
        segments.back().push_back(std::move(p));
    }
    return segments;
}

// The checks of the parts' sizes against their counts, and of the lists' two ends.
bool shapeFits(const ContentIndex::Parts& p, std::uint64_t recordCount)
{
    // The bucket count is keyCount divided by BucketKeys, rounded up: keyCount = 2·BucketKeys + 1
    // needs 3 buckets and 4 offsets. The size checks come first, so front() and back() only read a
    // non-empty array.
    const std::uint64_t buckets = (p.keyCount + ContentIndex::BucketKeys - 1) / ContentIndex::BucketKeys;
    return p.bucketKeys.size() == buckets && p.bucketOffsets.size() == buckets + 1
           && p.recordBytes.size() == recordCount && p.bucketOffsets.front() == 0
           && p.bucketOffsets.back() == p.lists.size();
}

}  // namespace

void ContentIndex::useOwnParts()
{
    // Points the members that lookups read at the m_own* storage, so the same code serves both an
    // index holding its own parts and one made by overParts.
    m_bucketKeys = m_ownBucketKeys;
    m_bucketOffsets = m_ownBucketOffsets;
    m_lists = m_ownLists;
    m_blockRecord = m_ownBlockRecord;
    m_recordBytes = m_ownRecordBytes;
}

ContentIndex::Parts ContentIndex::parts() const
{
    return {m_bucketKeys, m_bucketOffsets, m_lists, m_blockRecord, m_recordBytes, m_keyCount, m_contentBytes};
}

// Goes beyond shapeFits: bucket first keys must strictly ascend, offsets must never fall, record
// sizes must sum to contentBytes, and blockRecord must be non-decreasing and below recordCount.
// Entries inside the lists are not decoded here.
bool ContentIndex::partsAreSound(const Parts& p, std::uint64_t recordCount)
{
    if (!shapeFits(p, recordCount))
        return false;
    for (std::size_t b = 1; b < p.bucketKeys.size(); ++b) {
        if (p.bucketKeys[b - 1] >= p.bucketKeys[b] || p.bucketOffsets[b - 1] > p.bucketOffsets[b])
            return false;
    }
    const std::uint64_t buckets = p.bucketKeys.size();
    if (buckets > 0 && p.bucketOffsets[buckets - 1] > p.bucketOffsets[buckets])
        return false;
    std::uint64_t contentBytes = 0;
    for (std::uint32_t b : p.recordBytes)
        contentBytes += b;
    if (contentBytes != p.contentBytes)
        return false;
    for (std::size_t b = 0; b < p.blockRecord.size(); ++b) {
        if (p.blockRecord[b] >= recordCount || (b > 0 && p.blockRecord[b - 1] > p.blockRecord[b]))
            return false;
    }
    return true;
}

// Checks only the shape, not the orderings and the sum that partsAreSound checks; keepAlive is
// stored so that whatever it owns lives as long as the index.
std::shared_ptr<const ContentIndex> ContentIndex::overParts(std::shared_ptr<const void> keepAlive, const Parts& p,
                                                            std::uint64_t recordCount)
{
    if (!shapeFits(p, recordCount))
        return nullptr;
    std::shared_ptr<ContentIndex> index(new ContentIndex);
    index->m_keepAlive = std::move(keepAlive);
    index->m_bucketKeys = p.bucketKeys;
    index->m_bucketOffsets = p.bucketOffsets;
    index->m_lists = p.lists;
    index->m_blockRecord = p.blockRecord;
    index->m_recordBytes = p.recordBytes;
    index->m_keyCount = p.keyCount;
    index->m_contentBytes = p.contentBytes;
    return index;
}

std::size_t ContentIndex::bytes() const
{
    return m_bucketKeys.size_bytes() + m_bucketOffsets.size_bytes() + m_lists.size_bytes()
           + m_blockRecord.size_bytes() + m_recordBytes.size_bytes();
}

indexformat::Entry ContentIndex::listOf(std::uint64_t key) const
{
    // upper_bound finds the first bucket whose first key is above key; only the bucket before it
    // can hold key, and a key below every first key is absent.
    const auto it = std::upper_bound(m_bucketKeys.begin(), m_bucketKeys.end(), key);
    if (it == m_bucketKeys.begin())
        return {};
    const std::size_t b = std::size_t(it - m_bucketKeys.begin()) - 1;
    const unsigned char* p = m_lists.data() + m_bucketOffsets[b];
    const unsigned char* end = m_lists.data() + m_bucketOffsets[b + 1];
    // The last bucket may be partial: with keyCount = 2·BucketKeys + 5, bucket 2 holds 5 entries,
    // so the walk stops at the stored keys.
    const std::uint64_t entries = std::min<std::uint64_t>(BucketKeys, m_keyCount - std::uint64_t(b) * BucketKeys);
    std::uint64_t current = m_bucketKeys[b];
    for (std::uint64_t e = 0; e < entries; ++e) {
        Entry entry;
        if (!readEntry(p, end, m_blockRecord.size(), entry))
            return {};
        // The first entry's key is the bucket's first key, and each later entry adds keyGap + 1,
        // so keys strictly ascend and the walk can stop once it passes key.
        if (e > 0)
            current += entry.keyGap + 1;
        if (current == key)
            return entry;
        if (current > key)
            return {};
    }
    return {};
}

std::size_t ContentIndex::listBytes(std::uint64_t key) const { return listOf(key).weight; }

std::vector<std::uint32_t> ContentIndex::recordsOf(std::uint64_t key) const
{
    std::vector<std::uint32_t> records;
    const Entry list = listOf(key);
    if (list.bitmap)
        records.reserve(std::min<std::uint64_t>(list.weight, m_blockRecord.size()));
    forEachBlock(list, m_blockRecord.size(), [&](std::uint64_t block) {
        const std::uint32_t r = m_blockRecord[block];
        if (records.empty() || records.back() != r)
            records.push_back(r);
    });
    return records;
}

std::optional<std::vector<std::uint32_t>> ContentIndex::punctuationBlindCandidates(std::string_view keyword) const
{
    // Runs of positions, each a character or a few; anything else (%, _, a negated or
    // large class) ends a run.
    std::string pattern = "%";
    // Wrapping the keyword in % lets the LIKE parser tokenise it; the %s only close runs and add
    // no constraint.
    pattern.append(keyword);
    pattern.push_back('%');
    // A token that gives no members closes the current run only when that run is not empty, so the
    // only empty run can be the last, and it adds nothing.
    std::vector<std::vector<std::vector<char32_t>>> runs(1);
    for (const LikeToken& t : matchingTokens(parseLikePattern(pattern))) {
        std::optional<std::vector<char32_t>> members;
        if (t.kind == LikeToken::Kind::Char)
            members = std::vector<char32_t>{t.ch};
        else if (t.kind == LikeToken::Kind::Class)
            members = classMembers(t);
        if (members)
            runs.back().push_back(std::move(*members));
        else if (!runs.back().empty())
            runs.emplace_back();
    }
    std::optional<std::vector<std::uint32_t>> out;
    auto narrow = [&out](std::vector<std::uint32_t> set) {
        out = out ? intersect(*out, set) : std::move(set);
    };
    for (const auto& run : runs) {
        if (run.size() == 1) {
            std::vector<std::uint32_t> set;
            for (char32_t c : run[0])
                set = unite(set, recordsOf(charKey(c)));
            narrow(std::move(set));
        }
        // Two neighbours of the keyword stand side by side in the text, or with skipped
        // characters between them.
        for (std::size_t i = 0; i + 1 < run.size(); ++i) {
            // Too many combinations make this pair be skipped rather than fail, which only leaves
            // the candidates wider.
            if (run[i].size() * run[i + 1].size() > MaxPairsPerPosition)
                continue;
            std::vector<std::uint32_t> set;
            for (char32_t a : run[i]) {
                for (char32_t b : run[i + 1]) {
                    set = unite(set, recordsOf(pairKey(a, b)));
                    set = unite(set, recordsOf(bridgeKey(a, b)));
                }
            }
            narrow(std::move(set));
            // out was just set by narrow, and an empty intersection can never grow again, so there
            // is nothing more to read.
            if (out->empty())
                return out;
        }
    }
    // nullopt when no run gave a constraint, e.g. a keyword made only of _ or negated classes; the
    // caller then gets no narrowing.
    return out;
}

std::vector<std::uint32_t> ContentIndex::recordsWithNeighbours(char32_t a, char32_t b) const
{
    return unite(recordsOf(pairKey(a, b)), recordsOf(bridgeKey(a, b)));
}

ContentIndex::Lookup ContentIndex::lookup(std::string_view patternText, const LikeScanner& scanner) const
{
    Lookup out = narrow(patternText, scanner);
    if (out.kind == Lookup::Kind::Candidates) {
        // Only the candidates not known to match are read.
        std::uint64_t bytes = 0;
        std::size_t s = 0;
        for (std::uint32_t r : out.records) {
            while (s < out.sure.size() && out.sure[s] < r)
                ++s;
            if (s == out.sure.size() || out.sure[s] != r)
                bytes += m_recordBytes[r];
        }
        // Candidates costing more than a quarter of all content give a default Lookup instead;
        // e.g. with contentBytes 1000 and 300 bytes to read, 1200 > 1000.
        if (bytes * 4 > m_contentBytes)
            return {};
    }
    return out;
}

ContentIndex::Lookup ContentIndex::holding(std::string_view patternText, const LikeScanner& scanner) const
{
    return narrow(patternText, scanner);
}

bool ContentIndex::isCommon(char32_t c) const
{
    return isCommonWeight(listBytes(charKey(c)), m_blockRecord.size());
}

ContentIndex::Lookup ContentIndex::narrow(std::string_view patternText, const LikeScanner& scanner) const
{
    Lookup out;
    // A pattern whose plain infix is empty matches every record, so nothing is looked up.
    if (const auto& infix = scanner.pattern().plainInfix(); infix && infix->empty()) {
        out.kind = Lookup::Kind::Everything;
        return out;
    }
    const std::vector<LikeToken> tokens = matchingTokens(parseLikePattern(patternText));
    const std::vector<std::vector<Position>> segments = segmentsOf(tokens);
    // %...% around a single segment: the segment may stand anywhere in the text.
    const bool floating = segments.size() == 3 && segments.front().empty() && segments.back().empty();

    // Each constraint: keys any one of which a matching record lists.
    struct Constraint {
        std::vector<std::uint64_t> keys;
        std::size_t weight = 0;
    };
    std::vector<Constraint> constraints;
    auto add = [&](std::vector<std::uint64_t> keys) {
        Constraint c;
        for (std::uint64_t k : keys)
            c.weight += listBytes(k);
        c.keys = std::move(keys);
        constraints.push_back(std::move(c));
    };
    // The keys of positions i and j (j - i from 1 to MaxSkipBetween + 1) of a segment;
    // nullopt when they are too many or some skip pair of theirs is not listed.
    auto keysOf = [&](const Position& a, const Position& b, std::size_t distance)
        -> std::optional<std::vector<std::uint64_t>> {
        // Too many combinations give no constraint, and so does a skip pair unless both of its
        // characters are common.
        if (a.members.size() * b.members.size() > MaxPairsPerPosition)
            return std::nullopt;
        std::vector<std::uint64_t> keys;
        for (char32_t x : a.members) {
            for (char32_t y : b.members) {
                if (distance == 1) {
                    keys.push_back(pairKey(x, y));
                } else {
                    if (!isCommon(x) || !isCommon(y))
                        return std::nullopt;
                    keys.push_back(skipKey(x, y, int(distance) - 1));
                }
            }
        }
        return keys;
    };
    bool exact = false;
    for (const std::vector<Position>& seg : segments) {
        std::vector<bool> covered(seg.size(), false);
        for (std::size_t i = 0; i < seg.size(); ++i) {
            if (!seg[i].literal)
                continue;
            // Neighbours, and literals at most MaxSkipBetween + 1 apart with a wildcard
            // between them (a run of literals is held by its neighbouring pairs already).
            for (std::size_t j = i + 1; j < seg.size() && j - i <= std::size_t(MaxSkipBetween) + 1; ++j) {
                if (!seg[j].literal)
                    continue;
                // Only the nearest literal to the right, within MaxSkipBetween + 1, is tried: the
                // loop breaks after it whether keys came back or not. In a_b, b sits at distance 2
                // and is looked up as skipKey(a, b, 1).
                if (auto keys = keysOf(seg[i], seg[j], j - i)) {
                    add(std::move(*keys));
                    covered[i] = covered[j] = true;
                }
                break;
            }
        }
        // Literals that no pair covered fall back to a constraint of their members'
        // single-character keys.
        for (std::size_t i = 0; i < seg.size(); ++i) {
            if (seg[i].literal && !covered[i]) {
                std::vector<std::uint64_t> keys;
                for (char32_t c : seg[i].members)
                    keys.push_back(charKey(c));
                add(std::move(keys));
            }
        }
    }
    if (constraints.empty())
        return out;
    if (floating) {
        // Exact: one literal; or two at most MaxSkipBetween + 1 apart with only _ between,
        // looked up as their pair or skip pair.
        const std::vector<Position>& seg = segments[1];
        // %a_b% is exact when a and b yield a skip-pair constraint; otherwise it gets two
        // character constraints and is not exact. %ab_% is never exact, because its last position
        // is a wildcard.
        exact = constraints.size() == 1 && seg.front().literal && seg.back().literal
                && std::all_of(seg.begin() + 1, seg.end() - 1, [](const Position& p) { return p.anyOne; });
    }

    // Lightest first keeps the running intersection small from the start and lets it stop as soon
    // as it is empty.
    std::sort(constraints.begin(), constraints.end(),
              [](const Constraint& a, const Constraint& b) { return a.weight < b.weight; });
    for (std::size_t i = 0; i < constraints.size(); ++i) {
        std::vector<std::uint32_t> set;
        for (std::uint64_t k : constraints[i].keys)
            set = unite(set, recordsOf(k));
        out.records = i == 0 ? std::move(set) : intersect(out.records, set);
        if (out.records.empty())
            break;
    }
    out.kind = exact ? Lookup::Kind::Exact : Lookup::Kind::Candidates;

    // A literal beside a wildcard, %咳[!嗽]% or %_中%: the records of the literal where it
    // never stands beside an excluded character and not at the record's edge on the
    // wildcard's side surely match.
    if (!exact && floating && segments[1].size() == 2 && out.records.size() > 0) {
        // For each literal character c, ruledOut gathers the records where c stands at the edge on
        // the wildcard's side or beside an excluded character; c's other records surely match. For
        // _, exclude is empty, so only the edge rules records out.
        const Position& a = segments[1][0];
        const Position& b = segments[1][1];
        const bool after = a.literal && !b.literal;  // the wildcard follows the literal
        const Position& lit = after ? a : b;
        const Position& wild = after ? b : a;
        if (lit.literal && !wild.literal && wild.exclude
            && lit.members.size() * wild.exclude->size() <= MaxPairsPerPosition) {
            std::vector<std::uint32_t> sure;
            for (char32_t c : lit.members) {
                std::vector<std::uint32_t> ruledOut = recordsOf(after ? lastKey(c) : firstKey(c));
                for (char32_t x : *wild.exclude)
                    ruledOut = unite(ruledOut, recordsOf(after ? pairKey(c, x) : pairKey(x, c)));
                std::vector<std::uint32_t> mine;
                const std::vector<std::uint32_t> holding = recordsOf(charKey(c));
                std::set_difference(holding.begin(), holding.end(), ruledOut.begin(), ruledOut.end(),
                                    std::back_inserter(mine));
                sure = unite(sure, mine);
            }
            out.sure = std::move(sure);
        }
    }
    return out;
}

}  // namespace orlemis::search
