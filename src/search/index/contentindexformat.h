#pragma once
// The content index's keys and list encoding, shared by its build (contentindexbuild.cpp),
// which writes the lists, and its lookups (contentindex.cpp), which read them.
//
// The lists, in buckets of ContentIndex::BucketKeys keys in key order (the index keeps each
// bucket's first key and where it starts); per key, an entry:
//   varint key gap   0 for the bucket's first key, else the key minus the previous one minus 1
//   varint header    the bytes of the list as gaps, times two, plus one when it is a bitmap
//   the list         as gaps: varint first block, then varint gap - 1 to each next block;
//                    as a bitmap (when that is shorter): (blocks + 7) / 8 bytes, bit k of
//                    byte i set for block 8i + k
// Varints are little-endian groups of 7 bits, the high bit set on every byte but the last.
//
//   blocks 3, 4, 9 of 100:  gaps 3, 0, 4 -> list 03 00 04, header 06
//   blocks 0..7 of 8:       gaps take 8 bytes, a bitmap 1 -> list FF, header 11 (8 * 2 + 1)
//
// The store cache keeps these bytes as they are: a change of the layout takes a new
// ListFormat (and with it a new cache file version).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace orlemis::search::indexformat {

inline constexpr int ListFormat = 1;

// The most character pairs one position of a pattern may expand into.
inline constexpr std::size_t MaxPairsPerPosition = 64;
// The most characters a class may have to be looked up as alternatives.
inline constexpr std::size_t MaxClassSize = 8;

// Keys: a character c is c << 21 | 0x1FFFFF (no code point is 0x1FFFFF); a pair (a, b)
// is a << 21 | b. Invalid bytes decode to 0xDC00 + byte, below 2^21 as well.
inline std::uint64_t charKey(char32_t c) { return (std::uint64_t(c) << 21) | 0x1FFFFF; }
inline std::uint64_t pairKey(char32_t a, char32_t b) { return (std::uint64_t(a) << 21) | std::uint64_t(b); }
// A bridging pair: a and b with only characters that the punctuation-blind search skips
// between them ("桂枝，芍藥" bridges 枝 and 芍). A key space of its own, above the others.
inline std::uint64_t bridgeKey(char32_t a, char32_t b) { return (std::uint64_t(1) << 62) | pairKey(a, b); }
// A skip pair: a, then `between` (1 or 2) characters of any kind, then b ("中x湯" holds the
// skip pair (中, 湯) with one between). A key space for each distance, below the bridging
// pairs. Listed only when both characters are common (isCommonWeight of their lists), so
// that the index stays small: a rarer character's own list already narrows a search down.
inline constexpr int MaxSkipBetween = 2;
inline std::uint64_t skipKey(char32_t a, char32_t b, int between)
{
    return (std::uint64_t(between) << 58) | pairKey(a, b);
}
// The first and the last character of a record's content, for a pattern that needs a
// character before or after a literal (%_中%, %咳[!嗽]%): an occurrence at the record's
// edge has none there.
inline std::uint64_t firstKey(char32_t c) { return (std::uint64_t(3) << 58) | charKey(c); }
inline std::uint64_t lastKey(char32_t c) { return (std::uint64_t(4) << 58) | charKey(c); }
// A character is common when its list, counted in the bytes of its gaps, is longer than
// two thirds of all blocks; the skip pairs of two common characters are listed. (One in
// two would add 0.21 times the content to the index of a store of dense medical text, one
// in sixteen 0.9 times.) The build and the lookups both decide by this one test, from the
// same list weights.
inline bool isCommonWeight(std::uint64_t weight, std::uint64_t blocks) { return weight * 3 > blocks * 2; }

inline std::size_t varintBytes(std::uint64_t v)
{
    std::size_t n = 1;
    while (v >= 0x80) {
        v >>= 7;
        ++n;
    }
    return n;
}

inline unsigned char* putVarint(unsigned char* p, std::uint64_t v)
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
inline bool getVarint(const unsigned char*& p, const unsigned char* end, std::uint64_t& v)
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

// Writing a list: the build counts each key's gaps first (gapBytes), then lays out the
// entries (entryShape, putEntryHead) and fills the lists in block order (putGap, setBit).

// In place of the last block before a list's first.
inline constexpr std::uint32_t NoBlock = 0xFFFFFFFF;
inline std::uint64_t gapOf(std::uint32_t last, std::uint32_t block) { return last == NoBlock ? block : block - last - 1; }
inline std::size_t gapBytes(std::uint32_t last, std::uint32_t block) { return varintBytes(gapOf(last, block)); }
inline unsigned char* putGap(unsigned char* out, std::uint32_t last, std::uint32_t block)
{
    return putVarint(out, gapOf(last, block));
}
inline void setBit(unsigned char* bitmap, std::uint32_t block)
{
    bitmap[block / 8] |= static_cast<unsigned char>(1u << (block % 8));
}

// The key gap of the key at `rank` in the ascending keys.
inline std::uint64_t keyGap(std::uint64_t previous, std::uint64_t key, std::size_t rank, std::size_t bucketKeys)
{
    return rank % bucketKeys == 0 ? 0 : key - previous - 1;
}

// The header and the list's bytes of a key whose list takes `gapBytes` as gaps among
// `blocks` blocks: a bitmap when bitmaps are `allowed` and that is shorter.
struct EntryShape {
    std::uint64_t header;
    std::uint64_t payload;
    bool bitmap() const { return (header & 1) != 0; }
};
inline EntryShape entryShape(std::uint64_t gapBytes, std::uint64_t blocks, bool allowed)
{
    const std::uint64_t bitmapBytes = (blocks + 7) / 8;
    if (allowed && gapBytes > bitmapBytes)
        return {(gapBytes << 1) | 1, bitmapBytes};
    return {gapBytes << 1, gapBytes};
}

// Writes the key gap and the header; the list's payload bytes follow.
inline unsigned char* putEntryHead(unsigned char* out, std::uint64_t keyGap, const EntryShape& shape)
{
    return putVarint(putVarint(out, keyGap), shape.header);
}

// Reading a list.
struct Entry {
    std::uint64_t keyGap = 0;
    std::span<const unsigned char> list;
    std::size_t weight = 0;  // the bytes of its gaps: about its number of blocks
    bool bitmap = false;     // one bit a block, else gaps
};

// Reads the entry at `p` among lists of `blocks` blocks and moves `p` past its list; false
// (and `p` anywhere) when the entry does not fit before `end`.
inline bool readEntry(const unsigned char*& p, const unsigned char* end, std::uint64_t blocks, Entry& e)
{
    std::uint64_t header = 0;
    if (!getVarint(p, end, e.keyGap) || !getVarint(p, end, header))
        return false;
    e.bitmap = (header & 1) != 0;
    const std::uint64_t bytes = e.bitmap ? (blocks + 7) / 8 : header >> 1;
    if (bytes > std::uint64_t(end - p))
        return false;
    e.list = {p, std::size_t(bytes)};
    e.weight = std::size_t(header >> 1);
    p += bytes;
    return true;
}

// Calls `f(block)` for every block of the list, ascending, within the list's own bytes:
// a damaged list ends early, and never names a block at or past `blocks`.
template <typename F>
void forEachBlock(const Entry& e, std::uint64_t blocks, F&& f)
{
    const unsigned char* p = e.list.data();
    const std::size_t size = e.list.size();
    if (e.bitmap) {
        // Eight bytes at a time; bit k of byte i is block 8i + k.
        for (std::size_t i = 0; i < size; i += 8) {
            unsigned char word[8] = {};
            std::memcpy(word, p + i, size - i < 8 ? size - i : 8);
            std::uint64_t w = 0;
            for (int k = 7; k >= 0; --k)
                w = (w << 8) | word[k];
            for (; w; w &= w - 1) {
                const std::uint64_t block = std::uint64_t(i) * 8 + std::uint64_t(__builtin_ctzll(w));
                if (block >= blocks)
                    return;
                f(block);
            }
        }
        return;
    }
    const unsigned char* end = p + size;
    std::uint64_t block = 0;
    bool first = true;
    while (p < end) {
        std::uint64_t v = 0;
        if (!getVarint(p, end, v) || v >= blocks)
            return;
        block = first ? v : block + v + 1;
        first = false;
        if (block >= blocks)
            return;
        f(block);
    }
}

}  // namespace orlemis::search::indexformat
