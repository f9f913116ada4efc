#pragma once
// How `like` compares characters: Latin letters (ASCII and the Latin blocks up to
// U+024F) by their case folding, every other character exactly.
//
//   jetFold(U'A') -> U'a'     jetFold(U'É') -> U'é'     jetFold(U'Ω') -> U'Ω'

namespace orlemis::search {

char32_t jetFold(char32_t c);
bool isCaseInsensitiveLetter(char32_t c);

// jetFold with the common cases (ASCII, and everything past the Latin blocks) inline.
inline char32_t jetFoldFast(char32_t c)
{
    if (c < 0x80)
        return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    if (c < 0xC0 || c > 0x24F)
        return c;
    return jetFold(c);
}

}  // namespace orlemis::search
