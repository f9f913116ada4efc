#pragma once
// The needles of one scan pass (cataloguescan.h), laid out for the search: the needles of
// the patterns in sets of up to MaxNeedles for findAnyBytes, a pattern's needles all in
// one set; when there are many, those of three bytes or more in a table keyed by their
// first three bytes; and the patterns without usable needles, matched record by record.

#include "search/base/bytesearchneedle.h"
#include "search/query/likescanner.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace orlemis::search {

// The UTF-8 needle at p, its ASCII letters (given in lower case) matching either case
// when fold is set.
inline bool needleAt(const char* p, const NeedleBytes& n)
{
    if (!n.foldAscii)
        return std::memcmp(p, n.data, n.size) == 0;
    for (std::size_t i = 0; i < n.size; ++i) {
        const auto a = static_cast<unsigned char>(p[i]);
        const auto b = static_cast<unsigned char>(n.data[i]);
        if (b >= 'a' && b <= 'z' ? (a | 0x20) != b : a != b)
            return false;
    }
    return true;
}

// Many needles of at least three bytes, found by their first three: every position of
// the text is looked up, first in a bit array (a hash of the three bytes), then in an
// open-addressed table of the three bytes themselves, which gives the needles that start
// with them. Folded letters among the first three bytes are entered in every case.
struct NeedleTable {
    static constexpr unsigned FilterBits = 18;
    std::vector<std::uint64_t> filter = std::vector<std::uint64_t>((std::size_t(1) << FilterBits) / 64, 0);
    struct Slot {
        std::uint32_t key = 0;  // 0: empty (needles hold no NUL)
        std::uint32_t begin = 0;
        std::uint32_t end = 0;
    };
    std::vector<Slot> slots;
    std::vector<std::uint32_t> ids;  // needle numbers, grouped by slot

    static std::uint32_t keyAt(const char* p)
    {
        return std::uint32_t(static_cast<unsigned char>(p[0])) | std::uint32_t(static_cast<unsigned char>(p[1])) << 8
               | std::uint32_t(static_cast<unsigned char>(p[2])) << 16;
    }
    static std::uint32_t hash(std::uint32_t key) { return key * 0x9E3779B1u; }
    bool mayStart(std::uint32_t key) const
    {
        const std::uint32_t h = hash(key) >> (32 - FilterBits);
        return filter[h / 64] & (std::uint64_t(1) << (h % 64));
    }
    const Slot* find(std::uint32_t key) const
    {
        const std::size_t mask = slots.size() - 1;
        for (std::size_t i = hash(key) & mask;; i = (i + 1) & mask) {
            if (slots[i].key == key)
                return &slots[i];
            if (slots[i].key == 0)
                return nullptr;
        }
    }

    void build(const std::vector<NeedleBytes>& needles);

};

// The patterns of one pass, their needles in sets for findAnyBytes, or, when there are
// many, those of three bytes or more in a table.
struct PassPlan {
    struct Set {
        std::vector<NeedleBytes> needles;
        std::vector<std::size_t> scannerOf;  // for needles[i]: its pattern (index into scanners)
        std::vector<bool> decides;           // for needles[i]: finding it is the answer
        std::vector<std::size_t> scanners;   // the patterns of the set
        std::vector<std::uint32_t> maskOf;   // for scanners[k]: the bits of its needles
    };
    std::vector<Set> sets;
    Set many;  // the needles of the table (maskOf unused)
    NeedleTable table;
    std::vector<std::size_t> general;  // patterns without needles

    // More needles than this, and those of three bytes or more go to the table.
    static constexpr std::size_t TableFrom = 4 * MaxNeedles;

    explicit PassPlan(const std::vector<const LikeScanner*>& scanners);

};

}  // namespace orlemis::search
