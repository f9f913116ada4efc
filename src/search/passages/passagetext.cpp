#include "search/passages/passagetext.h"

#include "search/base/utf8.h"
#include "search/query/likefold.h"
#include "search/query/variants.h"

#include <algorithm>

namespace orlemis::search {

void preparePassageText(std::string_view text, PreparedText& out)
{
    // At most one character a byte: the buffers are sized once and cut to what was read.
    out.chars.resize(text.size());
    out.origin.resize(text.size());
    out.width.resize(text.size());
    std::size_t n = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t at = pos;
        const char32_t c = nextCodePoint(text, pos);
        // An invalid byte (0xDC00 + byte) is no punctuation: it stays a character, as
        // prepareUtf8 keeps it.
        const bool ideograph = c >= 0x3400 && c <= 0x9FFF;
        if (!ideograph && !(c >= 0xDC00 && c <= 0xDCFF) && isSkippedByPunctuationBlindSearch(c))
            continue;
        out.chars[n] = ideograph ? c : jetFold(c);
        out.origin[n] = std::uint32_t(at);
        out.width[n] = std::uint8_t(pos - at);
        ++n;
    }
    out.chars.resize(n);
    out.origin.resize(n);
    out.width.resize(n);
}

std::vector<char32_t> charactersSameAs(char32_t q, bool variants)
{
    std::vector<char32_t> out{q};
    if (variants) {
        for (char32_t mate : variantMates(q)) {
            const char32_t folded = jetFold(mate);
            if (std::find(out.begin(), out.end(), folded) == out.end())
                out.push_back(folded);
        }
    }
    return out;
}

bool sameCharacter(char32_t q, char32_t t, bool variants)
{
    if (q == t)
        return true;
    if (!variants)
        return false;
    for (char32_t mate : variantMates(q)) {
        if (jetFold(mate) == t)
            return true;
    }
    return false;
}

}  // namespace orlemis::search
