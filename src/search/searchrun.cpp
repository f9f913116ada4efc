/*
 * Runs a built query on the content store. It opens a connection, using the scan engine when the
 * index is not to be used, and opens the statement once only to test for no rows. It then closes
 * and opens the statement a second time to take the rows. A failed open returns at once with the
 * default Failed kind and the status's error.
 */
#include "searchrun.h"

#include "connection.h"
#include "messages.h"

namespace orlemis::search {

SearchOutcome runSearch(const QString& connString, const BuiltQuery& query, bool useIndex)
{
    SearchOutcome outcome;
    Connection connection;
    connection.setEngine(useIndex ? Connection::Engine::Auto : Connection::Engine::Scan);
    if (Status s = connection.open(connString, QString(), QString(), -1); !s) {
        outcome.message = s.error();
        return outcome;
    }
    Recordset recordset;
    if (Status s = recordset.open(query.sqlText, connection, 3, 3, -1); !s) {
        outcome.message = s.error();
        return outcome;
    }
    if (recordset.eof()) {
        recordset.close();
        outcome.kind = SearchOutcome::Kind::NoResult;
        outcome.message = messages::noResult(query.keywordText);
        return outcome;
    }
    recordset.close();
    if (Status s = recordset.open(query.sqlText, connection, -1, -1, -1); !s) {
        outcome.message = s.error();
        return outcome;
    }
    outcome.kind = SearchOutcome::Kind::Rows;
    outcome.rows = recordset.rows();
    return outcome;
}

}  // namespace orlemis::search
