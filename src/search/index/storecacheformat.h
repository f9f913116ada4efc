#pragma once
// The store cache's file: a header, then ten sections, each at an offset that is a
// multiple of 8, zeros between them, the last one ending where the file ends. Every integer
// is the machine's own (the file never leaves the machine it was written on).
//
//   header          magic "ORLMCACH", Version, the header's size, the hash of the database's
//                   canonical path (cachefolder.h), the stamps of the database file and of
//                   its -wal file that the rows were read under (storestamp.h), the counts
//                   (records, content bytes, keys, list bytes, blocks), each section's offset
//                   and size, the fingerprint of the database's bytes (storefingerprint.h),
//                   then crc32cQuarters of the body (every byte after the header) and of the
//                   header's bytes before that last field
//   Records         Catalogue::Record of each record, recordCount of them
//   Content, Meta   the catalogue's two text buffers (catalogue.h)
//   Order           the records newest first, recordCount uint32
//   Rank            where each record stands in Order, recordCount uint32
//   BucketKeys, BucketOffsets, Lists, BlockRecord, RecordBytes
//                   the content index's parts (contentindex.h), their list bytes as
//                   contentindexformat.h encodes them
//
//   headerFits(h, fileBytes)  -> false for a foreign, torn or other-version header, or one
//                                whose counts and sections do not add up to the file's size

#include "search/store/catalogue.h"
#include "search/index/contentindexformat.h"
#include "search/store/storestamp.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace orlemis::search::cachefile {

inline constexpr char Magic[8] = {'O', 'R', 'L', 'M', 'C', 'A', 'C', 'H'};
// Changes with every change of the file's bytes: the header, the sections, and the list
// encoding within them.
inline constexpr std::uint32_t Version = 8;
static_assert(indexformat::ListFormat == 1, "a new list format needs a new cache Version (then update this)");

// The sections, in file order.
enum Section { Records, Content, Meta, Order, Rank, BucketKeys, BucketOffsets, Lists, BlockRecord, RecordBytes, SectionCount };

struct Header {
    char magic[8];
    std::uint32_t version;
    std::uint32_t headerBytes;
    std::uint64_t pathHash;
    FileKey store;
    FileKey wal;  // all zero when there is no -wal file
    std::uint64_t recordCount, contentBytes, keyCount, listBytes, blockCount;
    std::uint64_t sections[SectionCount][2];  // offset, bytes
    std::uint64_t storeFingerprint;           // storeFingerprint() of the database file
    std::uint64_t bodyChecksum;
    std::uint64_t headerChecksum;  // over every byte before it
};

// The checksums as the header should hold them.
std::uint64_t headerChecksum(const Header& h);
std::uint64_t bodyChecksum(std::span<const unsigned char> file);

// Magic, version, size and checksum of the header, and the sections: each of the size the
// counts give it, within the file, in order, the last one ending where the file ends. All
// is checked before the body is touched: a file longer or shorter than its header says is
// refused without reading the rest.
bool headerFits(const Header& h, std::uint64_t fileBytes);

// Sets the sections' offsets for parts of `bytes` each; returns the file's size.
std::uint64_t layOutSections(Header& h, const std::uint64_t (&bytes)[SectionCount]);

// For tests and the fuzz target that forge caches: sets the two checksums of a cache file's
// bytes to match what the bytes are now, so that only the checks of the file's structure
// stand between them and a reader. Does nothing to bytes shorter than the header.
void reseal(std::span<unsigned char> file);

template <typename T>
std::span<const T> sectionSpan(const unsigned char* file, const Header& h, Section s)
{
    return {reinterpret_cast<const T*>(file + h.sections[s][0]), std::size_t(h.sections[s][1] / sizeof(T))};
}

}  // namespace orlemis::search::cachefile
