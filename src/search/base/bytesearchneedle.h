#pragma once
// One needle of findAnyBytes (bytesearch.h): its bytes (not empty) and whether its ASCII
// letters (given in lower case) match either case. A plain struct, as the vector loops of
// bytesearch_vector.h take it in a unit that may include no library templates.

#include <cstddef>

namespace orlemis::search {

struct NeedleBytes {
    const char* data = nullptr;
    std::size_t size = 0;
    bool foldAscii = false;
};
// The most needles findAnyBytes takes at once.
constexpr std::size_t MaxNeedles = 16;

}  // namespace orlemis::search
