#pragma once
// The row under the pointer, for the result grid's tooltip, from the grid's row 1 height h
// and position p (twips, as the grid reports them) and the pointer's Y (twips):
//
//   p < h:  v = (h / 2 - p) + y      otherwise  v = -1.5 h + y
//   t = v / h;  k = t rounded to nearest, ties to even, as a signed 16-bit number;  r = |k + 1|
//
// With the list not scrolled and p == h:  y = 0 -> 1, y = 2h -> 1, 3h -> 3, 4h -> 3, 5h -> 5,
// and any y strictly inside the header row -> 0.

#include <optional>

namespace orlemis::search {

// r, or nothing when it is not below rowCount (header row included), or when t cannot be
// held in 16 bits or is no number at all (h == 0): the tooltip then keeps its text.
std::optional<int> rowTipRow(int rowHeight, int rowPosition, float y, int rowCount);

}  // namespace orlemis::search
