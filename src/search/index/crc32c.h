#pragma once
// CRC-32C (the Castagnoli polynomial, reflected: 0x82F63B78), with the processor's own
// instruction where it has one, and the 64-bit checksum of the store cache's files built
// from it.
//
//   crc32c("123456789")                       -> 0xE3069283 (the polynomial's check value)
//   crc32c("")                                -> 0
//   ~crc32cUpdate(crc32cUpdate(~0u, "1234"), "56789")  -> 0xE3069283: pieces chain
//   crc32cQuarters(data, size)                -> CRC-32C of the data's four quarters side
//                                                by side, made one 64-bit value
//
// crc32cQuarters is what the cache files keep (crc32c_test pins its values): changing how
// it is worked out makes every cache file on disk look damaged, so it changes only with the
// cache's format number.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace orlemis::search {

// The CRC register after `size` more bytes, without the customary inversions at the start
// and the end (crc32c() adds them), so that a CRC can be carried on over several pieces.
std::uint32_t crc32cUpdate(std::uint32_t state, const unsigned char* data, std::size_t size);

inline std::uint32_t crc32c(std::string_view bytes)
{
    return ~crc32cUpdate(~0u, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

// The checksum of a cache file's bytes. Four CRCs (each starting from ~0, not inverted at
// the end) over the data's quarters of size / 32 * 8 bytes; the bytes left over go on the
// fourth. Then low = c0 | c1 << 32, high = c2 | c3 << 32, and the value is
// low ^ rotl(high, 1) ^ size. The quarters run side by side, and those of a large buffer
// (a quarter of 1 MiB or more) on two threads, so that checking a cache runs near the
// speed of memory.
std::uint64_t crc32cQuarters(const unsigned char* data, std::size_t size);

}  // namespace orlemis::search
