#pragma once
// The statement plan: what a statement of the query builder's four shapes asks for, as
// data. The builder writes each statement's text and its plan side by side; the catalogue
// search answers the plan, and the text is what is shown and what the SQL engine reads.
//
//   ""            "select subject,htm from  maindata order by date desc"
//       -> every record, newest first                      {All, [], newestFirst}
//   "a b'c"       "... where 1=1 and content like '%a%'  and content like '%b'&chr(39)&'c%'
//                  order by [date] desc "
//       -> records holding both patterns, newest first     {All, ["%a%", "%b'c%"], newestFirst}
//   "+a"          "... where 1=2  or content like '%a%' "
//       -> records holding it, in catalogue order          {Any, ["%a%"]}
//   a, and 干姜 in two forms   "... where 1=1 and content like '%a%'  and (content like
//                  '%干姜%' or content like '%乾薑%') order by [date] desc "
//       -> records holding a and one of the two            {All, ["%a%"], [["%干姜%", "%乾薑%"]]}
//      (under Any a keyword's forms join the other patterns: any of them will do)
//   "-"           "... where 1=1order by [date] desc "
//       -> every record (NULL content too), newest first   {All, [], newestFirst}
//
// The meaning is the SQL engine's: a pattern never matches NULL content, so with at least
// one pattern NULL content drops out, while "where 1=1" alone keeps it; "where 1=2" alone
// finds nothing. Dates sort as text, descending, NULL last, records of equal date in
// catalogue order.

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

    bool operator==(const StatementPlan&) const = default;
};

}  // namespace orlemis::search
