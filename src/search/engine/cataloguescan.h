#pragma once
// A `like` test run over a whole catalogue at once: the answer for every record, found
// in parts of about equal content bytes on several threads, and for several patterns in
// one pass over the content.
//
// How one pass tests several patterns: the needles of all of them (the byte strings the
// scanners name, likescanner.h) are looked for together with findAnyBytes, in sets of
// up to MaxNeedles, a pattern's needles all in one set. A pattern is settled for a record
// at the first of its needles found there (the needle decides, or its matcher runs on the
// record), and its needles are then left out until the next record; a record whose answer
// is known (all: a pattern failed; any: one matched) is left at once. Records the needles
// did not settle have none of them. Patterns without needles run their matcher on each
// record still open, last. The records go in groups of a few hundred kilobytes, each
// group searched by every set while it is in cache, and a later set searches only the
// records still open.

#include "search/store/catalogue.h"
#include "search/query/likescanner.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orlemis::search {

// Sets hits[r] to 1 for every record r in [first, last) whose content matches and to 0
// for the others (NULL content never matches). The records are tested in `threads` parts
// of about equal content bytes.
void markRecords(const LikeScanner& scanner, const Catalogue& catalogue, std::size_t first, std::size_t last,
                 std::uint8_t* hits, int threads);

// markRecords for several patterns in one pass: hits[i] for scanners[i].
void markRecordsTogether(const std::vector<const LikeScanner*>& scanners, const std::vector<std::uint8_t*>& hits,
                         const Catalogue& catalogue, std::size_t first, std::size_t last, int threads);

// Sets found[r] for every record r in [first, last) to whether its content matches every
// pattern (all) or at least one (any); NULL content matches none. A record is left as
// soon as its answer is known.
//   patterns {%a%, %b%}, all: "ab" -> 1, "a" -> 0, NULL -> 0;  any: "a" -> 1, "c" -> 0
void markRecordsMatching(const std::vector<const LikeScanner*>& scanners, bool all, const Catalogue& catalogue,
                         std::size_t first, std::size_t last, std::uint8_t* found, int threads);

}  // namespace orlemis::search
