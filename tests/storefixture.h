#pragma once
// A tiny content store for tests: jst.mdb as an SQLite database with the maindata table,
// and its documents written in code page 950.

#include <search/codepage.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QVector>

#include <sqlite3.h>

namespace orlemis::testing {

struct StoreRecord {
    QString subject;
    QString htm;       // as stored: relative, Windows separators allowed
    QString content;   // the searchable text
    QString date;      // "YYYY-MM-DD HH:MM:SS"
    QString document;  // the document's text, written in code page 950; empty: no file
};

inline bool writeStore(const QString& folder, const QVector<StoreRecord>& records)
{
    QDir().mkpath(folder);
    const QByteArray dbPath = (folder + QStringLiteral("/jst.mdb")).toUtf8();
    QFile::remove(QString::fromUtf8(dbPath));
    sqlite3* db = nullptr;
    if (sqlite3_open(dbPath.constData(), &db) != SQLITE_OK)
        return false;
    bool ok = sqlite3_exec(db, "create table maindata(subject text, htm text, content text, date text)", nullptr,
                           nullptr, nullptr) == SQLITE_OK;
    sqlite3_stmt* st = nullptr;
    ok = ok && sqlite3_prepare_v2(db, "insert into maindata values(?,?,?,?)", -1, &st, nullptr) == SQLITE_OK;
    for (const StoreRecord& r : records) {
        if (!ok)
            break;
        const QByteArray values[4] = {r.subject.toUtf8(), r.htm.toUtf8(), r.content.toUtf8(), r.date.toUtf8()};
        for (int i = 0; i < 4; ++i)
            sqlite3_bind_text(st, i + 1, values[i].constData(), int(values[i].size()), SQLITE_TRANSIENT);
        ok = sqlite3_step(st) == SQLITE_DONE;
        sqlite3_reset(st);
        if (!r.document.isEmpty()) {
            QString rel = r.htm;
            rel.replace(QLatin1Char('\\'), QLatin1Char('/'));
            const QString path = folder + QLatin1Char('/') + rel;
            QDir().mkpath(QFileInfo(path).absolutePath());
            QFile f(path);
            ok = ok && f.open(QIODevice::WriteOnly | QIODevice::Truncate);
            ok = ok && f.write(search::codepage::encode(r.document).bytes) >= 0;
        }
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return ok;
}

}  // namespace orlemis::testing
