#pragma once
// The vector loop of findBytes, one template over the vector width, and the scalar
// search and check it shares (all there is on processors other than x86). Included by bytesearch.cpp (SSE2) and by bytesearch_avx2.cpp, which
// alone is compiled for AVX2; everything here has internal linkage, so no code made for
// AVX2 can stand in for the SSE2 build of the same function.
//
// Only C headers and intrinsics here: a library template instantiated in the AVX2 unit
// could be chosen by the linker for every caller.

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ORLEMIS_X86 1
#endif

#include "search/base/bytesearchneedle.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace orlemis::search {
namespace {

constexpr std::size_t NotFound = std::size_t(-1);

inline bool isLowerAscii(unsigned char c) { return c >= 'a' && c <= 'z'; }

// The needle at p, its ASCII letters (lower case) matching either case when fold is set.
inline bool equalAt(const char* p, const char* needle, std::size_t n, bool fold)
{
    if (!fold)
        return std::memcmp(p, needle, n) == 0;
    for (std::size_t i = 0; i < n; ++i) {
        const auto a = static_cast<unsigned char>(p[i]);
        const auto b = static_cast<unsigned char>(needle[i]);
        if (isLowerAscii(b) ? (a | 0x20) != b : a != b)
            return false;
    }
    return true;
}

inline std::size_t findScalar(const char* h, std::size_t hn, const char* nd, std::size_t n, bool fold)
{
    if (n > hn)
        return NotFound;
    if (!fold) {
        const void* p = memmem(h, hn, nd, n);
        return p ? std::size_t(static_cast<const char*>(p) - h) : NotFound;
    }
    for (std::size_t i = 0; i + n <= hn; ++i) {
        if (equalAt(h + i, nd, n, fold))
            return i;
    }
    return NotFound;
}

// The chosen needles that occur at h + at (each must end by h + hn): a mask of them.
inline std::uint32_t needlesAt(const char* h, std::size_t hn, std::size_t at, const NeedleBytes* nds,
                               const unsigned* chosen, std::size_t k)
{
    std::uint32_t which = 0;
    for (std::size_t j = 0; j < k; ++j) {
        const NeedleBytes& nd = nds[chosen[j]];
        if (at + nd.size <= hn && equalAt(h + at, nd.data, nd.size, nd.foldAscii))
            which |= std::uint32_t(1) << chosen[j];
    }
    return which;
}

// The active needles as a list of indexes; their count.
inline std::size_t activeNeedles(std::uint32_t active, std::size_t count, unsigned* chosen)
{
    std::size_t k = 0;
    for (unsigned i = 0; i < count && i < MaxNeedles; ++i) {
        if (active & (std::uint32_t(1) << i))
            chosen[k++] = i;
    }
    return k;
}

inline std::size_t findAnyScalarFrom(const char* h, std::size_t hn, std::size_t from, const NeedleBytes* nds,
                                     const unsigned* chosen, std::size_t k, std::uint32_t& which)
{
    for (std::size_t at = from; at < hn; ++at) {
        if ((which = needlesAt(h, hn, at, nds, chosen, k)))
            return at;
    }
    return NotFound;
}

inline std::size_t findAnyScalar(const char* h, std::size_t hn, const NeedleBytes* nds, std::size_t count,
                                 std::uint32_t active, std::uint32_t& which)
{
    unsigned chosen[MaxNeedles];
    const std::size_t k = activeNeedles(active, count, chosen);
    return findAnyScalarFrom(h, hn, 0, nds, chosen, k, which);
}

// The two needle bytes that the vector filter compares at every position: the last byte,
// and the first, or, when the needle starts with a multi-byte character, that character's
// second byte (lead bytes of Chinese text are few and frequent; continuation bytes spread).
struct Probe {
    std::size_t first = 0;
    std::size_t last = 0;
};
inline Probe probeFor(const char* nd, std::size_t n)
{
    Probe p;
    p.last = n - 1;
    if (n > 2 && static_cast<unsigned char>(nd[0]) >= 0xC0)
        p.first = 1;
    return p;
}

#ifdef ORLEMIS_X86
// Bytes a vector of W lanes, with the compiler's generic vector operations (|, ==, &);
// only the step from lanes to a bit mask needs the instructions of one width.
template <std::size_t W>
struct ByteVector {
    typedef signed char Type __attribute__((vector_size(W)));
    static Type splat(unsigned char c)
    {
        Type v;
        std::memset(&v, c, W);
        return v;
    }
};

// Candidates are positions whose two probe bytes agree, checked in full with equalAt;
// for folded letters the probe compares (byte | 0x20). `Ops` gives the Width and movemask,
// the top bit of each lane gathered into a mask.
template <class Ops>
std::size_t findVector(const char* h, std::size_t hn, const char* nd, std::size_t n, bool fold)
{
    constexpr std::size_t W = Ops::Width;
    using Bytes = ByteVector<W>;
    using V = typename Bytes::Type;
    const Probe pr = probeFor(nd, n);
    const auto b0 = static_cast<unsigned char>(nd[pr.first]);
    const auto b1 = static_cast<unsigned char>(nd[pr.last]);
    const V f0 = Bytes::splat(b0);
    const V f1 = Bytes::splat(b1);
    const V o0 = Bytes::splat(fold && isLowerAscii(b0) ? 0x20 : 0);
    const V o1 = Bytes::splat(fold && isLowerAscii(b1) ? 0x20 : 0);
    std::size_t p = 0;
    for (; p + n + W - 1 <= hn; p += W) {
        V x0;
        V x1;
        std::memcpy(&x0, h + p + pr.first, W);
        std::memcpy(&x1, h + p + pr.last, W);
        std::uint32_t mask = Ops::movemask(((x0 | o0) == f0) & ((x1 | o1) == f1));
        while (mask) {
            const unsigned k = unsigned(__builtin_ctz(mask));
            if (equalAt(h + p + k, nd, n, fold))
                return p + k;
            mask &= mask - 1;
        }
    }
    const std::size_t r = findScalar(h + p, hn - p, nd, n, fold);
    return r == NotFound ? NotFound : p + r;
}

// findVector for several needles: each needle's two probe bytes are compared at every
// position, and a position where some needle's probes agree is checked in full for every
// needle. N, the needles the loop compares, is fixed so that the loop is unrolled and
// its vectors stay in registers; the chosen needles fill it, the last one repeated.
// Without Fold no needle folds letters, and the loop leaves out the case masks.
template <class Ops, std::size_t N, bool Fold>
std::size_t findAnyFixed(const char* h, std::size_t hn, const NeedleBytes* nds, const unsigned* chosen,
                         std::size_t k, std::uint32_t& which)
{
    constexpr std::size_t W = Ops::Width;
    using Bytes = ByteVector<W>;
    using V = typename Bytes::Type;
    std::size_t at0[N], at1[N];
    V f0[N], f1[N], o0[N], o1[N];
    std::size_t reach = 0;  // the furthest probe offset
    for (std::size_t j = 0; j < N; ++j) {
        const NeedleBytes& nd = nds[chosen[j < k ? j : k - 1]];
        const Probe pr = probeFor(nd.data, nd.size);
        at0[j] = pr.first;
        at1[j] = pr.last;
        reach = pr.last > reach ? pr.last : reach;
        const auto b0 = static_cast<unsigned char>(nd.data[pr.first]);
        const auto b1 = static_cast<unsigned char>(nd.data[pr.last]);
        f0[j] = Bytes::splat(b0);
        f1[j] = Bytes::splat(b1);
        o0[j] = Bytes::splat(nd.foldAscii && isLowerAscii(b0) ? 0x20 : 0);
        o1[j] = Bytes::splat(nd.foldAscii && isLowerAscii(b1) ? 0x20 : 0);
    }
    std::size_t p = 0;
    for (; p + reach + W <= hn; p += W) {
        V hit = Bytes::splat(0);
#pragma GCC unroll 16
        for (std::size_t j = 0; j < N; ++j) {
            V x0;
            V x1;
            std::memcpy(&x0, h + p + at0[j], W);
            std::memcpy(&x1, h + p + at1[j], W);
            if constexpr (Fold)
                hit |= ((x0 | o0[j]) == f0[j]) & ((x1 | o1[j]) == f1[j]);
            else
                hit |= (x0 == f0[j]) & (x1 == f1[j]);
        }
        std::uint32_t mask = Ops::movemask(hit);
        while (mask) {
            const unsigned b = unsigned(__builtin_ctz(mask));
            if ((which = needlesAt(h, hn, p + b, nds, chosen, k)))
                return p + b;
            mask &= mask - 1;
        }
    }
    return findAnyScalarFrom(h, hn, p, nds, chosen, k, which);
}

template <class Ops, bool Fold>
std::size_t findAnyFolding(const char* h, std::size_t hn, const NeedleBytes* nds, const unsigned* chosen,
                           std::size_t k, std::uint32_t& which)
{
    switch (k) {
    case 2:
        return findAnyFixed<Ops, 2, Fold>(h, hn, nds, chosen, k, which);
    case 3:
        return findAnyFixed<Ops, 3, Fold>(h, hn, nds, chosen, k, which);
    case 4:
        return findAnyFixed<Ops, 4, Fold>(h, hn, nds, chosen, k, which);
    case 5:
        return findAnyFixed<Ops, 5, Fold>(h, hn, nds, chosen, k, which);
    case 6:
        return findAnyFixed<Ops, 6, Fold>(h, hn, nds, chosen, k, which);
    default:
        break;
    }
    if (k <= 8)
        return findAnyFixed<Ops, 8, Fold>(h, hn, nds, chosen, k, which);
    return findAnyFixed<Ops, MaxNeedles, Fold>(h, hn, nds, chosen, k, which);
}

template <class Ops>
std::size_t findAnyVector(const char* h, std::size_t hn, const NeedleBytes* nds, std::size_t count,
                          std::uint32_t active, std::uint32_t& which)
{
    unsigned chosen[MaxNeedles];
    const std::size_t k = activeNeedles(active, count, chosen);
    which = 0;
    if (k == 0)
        return NotFound;
    if (k == 1) {
        const NeedleBytes& nd = nds[chosen[0]];
        const std::size_t r = findVector<Ops>(h, hn, nd.data, nd.size, nd.foldAscii);
        which = r == NotFound ? 0 : std::uint32_t(1) << chosen[0];
        return r;
    }
    bool fold = false;
    for (std::size_t j = 0; j < k; ++j)
        fold = fold || nds[chosen[j]].foldAscii;
    if (fold)
        return findAnyFolding<Ops, true>(h, hn, nds, chosen, k, which);
    return findAnyFolding<Ops, false>(h, hn, nds, chosen, k, which);
}

struct Sse2Ops {
    static constexpr std::size_t Width = 16;
    static std::uint32_t movemask(ByteVector<16>::Type v) { return std::uint32_t(_mm_movemask_epi8(__m128i(v))); }
};

#ifdef __AVX2__
struct Avx2Ops {
    static constexpr std::size_t Width = 32;
    static std::uint32_t movemask(ByteVector<32>::Type v) { return std::uint32_t(_mm256_movemask_epi8(__m256i(v))); }
};
#endif  // __AVX2__
#endif  // ORLEMIS_X86

}  // namespace
}  // namespace orlemis::search
