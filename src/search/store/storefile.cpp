/*
 * Reads a store file into a Catalogue. readStore detects the format and sends SQLite files through
 * readSqliteStore and Access files to readAccessMaindata. The SQLite path opens the file read-only
 * and, inside one read transaction, checks that maindata is an ordinary table with subject, htm,
 * content and date columns, copies every row, and reads the data version. A CommitWatch keeps that
 * connection open, so committedSince can later tell whether another connection has committed.
 * SQLite result codes are mapped to messages that name the file.
 */
#include "search/store/storefile.h"

#include "search/store/accessreader.h"
#include "search/base/messages.h"
#include "search/store/storeheader.h"

#include <QByteArray>
#include <QFileInfo>
#include <QStringList>
#include <QUrl>

#include <sqlite3.h>

#include <new>
#include <optional>

namespace orlemis::search {

namespace {

class SqliteHandle {
public:
    // The statements are finalized before the close, because SQLite does not close a connection
    // that still has unfinalized statements.
    ~SqliteHandle()
    {
        if (stmt)
            sqlite3_finalize(stmt);
        if (versionStmt)
            sqlite3_finalize(versionStmt);
        if (db)
            sqlite3_close(db);
    }
    sqlite3* db = nullptr;
    sqlite3_stmt* stmt = nullptr;
    // "pragma data_version", prepared once: it is asked before every search.
    sqlite3_stmt* versionStmt = nullptr;
};

// A null db is what SQLite leaves when it could not allocate the connection at all.
QString sqliteCause(sqlite3* db)
{
    return QString::fromUtf8(db ? sqlite3_errmsg(db) : "out of memory");
}

Failure sqliteFailure(const QString& path, sqlite3* db, int rc)
{
    // Extended result codes keep the primary code in the low byte; for example, SQLITE_IOERR_READ
    // (266) & 0xFF = 10, which is SQLITE_IOERR.
    const int primary = rc & 0xFF;
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
        return Failure{messages::storeUnreadable(path, messages::causeLocked())};
    if (primary == SQLITE_CANTOPEN || primary == SQLITE_PERM || primary == SQLITE_AUTH || primary == SQLITE_IOERR)
        return Failure{messages::storeUnreadable(path, sqliteCause(db))};
    if (primary == SQLITE_NOMEM)
        return Failure{messages::storeTooLarge(path)};
    return Failure{messages::storeCorrupt(path, sqliteCause(db))};
}

Catalogue::Value columnValue(sqlite3_stmt* stmt, int column)
{
    // SQL NULL stays nullopt, distinct from empty text; a null text pointer is read as empty.
    if (sqlite3_column_type(stmt, column) == SQLITE_NULL)
        return std::nullopt;
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    const int bytes = sqlite3_column_bytes(stmt, column);
    return std::string_view(text ? text : "", text ? std::size_t(bytes) : 0);
}

}  // namespace

namespace {

// What `maindata` is in the file's schema: a view or a virtual table would run code of
// the file's own on every read (a recursive view never ends), so only an ordinary table
// is read.
Status checkMaindataIsTable(const QString& path, sqlite3* db)
{
    sqlite3_stmt* stmt = nullptr;
    // nocase is needed because SQLite matches table names regardless of letter case, so "MainData"
    // is the same table.
    int rc = sqlite3_prepare_v2(db,
                                "select type, sql from sqlite_master where name = 'maindata' collate nocase "
                                "and type in ('table', 'view')",
                                -1, &stmt, nullptr);
    if (rc != SQLITE_OK)
        return sqliteFailure(path, db, rc);
    rc = sqlite3_step(stmt);
    if (rc != SQLITE_ROW) {
        sqlite3_finalize(stmt);
        return rc == SQLITE_DONE ? Failure{messages::storeNoTable(path)} : sqliteFailure(path, db, rc);
    }
    // The texts are copied before finalize, which frees the memory that the column pointers refer
    // to.
    const QByteArray type(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    const QByteArray sql = QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1))).simplified();
    sqlite3_finalize(stmt);
    if (type == "view")
        return Failure{messages::storeMaindataIsView(path)};
    // A virtual table is listed with type 'table', so it is recognised by its SQL; simplified()
    // collapses whitespace such as "create  virtual\ntable" first.
    if (sql.toLower().startsWith("create virtual table"))
        return Failure{messages::storeMaindataIsVirtual(path)};
    return {};
}

// PRAGMA data_version: a number that changes when another connection commits.
std::optional<sqlite3_int64> currentDataVersion(SqliteHandle& h)
{
    // The statement is prepared on first use and reset after each step so it can run again. The
    // result is nullopt when prepare or step fails.
    if (!h.versionStmt && sqlite3_prepare_v2(h.db, "pragma data_version", -1, &h.versionStmt, nullptr) != SQLITE_OK)
        return std::nullopt;
    std::optional<sqlite3_int64> version;
    if (sqlite3_step(h.versionStmt) == SQLITE_ROW)
        version = sqlite3_column_int64(h.versionStmt, 0);
    sqlite3_reset(h.versionStmt);
    return version;
}

}  // namespace

// The connection a SQLite store's rows were read through, and its data version then.
struct CommitWatch {
    std::shared_ptr<SqliteHandle> connection;
    sqlite3_int64 dataVersion = 0;
};

// A version that cannot be read compares unequal, so it counts as a commit.
bool committedSince(CommitWatch& watch) { return currentDataVersion(*watch.connection) != watch.dataVersion; }

namespace {

Result<StoreRead> readSqliteStore(const QString& path)
{
    auto handle = std::make_shared<SqliteHandle>();
    SqliteHandle& h = *handle;
    // Percent-encoding the path, except '/', stops a '?' or '#' in it from being read as URI
    // syntax.
    const QByteArray uri = QByteArrayLiteral("file:") + QUrl::toPercentEncoding(path, "/") + "?mode=ro";
    int rc = sqlite3_open_v2(uri.constData(), &h.db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    if (rc != SQLITE_OK)
        return sqliteFailure(path, h.db, rc);
    // Waits up to 2000 ms for another connection's lock before reporting busy.
    sqlite3_busy_timeout(h.db, 2000);

    // One read transaction for the schema, the rows and the data version, so that the
    // version belongs to exactly the rows read.
    rc = sqlite3_exec(h.db, "begin", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        return sqliteFailure(path, h.db, rc);
    if (const Status table = checkMaindataIsTable(path, h.db); !table)
        return Failure{table.error()};

    // The four columns, found without regard to letter case.
    rc = sqlite3_prepare_v2(h.db, "select name from pragma_table_info('maindata')", -1, &h.stmt, nullptr);
    if (rc != SQLITE_OK)
        return sqliteFailure(path, h.db, rc);
    QStringList columns;
    while ((rc = sqlite3_step(h.stmt)) == SQLITE_ROW)
        columns << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(h.stmt, 0))).toLower();
    if (rc != SQLITE_DONE)
        return sqliteFailure(path, h.db, rc);
    // On the error returns above, the handle's destructor finalizes h.stmt.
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
    StoreRead read;
    read.catalogue = std::make_shared<Catalogue>();
    try {
        // The content is at most the file's size: reserving that avoids regrowing a large buffer.
        read.catalogue->reserve(0, std::size_t(QFileInfo(path).size()));
        while ((rc = sqlite3_step(h.stmt)) == SQLITE_ROW) {
            read.catalogue->append(columnValue(h.stmt, 0), columnValue(h.stmt, 1), columnValue(h.stmt, 2),
                                   columnValue(h.stmt, 3));
        }
        if (rc != SQLITE_DONE)
            return sqliteFailure(path, h.db, rc);
        read.catalogue->shrink();
    } catch (const std::bad_alloc&) {
        return Failure{messages::storeTooLarge(path)};
    } catch (const std::length_error&) {
        return Failure{messages::storeTooLarge(path)};
    }
    sqlite3_finalize(h.stmt);
    h.stmt = nullptr;
    const std::optional<sqlite3_int64> version = currentDataVersion(h);
    // The version was read inside the transaction, so it matches the rows; the commit only ends
    // the read. With no version, no watch is kept.
    sqlite3_exec(h.db, "commit", nullptr, nullptr, nullptr);
    if (version)
        read.watch = std::make_shared<CommitWatch>(CommitWatch{handle, *version});
    return read;
}

}  // namespace

Result<std::shared_ptr<Catalogue>> readSqliteMaindata(const QString& path)
{
    Result<StoreRead> read = readSqliteStore(path);
    if (!read)
        return Failure{read.error()};
    return std::move(read).value().catalogue;
}

Result<StoreRead> readStore(const QString& path, const std::optional<StoreStamp>& before)
{
    const Result<StoreFormat> format = detectStoreFormat(path);
    if (!format)
        return Failure{format.error()};
    StoreRead read;
    if (format.value() == StoreFormat::SQLite) {
        Result<StoreRead> sqlite = readSqliteStore(path);
        if (!sqlite)
            return Failure{sqlite.error()};
        read = std::move(sqlite).value();
    } else {
        Result<std::shared_ptr<Catalogue>> access = readAccessMaindata(path);
        if (!access)
            return Failure{access.error()};
        read.catalogue = std::move(access).value();
    }
    // The stamp taken before reading is attached only if the file's stamp still equals it
    // afterwards, so a file changed during the read is not marked with it.
    if (before && storeStampOf(path) == before)
        read.catalogue->setReadStamp(before);
    return read;
}

}  // namespace orlemis::search
