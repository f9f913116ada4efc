#pragma once
// The texts of the parallel-passage search as its definitions read them (passagealign.h):
// folded code points with punctuation, blanks and line breaks left out, and same(q, t),
// the one relation by which a selection's character and a record's are compared, for the
// alignment, the candidate filter and the diff shown beside a hit alike.
//
//   preparePassageText("太陽病，發熱", out)  -> out.chars 太陽病發熱, out.origin 0 3 6 12 15
//   sameCharacter(U'參', U'參', false) -> true;  sameCharacter(U'參', U'蔘', true) -> true
//   charactersSameAs(U'參', true)      -> 參 first, then its variant mates

#include "search/query/keywordmatch.h"

#include <string_view>
#include <vector>

namespace orlemis::search {

// prepareUtf8(text, true) into `out`, whose buffers are kept for the next text: the same
// characters, origins and widths, read faster where most of a text is, the ideographs of
// U+3400–U+9FFF, which are neither skipped nor folded.
void preparePassageText(std::string_view text, PreparedText& out);

// same(q, t) of the definitions above: t is q, or with `variants` one of q's variant mates
// (folded as the text is).
bool sameCharacter(char32_t q, char32_t t, bool variants);
// The characters t with same(q, t): q first, then its mates.
std::vector<char32_t> charactersSameAs(char32_t q, bool variants);

}  // namespace orlemis::search
