#pragma once
// Writes a content store database: the table maindata(subject, htm, content, date) in an
// SQLite file. Rows go into a temporary file beside the target, which replaces the
// target only when every row is in, so an interrupted run never leaves a half store.

#include "search/base/result.h"

#include <QString>

struct sqlite3;
struct sqlite3_stmt;

namespace orlemis::makestore {

class StoreWriter {
public:
    explicit StoreWriter(QString target);
    ~StoreWriter();
    StoreWriter(const StoreWriter&) = delete;
    StoreWriter& operator=(const StoreWriter&) = delete;

    search::Status open();
    search::Status add(
        const QString& subject, const QString& htm, const QString& content, const QString& date);
    // Commits and moves the file into place.
    search::Status finish();

private:
    search::Status failure(const QString& what);
    void discard();

    QString m_target;
    QString m_partial;
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_insert = nullptr;
};

} // namespace orlemis::makestore
