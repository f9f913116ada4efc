#pragma once
// Statements in the Jet dialect, translated for the SQL engine on the way in:
//
//   'a'&chr(39)&'b'         -> 'a''b'           (texts joined with & fold into one literal)
//   [date]                  -> "date"
//   1=1order by             -> 1=1 order by     (a number runs straight into a word)
//   where 1=1 and content like 'p1' and content like 'p2' ... (64 terms or more)
//                           -> where (1=1 and (orlemis_like_all(content, 'p1', ..., 'p100')
//                                  and orlemis_like_all(content, 'p101', ...)))
//                              the terms grouped a hundred to a call (orlemis_like_any for
//                              "or") and nested as a balanced tree, so a query of tens of
//                              thousands of keywords stays within the engine's limits on
//                              expression depth and is tested a group at a time
//
// Everything else passes unchanged. The result is UTF-8.

#include "search/base/result.h"

#include <QString>

#include <string>

namespace orlemis::search {

Result<std::string> translateJetStatement(const QString& statement);

}  // namespace orlemis::search
