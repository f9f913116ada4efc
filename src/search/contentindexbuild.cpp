// Building the content index: every character and pair of every block counted, then each
// key's list written straight into place.
#include "contentindex.h"
#include "contentindexformat.h"

#include "keywordmatch.h"
#include "likefold.h"
#include "utf8.h"

#include <algorithm>
#include <atomic>
#include <new>

namespace orlemis::search {
namespace {

using namespace indexformat;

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

}  // namespace orlemis::search
