#include "contentindex.h"
#include "contentindexformat.h"

#include "keywordmatch.h"
#include "likefold.h"
#include "likepattern.h"
#include "utf8.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>
#include <new>
#include <optional>
#include <string_view>

namespace orlemis::search {
namespace {

using namespace indexformat;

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
    if (t.negated)
        return std::nullopt;
    std::vector<char32_t> members;
    for (const auto& [lo, hi] : t.ranges) {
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

// A pattern of the form %t1t2...tn%, each t a character or a class of a few characters
// ([參蔘], [a-c]): the folded characters each position admits, as the matcher compares
// them. Any other pattern (_, negated or large classes, a % inside, none at either end)
// has no such form.
std::optional<std::vector<std::vector<char32_t>>> simpleForm(std::string_view pattern)
{
    const std::vector<LikeToken> tokens = parseLikePattern(pattern);
    if (tokens.size() < 3 || tokens.front().kind != LikeToken::Kind::AnyRun
        || tokens.back().kind != LikeToken::Kind::AnyRun)
        return std::nullopt;
    std::vector<std::vector<char32_t>> positions;
    for (std::size_t i = 1; i + 1 < tokens.size(); ++i) {
        const LikeToken& t = tokens[i];
        if (t.kind == LikeToken::Kind::Char) {
            positions.push_back({t.ch});
            continue;
        }
        std::optional<std::vector<char32_t>> members;
        if (t.kind == LikeToken::Kind::Class)
            members = classMembers(t);
        if (!members)
            return std::nullopt;
        positions.push_back(std::move(*members));
    }
    if (positions.empty())
        return std::nullopt;
    return positions;
}


}  // namespace

void ContentIndex::useOwnParts()
{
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

std::shared_ptr<const ContentIndex> ContentIndex::overParts(std::shared_ptr<const void> keepAlive, const Parts& p,
                                                            std::uint64_t recordCount)
{
    const std::uint64_t buckets = (p.keyCount + BucketKeys - 1) / BucketKeys;
    if (p.bucketKeys.size() != buckets || p.bucketOffsets.size() != buckets + 1 || p.recordBytes.size() != recordCount
        || p.bucketOffsets.front() != 0 || p.bucketOffsets.back() != p.lists.size())
        return nullptr;
    for (std::size_t b = 1; b < p.bucketKeys.size(); ++b) {
        if (p.bucketKeys[b - 1] >= p.bucketKeys[b] || p.bucketOffsets[b - 1] > p.bucketOffsets[b])
            return nullptr;
    }
    if (!p.bucketKeys.empty() && p.bucketOffsets[buckets - 1] > p.bucketOffsets[buckets])
        return nullptr;
    std::uint64_t contentBytes = 0;
    for (std::uint32_t b : p.recordBytes)
        contentBytes += b;
    if (contentBytes != p.contentBytes)
        return nullptr;
    for (std::size_t b = 0; b < p.blockRecord.size(); ++b) {
        if (p.blockRecord[b] >= recordCount || (b > 0 && p.blockRecord[b - 1] > p.blockRecord[b]))
            return nullptr;
    }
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

ContentIndex::List ContentIndex::listOf(std::uint64_t key) const
{
    const auto it = std::upper_bound(m_bucketKeys.begin(), m_bucketKeys.end(), key);
    if (it == m_bucketKeys.begin())
        return {};
    const std::size_t b = std::size_t(it - m_bucketKeys.begin()) - 1;
    const unsigned char* p = m_lists.data() + m_bucketOffsets[b];
    const unsigned char* end = m_lists.data() + m_bucketOffsets[b + 1];
    const std::uint64_t entries = std::min<std::uint64_t>(BucketKeys, m_keyCount - std::uint64_t(b) * BucketKeys);
    const std::uint64_t bitmapBytes = (m_blockRecord.size() + 7) / 8;
    std::uint64_t current = m_bucketKeys[b];
    for (std::uint64_t e = 0; e < entries; ++e) {
        std::uint64_t gap = 0;
        std::uint64_t header = 0;
        if (!getVarint(p, end, gap) || !getVarint(p, end, header))
            return {};
        const bool bitmap = (header & 1) != 0;
        const std::uint64_t bytes = bitmap ? bitmapBytes : header >> 1;
        if (bytes > std::uint64_t(end - p))
            return {};
        if (e > 0)
            current += gap + 1;
        if (current == key)
            return {{p, std::size_t(bytes)}, std::size_t(header >> 1), bitmap};
        if (current > key)
            return {};
        p += bytes;
    }
    return {};
}

std::size_t ContentIndex::listBytes(std::uint64_t key) const { return listOf(key).weight; }

std::vector<std::uint32_t> ContentIndex::recordsOf(std::uint64_t key) const
{
    std::vector<std::uint32_t> records;
    const List list = listOf(key);
    const unsigned char* p = list.bytes.data();
    const unsigned char* end = p + list.bytes.size();
    const std::uint64_t blocks = m_blockRecord.size();
    auto add = [&](std::uint64_t block) {
        const std::uint32_t r = m_blockRecord[block];
        if (records.empty() || records.back() != r)
            records.push_back(r);
    };
    if (list.bitmap) {
        // Eight bytes at a time; bit k of byte i is block 8i + k.
        records.reserve(std::min<std::uint64_t>(list.weight, blocks));
        for (std::size_t i = 0; i < list.bytes.size(); i += 8) {
            unsigned char word[8] = {};
            std::memcpy(word, p + i, std::min<std::size_t>(8, list.bytes.size() - i));
            std::uint64_t w = 0;
            for (int k = 7; k >= 0; --k)
                w = (w << 8) | word[k];
            for (; w; w &= w - 1) {
                const std::uint64_t block = std::uint64_t(i) * 8 + std::uint64_t(__builtin_ctzll(w));
                if (block >= blocks)
                    return records;
                add(block);
            }
        }
        return records;
    }
    std::uint64_t block = 0;
    bool first = true;
    while (p < end) {
        std::uint64_t v = 0;
        if (!getVarint(p, end, v) || v >= blocks)
            break;
        block = first ? v : block + v + 1;
        first = false;
        if (block >= blocks)
            break;
        add(block);
    }
    return records;
}

ContentIndex::Lookup ContentIndex::lookupRun(const std::vector<char32_t>& run) const
{
    Lookup out;
    if (run.empty())
        return out;
    // A run whose rarest key is in more than a quarter of the blocks is not worth looking
    // up: the candidates would be scanned anyway.
    if (run.size() == 1) {
        if (listBytes(charKey(run[0])) * 4 > m_blockRecord.size())
            return out;
        out.kind = Lookup::Kind::Candidates;
        out.records = recordsOf(charKey(run[0]));
        return out;
    }
    std::vector<std::uint64_t> keys;
    for (std::size_t i = 0; i + 1 < run.size(); ++i)
        keys.push_back(pairKey(run[i], run[i + 1]));
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    // Rarest first, each key's list found once.
    std::vector<std::pair<std::size_t, std::uint64_t>> ranked;
    for (std::uint64_t key : keys)
        ranked.emplace_back(listBytes(key), key);
    std::sort(ranked.begin(), ranked.end());
    if (ranked.front().first * 4 > m_blockRecord.size())
        return out;
    out.kind = Lookup::Kind::Candidates;
    out.records = recordsOf(ranked.front().second);
    for (std::size_t i = 1; i < ranked.size() && !out.records.empty(); ++i)
        out.records = intersect(out.records, recordsOf(ranked[i].second));
    return out;
}

std::optional<std::vector<std::uint32_t>> ContentIndex::punctuationBlindCandidates(std::string_view keyword) const
{
    // Runs of positions, each a character or a few; anything else (%, _, a negated or
    // large class) ends a run.
    std::string pattern = "%";
    pattern.append(keyword);
    pattern.push_back('%');
    std::vector<std::vector<std::vector<char32_t>>> runs(1);
    for (const LikeToken& t : parseLikePattern(pattern)) {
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
            if (out->empty())
                return out;
        }
    }
    return out;
}

std::vector<std::uint32_t> ContentIndex::recordsWithNeighbours(char32_t a, char32_t b) const
{
    return unite(recordsOf(pairKey(a, b)), recordsOf(bridgeKey(a, b)));
}

ContentIndex::Lookup ContentIndex::lookup(std::string_view patternText, const LikeScanner& scanner) const
{
    const JetPattern& pattern = scanner.pattern();
    Lookup out;
    if (const auto& infix = pattern.plainInfix(); infix && infix->empty()) {
        out.kind = Lookup::Kind::Everything;
        return out;
    }

    if (const auto form = simpleForm(patternText)) {
        const auto& positions = *form;
        if (positions.size() == 1) {
            out.kind = Lookup::Kind::Exact;
            for (char32_t c : positions[0])
                out.records = unite(out.records, recordsOf(charKey(c)));
            return out;
        }
        // For each pair of neighbouring positions, the records holding any of its pairs;
        // the records holding all positions' pairs are the candidates (exact for two).
        std::vector<std::vector<std::uint32_t>> sets;
        for (std::size_t i = 0; i + 1 < positions.size(); ++i) {
            if (positions[i].size() * positions[i + 1].size() > MaxPairsPerPosition)
                continue;
            std::vector<std::uint32_t> set;
            for (char32_t a : positions[i]) {
                for (char32_t b : positions[i + 1])
                    set = unite(set, recordsOf(pairKey(a, b)));
            }
            sets.push_back(std::move(set));
        }
        if (!sets.empty()) {
            std::sort(sets.begin(), sets.end(), [](const auto& a, const auto& b) { return a.size() < b.size(); });
            out.records = std::move(sets.front());
            for (std::size_t i = 1; i < sets.size() && !out.records.empty(); ++i)
                out.records = intersect(out.records, sets[i]);
            const bool exact = positions.size() == 2 && sets.size() == 1;
            out.kind = exact ? Lookup::Kind::Exact : Lookup::Kind::Candidates;
        }
    }
    if (out.kind == Lookup::Kind::Scan) {
        // Every match holds each run of literal characters of the pattern (%桂%枝%芍%藥%
        // holds 桂, 枝, 芍 and 藥): the candidates are the records that hold all the runs
        // the index can narrow down.
        std::vector<std::vector<char32_t>> runs(1);
        for (const LikeToken& t : parseLikePattern(patternText)) {
            if (t.kind == LikeToken::Kind::Char)
                runs.back().push_back(t.ch);
            else if (!runs.back().empty())
                runs.emplace_back();
        }
        bool narrowed = false;
        for (const std::vector<char32_t>& run : runs) {
            if (run.empty())
                continue;
            Lookup part = lookupRun(run);
            if (part.kind != Lookup::Kind::Candidates)
                continue;
            out.records = narrowed ? intersect(out.records, part.records) : std::move(part.records);
            narrowed = true;
            if (out.records.empty())
                break;
        }
        if (narrowed)
            out.kind = Lookup::Kind::Candidates;
    }
    if (out.kind == Lookup::Kind::Candidates) {
        std::uint64_t bytes = 0;
        for (std::uint32_t r : out.records)
            bytes += m_recordBytes[r];
        if (bytes * 4 > m_contentBytes) {
            out.kind = Lookup::Kind::Scan;
            out.records.clear();
        }
    }
    return out;
}

}  // namespace orlemis::search
