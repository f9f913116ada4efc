#pragma once
// Small content stores for tests: jst.mdb as an SQLite database with the maindata table,
// and documents written in code page 950.

#include "search/base/codepage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QVector>

#include <sqlite3.h>

#include <optional>
#include <vector>

namespace orlemis::testing {

struct StoreRecord {
    QString subject;
    QString htm;       // as stored: relative, Windows separators allowed
    QString content;   // the searchable text
    QString date;      // "YYYY-MM-DD HH:MM:SS"
    QString document;  // the document's text, written in code page 950; empty: no file
};

struct StoreRow {
    std::optional<QString> subject;
    std::optional<QString> htm;
    std::optional<QString> content;
    std::optional<QString> date;
};

// Writes `folder`/jst.mdb with maindata(subject, htm, content, date) holding `rows`.
// `schema` replaces the table definition, for stores with missing columns.
inline bool writeStoreRows(const QString& folder, const std::vector<StoreRow>& rows,
                       const char* schema = "create table maindata(subject text, htm text, content text, date text)")
{
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/jst.mdb");
    QFile::remove(path);
    sqlite3* db = nullptr;
    if (sqlite3_open(path.toUtf8().constData(), &db) != SQLITE_OK)
        return false;
    bool ok = sqlite3_exec(db, schema, nullptr, nullptr, nullptr) == SQLITE_OK
              && sqlite3_exec(db, "begin", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_stmt* stmt = nullptr;
    ok = ok && (rows.empty() || sqlite3_prepare_v2(db, "insert into maindata(subject, htm, content, date) values(?,?,?,?)", -1, &stmt,
                                                      nullptr) == SQLITE_OK);
    for (const StoreRow& row : rows) {
        if (!ok)
            break;
        const std::optional<QString>* values[] = {&row.subject, &row.htm, &row.content, &row.date};
        for (int i = 0; i < 4; ++i) {
            if (*values[i]) {
                const QByteArray utf8 = (*values[i])->toUtf8();
                sqlite3_bind_text(stmt, i + 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
            } else {
                sqlite3_bind_null(stmt, i + 1);
            }
        }
        ok = sqlite3_step(stmt) == SQLITE_DONE;
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    ok = ok && sqlite3_exec(db, "commit", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// Writes the store of `records` and each record's document (when it has one).
inline bool writeStore(const QString& folder, const QVector<StoreRecord>& records)
{
    std::vector<StoreRow> rows;
    for (const StoreRecord& r : records)
        rows.push_back({r.subject, r.htm, r.content, r.date});
    bool ok = writeStoreRows(folder, rows);
    for (const StoreRecord& r : records) {
        if (!ok || r.document.isEmpty())
            continue;
        QString rel = r.htm;
        rel.replace(QLatin1Char('\\'), QLatin1Char('/'));
        const QString path = folder + QLatin1Char('/') + rel;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ok = f.open(QIODevice::WriteOnly | QIODevice::Truncate)
             && f.write(search::codepage::encode(r.document).bytes) >= 0;
    }
    return ok;
}

}  // namespace orlemis::testing
