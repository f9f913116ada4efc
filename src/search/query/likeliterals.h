#pragma once
// What a pattern's literals allow the byte searches to do: the three analyses of a
// pattern's tokens that let a text be tested without the general matcher, or let the
// matcher jump to the places worth trying.
//
//   plainInfixOf(%發熱%)          -> "發熱"      (a byte search decides alone)
//   classAlternativesOf(%[江河]%) -> "江", "河"  (a byte search for each decides)
//   findSegmentRuns(%[桂麻]黃湯%) -> "黃湯", one character after the segment's start

#include "search/query/liketokens.h"

#include <optional>
#include <string>
#include <vector>

namespace orlemis::search {

// For %literal% whose literal has no pattern characters and no letters compared without
// regard to case: the literal's UTF-8 bytes.
std::optional<std::string> plainInfixOf(const std::vector<LikeToken>& tokens);

// For %[...]% whose class is at most 8 characters compared exactly (not negated, no
// Latin letters, no NUL, no invalid bytes): each character's UTF-8 bytes.
std::optional<std::vector<std::string>> classAlternativesOf(const std::vector<LikeToken>& tokens);

// Gives each segment its longest run of characters a byte search can find: characters
// compared exactly, and ASCII letters other than s (the long s U+017F also folds to s),
// which match either case. Returns the longest run of all (the first of equals).
std::optional<LikeRun> findSegmentRuns(const std::vector<LikeToken>& tokens, std::vector<LikeSegment>& segments);

}  // namespace orlemis::search
