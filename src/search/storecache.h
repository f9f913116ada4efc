#pragma once
// The store cache: a store's rows and its content index in one file, mapped into memory
// when a process opens the store, so that neither the database nor the index is read or
// built again.
//
// One file a store, $XDG_CACHE_HOME/talvene-orlemis/<hash of the database path>.cache,
// keyed by the database file's and its -wal file's size, modification and change times,
// inode and device: any change of either makes the file stale, and a stale file is never
// used (it is built anew by `orlemis index` or the search window). The file is untrusted
// input: its header, a checksum over all of it, and every offset, length and order in it
// are checked before anything is read through them; a file that fails any check is treated
// as missing.
//
//   writeStoreCache(db, catalogue, index)   -> the file, written under a temporary name
//                                              and renamed into place
//   openStoreCache(db)                      -> {catalogue, index}, or nullopt when the file
//                                              is missing, stale, foreign or damaged

#include "catalogue.h"
#include "contentindex.h"
#include "result.h"

#include <QString>

#include <memory>
#include <optional>

namespace orlemis::search {

// Where the cache of the database at `databasePath` lives.
QString storeCachePath(const QString& databasePath);

struct CachedStore {
    std::shared_ptr<const Catalogue> catalogue;
    std::shared_ptr<const ContentIndex> index;
    QString path;
};

std::optional<CachedStore> openStoreCache(const QString& databasePath);

// Writes the cache. `catalogue` must be the database's rows as read now (the key is taken
// before and after, and nothing is written when the file changed in between).
Result<QString> writeStoreCache(const QString& databasePath, const Catalogue& catalogue, const ContentIndex& index);

// Whether stores are opened from their caches (default) or always read; --no-index.
void setStoreCacheEnabled(bool enabled);
bool storeCacheEnabled();

}  // namespace orlemis::search
