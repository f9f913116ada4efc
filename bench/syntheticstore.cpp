/*
 * Writes the benchmarks' stores straight through SQLite: the table maindata(subject, htm, content,
 * date) in folder/jst.mdb, filled in one transaction from a caller's function that is called once
 * per record index. Also holds the shared phrases and the date made from each index.
 */
#include "syntheticstore.h"

#include <QDir>

#include <sqlite3.h>

namespace orlemis::bench {

const QString MedicalPhrases[5] = {
    QStringLiteral("太陽之為病，脈浮，頭項強痛而惡寒。"), QStringLiteral("病人發熱頭痛，身疼腰痛，骨節疼痛。"),
    QStringLiteral("少陽之為病，口苦，咽乾，目眩也。"), QStringLiteral("溫病者，有風溫，有溫熱，有溫疫。"),
    QStringLiteral("傷寒脈浮緩，身不疼但重，乍有輕時。"),
};

QByteArray syntheticDate(int i)
{
    // Gives years 2010 to 2024, months 1 to 12 and days 1 to 28, zero-padded; for example, i = 13
    // gives 2023-02-14 00:00:00.
    return QStringLiteral("20%1-%2-%3 00:00:00")
        .arg(10 + i % 15)
        .arg(1 + i % 12, 2, 10, QLatin1Char('0'))
        .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
        .toUtf8();
}

bool writeSyntheticStore(const QString& folder, int count, const std::function<SyntheticRecord(int)>& record)
{
    QDir().mkpath(folder);
    sqlite3* db = nullptr;
    if (sqlite3_open((folder + "/jst.mdb").toUtf8().constData(), &db) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    // Journal and sync are off, and one transaction is committed at the end, so the many inserts
    // do not each write through to disk.
    bool ok = sqlite3_exec(db,
                           "pragma journal_mode=off; pragma synchronous=off; begin;"
                           "create table maindata(subject text, htm text, content text, date text)",
                           nullptr, nullptr, nullptr)
              == SQLITE_OK;
    sqlite3_stmt* st = nullptr;
    ok = ok && sqlite3_prepare_v2(db, "insert into maindata values(?,?,?,?)", -1, &st, nullptr) == SQLITE_OK;
    for (int i = 0; i < count && ok; ++i) {
        const SyntheticRecord r = record(i);
        const QByteArray* fields[] = {&r.subject, &r.htm, &r.content, &r.date};
        for (int f = 0; f < 4; ++f)
            sqlite3_bind_text(st, f + 1, fields[f]->constData(), int(fields[f]->size()), SQLITE_TRANSIENT);
        ok = sqlite3_step(st) == SQLITE_DONE;
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    ok = ok && sqlite3_exec(db, "commit", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

}  // namespace orlemis::bench
