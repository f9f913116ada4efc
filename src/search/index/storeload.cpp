#include "search/index/storeload.h"

#include "search/store/connstring.h"
#include "search/index/storecache.h"
#include "search/store/storefile.h"
#include "search/index/storeindex.h"
#include "search/store/storestamp.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <mutex>

namespace orlemis::search {

namespace {

// Kept only for rows with a read stamp (the files did not change while they were read).
struct CacheEntry {
    std::shared_ptr<const Catalogue> catalogue;
    std::shared_ptr<CommitWatch> watch;  // SQLite stores only

    bool fresh(const std::optional<StoreStamp>& now) const
    {
        if (!now || catalogue->readStamp() != now)
            return false;
        return !watch || !committedSince(*watch);
    }
};

std::mutex& cacheMutex()
{
    static std::mutex m;
    return m;
}

QHash<QString, CacheEntry>& cache()
{
    static QHash<QString, CacheEntry> c;
    return c;
}

}  // namespace

Result<std::shared_ptr<const Catalogue>> loadCatalogue(const QString& path)
{
    // An absolute path is its own key: asking the file system for it costs more than the
    // rest of a search with the index.
    const QString key = QDir::isAbsolutePath(path) ? QDir::cleanPath(path) : QFileInfo(path).absoluteFilePath();
    std::lock_guard lock(cacheMutex());
    const std::optional<StoreStamp> before = storeStampOf(path);
    if (auto it = cache().find(key); it != cache().end()) {
        if (it->fresh(before))
            return it->catalogue;
        cache().erase(it);  // changed or gone: let its memory go before reading again
    }
    // A fresh store cache holds the same rows, and the index with them.
    if (storeCacheEnabled()) {
        if (std::optional<CachedStore> cached = openStoreCache(path)) {
            publishIndex(cached->catalogue, cached->index);
            if (before && storeStampOf(path) == before) {
                CacheEntry entry;
                entry.catalogue = cached->catalogue;
                cache().insert(key, std::move(entry));
            }
            return cached->catalogue;
        }
    }
    Result<StoreRead> read = readStore(path, before);
    if (!read)
        return Failure{read.error()};
    CacheEntry entry{std::move(read->catalogue), std::move(read->watch)};
    std::shared_ptr<const Catalogue> catalogue = entry.catalogue;
    // A file that changed while it was read is not kept: the next search reads it again.
    if (catalogue->readStamp())
        cache().insert(key, std::move(entry));
    return catalogue;
}

void clearCatalogueCache()
{
    std::lock_guard lock(cacheMutex());
    cache().clear();
}

std::unique_ptr<IndexBuild> startStoreIndexBuild(const QString& connString, std::function<void(bool ok)> onDone)
{
    const Result<QString> path = connStringDatabasePath(connString);
    if (!path)
        return nullptr;
    Result<std::shared_ptr<const Catalogue>> catalogue = loadCatalogue(path.value());
    if (!catalogue)
        return nullptr;
    return startIndexBuild(std::move(catalogue).value(), std::move(onDone), path.value());
}

}  // namespace orlemis::search
