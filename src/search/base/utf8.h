#pragma once
// UTF-8 reading and writing for the whole program. Text that is not valid UTF-8 is read
// one byte a character: a byte that does not begin a complete, shortest, non-surrogate
// sequence comes back as U+DC00 + byte, one byte long.
//
//   nextCodePoint("之", pos = 0)        -> U+4E4B, pos = 3
//   nextCodePoint("\xe6\x97", pos = 0)  -> U+DCE6, pos = 1
//   appendUtf8(out, U+4E4B)             -> out += "\xe4\xb9\x8b"

#include <cstddef>
#include <string>
#include <string_view>

namespace orlemis::search {

// Bytes that char32_t `c` takes in UTF-8 (1 to 4).
constexpr std::size_t utf8Length(char32_t c)
{
    return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

// Writes `c` at `out` (room for utf8Length(c) bytes) and returns the end.
inline char* putUtf8(char* out, char32_t c)
{
    if (c < 0x80) {
        *out++ = char(c);
    } else if (c < 0x800) {
        *out++ = char(0xC0 | (c >> 6));
        *out++ = char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *out++ = char(0xE0 | (c >> 12));
        *out++ = char(0x80 | ((c >> 6) & 0x3F));
        *out++ = char(0x80 | (c & 0x3F));
    } else {
        *out++ = char(0xF0 | (c >> 18));
        *out++ = char(0x80 | ((c >> 12) & 0x3F));
        *out++ = char(0x80 | ((c >> 6) & 0x3F));
        *out++ = char(0x80 | (c & 0x3F));
    }
    return out;
}

inline void appendUtf8(std::string& out, char32_t c)
{
    char bytes[4];
    out.append(bytes, std::size_t(putUtf8(bytes, c) - bytes));
}

// Reads one code point at `pos` (below text.size()) and advances `pos` past it.
inline char32_t nextCodePoint(std::string_view text, std::size_t& pos)
{
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    const unsigned char b = s[pos];
    if (b < 0x80) {
        ++pos;
        return b;
    }
    if ((b & 0xF0) == 0xE0 && pos + 2 < n) {
        // A whole three-byte character, most of Chinese text, first.
        const unsigned char c1 = s[pos + 1];
        const unsigned char c2 = s[pos + 2];
        if ((c1 & 0xC0) == 0x80 && (c2 & 0xC0) == 0x80) {
            const char32_t cp = (char32_t(b & 0x0F) << 12) | (char32_t(c1 & 0x3F) << 6) | (c2 & 0x3F);
            if (cp >= 0x800 && (cp < 0xD800 || cp > 0xDFFF)) {
                pos += 3;
                return cp;
            }
        }
    }
    int extra;
    char32_t cp;
    char32_t min;
    if ((b & 0xE0) == 0xC0) {
        extra = 1;
        cp = b & 0x1F;
        min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
        extra = 2;
        cp = b & 0x0F;
        min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
        extra = 3;
        cp = b & 0x07;
        min = 0x10000;
    } else {
        ++pos;
        return char32_t(0xDC00 + b);
    }
    bool valid = pos + extra < n;
    for (int k = 1; valid && k <= extra; ++k) {
        const unsigned char c = s[pos + k];
        valid = (c & 0xC0) == 0x80;
        cp = (cp << 6) | (c & 0x3F);
    }
    if (!valid || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++pos;
        return char32_t(0xDC00 + b);
    }
    pos += std::size_t(extra) + 1;
    return cp;
}

// Where the character that ends at `pos` (a character boundary above 0) begins, as
// nextCodePoint reads the text from its start: every byte that is not a continuation
// byte begins a character, so a few bytes back decide it.
inline std::size_t previousCharStart(std::string_view text, std::size_t pos)
{
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t back = 1; back <= 4 && back <= pos; ++back) {
        if ((s[pos - back] & 0xC0) != 0x80) {
            // The nearest byte that begins a character: either its character ends at pos,
            // or the continuation bytes after it stand alone, one character each.
            std::size_t end = pos - back;
            nextCodePoint(text, end);
            return end == pos ? pos - back : pos - 1;
        }
    }
    return pos - 1;  // a continuation byte with no lead byte close enough: alone
}

}  // namespace orlemis::search
