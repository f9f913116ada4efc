#pragma once
// Statements in the Jet dialect, translated for the SQL engine on the way in:
//
//   'a'&chr(39)&'b'         -> 'a''b'           (texts joined with & fold into one literal)
//   [date]                  -> "date"
//   1=1order by             -> 1=1 order by     (a number runs straight into a word)
//   where 1=1 and t1 and t2 ... (hundreds of terms)
//                           -> where 1=1 and ((t1 and t2) and (...))   balanced, so a
//                              query of tens of thousands of keywords stays within the
//                              engine's limit on expression depth
//
// Everything else passes unchanged. The result is UTF-8.

#include "result.h"

#include <QString>

#include <string>

namespace orlemis::search {

Result<std::string> translateJetStatement(const QString& statement);

}  // namespace orlemis::search
