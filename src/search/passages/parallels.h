#pragma once
// Parallel passages (互見): where else in the library a passage occurs, and how it differs.
//
//   findParallels(sample store, "太陽病，發熱無汗，反惡寒者，名曰剛痙。太陽病，發熱汗出，而不惡寒，
//                 名曰柔痙。太陽病，發熱，脈沉而細者，名曰痙，為難治。", {})
//     -> 金匱要略  痓濕暍病脈證治第二  the same 46 characters                similarity 1.000
//        傷寒論    辨痓濕暍脈證第四    ...發熱汗出，不惡寒者，名曰柔痙...名曰痙。太陽病
//                                     (而 missing, 者 added, 為難治 / 太陽病) similarity 0.891
//   findParallels(catalogue, <a long chapter's first 200 characters>, {})
//     -> the whole selection where it recurs, and the parts of it (at least L characters)
//        that recur alone
//   reuseMap(catalogue, record, {})
//     -> every passage of the record found in other records: its place in the record, the
//        number of records and of books holding it, and those hits
//
// What a hit is, exactly, is stated in passagealign.h: the texts are compared with
// punctuation skipped, characters the same or (with `variants`) variant mates, similarity
// 1 − ed / mean length, the whole selection at similarity S or more, or a part of at least L
// characters plus 1 / (1 − S) for each difference.
//
// The roles:
//   PassageAligner (passagealign.h)  the hits of one record's text: the definition, and the
//                                    dynamic programming that finds them;
//   PairFilter     (passagefilter.h) which records can hold a hit: the content index's pair
//                                    lists, then a pass over each candidate's text;
//   findParallelHits (here)          candidates → alignment → hits placed in the records'
//                                    content, on a few threads;
//   alignEveryRecord (here)          the same alignment over every record, no filter: the
//                                    reference the finder must agree with, hit for hit;
//   diffPassages   (passagediff.h)   one hit against the selection, as runs for the
//                                    side-by-side view.

#include "search/store/catalogue.h"
#include "search/base/result.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

namespace orlemis::search {

class ContentIndex;
struct PassageRule;

struct ParallelOptions {
    int minLength = 8;        // L: characters, punctuation left out
    double similarity = 0.8;  // S: 0 to 0.99, read in thousandths
    bool variants = false;    // 異體通檢: a character also matches its variant mates
    // Without an index every record's text is read; the hits are the same.
    const ContentIndex* index = nullptr;
    // Where the selection was taken from: hits in that record overlapping that span (code
    // points of its content) are left out; a length of 0 leaves the whole record out.
    std::optional<std::uint32_t> sourceRecord;
    int sourceStart = 0;
    int sourceLength = 0;
    int threads = 0;  // 0: as many as the machine has, at most four
    const std::atomic<bool>* cancel = nullptr;  // set: the search stops and fails
};

PassageRule passageRule(const ParallelOptions& options);

struct ParallelHit {
    std::uint32_t record = 0;
    int start = 0;           // in the record's content, code points
    int length = 0;          // code points, punctuation inside the passage included
    int selectionStart = 0;  // the part of the selection it matches, code points of the selection
    int selectionLength = 0;
    int characters = 0;           // the passage's characters compared (punctuation left out)
    int selectionCharacters = 0;  // the same of the selection's part
    int distance = 0;             // the edit distance between the two
    bool whole = false;           // the whole selection, not a part of it
    QString passage;              // the record's content [start, start + length)

    // 1 − distance / mean length.
    double similarity() const;
    friend bool operator==(const ParallelHit&, const ParallelHit&) = default;
};

// The hits, ordered by record, then by start. Fails when the selection is longer than the
// alignment takes (MaxPassageSelection characters) or the search was cancelled. A selection
// of fewer than L characters (punctuation left out) finds nothing. May throw std::bad_alloc.
Result<std::vector<ParallelHit>> findParallelHits(const Catalogue& catalogue, const QString& selection,
                                                  const ParallelOptions& options);
// The same hits found by aligning the selection with every record's text, with no filter.
Result<std::vector<ParallelHit>> alignEveryRecord(const Catalogue& catalogue, const QString& selection,
                                                  const ParallelOptions& options);

// The order of hits: higher similarity first, then more characters, then by record and start.
bool parallelHitBefore(const ParallelHit& a, const ParallelHit& b);

struct ParallelBook {
    QString folder;  // bookFolder() of the first record's path
    QString label;   // bookLabel() of the first record's title
    std::vector<ParallelHit> hits;  // in parallelHitBefore order
};
// Hits grouped by book (the folder of the record's path, as bookKey() compares it); books
// ordered by their first hit.
std::vector<ParallelBook> groupParallels(const Catalogue& catalogue, std::vector<ParallelHit> hits);

// findParallelHits grouped by book.
Result<std::vector<ParallelBook>> findParallels(const Catalogue& catalogue, const QString& selection,
                                                const ParallelOptions& options);

// A passage of a record found elsewhere: where the hits of the other records cover the
// record, overlapping hits joined into one passage.
struct ReusedPassage {
    int start = 0;   // in the record's content, code points
    int length = 0;
    QString text;
    int records = 0;  // other records holding some of it
    int books = 0;    // their books
    double similarity = 0;  // of its most similar hit
    std::vector<ParallelHit> hits;  // in parallelHitBefore order; selectionStart/Length in this record
};
// The record's passages that other records hold, in their order in the record. The options'
// source fields are ignored: the record itself is left out.
Result<std::vector<ReusedPassage>> reuseMap(const Catalogue& catalogue, std::uint32_t record,
                                            const ParallelOptions& options);

// The characters of `text` compared, punctuation left out.
int comparedCharacters(const QString& text);

// The first record whose document path is `path`, compared as a scope compares paths (either
// slash, any letter case): for a view that knows the path of the record a text was selected
// in, to give it as the source.
//   recordWithPath(catalogue, "SHANG/012.htm") -> the record of shang\012.htm
std::optional<std::uint32_t> recordWithPath(const Catalogue& catalogue, const QString& path);

}  // namespace orlemis::search
