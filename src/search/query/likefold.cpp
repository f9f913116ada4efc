/*
 * Folds case for `like` through Qt only inside U+00C0..U+024F; ASCII takes the inline path, and
 * every other character stays exactly as it is.
 */
#include "search/query/likefold.h"

#include <QChar>

namespace orlemis::search {

bool isCaseInsensitiveLetter(char32_t c)
{
    if (c < 0x80)
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (c < 0xC0 || c > 0x24F)
        return false;
    const QChar q(static_cast<char16_t>(c));
    return q.toCaseFolded() != q || q.toUpper() != q || q.toLower() != q;
}

char32_t jetFold(char32_t c)
{
    if (c < 0xC0 || c > 0x24F)
        return jetFoldFast(c);
    return QChar(static_cast<char16_t>(c)).toCaseFolded().unicode();
}

}  // namespace orlemis::search
