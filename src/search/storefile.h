#pragma once
// Finding out what a database file is, and loading its `maindata` rows once per program
// run: a later load of the same unchanged file (same size and modification time) reuses
// the rows read before.

#include "catalogue.h"
#include "result.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace orlemis::search {

enum class StoreFormat { SQLite, Jet3, Jet4 };

// The first bytes of a database file and its size, read without ever waiting: a name that
// is not a regular file (a pipe, a device, a socket, a folder) fails with its message
// before anything is read from it.
struct StoreHeader {
    QByteArray bytes;  // at most the bytes asked for; fewer when the file is shorter
    qint64 fileSize = 0;
};
Result<StoreHeader> readStoreHeader(const QString& path, qint64 bytes);

// Reads the file's header. Fails, with the message for the user, when the file is
// missing, unreadable, empty, or of a format the program does not read.
Result<StoreFormat> detectStoreFormat(const QString& path);

// Reads `maindata` of our own format (SQLite 3).
Result<std::shared_ptr<Catalogue>> readSqliteMaindata(const QString& path);

// The rows of the file at `path`, read now or reused from an earlier load.
Result<std::shared_ptr<const Catalogue>> loadCatalogue(const QString& path);

// Forgets every loaded catalogue (the next load reads the file again).
void clearCatalogueCache();

}  // namespace orlemis::search
