#pragma once
// The statement plan: what a statement of the query builder's four shapes asks for, read
// from its text, so the catalogue search can answer it without the SQL engine.
//
//   "select subject,htm from  maindata order by date desc"
//       -> every record, newest first                      {All, [], newestFirst}
//   "select subject,htm from  maindata where 1=1 and content like '%a%'  and content like
//    '%b'&chr(39)&'c%' order by [date] desc "
//       -> records holding both patterns, newest first     {All, ["%a%", "%b'c%"], newestFirst}
//   "select subject,htm from  maindata where 1=2  or content like '%a%' "
//       -> records holding either, in catalogue order      {Any, ["%a%"]}
//   "select subject,htm from  maindata where 1=1 and content like '%a%'  and (content like
//    '%干姜%' or content like '%乾薑%') order by [date] desc "
//       -> records holding a and one of the two            {All, ["%a%"], [["%干姜%", "%乾薑%"]]}
//      (under 1=2 a group's patterns join the others: any of them will do)
//   "select subject,htm from  maindata where 1=1order by [date] desc "
//       -> every record (NULL content too), newest first   {All, [], newestFirst}
//   "select htm from maindata", "... where date > '2020'", anything else -> no plan
//
// Words compare without regard to case and blanks may vary; a text literal is one or more
// quoted pieces ('' inside a piece is an apostrophe) joined by &chr(39)&. The meaning is the
// SQL engine's: a pattern never matches NULL content, so with at least one pattern NULL
// content drops out, while "where 1=1" alone keeps it; "where 1=2" alone finds nothing.
// Dates sort as text, descending, NULL last, records of equal date in catalogue order.

#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace orlemis::search {

struct StatementPlan {
    enum class Match { All, Any };
    Match match = Match::All;
    std::vector<std::string> patterns;  // UTF-8 `like` patterns, in statement order
    // All only: terms that hold when any of their patterns matches (a keyword written in
    // several forms), each beside the patterns that must all match.
    std::vector<std::vector<std::string>> groups;
    bool newestFirst = false;
};

std::optional<StatementPlan> planStatement(const QString& jetStatement);

}  // namespace orlemis::search
