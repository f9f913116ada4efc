// Building the content index: every character and pair of every block counted, then each
// key's list written straight into place. The keys are shared out between threads by a hash
// of the key: each thread reads all the text but counts and writes only its own keys, so the
// threads' tables are apart and their lists land in parts of the output no other thread
// writes. The result is the same whatever the number of threads.
#include "search/index/contentindex.h"
#include "search/index/contentindexformat.h"
#include "search/index/contentindexkeytable.h"

#include "search/query/keywordmatch.h"
#include "search/query/likefold.h"
#include "search/base/utf8.h"
#include "search/base/workshare.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <new>

namespace orlemis::search {
namespace {

using namespace indexformat;
using namespace indexbuild;

// The thread that owns a key: from the hash's high bits, which the tables' slots do not use.
unsigned ownerOf(std::uint64_t key, unsigned threads) { return unsigned(((mix(key) >> 48) * threads) >> 16); }

// Whether each folded character (by code point) is common, as isCommonWeight decides:
// its skip pairs with other common characters are listed. Empty: none is.
using CommonCharacters = std::vector<std::uint8_t>;

// Calls visit(block, key) for every character and pair of every block, the first and last
// character of every record, and the skip pairs of the characters `common` marks.
// Returns false when `cancel` was set on the way.
template <typename Visit>
bool forEachKey(const Catalogue& catalogue, std::size_t blockBytes, const std::atomic<bool>* cancel,
                Visit&& visit, std::vector<std::uint32_t>* blockRecord, const CommonCharacters& common)
{
    auto isCommon = [&common](char32_t c) { return c < common.size() && common[c]; };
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
        // The two characters before the previous one (for the skip pairs), common or not.
        char32_t before[MaxSkipBetween] = {};
        std::uint32_t beforeBlock[MaxSkipBetween] = {};
        bool beforeCommon[MaxSkipBetween] = {};
        std::size_t seen = 0;  // characters of the record so far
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
            const char32_t c = jetFoldFast(raw);
            visit(block, charKey(c));
            if (seen == 0)
                visit(block, firstKey(c));
            // The pair ending here belongs to the block where it starts; so do skip pairs.
            if (havePrevious)
                visit(previousBlock, pairKey(previous, c));
            const bool commonHere = isCommon(c);
            for (std::size_t k = 0; k < MaxSkipBetween && k + 1 < seen; ++k) {
                if (commonHere && beforeCommon[k])
                    visit(beforeBlock[k], skipKey(before[k], c, int(k) + 1));
            }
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
            for (std::size_t k = MaxSkipBetween - 1; k > 0; --k) {
                before[k] = before[k - 1];
                beforeBlock[k] = beforeBlock[k - 1];
                beforeCommon[k] = beforeCommon[k - 1];
            }
            before[0] = previous;
            beforeBlock[0] = previousBlock;
            beforeCommon[0] = havePrevious && isCommon(previous);
            previous = c;
            previousBlock = block;
            havePrevious = true;
            ++seen;
        }
        visit(previousBlock, lastKey(previous));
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
    // Takes the key when `keep` says so, without a branch on it: which keys a thread keeps
    // follows no pattern the processor could predict.
    void offer(std::uint32_t block, std::uint64_t key, bool keep)
    {
        m_batch[m_size] = {block, key};
        m_size += keep ? 1 : 0;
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

// One pass of thread `t` over the text: visit(block, key) for the keys it owns, its table's
// slots asked for ahead. False when `cancel` was set on the way.
template <typename Visit>
bool passOverOwnKeys(const Catalogue& catalogue, std::size_t blockBytes, const std::atomic<bool>* cancel,
                     KeyTable& table, unsigned t, unsigned threads, Visit& visit,
                     std::vector<std::uint32_t>* blockRecord, const CommonCharacters& common)
{
    Prefetching<Visit> batched(table, visit);
    auto own = [&](std::uint32_t block, std::uint64_t key) { batched.offer(block, key, ownerOf(key, threads) == t); };
    const bool done = forEachKey(catalogue, blockBytes, cancel, own, blockRecord, common);
    batched.flush();
    return done;
}

// The common characters: every character's list weighed as its gaps would be written
// (the same bytes the lookups read back from the list's header). False when `cancel` was
// set on the way.
bool findCommonCharacters(const Catalogue& catalogue, std::size_t blockBytes, const std::atomic<bool>* cancel,
                          CommonCharacters& common)
{
    struct Weight {
        std::uint32_t lastBlock = KeyTable::NoBlock;
        std::uint32_t bytes = 0;
    };
    std::vector<Weight> weights(0x110000);
    std::uint32_t blocks = 0;
    auto count = [&](std::uint32_t block, std::uint64_t key) {
        blocks = std::max(blocks, block + 1);
        if (key >= (std::uint64_t(1) << 42) || (key & 0x1FFFFF) != 0x1FFFFF)
            return;
        const std::size_t c = std::size_t(key >> 21);
        if (c >= weights.size())
            weights.resize(c + 1);
        Weight& w = weights[c];
        if (w.lastBlock != block) {
            w.bytes += std::uint32_t(gapBytes(w.lastBlock, block));
            w.lastBlock = block;
        }
    };
    if (!forEachKey(catalogue, blockBytes, cancel, count, nullptr, CommonCharacters()))
        return false;
    common.assign(weights.size(), 0);
    for (std::size_t c = 0; c < weights.size(); ++c)
        common[c] = isCommonWeight(weights[c].bytes, blocks);
    return true;
}

unsigned buildThreads(unsigned asked, std::uint64_t contentBytes)
{
    // Each thread reads the whole text: two pay for it from a megabyte of it on, more do not.
    if (asked == 0 && contentBytes < (std::uint64_t(1) << 20))
        return 1;
    return unsigned(threadCount(int(std::min(asked, unsigned(MostThreads))), 2));
}

}  // namespace

std::shared_ptr<const ContentIndex> ContentIndex::build(const Catalogue& catalogue, std::size_t blockBytes,
                                                        const std::atomic<bool>* cancel, unsigned threads)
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
    threads = buildThreads(threads, index->m_contentBytes);

    CommonCharacters common;
    if (!findCommonCharacters(catalogue, blockBytes, cancel, common))
        return nullptr;

    // First pass: the bytes of each key's list. The tables hold only the keys; the lists
    // are written straight into their final place by the second pass.
    std::vector<KeyTable> tables(threads);
    std::atomic<bool> stopped = false;
    runOnThreads(int(threads), [&](unsigned t) {
        KeyTable& table = tables[t];
        auto count = [&](std::uint32_t block, std::uint64_t key) {
            KeyTable::Slot& s = table.find(key);
            if (s.lastBlock != block) {
                s.value += std::uint32_t(gapBytes(s.lastBlock, block));
                s.lastBlock = block;
            }
        };
        if (!passOverOwnKeys(catalogue, blockBytes, cancel, table, t, threads, count,
                             t == 0 ? &index->m_ownBlockRecord : nullptr, common))
            stopped = true;
    });
    if (stopped)
        return nullptr;

    // A key in more blocks than one in eight has its list written as one bit a block, when
    // that is shorter than the gaps; its entry keeps the bytes the gaps would have taken.
    const std::uint64_t blocks = index->m_ownBlockRecord.size();
    const bool bitmaps = blocks < KeyTable::Bitmap;

    // The keys in order, each thread sorting its own before they are merged, and the bytes
    // of the lists with their entries (key gap, header).
    std::vector<std::size_t> firstKey{0};
    for (const KeyTable& table : tables)
        firstKey.push_back(firstKey.back() + table.size());
    using Keys = std::vector<std::uint64_t, MappedAllocator<std::uint64_t>>;
    Keys keys(firstKey.back());
    std::vector<std::uint64_t> listsBytes(threads);
    runOnThreads(int(threads), [&](unsigned t) {
        auto k = keys.begin() + std::ptrdiff_t(firstKey[t]);
        for (const KeyTable::Slot& s : tables[t].allSlots()) {
            if (s.key != KeyTable::Empty) {
                *k++ = s.key;
                const EntryShape e = entryShape(s.value, blocks, bitmaps);
                listsBytes[t] += varintBytes(e.header) + e.payload;
            }
        }
        std::sort(keys.begin() + std::ptrdiff_t(firstKey[t]), k);
    });
    for (unsigned t = 1; t < threads; ++t) {
        Keys merged(keys.size());
        const auto next = keys.begin() + std::ptrdiff_t(firstKey[t]);
        const auto after = keys.begin() + std::ptrdiff_t(firstKey[t + 1]);
        std::copy(after, keys.end(), std::merge(keys.begin(), next, next, after, merged.begin()));
        keys.swap(merged);
    }
    auto slotOf = [&](std::uint64_t key) -> KeyTable::Slot& { return tables[ownerOf(key, threads)].find(key); };
    index->m_keyCount = keys.size();
    std::uint64_t total = 0;
    for (std::uint64_t b : listsBytes)
        total += b;
    for (std::size_t k = 0; k < keys.size(); ++k)
        total += varintBytes(keyGap(k ? keys[k - 1] : 0, keys[k], k, BucketKeys));
    index->m_ownLists.resize(total);
    // Each key's cursor: in its slot while the lists fit in 32 bits (they always do for a
    // store of up to 2 GB of content), else beside the tables.
    const bool wide = total > std::numeric_limits<std::uint32_t>::max();
    std::vector<std::uint64_t> cursors(wide ? keys.size() : 0);
    unsigned char* out = index->m_ownLists.data();
    constexpr std::size_t Ahead = 8;
    for (std::size_t k = 0; k < keys.size(); ++k) {
        if (k + Ahead < keys.size())
            tables[ownerOf(keys[k + Ahead], threads)].prefetch(keys[k + Ahead]);
        KeyTable::Slot& s = slotOf(keys[k]);
        if (k % BucketKeys == 0) {
            index->m_ownBucketKeys.push_back(keys[k]);
            index->m_ownBucketOffsets.push_back(std::uint64_t(out - index->m_ownLists.data()));
        }
        const EntryShape e = entryShape(s.value, blocks, bitmaps);
        out = putEntryHead(out, keyGap(k ? keys[k - 1] : 0, keys[k], k, BucketKeys), e);
        const std::uint64_t at = std::uint64_t(out - index->m_ownLists.data());
        out += e.payload;
        if (wide) {
            cursors[k] = at;
            s.value = std::uint32_t(k);
        } else {
            s.value = std::uint32_t(at);
        }
        s.lastBlock = e.bitmap() ? KeyTable::Bitmap : KeyTable::NoBlock;
    }
    index->m_ownBucketOffsets.push_back(total);
    Keys().swap(keys);

    // Second pass: the lists themselves, in block order; each thread writes only the
    // lists of its own keys.
    unsigned char* lists = index->m_ownLists.data();
    runOnThreads(int(threads), [&](unsigned t) {
        KeyTable& table = tables[t];
        auto fill = [&](std::uint32_t block, std::uint64_t key) {
            KeyTable::Slot& s = table.find(key);
            if (s.lastBlock == KeyTable::Bitmap) {
                const std::uint64_t at = wide ? cursors[s.value] : s.value;
                setBit(lists + at, block);
            } else if (s.lastBlock != block) {
                if (wide) {
                    std::uint64_t& at = cursors[s.value];
                    at = std::uint64_t(putGap(lists + at, s.lastBlock, block) - lists);
                } else {
                    s.value = std::uint32_t(putGap(lists + s.value, s.lastBlock, block) - lists);
                }
                s.lastBlock = block;
            }
        };
        if (!passOverOwnKeys(catalogue, blockBytes, cancel, table, t, threads, fill, nullptr, common))
            stopped = true;
    });
    if (stopped)
        return nullptr;
    index->useOwnParts();
    return index;
}

}  // namespace orlemis::search
