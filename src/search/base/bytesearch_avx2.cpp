// The AVX2 build of the vector loop; this file alone is compiled with -mavx2, and
// findBytes calls it only on a processor that has AVX2.
#include "search/base/bytesearch_vector.h"

#ifdef __AVX2__
namespace orlemis::search {

std::size_t findBytesAvx2(const char* h, std::size_t hn, const char* nd, std::size_t n, bool fold)
{
    return findVector<Avx2Ops>(h, hn, nd, n, fold);
}

std::size_t findAnyBytesAvx2(const char* h, std::size_t hn, const NeedleBytes* needles, std::size_t count,
                             std::uint32_t active, std::uint32_t& which)
{
    return findAnyVector<Avx2Ops>(h, hn, needles, count, active, which);
}

}  // namespace orlemis::search
#endif
