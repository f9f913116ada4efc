#pragma once
// The content index's keys and list encoding, shared by its build (contentindexbuild.cpp)
// and its lookups (contentindex.cpp).

#include <cstddef>
#include <cstdint>

namespace orlemis::search::indexformat {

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

}  // namespace orlemis::search::indexformat
