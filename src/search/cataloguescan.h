#pragma once
// A `like` test run over a whole catalogue at once: the answer for every record, found
// in parts of about equal content bytes on several threads, and for several patterns in
// one pass over the content.

#include "catalogue.h"
#include "likescanner.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orlemis::search {

// Sets hits[r] to 1 for every record r in [first, last) whose content matches and to 0
// for the others (NULL content never matches). The records are tested in `threads` parts
// of about equal content bytes.
void markRecords(const LikeScanner& scanner, const Catalogue& catalogue, std::size_t first, std::size_t last,
                 std::uint8_t* hits, int threads);

// markRecords for several patterns in one pass: the records are taken in groups of a few
// hundred kilobytes, and every pattern tests a group while it is still in cache.
void markRecordsTogether(const std::vector<const LikeScanner*>& scanners, const std::vector<std::uint8_t*>& hits,
                         const Catalogue& catalogue, std::size_t first, std::size_t last, int threads);

}  // namespace orlemis::search
