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
