/*
 * Checks and lays out the cache file's header, which records where each of the file's sections
 * lies. headerFits accepts a header only when its magic, version, size and checksum match. The
 * counts it declares must also predict every section's length, in order, 8-byte aligned, without
 * overlap, ending exactly at the file's end. layOutSections assigns offsets when writing, and
 * reseal recomputes both checksums over a file held in memory.
 */
#include "search/index/storecacheformat.h"

#include "search/index/contentindex.h"
#include "search/index/crc32c.h"

#include <cstring>
#include <limits>

namespace orlemis::search {

namespace cachefile {

std::uint64_t headerChecksum(const Header& h)
{
    return crc32cQuarters(reinterpret_cast<const unsigned char*>(&h), offsetof(Header, headerChecksum));
}

std::uint64_t bodyChecksum(std::span<const unsigned char> file)
{
    return crc32cQuarters(file.data() + sizeof(Header), file.size() - sizeof(Header));
}

bool headerFits(const Header& h, std::uint64_t fileBytes)
{
    if (std::memcmp(h.magic, Magic, sizeof Magic) != 0 || h.version != Version || h.headerBytes != sizeof(Header)
        || h.headerChecksum != headerChecksum(h))
        return false;
    const std::uint64_t n = h.recordCount;
    if (n >= std::numeric_limits<std::uint32_t>::max() || h.blockCount >= std::numeric_limits<std::uint32_t>::max()
        || h.keyCount > fileBytes || h.listBytes > fileBytes)
        return false;
    // Buckets round up, so a keyCount of 0 gives 0 bucket keys but still one 8-byte offset.
    const std::uint64_t buckets = (h.keyCount + ContentIndex::BucketKeys - 1) / ContentIndex::BucketKeys;
    const std::uint64_t expected[SectionCount] = {n * sizeof(Catalogue::Record), h.sections[Content][1],
                                                  h.sections[Meta][1], n * 4, n * 4, buckets * 8, (buckets + 1) * 8,
                                                  h.listBytes, h.blockCount * 4, n * 4};
    std::uint64_t at = sizeof(Header);
    for (int s = 0; s < SectionCount; ++s) {
        const std::uint64_t off = h.sections[s][0];
        const std::uint64_t bytes = h.sections[s][1];
        // Written as bytes > fileBytes - off rather than off + bytes > fileBytes, so that the sum
        // cannot wrap around.
        if (bytes != expected[s] || off % 8 != 0 || off < at || off > fileBytes || bytes > fileBytes - off)
            return false;
        at = off + bytes;
    }
    // No bytes may follow the last section, and the whole file must fit a size_t to be mapped.
    return at == fileBytes && fileBytes <= std::numeric_limits<std::size_t>::max();
}

std::uint64_t layOutSections(Header& h, const std::uint64_t (&bytes)[SectionCount])
{
    std::uint64_t at = sizeof(Header);
    for (int s = 0; s < SectionCount; ++s) {
        // Rounds up to 8, so an end at 13 puts the next section at 16.
        at = (at + 7) / 8 * 8;
        h.sections[s][0] = at;
        h.sections[s][1] = bytes[s];
        at += bytes[s];
    }
    return at;
}

void reseal(std::span<unsigned char> file)
{
    if (file.size() < sizeof(Header))
        return;
    Header h;
    std::memcpy(&h, file.data(), sizeof h);
    // The body checksum goes into the header first, and the header checksum is then taken from
    // that updated header.
    h.bodyChecksum = bodyChecksum(file);
    h.headerChecksum = headerChecksum(h);
    std::memcpy(file.data(), &h, sizeof h);
}

}  // namespace cachefile

}  // namespace orlemis::search
