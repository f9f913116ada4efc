/*
 * Builds the store in a file named after the target plus ".partial": open() creates it with the
 * maindata table and begins one transaction, add() inserts a row through the prepared statement,
 * and finish() commits, closes and renames it over the target. Calls must come in that order. Any
 * failing step goes through failure(), which closes the database and deletes the partial file, so
 * the target is left as it was.
 */
#include "storewriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <cstdio>

namespace orlemis::makestore {

using search::Failure;
using search::Status;

StoreWriter::StoreWriter(QString target)
    : m_target(std::move(target))
    , m_partial(m_target + QStringLiteral(".partial"))
{ }

StoreWriter::~StoreWriter()
{
    // After a successful finish() m_db is null, so this removes nothing; otherwise the unfinished
    // partial file is deleted.
    discard();
}

void StoreWriter::discard()
{
    sqlite3_finalize(m_insert);
    m_insert = nullptr;
    if (m_db) {
        sqlite3_close(m_db);
        m_db = nullptr;
        QFile::remove(m_partial);
    }
}

Status StoreWriter::failure(const QString& what)
{
    // The error text is read before discard() closes the handle that holds it.
    const QString cause = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString();
    discard();
    return Failure { QStringLiteral("無法寫入資料庫檔案：%1（%2：%3）").arg(m_target, what, cause) };
}

Status StoreWriter::open()
{
    QFile::remove(m_partial); // left over from an interrupted run
    if (sqlite3_open_v2(QFile::encodeName(m_partial).constData(), &m_db,
            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr)
        != SQLITE_OK)
        return failure(QStringLiteral("無法建立檔案"));
    // The file is deleted on any failure, so journaling and syncing are not needed. All inserts
    // stay in the one transaction opened here until finish() commits it.
    const char* schema = "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;"
                         "CREATE TABLE maindata(subject TEXT, htm TEXT, content TEXT, date TEXT);"
                         "BEGIN;";
    if (sqlite3_exec(m_db, schema, nullptr, nullptr, nullptr) != SQLITE_OK)
        return failure(QStringLiteral("無法建立資料表"));
    if (sqlite3_prepare_v2(
            m_db, "INSERT INTO maindata(subject, htm, content, date) VALUES(?,?,?,?)", -1, &m_insert, nullptr)
        != SQLITE_OK)
        return failure(QStringLiteral("無法準備寫入"));
    return {};
}

Status StoreWriter::add(
    const QString& subject, const QString& htm, const QString& content, const QString& date)
{
    const QByteArray values[] = { subject.toUtf8(), htm.toUtf8(), content.toUtf8(), date.toUtf8() };
    for (int i = 0; i < 4; ++i)
        sqlite3_bind_text(m_insert, i + 1, values[i].constData(), int(values[i].size()), SQLITE_TRANSIENT);
    const int rc = sqlite3_step(m_insert);
    // The reset lets the same statement run for the next row.
    sqlite3_reset(m_insert);
    if (rc != SQLITE_DONE)
        return failure(QStringLiteral("無法寫入記錄"));
    return {};
}

Status StoreWriter::finish()
{
    sqlite3_finalize(m_insert);
    m_insert = nullptr;
    if (sqlite3_exec(m_db, "COMMIT;", nullptr, nullptr, nullptr) != SQLITE_OK)
        return failure(QStringLiteral("無法完成寫入"));
    if (sqlite3_close(m_db) != SQLITE_OK)
        return failure(QStringLiteral("無法關閉檔案"));
    m_db = nullptr;
    // rename() replaces the target in one step; QFile::rename would refuse an existing one.
    if (std::rename(QFile::encodeName(m_partial).constData(), QFile::encodeName(m_target).constData()) != 0) {
        QFile::remove(m_partial);
        return Failure { QStringLiteral("無法寫入資料庫檔案：%1（無法改名）").arg(m_target) };
    }
    return {};
}

} // namespace orlemis::makestore
