/*
 * Lays out the needles of one scan pass. PassPlan gathers every pattern's needles first, then
 * files each pattern whole in one of three places: the general list, the shared table, or a small
 * set for findAnyBytes. NeedleTable::build then indexes the table's needles by their first three
 * bytes, so it runs once, after every tabled needle has been collected.
 */
#include "search/engine/passplan.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

namespace orlemis::search {

void NeedleTable::build(const std::vector<NeedleBytes>& needles)
{
    std::vector<std::pair<std::uint32_t, std::uint32_t>> keyed;  // (key, needle)
    for (std::size_t i = 0; i < needles.size(); ++i) {
        const NeedleBytes& n = needles[i];
        // With folding, each lower-case letter among the first three bytes doubles the heads,
        // because needleAt accepts either case. For example "abc" yields 8 heads and "a1c" yields
        // 4.
        std::vector<std::string> heads{std::string(n.data, 3)};
        for (std::size_t b = 0; b < 3 && n.foldAscii; ++b) {
            const char c = n.data[b];
            if (c < 'a' || c > 'z')
                continue;
            const std::size_t had = heads.size();
            for (std::size_t h = 0; h < had; ++h) {
                std::string upper = heads[h];
                upper[b] = char(c - 32);
                heads.push_back(std::move(upper));
            }
        }
        for (const std::string& head : heads)
            keyed.emplace_back(keyAt(head.data()), std::uint32_t(i));
    }
    // Sorting brings equal keys together, so each key takes one slot covering a contiguous run of
    // ids.
    std::sort(keyed.begin(), keyed.end());
    // The capacity is a power of two at least twice the number of entries, so the mask works and
    // probing always reaches an empty slot. For example 40 entries: 16, 32, 64, 128.
    std::size_t capacity = 16;
    while (capacity < keyed.size() * 2)
        capacity *= 2;
    slots.assign(capacity, Slot());
    for (std::size_t i = 0; i < keyed.size();) {
        const std::uint32_t key = keyed[i].first;
        Slot slot{key, std::uint32_t(ids.size()), 0};
        for (; i < keyed.size() && keyed[i].first == key; ++i)
            ids.push_back(keyed[i].second);
        slot.end = std::uint32_t(ids.size());
        // Linear probing, as in find. A key of 0 can mark an empty slot because needles hold no
        // NUL, so no head packs to 0.
        std::size_t at = hash(key) & (capacity - 1);
        while (slots[at].key != 0)
            at = (at + 1) & (capacity - 1);
        slots[at] = slot;
        // Sets the bit that mayStart tests, taken from the top FilterBits bits of the same hash.
        const std::uint32_t h = hash(key) >> (32 - FilterBits);
        filter[h / 64] |= std::uint64_t(1) << (h % 64);
    }
}

PassPlan::PassPlan(const std::vector<const LikeScanner*>& scanners)
{
    // All needles are read before any pattern is placed, because whether a pattern goes to the
    // table depends on the pass's total needle count.
    std::vector<std::vector<LikeScanner::Needle>> all;
    std::size_t count = 0;
    for (const LikeScanner* scanner : scanners) {
        all.push_back(scanner->needles());
        count += all.back().size();
    }
    for (std::size_t i = 0; i < scanners.size(); ++i) {
        const std::vector<LikeScanner::Needle>& needles = all[i];
        // A needle with a NUL could span two records (each ends in one): those
        // patterns, and empty needles, are matched record by record.
        const bool usable = !needles.empty() && needles.size() <= MaxNeedles
                            && std::all_of(needles.begin(), needles.end(), [](const LikeScanner::Needle& n) {
                                   return !n.bytes.empty() && n.bytes.find('\0') == std::string_view::npos;
                               });
        if (!usable) {
            general.push_back(i);
            continue;
        }
        // A pattern is tabled only when the pass has more than TableFrom needles and every one of
        // its own needles is at least three bytes long.
        const bool tabled = count > TableFrom && std::all_of(needles.begin(), needles.end(), [](const auto& n) {
                                return n.bytes.size() >= 3;
                            });
        // A new set is opened when there is none or this pattern would push the last one past
        // MaxNeedles, which keeps each pattern's needles in one set.
        if (!tabled && (sets.empty() || sets.back().needles.size() + needles.size() > MaxNeedles))
            sets.emplace_back();
        Set& set = tabled ? many : sets.back();
        std::uint32_t mask = 0;
        for (const LikeScanner::Needle& n : needles) {
            // The bit is the needle's position in its set, below MaxNeedles. Tabled needles leave
            // their pattern's mask at 0.
            if (!tabled)
                mask |= std::uint32_t(1) << set.needles.size();
            set.needles.push_back(NeedleBytes{n.bytes.data(), n.bytes.size(), n.foldAscii});
            // The scanners list is not yet extended, so its size is the index this pattern
            // receives at the push below.
            set.scannerOf.push_back(set.scanners.size());
            set.decides.push_back(n.decides);
        }
        set.scanners.push_back(i);
        set.maskOf.push_back(mask);
    }
    if (!many.needles.empty())
        table.build(many.needles);
}

}  // namespace orlemis::search
