/*
 * Finds the row under the pointer by the formula of rowtip.h in double precision. It rejects a t
 * that is not finite or lies outside 16 bits before converting it.
 */
#include "search/results/rowtip.h"

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace orlemis::search {

std::optional<int> rowTipRow(int rowHeight, int rowPosition, float y, int rowCount)
{
    const double h = rowHeight;
    const double p = rowPosition;
    const double v = (p < h) ? (h / 2 - p) + double(y) : (-h) * 1.5 + double(y);
    const double t = v / h;
    if (!std::isfinite(t))
        return std::nullopt;
    // The default rounding mode rounds to nearest with ties to even.
    const double rounded = std::nearbyint(t);
    // Checked before the cast, since converting a double outside int16_t's range is undefined
    // behaviour.
    if (rounded < INT16_MIN || rounded > INT16_MAX)
        return std::nullopt;
    const auto k = static_cast<std::int16_t>(rounded);
    const int r = std::abs(int(k) + 1);
    if (r < rowCount)
        return r;
    return std::nullopt;
}

}  // namespace orlemis::search
