#pragma once
// The record that a cache file was checked whole, so that a later open need not read it
// all again: "<cache>.verified" beside the cache, in the same folder of this user's, under
// the same rules as the cache itself.
//
// It keeps the cache file's identity as the system gives it (device, inode, size,
// modification and change time) and the header's checksum at the time of the check. No
// write to the file can keep its identity: the change time is set by the system to the
// time of the write, and no user can set it back. A write within the clock tick of the
// check could, so a file whose change time is not yet settled() is checked whole again
// next time instead of being recorded. A record that is torn, foreign or of another file
// only costs one more whole check.
//
//   writeVerifiedRecord(folder, "x.cache.verified", {identity, checksum, {}})
//   readVerifiedRecord(folder, "x.cache.verified")  -> that record
//   (one byte of the record changed, or another cache Version)  -> nullopt

#include "search/store/storestamp.h"

#include <QByteArray>

#include <cstdint>
#include <optional>

namespace orlemis::search {

struct VerifiedRecord {
    char magic[8];
    std::uint32_t version;
    std::uint32_t reserved;
    FileKey cache;                 // the cache file's identity when it was checked
    std::uint64_t headerChecksum;  // the header it had then
    FileKey acceptedStore;         // a store key besides the header's own that the cache
                                   // serves (its change time moved, its bytes the same); 0 if none
    std::uint64_t checksum;        // over every byte before it
};

std::optional<VerifiedRecord> readVerifiedRecord(int folder, const QByteArray& name);
// Written in place with one write of a few dozen bytes; sets magic, version and checksum.
void writeVerifiedRecord(int folder, const QByteArray& name, VerifiedRecord record);

// The system's clock now, in nanoseconds, as file times are given.
std::int64_t nowNs();
// Whether a file's change time lies far enough before `beforeReadingNs` that its identity
// may stand for its bytes. The file system stamps times from a clock that ticks every few
// milliseconds: a file written again within the tick it was checked in would keep its
// change time. A second is far past any tick.
bool settled(const FileKey& key, std::int64_t beforeReadingNs);

}  // namespace orlemis::search
