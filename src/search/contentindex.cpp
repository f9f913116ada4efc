#include "contentindex.h"

#include "keywordmatch.h"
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
// A bridging pair: a and b with only characters that the punctuation-blind search skips
// between them ("桂枝，芍藥" bridges 枝 and 芍). A key space of its own, above the others.
std::uint64_t bridgeKey(char32_t a, char32_t b) { return (std::uint64_t(1) << 62) | pairKey(a, b); }

// An open-addressing table from key to the last block that listed the key (so a key counts
// once a block) and one more word: while counting, the bytes of the key's list; while
// filling, the key's rank. Sixteen bytes a slot, at most 70% full.
class KeyTable {
public:
    static constexpr std::uint64_t Empty = ~std::uint64_t(0);
    static constexpr std::uint32_t NoBlock = std::numeric_limits<std::uint32_t>::max();
    struct Slot {
        std::uint64_t key = Empty;
        std::uint32_t lastBlock = NoBlock;
        std::uint32_t value = 0;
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
                if ((m_used + 1) * 10 > m_slots.size() * 7) {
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

    // Asks for the slot where `key` would be looked for first, ahead of find().
    void prefetch(std::uint64_t key) const { __builtin_prefetch(&m_slots[hash(key) & (m_slots.size() - 1)]); }

    std::vector<Slot>& allSlots() { return m_slots; }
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

std::size_t varintBytes(std::uint64_t v)
{
    std::size_t n = 1;
    while (v >= 0x80) {
        v >>= 7;
        ++n;
    }
    return n;
}

unsigned char* putVarint(unsigned char* p, std::uint64_t v)
{
    while (v >= 0x80) {
        *p++ = static_cast<unsigned char>(v | 0x80);
        v >>= 7;
    }
    *p++ = static_cast<unsigned char>(v);
    return p;
}

// Reads a varint of at most ten bytes that ends before `end`; false (and `p` unchanged)
// when it does not.
bool getVarint(const unsigned char*& p, const unsigned char* end, std::uint64_t& v)
{
    std::uint64_t out = 0;
    const unsigned char* q = p;
    for (int shift = 0; shift < 64 && q < end; shift += 7) {
        const unsigned char b = *q++;
        out |= std::uint64_t(b & 0x7F) << shift;
        if (!(b & 0x80)) {
            v = out;
            p = q;
            return true;
        }
    }
    return false;
}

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
        // The last character the punctuation-blind search keeps, and whether any were
        // skipped since.
        char32_t kept = 0;
        bool haveKept = false;
        bool skipped = false;
        std::uint32_t keptBlock = block;
        if (blockRecord)
            blockRecord->push_back(std::uint32_t(r));
        while (pos < text.size()) {
            if (pos - blockStart >= blockBytes) {
                ++block;
                blockStart = pos;
                if (blockRecord)
                    blockRecord->push_back(std::uint32_t(r));
            }
            const char32_t raw = nextCodePoint(text, pos);
            const char32_t c = jetFold(raw);
            visit(block, charKey(c));
            // The pair ending here belongs to the block where it starts.
            if (havePrevious)
                visit(previousBlock, pairKey(previous, c));
            if (isSkippedByPunctuationBlindSearch(raw)) {
                skipped = haveKept;
            } else {
                if (skipped)
                    visit(keptBlock, bridgeKey(kept, c));
                kept = c;
                keptBlock = block;
                haveKept = true;
                skipped = false;
            }
            previous = c;
            previousBlock = block;
            havePrevious = true;
        }
        ++block;
    }
    return true;
}

// Hands the keys to `visit` in batches, asking for each one's slot some keys ahead: the
// table is far larger than the processor's caches, and the lookups would otherwise wait
// for memory one after another.
template <typename Visit>
class Prefetching {
public:
    Prefetching(const KeyTable& table, Visit& visit) : m_table(table), m_visit(visit) {}
    ~Prefetching() { flush(); }
    void operator()(std::uint32_t block, std::uint64_t key)
    {
        m_batch[m_size++] = {block, key};
        if (m_size == Batch)
            flush();
    }
    void flush()
    {
        constexpr std::size_t Ahead = 12;
        for (std::size_t i = 0; i < std::min(Ahead, m_size); ++i)
            m_table.prefetch(m_batch[i].second);
        for (std::size_t i = 0; i < m_size; ++i) {
            if (i + Ahead < m_size)
                m_table.prefetch(m_batch[i + Ahead].second);
            m_visit(m_batch[i].first, m_batch[i].second);
        }
        m_size = 0;
    }

private:
    static constexpr std::size_t Batch = 512;
    const KeyTable& m_table;
    Visit& m_visit;
    std::pair<std::uint32_t, std::uint64_t> m_batch[Batch];
    std::size_t m_size = 0;
};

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

    // First pass: the bytes of each key's list. The table holds only the keys; the lists
    // are written straight into their final place by the second pass.
    KeyTable table;
    auto count = [&](std::uint32_t block, std::uint64_t key) {
        KeyTable::Slot& s = table.find(key);
        if (s.lastBlock != block) {
            s.value += std::uint32_t(varintBytes(s.lastBlock == KeyTable::NoBlock ? block : block - s.lastBlock - 1));
            s.lastBlock = block;
        }
    };
    bool counted = false;
    {
        Prefetching<decltype(count)> batched(table, count);
        counted = forEachKey(catalogue, blockBytes, cancel, batched, &index->m_ownBlockRecord);
    }
    if (!counted)
        return nullptr;

    // The keys in order; each bucket's entries (key gap, list bytes) written now, and each
    // key's cursor where its list goes.
    std::vector<std::uint64_t> keys;
    keys.reserve(table.size());
    for (const KeyTable::Slot& s : table.allSlots()) {
        if (s.key != KeyTable::Empty)
            keys.push_back(s.key);
    }
    std::sort(keys.begin(), keys.end());
    index->m_keyCount = keys.size();
    std::uint64_t total = 0;
    for (std::size_t k = 0; k < keys.size(); ++k) {
        const KeyTable::Slot& s = table.find(keys[k]);
        const std::uint64_t gap = k % BucketKeys == 0 ? 0 : keys[k] - keys[k - 1] - 1;
        total += varintBytes(gap) + varintBytes(s.value) + s.value;
    }
    index->m_ownLists.resize(total);
    // Each key's cursor: in its slot while the lists fit in 32 bits (they always do for a
    // store of up to 2 GB of content), else beside the table.
    const bool wide = total > std::numeric_limits<std::uint32_t>::max();
    std::vector<std::uint64_t> cursors(wide ? keys.size() : 0);
    unsigned char* out = index->m_ownLists.data();
    for (std::size_t k = 0; k < keys.size(); ++k) {
        KeyTable::Slot& s = table.find(keys[k]);
        if (k % BucketKeys == 0) {
            index->m_ownBucketKeys.push_back(keys[k]);
            index->m_ownBucketOffsets.push_back(std::uint64_t(out - index->m_ownLists.data()));
        }
        out = putVarint(out, k % BucketKeys == 0 ? 0 : keys[k] - keys[k - 1] - 1);
        out = putVarint(out, s.value);
        const std::uint64_t at = std::uint64_t(out - index->m_ownLists.data());
        out += s.value;
        if (wide) {
            cursors[k] = at;
            s.value = std::uint32_t(k);
        } else {
            s.value = std::uint32_t(at);
        }
        s.lastBlock = KeyTable::NoBlock;
    }
    index->m_ownBucketOffsets.push_back(total);
    std::vector<std::uint64_t>().swap(keys);

    // Second pass: the lists themselves, in block order.
    unsigned char* lists = index->m_ownLists.data();
    auto fill = [&](std::uint32_t block, std::uint64_t key) {
        KeyTable::Slot& s = table.find(key);
        if (s.lastBlock != block) {
            const std::uint64_t v = s.lastBlock == KeyTable::NoBlock ? block : block - s.lastBlock - 1;
            if (wide) {
                std::uint64_t& at = cursors[s.value];
                at = std::uint64_t(putVarint(lists + at, v) - lists);
            } else {
                s.value = std::uint32_t(putVarint(lists + s.value, v) - lists);
            }
            s.lastBlock = block;
        }
    };
    bool filled = false;
    {
        Prefetching<decltype(fill)> batched(table, fill);
        filled = forEachKey(catalogue, blockBytes, cancel, batched, nullptr);
    }
    if (!filled)
        return nullptr;
    index->useOwnParts();
    return index;
}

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

std::span<const unsigned char> ContentIndex::listOf(std::uint64_t key) const
{
    const auto it = std::upper_bound(m_bucketKeys.begin(), m_bucketKeys.end(), key);
    if (it == m_bucketKeys.begin())
        return {};
    const std::size_t b = std::size_t(it - m_bucketKeys.begin()) - 1;
    const unsigned char* p = m_lists.data() + m_bucketOffsets[b];
    const unsigned char* end = m_lists.data() + m_bucketOffsets[b + 1];
    const std::uint64_t entries = std::min<std::uint64_t>(BucketKeys, m_keyCount - std::uint64_t(b) * BucketKeys);
    std::uint64_t current = m_bucketKeys[b];
    for (std::uint64_t e = 0; e < entries; ++e) {
        std::uint64_t gap = 0;
        std::uint64_t bytes = 0;
        if (!getVarint(p, end, gap) || !getVarint(p, end, bytes) || bytes > std::uint64_t(end - p))
            return {};
        if (e > 0)
            current += gap + 1;
        if (current == key)
            return {p, std::size_t(bytes)};
        if (current > key)
            return {};
        p += bytes;
    }
    return {};
}

std::size_t ContentIndex::listBytes(std::uint64_t key) const { return listOf(key).size(); }

std::vector<std::uint32_t> ContentIndex::recordsOf(std::uint64_t key) const
{
    std::vector<std::uint32_t> records;
    const std::span<const unsigned char> list = listOf(key);
    const unsigned char* p = list.data();
    const unsigned char* end = p + list.size();
    const std::uint64_t blocks = m_blockRecord.size();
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
        const std::uint32_t r = m_blockRecord[block];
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
    auto common = [this](std::uint64_t key) { return listBytes(key) * 4 > m_blockRecord.size(); };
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
              [this](std::uint64_t a, std::uint64_t b) { return listBytes(a) < listBytes(b); });
    if (common(keys.front()))
        return out;
    out.kind = Lookup::Kind::Candidates;
    out.records = recordsOf(keys.front());
    for (std::size_t i = 1; i < keys.size() && !out.records.empty(); ++i)
        out.records = intersect(out.records, recordsOf(keys[i]));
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
