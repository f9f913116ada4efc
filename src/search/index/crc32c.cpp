// CRC-32C, a byte at a time from a table, or eight at a time with SSE 4.2's crc32
// instruction. The instruction takes three cycles before its result can feed the next one
// but starts a new one every cycle, so two quarters of a buffer are run interleaved.
#include "search/index/crc32c.h"

#if defined(__x86_64__)
#include <nmmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cstring>
#include <system_error>
#include <thread>

namespace orlemis::search {

namespace {

std::uint32_t updatePortable(std::uint32_t crc, const unsigned char* data, std::size_t size)
{
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c >> 1) ^ (0x82F63B78u & (0u - (c & 1u)));
            t[i] = c;
        }
        return t;
    }();
    for (std::size_t i = 0; i < size; ++i)
        crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

#if defined(__x86_64__)
bool hardware()
{
    static const bool has = __builtin_cpu_supports("sse4.2");
    return has;
}

__attribute__((target("sse4.2"))) std::uint32_t updateSse42(std::uint32_t crc, const unsigned char* data,
                                                             std::size_t size)
{
    std::uint64_t c = crc;
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, data + i, 8);
        c = _mm_crc32_u64(c, w);
    }
    for (; i < size; ++i)
        c = _mm_crc32_u8(std::uint32_t(c), data[i]);
    return std::uint32_t(c);
}

// Two runs of `bytes` (a multiple of 8) at once.
__attribute__((target("sse4.2"))) void updatePairSse42(std::uint32_t& ca, const unsigned char* a, std::uint32_t& cb,
                                                       const unsigned char* b, std::size_t bytes)
{
    std::uint64_t x = ca;
    std::uint64_t y = cb;
    for (std::size_t i = 0; i < bytes; i += 8) {
        std::uint64_t wa, wb;
        std::memcpy(&wa, a + i, 8);
        std::memcpy(&wb, b + i, 8);
        x = _mm_crc32_u64(x, wa);
        y = _mm_crc32_u64(y, wb);
    }
    ca = std::uint32_t(x);
    cb = std::uint32_t(y);
}
#endif

// The CRCs of quarters `first` and `first + 1` of the data.
void quarterPair(const unsigned char* data, std::size_t quarter, int first, std::uint32_t* c)
{
    const unsigned char* a = data + std::size_t(first) * quarter;
#if defined(__x86_64__)
    if (hardware()) {
        updatePairSse42(c[first], a, c[first + 1], a + quarter, quarter);
        return;
    }
#endif
    c[first] = updatePortable(c[first], a, quarter);
    c[first + 1] = updatePortable(c[first + 1], a + quarter, quarter);
}

}  // namespace

std::uint32_t crc32cUpdate(std::uint32_t state, const unsigned char* data, std::size_t size)
{
#if defined(__x86_64__)
    if (hardware())
        return updateSse42(state, data, size);
#endif
    return updatePortable(state, data, size);
}

std::uint64_t crc32cQuarters(const unsigned char* data, std::size_t size)
{
    const std::size_t quarter = size / 32 * 8;
    std::uint32_t c[4] = {~0u, ~0u, ~0u, ~0u};
    // Reading memory is what the check waits for, and two cores read it faster than one.
    std::thread helper;
    if (quarter >= (std::size_t(1) << 20)) {
        try {
            helper = std::thread([&] { quarterPair(data, quarter, 0, c); });
        } catch (const std::system_error&) {
        }
    }
    if (!helper.joinable())
        quarterPair(data, quarter, 0, c);
    quarterPair(data, quarter, 2, c);
    if (helper.joinable())
        helper.join();
    c[3] = crc32cUpdate(c[3], data + 4 * quarter, size - 4 * quarter);
    const std::uint64_t low = c[0] | (std::uint64_t(c[1]) << 32);
    const std::uint64_t high = c[2] | (std::uint64_t(c[3]) << 32);
    return low ^ ((high << 1) | (high >> 63)) ^ size;
}

}  // namespace orlemis::search
