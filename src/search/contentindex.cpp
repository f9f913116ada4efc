#include "contentindex.h"

#include "likefold.h"
#include "likepattern.h"
#include "utf8.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <new>
#include <optional>
#include <string_view>

namespace orlemis::search {
namespace {

// The most character pairs one position of a pattern may expand into.
constexpr std::size_t MaxPairsPerPosition = 64;
// The most characters a class may have to be looked up as alternatives.
constexpr std::size_t MaxClassSize = 8;

// Keys: a character c is c << 21 | 0x1FFFFF (no code point is 0x1FFFFF); a pair (a, b)
// is a << 21 | b. Invalid bytes decode to 0xDC00 + byte, below 2^21 as well.
std::uint64_t charKey(char32_t c) { return (std::uint64_t(c) << 21) | 0x1FFFFF; }
std::uint64_t pairKey(char32_t a, char32_t b) { return (std::uint64_t(a) << 21) | std::uint64_t(b); }

// An open-addressing table from key to a count or cursor, and the last block that
// added the key (so a key counts once a block).
class KeyTable {
public:
    static constexpr std::uint64_t Empty = ~std::uint64_t(0);
    struct Slot {
        std::uint64_t key = Empty;
        std::uint64_t value = 0;
        std::uint32_t lastBlock = std::numeric_limits<std::uint32_t>::max();
    };

    KeyTable() : m_slots(std::size_t(1) << 16) {}

    Slot& find(std::uint64_t key)
    {
        std::size_t mask = m_slots.size() - 1;
        std::size_t i = hash(key) & mask;
        for (;;) {
            Slot& s = m_slots[i];
            if (s.key == key)
                return s;
            if (s.key == Empty) {
                if ((m_used + 1) * 2 > m_slots.size()) {
                    grow();
                    return find(key);
                }
                ++m_used;
                s.key = key;
                return s;
            }
            i = (i + 1) & mask;
        }
    }

    std::vector<Slot>& slots() { return m_slots; }
    std::size_t size() const { return m_used; }

private:
    static std::size_t hash(std::uint64_t k)
    {
        k ^= k >> 33;
        k *= 0xff51afd7ed558ccdULL;
        k ^= k >> 33;
        return std::size_t(k);
    }

    void grow()
    {
        std::vector<Slot> old(m_slots.size() * 2);
        old.swap(m_slots);
        const std::size_t mask = m_slots.size() - 1;
        for (const Slot& s : old) {
            if (s.key == Empty)
                continue;
            std::size_t i = hash(s.key) & mask;
            while (m_slots[i].key != Empty)
                i = (i + 1) & mask;
            m_slots[i] = s;
        }
    }

    std::vector<Slot> m_slots;
    std::size_t m_used = 0;
};

// Calls visit(block, key) for every character and pair of every block.
// Returns false when `cancel` was set on the way.
template <typename Visit>
bool forEachKey(const Catalogue& catalogue, std::size_t blockBytes, const std::atomic<bool>* cancel,
                Visit&& visit, std::vector<std::uint32_t>* blockRecord)
{
    std::uint32_t block = 0;
    for (std::size_t r = 0; r < catalogue.size(); ++r) {
        if (cancel && r % 1024 == 0 && cancel->load(std::memory_order_relaxed))
            return false;
        const Catalogue::Value v = catalogue.content(r);
        if (!v || v->empty())
            continue;
        const std::string_view text = *v;
        std::size_t pos = 0;
        std::size_t blockStart = 0;
        char32_t previous = 0;
        bool havePrevious = false;
        std::uint32_t previousBlock = block;
        if (blockRecord)
            blockRecord->push_back(std::uint32_t(r));
        while (pos < text.size()) {
            if (pos - blockStart >= blockBytes) {
                ++block;
                blockStart = pos;
                if (blockRecord)
                    blockRecord->push_back(std::uint32_t(r));
            }
            const char32_t c = jetFold(nextCodePoint(text, pos));
            visit(block, charKey(c));
            // The pair ending here belongs to the block where it starts.
            if (havePrevious)
                visit(previousBlock, pairKey(previous, c));
            previous = c;
            previousBlock = block;
            havePrevious = true;
        }
        ++block;
    }
    return true;
}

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
        if (t.kind != LikeToken::Kind::Class || t.negated)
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
        positions.push_back(std::move(members));
    }
    if (positions.empty())
        return std::nullopt;
    return positions;
}

}  // namespace

std::shared_ptr<const ContentIndex> ContentIndex::build(const Catalogue& catalogue, std::size_t blockBytes,
                                                        const std::atomic<bool>* cancel)
{
    blockBytes = std::max<std::size_t>(blockBytes, 1);
    std::shared_ptr<ContentIndex> index(new ContentIndex);
    index->m_ownRecordBytes.resize(catalogue.size());
    for (std::size_t r = 0; r < catalogue.size(); ++r) {
        if (const Catalogue::Value v = catalogue.content(r)) {
            index->m_ownRecordBytes[r] = std::uint32_t(v->size());
            index->m_contentBytes += v->size();
        }
    }

    // First pass: how many blocks list each key.
    KeyTable table;
    std::uint64_t total = 0;
    const bool counted = forEachKey(
        catalogue, blockBytes, cancel,
        [&](std::uint32_t block, std::uint64_t key) {
            KeyTable::Slot& s = table.find(key);
            if (s.lastBlock != block) {
                s.lastBlock = block;
                ++s.value;
                ++total;
            }
        },
        &index->m_ownBlockRecord);
    if (!counted)
        return nullptr;

    // The keys in order, each with where its list starts.
    std::vector<KeyTable::Slot*> ordered;
    ordered.reserve(table.size());
    for (KeyTable::Slot& s : table.slots()) {
        if (s.key != KeyTable::Empty)
            ordered.push_back(&s);
    }
    std::sort(ordered.begin(), ordered.end(), [](const KeyTable::Slot* a, const KeyTable::Slot* b) {
        return a->key < b->key;
    });
    index->m_ownKeys.reserve(ordered.size());
    index->m_ownOffsets.reserve(ordered.size() + 1);
    std::uint64_t offset = 0;
    for (KeyTable::Slot* s : ordered) {
        index->m_ownKeys.push_back(s->key);
        index->m_ownOffsets.push_back(offset);
        offset += s->value;
        s->value = index->m_ownOffsets.back();  // now the cursor where the next block goes
        s->lastBlock = std::numeric_limits<std::uint32_t>::max();
    }
    index->m_ownOffsets.push_back(offset);
    std::vector<KeyTable::Slot*>().swap(ordered);

    // Second pass: the lists themselves, in block order.
    index->m_ownPostings.resize(total);
    const bool filled = forEachKey(
        catalogue, blockBytes, cancel,
        [&](std::uint32_t block, std::uint64_t key) {
            KeyTable::Slot& s = table.find(key);
            if (s.lastBlock != block) {
                s.lastBlock = block;
                index->m_ownPostings[s.value++] = block;
            }
        },
        nullptr);
    if (!filled)
        return nullptr;
    index->useOwnParts();
    return index;
}

void ContentIndex::useOwnParts()
{
    m_keys = m_ownKeys;
    m_offsets = m_ownOffsets;
    m_postings = m_ownPostings;
    m_blockRecord = m_ownBlockRecord;
    m_recordBytes = m_ownRecordBytes;
}

std::size_t ContentIndex::bytes() const
{
    return m_keys.size() * sizeof(std::uint64_t) + m_offsets.size() * sizeof(std::uint64_t)
           + m_postings.size() * sizeof(std::uint32_t) + m_blockRecord.size() * sizeof(std::uint32_t)
           + m_recordBytes.size() * sizeof(std::uint32_t);
}

std::size_t ContentIndex::postingCount(std::uint64_t key) const
{
    const auto it = std::lower_bound(m_keys.begin(), m_keys.end(), key);
    if (it == m_keys.end() || *it != key)
        return 0;
    const std::size_t k = std::size_t(it - m_keys.begin());
    return std::size_t(m_offsets[k + 1] - m_offsets[k]);
}

std::vector<std::uint32_t> ContentIndex::recordsOf(std::uint64_t key) const
{
    std::vector<std::uint32_t> records;
    const auto it = std::lower_bound(m_keys.begin(), m_keys.end(), key);
    if (it == m_keys.end() || *it != key)
        return records;
    const std::size_t k = std::size_t(it - m_keys.begin());
    records.reserve(std::size_t(m_offsets[k + 1] - m_offsets[k]));
    for (std::uint64_t i = m_offsets[k]; i < m_offsets[k + 1]; ++i) {
        const std::uint32_t r = m_blockRecord[m_postings[i]];
        if (records.empty() || records.back() != r)
            records.push_back(r);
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
    auto common = [this](std::uint64_t key) { return postingCount(key) * 4 > m_blockRecord.size(); };
    if (run.size() == 1) {
        if (common(charKey(run[0])))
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
    std::sort(keys.begin(), keys.end(),
              [this](std::uint64_t a, std::uint64_t b) { return postingCount(a) < postingCount(b); });
    if (common(keys.front()))
        return out;
    out.kind = Lookup::Kind::Candidates;
    out.records = recordsOf(keys.front());
    for (std::size_t i = 1; i < keys.size() && !out.records.empty(); ++i)
        out.records = intersect(out.records, recordsOf(keys[i]));
    return out;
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
        if (const auto& run = pattern.requiredRun()) {
            std::vector<char32_t> chars;
            std::size_t pos = 0;
            while (pos < run->bytes.size())
                chars.push_back(jetFold(nextCodePoint(run->bytes, pos)));
            out = lookupRun(chars);
        }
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
