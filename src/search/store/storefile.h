#pragma once
// Reading a store's `maindata` rows, whatever the database file's format (storeheader.h
// tells which): our own SQLite 3 stores here, Access/Jet stores by accessreader.h. The rows
// of one program run are loaded and kept by storeload.h.
//
//   readStore("/s/jst.mdb", stamp)  -> the rows, carrying `stamp` when the files still
//                                      have it after the read (nothing was written in
//                                      between); fails with the message for the user
//   readStore("/s/our.db", stamp)   -> the same, and a watch on the connection they were
//                                      read through: committedSince(*watch) -> false until
//                                      another connection commits

#include "search/store/catalogue.h"
#include "search/base/result.h"
#include "search/store/storestamp.h"

#include <QString>

#include <memory>
#include <optional>

namespace orlemis::search {

// A SQLite store's connection, kept open after a read so that a later load can ask whether
// anyone has committed since: a commit in WAL mode changes neither the size nor the time of
// the database file itself.
struct CommitWatch;
bool committedSince(CommitWatch& watch);

struct StoreRead {
    std::shared_ptr<Catalogue> catalogue;
    std::shared_ptr<CommitWatch> watch;  // SQLite stores only
};

// The rows, read now. They carry `before`, the stamp taken before they were read, when the
// files still have it afterwards: then no write came in between, and the rows are the
// store's rows at that stamp.
Result<StoreRead> readStore(const QString& path, const std::optional<StoreStamp>& before);

// Reads `maindata` of our own format (SQLite 3).
Result<std::shared_ptr<Catalogue>> readSqliteMaindata(const QString& path);

}  // namespace orlemis::search
