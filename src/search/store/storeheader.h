#pragma once
// What a database file is, from its first bytes: our own SQLite 3 store, or an Access/Jet
// store of the versions the program reads. Read without ever waiting: a name that is not a
// regular file (a pipe, a device, a socket, a folder) fails with its message before
// anything is read from it.
//
//   detectStoreFormat("jst.mdb")  -> Jet4 ("Standard Jet DB" at 4, version 1 at 0x14)
//   detectStoreFormat("old.mdb")  -> Jet3 (version 0)
//   detectStoreFormat("s.db")     -> SQLite ("SQLite format 3\0")
//   detectStoreFormat("x.accdb")  -> fails: "Standard ACE DB", a format the program does not read
//   detectStoreFormat("fifo")     -> fails: not a regular file, nothing read from it

#include "search/base/result.h"

#include <QByteArray>
#include <QString>

namespace orlemis::search {

enum class StoreFormat { SQLite, Jet3, Jet4 };

// The first bytes of a database file and its size.
struct StoreHeader {
    QByteArray bytes;  // at most the bytes asked for; fewer when the file is shorter
    qint64 fileSize = 0;
};
Result<StoreHeader> readStoreHeader(const QString& path, qint64 bytes);

// Reads the file's header. Fails, with the message for the user, when the file is
// missing, unreadable, empty, or of a format the program does not read.
Result<StoreFormat> detectStoreFormat(const QString& path);

}  // namespace orlemis::search
