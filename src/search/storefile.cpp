#include "storefile.h"

#include "storecache.h"
#include "storeindex.h"

#include "accessreader.h"
#include "messages.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QUrl>

#include <sqlite3.h>

#include <mutex>
#include <new>

namespace orlemis::search {

Result<StoreFormat> detectStoreFormat(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return Failure{messages::storeMissing(path)};
    if (info.isDir())
        return Failure{messages::storeUnreadable(path, QStringLiteral("這是資料夾，不是檔案"))};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Failure{messages::storeUnreadable(path, file.errorString())};
    const QByteArray header = file.read(32);
    if (header.isEmpty())
        return Failure{messages::storeCorrupt(path, QStringLiteral("檔案是空的"))};
    if (header.startsWith(QByteArrayLiteral("SQLite format 3\0")))
        return StoreFormat::SQLite;
    if (header.size() >= 0x15 && header.mid(4, 15) == QByteArrayLiteral("Standard Jet DB")) {
        const int version = static_cast<unsigned char>(header[0x14]);
        if (version == 0)
            return StoreFormat::Jet3;
        if (version == 1)
            return StoreFormat::Jet4;
        return Failure{messages::storeUnsupported(path, QStringLiteral("Access 2007 以後的格式"))};
    }
    if (header.size() >= 19 && header.mid(4, 15) == QByteArrayLiteral("Standard ACE DB"))
        return Failure{messages::storeUnsupported(path, QStringLiteral("Access 2007 以後的 .accdb 格式"))};
    return Failure{messages::storeNotDatabase(path)};
}

namespace {

class SqliteHandle {
public:
    ~SqliteHandle()
    {
        if (stmt)
            sqlite3_finalize(stmt);
        if (db)
            sqlite3_close(db);
    }
    sqlite3* db = nullptr;
    sqlite3_stmt* stmt = nullptr;
};

QString sqliteCause(sqlite3* db)
{
    return QString::fromUtf8(db ? sqlite3_errmsg(db) : "out of memory");
}

Failure sqliteFailure(const QString& path, sqlite3* db, int rc)
{
    const int primary = rc & 0xFF;
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
        return Failure{messages::storeUnreadable(path, QStringLiteral("檔案被其他程式鎖定"))};
    if (primary == SQLITE_CANTOPEN || primary == SQLITE_PERM || primary == SQLITE_AUTH || primary == SQLITE_IOERR)
        return Failure{messages::storeUnreadable(path, sqliteCause(db))};
    if (primary == SQLITE_NOMEM)
        return Failure{messages::storeTooLarge(path)};
    return Failure{messages::storeCorrupt(path, sqliteCause(db))};
}

Catalogue::Value columnValue(sqlite3_stmt* stmt, int column)
{
    if (sqlite3_column_type(stmt, column) == SQLITE_NULL)
        return std::nullopt;
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    const int bytes = sqlite3_column_bytes(stmt, column);
    return std::string_view(text ? text : "", text ? std::size_t(bytes) : 0);
}

}  // namespace

Result<std::shared_ptr<Catalogue>> readSqliteMaindata(const QString& path)
{
    SqliteHandle h;
    const QByteArray uri = QByteArrayLiteral("file:") + QUrl::toPercentEncoding(path, "/") + "?mode=ro";
    int rc = sqlite3_open_v2(uri.constData(), &h.db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    if (rc != SQLITE_OK)
        return sqliteFailure(path, h.db, rc);
    sqlite3_busy_timeout(h.db, 2000);

    // The table and its four columns, found without regard to letter case.
    rc = sqlite3_prepare_v2(h.db, "select name from pragma_table_info('maindata')", -1, &h.stmt, nullptr);
    if (rc != SQLITE_OK)
        return sqliteFailure(path, h.db, rc);
    QStringList columns;
    while ((rc = sqlite3_step(h.stmt)) == SQLITE_ROW)
        columns << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(h.stmt, 0))).toLower();
    if (rc != SQLITE_DONE)
        return sqliteFailure(path, h.db, rc);
    sqlite3_finalize(h.stmt);
    h.stmt = nullptr;
    if (columns.isEmpty())
        return Failure{messages::storeNoTable(path)};
    for (const char* name : {"subject", "htm", "content", "date"}) {
        if (!columns.contains(QLatin1String(name)))
            return Failure{messages::storeNoColumn(path, QLatin1String(name))};
    }

    rc = sqlite3_prepare_v2(h.db, "select subject, htm, content, date from maindata", -1, &h.stmt, nullptr);
    if (rc != SQLITE_OK)
        return sqliteFailure(path, h.db, rc);
    auto catalogue = std::make_shared<Catalogue>();
    try {
        // The content is at most the file's size: reserving that avoids regrowing a large buffer.
        catalogue->reserve(0, std::size_t(QFileInfo(path).size()));
        while ((rc = sqlite3_step(h.stmt)) == SQLITE_ROW) {
            catalogue->append(columnValue(h.stmt, 0), columnValue(h.stmt, 1), columnValue(h.stmt, 2),
                              columnValue(h.stmt, 3));
        }
        if (rc != SQLITE_DONE)
            return sqliteFailure(path, h.db, rc);
        catalogue->shrink();
    } catch (const std::bad_alloc&) {
        return Failure{messages::storeTooLarge(path)};
    } catch (const std::length_error&) {
        return Failure{messages::storeTooLarge(path)};
    }
    return catalogue;
}

namespace {

struct Stamp {
    qint64 size = -1;
    qint64 modified = 0;
    bool operator==(const Stamp&) const = default;
};

Stamp stampOf(const QString& path)
{
    const QFileInfo info(path);
    return {info.size(), info.lastModified().toMSecsSinceEpoch()};
}

struct CacheEntry {
    Stamp stamp;
    std::shared_ptr<const Catalogue> catalogue;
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

Result<std::shared_ptr<Catalogue>> readCatalogue(const QString& path)
{
    const Result<StoreFormat> format = detectStoreFormat(path);
    if (!format)
        return Failure{format.error()};
    if (format.value() == StoreFormat::SQLite)
        return readSqliteMaindata(path);
    return readAccessMaindata(path);
}

}  // namespace

Result<std::shared_ptr<const Catalogue>> loadCatalogue(const QString& path)
{
    const QString key = QFileInfo(path).absoluteFilePath();
    std::lock_guard lock(cacheMutex());
    const Stamp before = stampOf(path);
    if (auto it = cache().find(key); it != cache().end()) {
        if (it->stamp == before && before.size >= 0)
            return it->catalogue;
        cache().erase(it);  // changed or gone: let its memory go before reading again
    }
    // A fresh store cache holds the same rows, and the index with them.
    if (storeCacheEnabled()) {
        if (std::optional<CachedStore> cached = openStoreCache(path)) {
            publishIndex(cached->catalogue, cached->index);
            if (stampOf(path) == before)
                cache().insert(key, {before, cached->catalogue});
            return cached->catalogue;
        }
    }
    Result<std::shared_ptr<Catalogue>> read = readCatalogue(path);
    if (!read)
        return Failure{read.error()};
    std::shared_ptr<const Catalogue> catalogue = std::move(read).value();
    // A file that changed while it was read is not kept: the next search reads it again.
    if (stampOf(path) == before)
        cache().insert(key, {before, catalogue});
    return catalogue;
}

void clearCatalogueCache()
{
    std::lock_guard lock(cacheMutex());
    cache().clear();
}

}  // namespace orlemis::search
