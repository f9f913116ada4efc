#pragma once
// A fingerprint of a database file's bytes, kept in the store cache's header: when only
// the database's change time has moved since the cache was written (chmod, `touch -r`, a
// backup put back in place), equal fingerprints say its bytes are still the ones the rows
// were read from.
//
//   storeFingerprint(db, stampOf(db))  -> the same value as long as db's bytes stay the same
//   (one byte of db changed)           -> another value but for chance
//   storeFingerprint(db, stamp of another file, or of db before it grew) -> nullopt

#include "search/store/storestamp.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace orlemis::search {

// Every byte is read, in pieces of 1 MiB; nullopt when the file is not the one `expected`
// names (its size, inode or device differ) or cannot be read whole.
std::optional<std::uint64_t> storeFingerprint(const QString& databasePath, const FileKey& expected);

}  // namespace orlemis::search
