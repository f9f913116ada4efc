#pragma once
// The spellings a variant search found: for each keyword of a query, the forms under which
// the store's records hold it when its characters also match their variant mates, with the
// number of records for each, most first. A form is the text as the record writes it
// (Latin letters as written, skipped punctuation left out under the punctuation-blind
// search).
//
//   store: 人參湯 | 人蔘 人蔘 | 人参, 人蔘 | 黨參
//   keywordSpellings({"人參"}, {}, ...) -> [{"人參", [{"人蔘", 2}, {"人参", 1}, {"人參", 1}]}]
//   keywordSpellings({"參", "湯"}, ...) -> [{"參", [{"參", 2}, {"蔘", 2}, {"参", 1}]},
//                                          {"湯", [{"湯", 1}]}]
// Records are counted once per form, however often they hold it; forms of equal counts
// stand in the order of their code points (参 U+53C2 before 參 U+53C3).

#include "search/store/catalogue.h"
#include "search/index/contentindex.h"
#include "search/query/queryswitches.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <optional>
#include <vector>

namespace orlemis::search {

struct Spelling {
    QString text;
    std::size_t records = 0;
};

struct KeywordSpellings {
    QString keyword;  // as typed
    std::vector<Spelling> spellings;
    bool complete = true;  // false when the records read stopped at the limit
};

// Each keyword (as typed: the positive keywords of a query plan) with its spellings in
// `catalogue`, read with the variant switch on and the punctuation-blind one as `switches`
// has it. `index` narrows the records read down, when there is one. With a `recordLimit`,
// at most that many records holding a keyword are read for it (the counts are then of
// those records only, and `complete` is false).
std::vector<KeywordSpellings> keywordSpellings(const QStringList& keywords, QuerySwitches switches,
                                               const Catalogue& catalogue, const ContentIndex* index,
                                               std::size_t recordLimit = 0);

// Offered, not searched: the keyword with one character of two readings put in its other
// reading (余 → 餘, 乾薑 → 乾姜), each with the records holding that form literally, most
// first; forms no record holds are left out. None for a keyword with %, _ or [.
//   offeredSpellings("其余", ...) -> [{"其餘", 3}]
std::vector<Spelling> offeredSpellings(const QString& keyword, const Catalogue& catalogue, const ContentIndex* index);

// The spellings a keyword runs as after the reader ticks (`on`) or unticks one, from those
// ticked now (`ticked`); `found` are the spellings the variant search finds by itself.
// The answer is the new choice for the keyword, or none when the ticks are back to what
// the variant search does anyway (found, in any order); nullopt refuses a tick that
// would leave nothing to search for.
//   found [人參, 人蔘], ticked [人參, 人蔘], untick 人蔘 -> [人參]
//   found [人參, 人蔘], ticked [人參],       tick 人蔘   -> []      (no choice: all found)
//   found [余],         ticked [余],         tick 餘     -> [余, 餘]
//   found [余],         ticked [余],         untick 余   -> nullopt
struct ChoiceAfterTick {
    QStringList spellings;  // empty: no choice, the keyword runs as the variant search has it
};
std::optional<ChoiceAfterTick> choiceAfterTick(const QStringList& found, const QStringList& ticked,
                                               const QString& spelling, bool on);

}  // namespace orlemis::search
