#pragma once
// Finding a byte string in a larger one: the inner loop of every `like` test on content.
// Two bytes of the needle are compared at every position of the haystack a vector at a
// time (AVX2 where the processor has it, SSE2 otherwise), and the positions where both
// agree are checked in full.

#include <cstddef>
#include <string_view>

namespace orlemis::search {

// The first position of `needle` in `haystack`, or npos; an empty needle is found at 0.
// With foldAscii, ASCII letters of the needle (given in lower case) match either case.
std::size_t findBytes(std::string_view haystack, std::string_view needle, bool foldAscii = false);

}  // namespace orlemis::search
