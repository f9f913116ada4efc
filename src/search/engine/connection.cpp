/*
 * Runs Jet statements over a loaded catalogue, either through the catalogue search or through an
 * in-memory SQL engine over the maindata virtual table. open() loads the catalogue and drops any
 * earlier engine and cached rows. execute() answers a statement from its plan when one exists, and
 * otherwise hands it to executeSql(), which creates the engine on first use. The rows of the last
 * statement are kept so that running it again costs nothing. Recordset::open only delegates to
 * execute().
 */
#include "search/engine/connection.h"

#include "search/store/catalogue.h"
#include "search/engine/cataloguesearch.h"
#include "search/store/connstring.h"
#include "search/query/jetdialect.h"
#include "search/engine/maindatatable.h"
#include "search/base/messages.h"
#include "search/query/statementplan.h"
#include "search/index/storeload.h"
#include "search/index/storeindex.h"

#include <sqlite3.h>

#include <cctype>
#include <string_view>
#include <new>

namespace orlemis::search {

Connection::Connection() = default;

Connection::~Connection()
{
    if (m_db)
        sqlite3_close(m_db);
}

namespace {

// Statements may read and call functions; nothing else (no writes, no attaching files).
int authorize(void*, int action, const char*, const char*, const char*, const char*)
{
    // A denied action makes preparing the statement fail, so writes, attaching files and the like
    // never run.
    switch (action) {
    case SQLITE_SELECT:
    case SQLITE_READ:
    case SQLITE_FUNCTION:
        return SQLITE_OK;
    default:
        return SQLITE_DENY;
    }
}

}  // namespace

Status Connection::open(const QString& connString, const QString&, const QString&, int)
{
    const Result<QString> path = connStringDatabasePath(connString);
    if (!path)
        return Failure{path.error()};
    m_databasePath = path.value();

    Result<std::shared_ptr<const Catalogue>> catalogue = loadCatalogue(m_databasePath);
    if (!catalogue)
        return Failure{catalogue.error()};

    // The old engine's virtual table holds the previous catalogue, so it is closed here;
    // openSqlEngine builds a new one the next time a statement needs it.
    if (m_db)
        sqlite3_close(m_db);
    m_db = nullptr;
    m_catalogue = std::move(catalogue).value();
    m_open = true;
    // Cached rows belong to the previous catalogue and must not answer statements on the new one.
    m_lastStatement.clear();
    m_lastRows.reset();
    return {};
}

Status Connection::openSqlEngine()
{
    if (m_db)
        return {};
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc == SQLITE_OK)
        rc = registerMaindataTable(db, m_catalogue);
    if (rc != SQLITE_OK) {
        // sqlite3_open_v2 leaves db null only when it could not allocate a handle; otherwise the
        // handle carries the error text and still has to be closed.
        const QString cause = QString::fromUtf8(db ? sqlite3_errmsg(db) : "out of memory");
        sqlite3_close(db);
        return Failure{messages::statementRejected(m_databasePath, cause)};
    }
    // The authorizer is installed only after registration, because registration runs "create
    // virtual table", which it would deny.
    sqlite3_set_authorizer(db, authorize, nullptr);
    m_db = db;
    return {};
}

Result<std::shared_ptr<const ResultRows>> Connection::execute(const QString& jetStatement, Engine engine)
{
    if (!m_open)
        return Failure{messages::statementRejected(m_databasePath, QStringLiteral("資料庫尚未開啟"))};
    // The engine is part of the key: the same statement under Sql and under Auto or Scan is
    // answered by different code.
    if (m_lastRows && jetStatement == m_lastStatement && engine == m_lastEngine)
        return m_lastRows;

    std::optional<StatementPlan> plan;
    // With Engine::Sql no plan is made, so every statement goes to the SQL engine.
    if (engine != Engine::Sql)
        plan = planStatement(jetStatement);
    if (!plan) {
        Result<std::shared_ptr<const ResultRows>> rows = executeSql(jetStatement);
        // On success, executeSql itself records the statement and rows.
        m_lastEngine = engine;
        return rows;
    }

    std::shared_ptr<ResultRows> rows;
    try {
        SearchOptions options;
        std::shared_ptr<const ContentIndex> index;
        // Only Auto uses the published index. Scan leaves options.index null, so every pattern is
        // scanned. The shared_ptr keeps the index alive for the whole search.
        if (engine == Engine::Auto)
            index = publishedIndex(*m_catalogue);
        options.index = index.get();
        rows = std::make_shared<ResultRows>(m_catalogue, searchCatalogue(*m_catalogue, *plan, options));
    } catch (const std::bad_alloc&) {
        return Failure{messages::statementRejected(m_databasePath, QStringLiteral("記憶體不足"))};
    }
    m_lastStatement = jetStatement;
    m_lastEngine = engine;
    m_lastRows = rows;
    return std::shared_ptr<const ResultRows>(std::move(rows));
}

Result<std::shared_ptr<const ResultRows>> Connection::executeSql(const QString& jetStatement)
{
    if (Status s = openSqlEngine(); !s)
        return Failure{s.error()};
    Result<std::string> sql = translateJetStatement(jetStatement);
    if (!sql)
        return Failure{messages::statementRejected(m_databasePath, sql.error())};
    // The search's own statements also fetch each row's record number, so the rows can
    // reach their records' text later; the rows and their order stay the same.
    static constexpr std::string_view SearchSelect = "select subject,htm from ";
    // For example, "select subject,htm from maindata where …" becomes "select subject,htm,rowid
    // from maindata where …". The rowid is the record number that xRowid reports.
    const bool withRecord = std::string_view(*sql).starts_with(SearchSelect);
    if (withRecord)
        sql.value().insert(std::string_view("select subject,htm").size(), ",rowid");

    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v2(m_db, sql->c_str(), int(sql->size()), &stmt, &tail);
    auto failure = [&](const QString& cause) {
        sqlite3_finalize(stmt);
        return Failure{messages::statementRejected(m_databasePath, cause)};
    };
    if (rc != SQLITE_OK)
        return failure(QString::fromUtf8(sqlite3_errmsg(m_db)));
    if (!stmt)
        return failure(QStringLiteral("查詢敘述是空的"));
    // The engine stops reading at a NUL: anything after it is refused, not dropped.
    const char* const end = sql->data() + sql->size();
    // After "select …; delete …" the tail holds non-space text and the statement is refused. A NUL
    // also stops the tail and is refused in the same way.
    for (; tail && tail < end; ++tail) {
        if (!std::isspace(static_cast<unsigned char>(*tail)))
            return failure(QStringLiteral("一次只能執行一個查詢敘述"));
    }
    // Each row is built from the first two columns, subject and htm.
    if (sqlite3_column_count(stmt) < 2)
        return failure(QStringLiteral("查詢結果的欄位不足"));

    auto rows = std::make_shared<ResultRows>();
    if (withRecord)
        rows->setCatalogue(m_catalogue);
    try {
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            auto text = [&](int column) {
                const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
                return std::string_view(p ? p : "", p ? std::size_t(sqlite3_column_bytes(stmt, column)) : 0);
            };
            if (withRecord)
                rows->append(text(0), text(1), std::size_t(sqlite3_column_int64(stmt, 2)));
            else
                rows->append(text(0), text(1));
        }
    } catch (const std::bad_alloc&) {
        return failure(QStringLiteral("記憶體不足"));
    }
    if (rc != SQLITE_DONE)
        return failure(QString::fromUtf8(sqlite3_errmsg(m_db)));
    sqlite3_finalize(stmt);

    m_lastStatement = jetStatement;
    m_lastRows = rows;
    return std::shared_ptr<const ResultRows>(std::move(rows));
}

Status Recordset::open(const QString& source, Connection& connection, int, int, int)
{
    // Resetting first means a failed open leaves the recordset at eof, not holding the previous
    // rows.
    m_rows.reset();
    Result<std::shared_ptr<const ResultRows>> rows = connection.execute(source);
    if (!rows)
        return Failure{rows.error()};
    m_rows = std::move(rows).value();
    return {};
}

}  // namespace orlemis::search
