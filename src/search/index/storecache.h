#pragma once
// The store cache: a store's rows and its content index in one file, mapped into memory
// when a process opens the store, so that neither the database nor the index is read or
// built again.
//
// One file a store, $XDG_CACHE_HOME/talvene-orlemis/<hash of the database path>.cache,
// keyed by the stamp of the database file and its -wal file (storestamp.h) that the rows
// were read under, and by a fingerprint of the database file's bytes. A stamp that differs
// makes the file stale, with one exception: when only the database's change time moved
// (chmod, `touch -r`, a backup put back in place) and the fingerprint of its bytes is still
// the cache's, the cache serves the store as before. A stale file is never used (it is
// built anew by `orlemis index` or the search window; storeCacheRefused() tells the
// command line to say so). The file is untrusted input, and its parts have homes of their
// own:
//   - cachefolder.h: the folder is used only when it is a folder of this user's (not a
//     link), and a file in it only when it is a regular file of this user's that nobody
//     else can write, opened without following a link or waiting on a pipe;
//   - storecacheformat.h: the file's layout; its header, and the sizes it declares against
//     the file's own, are checked before the body is mapped;
//   - the body is checked whole (crc32c.h over all of it, and every offset, length and
//     order in it by Catalogue::partsAreSound and ContentIndex::partsAreSound) the first
//     time a file is opened, not on every open: verifiedrecord.h keeps, beside the file,
//     that it was, and the store key accepted by a fingerprint (storefingerprint.h), so that
//     the store's bytes are read for it only once.
//
// What an open costs, then, does not grow with the store: a later open whose file has the
// recorded identity and header takes the checked body as it is, mapped without reading
// anything in (the date order and ranks are sections of the file, not worked out), and a
// search reads only the pages it touches.
//
//   writeStoreCache(db, catalogue, index)   -> the file, written as an anonymous file, linked
//                                              in and renamed into place; fails (and writes
//                                              nothing) when the store is no longer what the
//                                              rows were read from, when the disk is full
//                                              (「磁碟空間不足」), or the folder is not safe
//   openStoreCache(db)                      -> {catalogue, index}, or nullopt when the file
//                                              is missing, stale, foreign or damaged
//   chmod 600 db; openStoreCache(db)        -> {catalogue, index}: the store's bytes are
//                                              the ones the cache was written from
//   (same size, new bytes, touch -d back to the old mtime); openStoreCache(db) -> nullopt

#include "search/store/catalogue.h"
#include "search/index/contentindex.h"
#include "search/base/result.h"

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

// Writes the cache of `catalogue`, keyed by its readStamp(). Nothing is written when it has
// none, or when the store's files lose that stamp before the file is in place.
Result<QString> writeStoreCache(const QString& databasePath, const Catalogue& catalogue, const ContentIndex& index);

// Whether this process found a cache file for a store and could not use it (stale,
// damaged, foreign): the command line then says how to build it anew.
bool storeCacheRefused();

// Whether stores are opened from their caches (default) or always read; --no-index.
void setStoreCacheEnabled(bool enabled);
bool storeCacheEnabled();

}  // namespace orlemis::search
