/*
 * Answers like queries over many records with byte searches where the pattern allows. findBytes
 * searches bytes with optional ASCII folding, using memchr, a vector filter chosen once at load by
 * CPU support, or a scalar loop. LikeScanner takes from the compiled JetPattern a plain infix, a
 * required run used as a filter before full matching, or a set of class alternatives, and
 * otherwise runs the full matcher. markRecordsTogether splits a record range into parts of similar
 * content size on threads, and each part hands groups of records to every scanner in turn.
 * markRange searches a group's contents in one pass.
 */
#include "likescan.h"

#include <algorithm>
#include <cstring>
#include <system_error>
#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ORLEMIS_X86 1
#endif

namespace orlemis::search {
namespace {

constexpr std::size_t npos = std::string_view::npos;

inline bool isLowerAscii(unsigned char c) { return c >= 'a' && c <= 'z'; }

// The needle at p, its ASCII letters (lower case) matching either case when fold is set.
inline bool equalAt(const char* p, const char* needle, std::size_t n, bool fold)
{
    if (!fold)
        return std::memcmp(p, needle, n) == 0;
    for (std::size_t i = 0; i < n; ++i) {
        const auto a = static_cast<unsigned char>(p[i]);
        const auto b = static_cast<unsigned char>(needle[i]);
        // Needle letters are lower case, so OR-ing 0x20 into the text byte maps A-Z onto a-z, and
        // only those two ranges can then equal a letter: 'Q' (0x51) becomes 0x71, 'q'.
        if (isLowerAscii(b) ? (a | 0x20) != b : a != b)
            return false;
    }
    return true;
}

std::size_t findScalar(const char* h, std::size_t hn, const char* nd, std::size_t n, bool fold)
{
    if (n > hn)
        return npos;
    if (!fold) {
        const void* p = memmem(h, hn, nd, n);
        return p ? std::size_t(static_cast<const char*>(p) - h) : npos;
    }
    for (std::size_t i = 0; i + n <= hn; ++i) {
        if (equalAt(h + i, nd, n, fold))
            return i;
    }
    return npos;
}

// The two needle bytes that the vector filter compares at every position: the last byte,
// and the first, or, when the needle starts with a multi-byte character, that character's
// second byte (lead bytes of Chinese text are few and frequent; continuation bytes spread).
struct Probe {
    std::size_t first = 0;
    std::size_t last = 0;
};
Probe probeFor(const char* nd, std::size_t n)
{
    Probe p;
    p.last = n - 1;
    // n > 2 keeps the two probes apart, since for a lone two-byte character byte 1 is also the
    // last byte; for 發熱 (6 bytes) the probes are bytes 1 and 5.
    if (n > 2 && static_cast<unsigned char>(nd[0]) >= 0xC0)
        p.first = 1;
    return p;
}

#ifdef ORLEMIS_X86
// Candidates are positions whose two probe bytes agree, checked in full with equalAt;
// for folded letters the probe compares (byte | 0x20).
__attribute__((target("avx2"))) std::size_t findAvx2(const char* h, std::size_t hn, const char* nd, std::size_t n,
                                                      bool fold)
{
    const Probe pr = probeFor(nd, n);
    const auto b0 = static_cast<unsigned char>(nd[pr.first]);
    const auto b1 = static_cast<unsigned char>(nd[pr.last]);
    const __m256i f0 = _mm256_set1_epi8(char(b0));
    const __m256i f1 = _mm256_set1_epi8(char(b1));
    const __m256i o0 = _mm256_set1_epi8(char(fold && isLowerAscii(b0) ? 0x20 : 0));
    const __m256i o1 = _mm256_set1_epi8(char(fold && isLowerAscii(b1) ? 0x20 : 0));
    std::size_t p = 0;
    // The later load reaches h + p + last + 31, that is p + n + 30, so this bound keeps both loads
    // in the haystack and leaves every lane room for the whole needle.
    for (; p + n + 31 <= hn; p += 32) {
        // Lane k holds the probe byte for position p + k; the OR folds only where the needle's
        // probe byte is a lower-case letter.
        const __m256i x0 = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(h + p + pr.first)), o0);
        const __m256i x1 = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(h + p + pr.last)), o1);
        auto mask = static_cast<std::uint32_t>(
            _mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(x0, f0), _mm256_cmpeq_epi8(x1, f1))));
        while (mask) {
            // Bits are taken lowest first, so candidates are checked left to right and, with
            // blocks in order, the first full match is the leftmost.
            const unsigned k = unsigned(__builtin_ctz(mask));
            if (equalAt(h + p + k, nd, n, fold))
                return p + k;
            mask &= mask - 1;
        }
    }
    const std::size_t r = findScalar(h + p, hn - p, nd, n, fold);
    return r == npos ? npos : p + r;
}

// The same filter in 16-byte blocks, for CPUs without AVX2.
std::size_t findSse2(const char* h, std::size_t hn, const char* nd, std::size_t n, bool fold)
{
    const Probe pr = probeFor(nd, n);
    const auto b0 = static_cast<unsigned char>(nd[pr.first]);
    const auto b1 = static_cast<unsigned char>(nd[pr.last]);
    const __m128i f0 = _mm_set1_epi8(char(b0));
    const __m128i f1 = _mm_set1_epi8(char(b1));
    const __m128i o0 = _mm_set1_epi8(char(fold && isLowerAscii(b0) ? 0x20 : 0));
    const __m128i o1 = _mm_set1_epi8(char(fold && isLowerAscii(b1) ? 0x20 : 0));
    std::size_t p = 0;
    for (; p + n + 15 <= hn; p += 16) {
        const __m128i x0 = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h + p + pr.first)), o0);
        const __m128i x1 = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h + p + pr.last)), o1);
        auto mask = static_cast<std::uint32_t>(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(x0, f0), _mm_cmpeq_epi8(x1, f1))));
        while (mask) {
            const unsigned k = unsigned(__builtin_ctz(mask));
            if (equalAt(h + p + k, nd, n, fold))
                return p + k;
            mask &= mask - 1;
        }
    }
    const std::size_t r = findScalar(h + p, hn - p, nd, n, fold);
    return r == npos ? npos : p + r;
}

using FindFn = std::size_t (*)(const char*, std::size_t, const char*, std::size_t, bool);
FindFn chooseFind()
{
    // __builtin_cpu_init must come first because this runs during static initialisation.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? findAvx2 : findSse2;
}
const FindFn vectorFind = chooseFind();
#endif

}  // namespace

std::size_t findBytes(std::string_view haystack, std::string_view needle, bool foldAscii)
{
    const std::size_t n = needle.size();
    // An empty needle is found at 0, so callers comparing with npos count it as a match.
    if (n == 0)
        return 0;
    if (n > haystack.size())
        return npos;
    // One byte needing no folding goes to memchr; a lone letter to fold takes the vector path,
    // both probes being that byte.
    if (n == 1 && !(foldAscii && isLowerAscii(static_cast<unsigned char>(needle[0])))) {
        const void* p = std::memchr(haystack.data(), needle[0], haystack.size());
        return p ? std::size_t(static_cast<const char*>(p) - haystack.data()) : npos;
    }
#ifdef ORLEMIS_X86
    return vectorFind(haystack.data(), haystack.size(), needle.data(), n, foldAscii);
#else
    return findScalar(haystack.data(), haystack.size(), needle.data(), n, foldAscii);
#endif
}

LikeScanner::LikeScanner(std::string_view pattern)
    : m_pattern(pattern)
{
    // Checked in this order; a pattern with none of the three forms leaves m_kind as it was.
    if (const auto& infix = m_pattern.plainInfix()) {
        m_kind = Kind::Plain;
        m_needle = *infix;
    } else if (const auto& run = m_pattern.requiredRun()) {
        m_kind = Kind::Filtered;
        m_needle = run->bytes;
        m_foldAscii = run->foldAscii;
    } else if (const auto& alternatives = m_pattern.classAlternatives()) {
        m_kind = Kind::OneOf;
        m_alternatives = *alternatives;
    }
}

bool LikeScanner::matches(std::string_view text) const
{
    switch (m_kind) {
    case Kind::Plain:
        return findBytes(text, m_needle) != npos;
    case Kind::Filtered:
        // Most texts lack the run: one byte search turns them away.
        return findBytes(text, m_needle, m_foldAscii) != npos && m_pattern.matches(text);
    case Kind::OneOf:
        for (const std::string& alternative : m_alternatives) {
            if (findBytes(text, alternative) != npos)
                return true;
        }
        return false;
    case Kind::General:
        break;
    }
    return m_pattern.matches(text);
}

bool LikeScanner::matches(std::string_view text, std::size_t& steps) const
{
    switch (m_kind) {
    case Kind::Plain:
        steps += text.size();
        return findBytes(text, m_needle) != npos;
    case Kind::Filtered:
        steps += text.size();
        return findBytes(text, m_needle, m_foldAscii) != npos && m_pattern.matches(text, steps);
    case Kind::OneOf:
        // Each alternative is a byte search over the whole text, so each counts the text's length.
        steps += text.size() * m_alternatives.size();
        return matches(text);
    case Kind::General:
        break;
    }
    return m_pattern.matches(text, steps);
}

void LikeScanner::markRange(const Catalogue& catalogue, std::size_t first, std::size_t last,
                            std::uint8_t* hits) const
{
    std::fill(hits + first, hits + last, std::uint8_t(0));
    // One byte search over the records' contents back to back (each ends in a NUL, which
    // the needle does not hold, so no match spans two records). After a hit the rest of
    // its record is skipped.
    if ((m_kind == Kind::Plain || m_kind == Kind::Filtered) && !m_needle.empty()
        && m_needle.find('\0') == std::string::npos) {
        // An empty needle would be found at every position, and a needle holding a NUL could match
        // across the separators, so both take the per-record loop below.
        const std::string_view buffer = catalogue.contentBuffer();
        std::size_t r = first;
        while (r < last && !catalogue.content(r))
            ++r;
        if (r == last)
            return;
        std::size_t pos = catalogue.contentOffset(r);
        std::size_t end = pos;
        // end is the end of the last record with content, so the search never reads bytes past the
        // range's own records.
        for (std::size_t k = last; k > r; --k) {
            if (const auto v = catalogue.content(k - 1)) {
                end = catalogue.contentOffset(k - 1) + v->size();
                break;
            }
        }
        while (pos < end) {
            const std::size_t f = findBytes(buffer.substr(pos, end - pos), m_needle, m_foldAscii);
            if (f == npos)
                break;
            const std::size_t at = pos + f;
            Catalogue::Value v;
            // Steps r to the first record whose content ends after the hit; as a match cannot
            // cross a NUL, that record holds it, and the records passed over stay 0.
            while (r < last) {
                v = catalogue.content(r);
                if (v && catalogue.contentOffset(r) + v->size() > at)
                    break;
                ++r;
            }
            if (r == last)
                break;
            hits[r] = m_kind == Kind::Plain || m_pattern.matches(*v);
            // Resume after the record's NUL: one candidate decides the record, whether the full
            // match held or not.
            pos = catalogue.contentOffset(r) + v->size() + 1;
            ++r;
        }
        return;
    }
    for (std::size_t r = first; r < last; ++r) {
        const auto v = catalogue.content(r);
        hits[r] = v && matches(*v);
    }
}

void LikeScanner::markRecords(const Catalogue& catalogue, std::size_t first, std::size_t last, std::uint8_t* hits,
                              int threads) const
{
    markRecordsTogether({this}, {hits}, catalogue, first, last, threads);
}

namespace {

void markGroups(const std::vector<const LikeScanner*>& scanners, const std::vector<std::uint8_t*>& hits,
                const Catalogue& catalogue, std::size_t first, std::size_t last,
                void (*mark)(const LikeScanner&, const Catalogue&, std::size_t, std::size_t, std::uint8_t*))
{
    // Records are added to a group until its bytes reach 256 KiB, always at least one, and every
    // scanner goes over one group before the next.
    constexpr std::size_t GroupBytes = std::size_t(256) << 10;
    std::size_t r = first;
    while (r < last) {
        std::size_t end = r;
        std::size_t bytes = 0;
        while (end < last && (end == r || bytes < GroupBytes)) {
            if (const auto v = catalogue.content(end))
                bytes += v->size() + 1;
            ++end;
        }
        for (std::size_t i = 0; i < scanners.size(); ++i)
            mark(*scanners[i], catalogue, r, end, hits[i]);
        r = end;
    }
}

}  // namespace

void LikeScanner::markRecordsTogether(const std::vector<const LikeScanner*>& scanners,
                                      const std::vector<std::uint8_t*>& hits, const Catalogue& catalogue,
                                      std::size_t first, std::size_t last, int threads)
{
    // hits[i] is written at record indices in [first, last), not relative to first, so each array
    // must reach index last - 1.
    last = std::min(last, catalogue.size());
    if (first >= last || scanners.empty())
        return;
    auto mark = [](const LikeScanner& s, const Catalogue& c, std::size_t a, std::size_t b, std::uint8_t* h) {
        s.markRange(c, a, b, h);
    };
    // Parts of about equal content bytes, each at least a few megabytes.
    std::size_t total = 0;
    for (std::size_t r = first; r < last; ++r) {
        if (const auto v = catalogue.content(r))
            total += v->size() + 1;
    }
    constexpr std::size_t MinPart = std::size_t(4) << 20;
    // One part per 4 MiB of content, between 1 and max(1, threads); 10 MiB with 8 threads gives 2
    // parts, 1 MiB gives 1.
    const std::size_t parts = std::clamp<std::size_t>(total / MinPart, 1, std::size_t(std::max(1, threads)));
    std::vector<std::size_t> bounds{first};
    std::size_t sum = 0;
    for (std::size_t r = first; r < last && bounds.size() < parts; ++r) {
        if (const auto v = catalogue.content(r))
            sum += v->size() + 1;
        // A bound follows the record where the running sum first reaches k/parts of the total, k
        // being the bounds so far. A record crossing several marks yields only one bound, so later
        // parts may come out small or empty, and markGroups passes over empty ones.
        if (sum >= total * bounds.size() / parts)
            bounds.push_back(r + 1);
    }
    bounds.push_back(last);
    std::vector<std::thread> workers;
    // Parts from 1 on go to worker threads and part 0 to the calling thread; a part whose thread
    // cannot start runs here instead. The parts are disjoint record ranges, so no two threads
    // write the same hits entry.
    for (std::size_t i = 1; i + 1 < bounds.size(); ++i) {
        try {
            // The captures by reference rely on every worker being joined before this function
            // returns.
            workers.emplace_back([&, i] { markGroups(scanners, hits, catalogue, bounds[i], bounds[i + 1], mark); });
        } catch (const std::system_error&) {
            markGroups(scanners, hits, catalogue, bounds[i], bounds[i + 1], mark);
        }
    }
    markGroups(scanners, hits, catalogue, bounds[0], bounds[1], mark);
    for (std::thread& t : workers)
        t.join();
}

}  // namespace orlemis::search
