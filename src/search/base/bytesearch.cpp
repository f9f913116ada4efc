/*
 * Chooses, once during static initialization, which search runs behind findBytes and findAnyBytes.
 * On x86 a processor check picks the AVX2 build or the SSE2 build of the shared vector template;
 * other platforms use the scalar search. findBytes handles empty, oversized and single-byte
 * needles itself. findAnyBytes clamps the needle count and the active mask before it hands off.
 */
#include "search/base/bytesearch.h"

#include "search/base/bytesearch_vector.h"

#include <cstring>

namespace orlemis::search {

#ifdef ORLEMIS_X86
// In bytesearch_avx2.cpp.
std::size_t findBytesAvx2(const char* h, std::size_t hn, const char* nd, std::size_t n, bool fold);
std::size_t findAnyBytesAvx2(const char* h, std::size_t hn, const NeedleBytes* needles, std::size_t count,
                             std::uint32_t active, std::uint32_t& which);
#endif

namespace {

using FindFn = std::size_t (*)(const char*, std::size_t, const char*, std::size_t, bool);
FindFn chooseFind()
{
#ifdef ORLEMIS_X86
    // Needed because this runs from a static initializer, before the processor feature data may
    // have been filled in.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? findBytesAvx2 : findVector<Sse2Ops>;
#else
    return findScalar;
#endif
}
const FindFn vectorFind = chooseFind();

using FindAnyFn = std::size_t (*)(const char*, std::size_t, const NeedleBytes*, std::size_t, std::uint32_t,
                                  std::uint32_t&);
FindAnyFn chooseFindAny()
{
#ifdef ORLEMIS_X86
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? findAnyBytesAvx2 : findAnyVector<Sse2Ops>;
#else
    return findAnyScalar;
#endif
}
const FindAnyFn vectorFindAny = chooseFindAny();

}  // namespace

std::size_t findBytes(std::string_view haystack, std::string_view needle, bool foldAscii)
{
    const std::size_t n = needle.size();
    if (n == 0)
        return 0;
    if (n > haystack.size())
        return std::string_view::npos;
    const auto first = static_cast<unsigned char>(needle[0]);
    // A one-byte needle goes to memchr unless it is a lower-case letter under folding, since
    // memchr would miss the upper-case form.
    if (n == 1 && !(foldAscii && first >= 'a' && first <= 'z')) {
        const void* p = std::memchr(haystack.data(), needle[0], haystack.size());
        return p ? std::size_t(static_cast<const char*>(p) - haystack.data()) : std::string_view::npos;
    }
    return vectorFind(haystack.data(), haystack.size(), needle.data(), n, foldAscii);
}

std::size_t findAnyBytes(std::string_view haystack, const NeedleBytes* needles, std::size_t count,
                         std::uint32_t active, std::uint32_t& which)
{
    which = 0;
    if (count > MaxNeedles)
        count = MaxNeedles;
    // Clears bits at or above count: for count 3, active keeps only 0b111. The shift is skipped at
    // 32, where it would be undefined.
    if (count < 32)
        active &= (std::uint32_t(1) << count) - 1;
    if (!active)
        return std::string_view::npos;
    const std::size_t r = vectorFindAny(haystack.data(), haystack.size(), needles, count, active, which);
    return r == NotFound ? std::string_view::npos : r;
}

}  // namespace orlemis::search
