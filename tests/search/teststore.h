#pragma once
// Small content stores in our own format, made inside a test's temporary folder.

#include <QDir>
#include <QFile>
#include <QString>

#include <sqlite3.h>

#include <optional>
#include <vector>

namespace orlemis::testing {

struct StoreRow {
    std::optional<QString> subject;
    std::optional<QString> htm;
    std::optional<QString> content;
    std::optional<QString> date;
};

// Writes `folder`/jst.mdb with maindata(subject, htm, content, date) holding `rows`.
// `schema` replaces the table definition, for stores with missing columns.
inline bool writeStore(const QString& folder, const std::vector<StoreRow>& rows,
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

}  // namespace orlemis::testing
