#pragma once
// Finding a byte string in a larger one: the inner loop of every `like` test on content.
// Two bytes of the needle are compared at every position of the haystack a vector at a
// time (AVX2 where the processor has it, SSE2 otherwise), and the positions where both
// agree are checked in full.

#include "search/base/bytesearchneedle.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace orlemis::search {

// The first position of `needle` in `haystack`, or npos; an empty needle is found at 0.
// With foldAscii, ASCII letters of the needle (given in lower case) match either case.
std::size_t findBytes(std::string_view haystack, std::string_view needle, bool foldAscii = false);

// Several needles looked for in one pass, as findBytes looks for one: the first position
// where one of the needles that `active` chooses (bit i for needles[i], count at most
// MaxNeedles) occurs, or npos; `which` gets every chosen needle that occurs there, as one
// needle can begin another.
//   needles {"ab", "b", "abc"}, active 0b111, in "xabc" -> 1, which 0b101
//   needles {"ab", "b", "abc"}, active 0b110, in "xabc" -> 1, which 0b100
//   needles {"ab", "b", "abc"}, active 0b011, in "xbz"  -> 1, which 0b010
std::size_t findAnyBytes(std::string_view haystack, const NeedleBytes* needles, std::size_t count,
                         std::uint32_t active, std::uint32_t& which);

}  // namespace orlemis::search
