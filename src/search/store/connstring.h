#pragma once
// The content store's connection string, ConnString.
//
//   buildConnString("/srv/醫書") ->
//     "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/srv/醫書\jst.mdb;Persist Security Info=False"
//
// The folder goes in unchanged and unquoted. Only a folder holding a semicolon or a double
// quote, which the plain form cannot carry, is written double-quoted ("" for a quote).

#include "search/base/result.h"

#include <QString>

namespace orlemis::search {

QString buildConnString(const QString& programFolder);

// The value of "Data Source" (key without regard to case, surrounding blanks removed,
// double quotes undone), as written: still with the Windows backslash before jst.mdb.
Result<QString> connStringDataSource(const QString& connString);

// The database file a connection string names, as a real path on this machine.
Result<QString> connStringDatabasePath(const QString& connString);

}  // namespace orlemis::search
