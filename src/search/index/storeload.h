#pragma once
// The rows of each store, loaded once per program run: a later load of the same unchanged
// store reuses the rows read before; a store with a fresh cache file (storecache.h) is
// opened from it, its content index published with it (storeindex.h); any other is read
// (storefile.h).
//
//   loadCatalogue("/s/jst.mdb")              -> the rows, read now
//   loadCatalogue("/s/jst.mdb")              -> the same object, nothing read
//   (a commit to the store); loadCatalogue   -> the rows, read again
//   clearCatalogueCache(); loadCatalogue     -> the rows, read again (or from the cache file)

#include "search/store/catalogue.h"
#include "search/base/result.h"
#include "search/index/storeindex.h"

#include <QString>

#include <functional>
#include <memory>

namespace orlemis::search {

// The rows of the file at `path`, read now or reused from an earlier load. Rows that
// changed while they were read are not kept: the next load reads them again.
Result<std::shared_ptr<const Catalogue>> loadCatalogue(const QString& path);

// Forgets every loaded catalogue (the next load reads the file again).
void clearCatalogueCache();

// startIndexBuild for the store that `connString` names, its rows loaded now or reused.
// nullptr when the store cannot be read, or the index is there or being built already.
std::unique_ptr<IndexBuild> startStoreIndexBuild(const QString& connString, std::function<void(bool ok)> onDone = {});

}  // namespace orlemis::search
