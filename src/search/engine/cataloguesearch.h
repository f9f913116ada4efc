#pragma once
// The catalogue search: the records a statement plan asks for, without the SQL engine.
//
// The roles, in the order a search meets them:
//   StatementPlan  (statementplan.h)  what to find: all or any of some `like` patterns,
//                                     newest first or in catalogue order;
//   ContentIndex   (contentindex.h)   which records may hold a pattern, from lists of the
//                                     blocks that hold each character and character pair;
//   LikeScanner    (likescanner.h)    tests a record's content against one pattern: the
//                                     candidates the index leaves open;
//   markRecords    (cataloguescan.h)  the same over the whole content buffer at once, in
//                                     threads, for the patterns the index cannot narrow;
//   searchCatalogue (here)            combines the patterns' answers record by record,
//                                     then lays the records out in the plan's order;
//   ResultRows     (resultrows.h)     the rows handed to the grid or printed.
// Where the index comes from: storeindex.h builds it in the background and publishes it
// for a loaded catalogue; storecache.h keeps catalogue and index in one file per store,
// so a later process maps both instead of reading the store and building the index.
// The virtual table of maindatatable.h only serves rows to the SQL engine, which answers
// every statement that has no plan and is the reference the search is tested against.

#include "search/store/catalogue.h"
#include "search/query/statementplan.h"

#include <cstdint>
#include <vector>

namespace orlemis::search {

class ContentIndex;

struct SearchOptions {
    const ContentIndex* index = nullptr;  // without one, every pattern is scanned
    int threads = 0;  // threads for a scan; 0: as many as the machine has, at most four
};

// The record numbers the plan finds, in the order the SQL engine would return them:
//   {All, []}            every record, NULL content included
//   {Any, []}            none
//   {All, ["%a%"]}       the records whose content holds a (NULL content never matches)
//   {All, ["%a%"], [["%b%", "%c%"]]}  those holding a, and b or c
//   newestFirst          by date, descending, NULL last, equal dates in catalogue order
std::vector<std::uint32_t> searchCatalogue(const Catalogue& catalogue, const StatementPlan& plan,
                                           const SearchOptions& options = {});

}  // namespace orlemis::search
