#pragma once
// A connection to the content store named by a connection string, and the recordset that
// runs one statement over it, in the way the search uses them:
//
//   Connection conn;
//   Status s = conn.open(connString);             // a new connection for every search
//   Recordset rs;
//   s = rs.open(sqlText, conn);                   // first open: run the statement
//   if (rs.eof()) { rs.close(); /* no row */ }
//   rs.close();
//   s = rs.open(sqlText, conn);                   // second open, then bind rs.rows()
//
// The rows of `maindata` are read once per program run and shared by every connection
// while the database file is unchanged (same size and modification time). Statements are
// written in the Jet dialect. A statement of the query builder's shapes is answered by the
// catalogue search (cataloguesearch.h); any other is translated and run by the SQL engine
// over the virtual table of maindatatable.h. Nothing is ever written.

#include "search/store/catalogue.h"
#include "search/base/result.h"
#include "search/store/resultrows.h"

#include <QString>

#include <memory>

struct sqlite3;

namespace orlemis::search {

class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Parses the connection string, finds the database file, and loads (or reuses) its
    // rows. User name, password and options are accepted and ignored, as the store has none.
    Status open(const QString& connString, const QString& user = {}, const QString& password = {},
                int options = -1);
    bool isOpen() const { return m_open; }

    // The database file in use (for messages).
    const QString& databasePath() const { return m_databasePath; }
    std::shared_ptr<const Catalogue> catalogue() const { return m_catalogue; }

    // Who answers a statement: the catalogue search where the statement has a plan, with
    // the store's index once one is published (Auto) or scanning (Scan); or the SQL
    // engine always (Sql: the reference the search is tested against).
    enum class Engine { Auto, Scan, Sql };

    // Runs one statement in the Jet dialect and returns every row it yields.
    Result<std::shared_ptr<const ResultRows>> execute(const QString& jetStatement, Engine engine);
    Result<std::shared_ptr<const ResultRows>> execute(const QString& jetStatement)
    {
        return execute(jetStatement, m_engine);
    }
    // The engine of execute() without one, and so of every recordset on this connection.
    void setEngine(Engine engine) { m_engine = engine; }

private:
    // The SQL engine over the catalogue, made at the first statement that needs it: the
    // query builder's statements never do.
    Status openSqlEngine();
    sqlite3* m_db = nullptr;
    bool m_open = false;
    QString m_databasePath;
    std::shared_ptr<const Catalogue> m_catalogue;
    // The rows of the statement run last: reopening a recordset with the same statement
    // over the same unchanged rows reuses them instead of running it again.
    QString m_lastStatement;
    Engine m_lastEngine = Engine::Auto;
    Engine m_engine = Engine::Auto;
    std::shared_ptr<const ResultRows> m_lastRows;

    Result<std::shared_ptr<const ResultRows>> executeSql(const QString& jetStatement);
};

class Recordset {
public:
    // Cursor type, lock type and options are accepted as the search passes them; every
    // open gives a static snapshot of the rows.
    Status open(const QString& source, Connection& connection, int cursorType = -1, int lockType = -1,
                int options = -1);
    bool eof() const { return !m_rows || m_rows->size() == 0; }
    void close() { m_rows.reset(); }
    std::shared_ptr<const ResultRows> rows() const { return m_rows; }

private:
    std::shared_ptr<const ResultRows> m_rows;
};

}  // namespace orlemis::search
