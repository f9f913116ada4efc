/*
 * Implements Jet LIKE patterns over UTF-8 text: % matches any run, _ matches one character, and
 * [..] is a class with ranges and ! for negation; letters are compared after case folding, applied
 * only in ASCII and code points 0xC0 to 0x24F. The constructor decodes the pattern into tokens and
 * derives shortcuts from them: a plain infix literal, the byte alternatives of a lone class, and
 * the longest run of bytes that every match must contain. matches walks the tokens with
 * backtracking to the last %, and find locates the leftmost match together with its shortest end.
 */
#include "jetlike.h"

#include <QChar>


namespace orlemis::search {

// Decodes one UTF-8 character at pos, which must be below the text's size, and advances past it. A
// byte that starts no valid sequence (a stray continuation byte, a truncated, overlong or
// surrogate sequence, or one beyond 0x10FFFF) advances pos by one and comes back as 0xDC00 plus
// the byte, that is 0xDC80 to 0xDCFF. For example, C3 A9 gives 0xE9, while C0 80 is overlong (0 is
// below 0x80) and gives 0xDCC0.
char32_t nextCodePoint(std::string_view text, std::size_t& pos)
{
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    const unsigned char b = s[pos];
    auto invalid = [&] {
        ++pos;
        return char32_t(0xDC00 + b);
    };
    if (b < 0x80) {
        ++pos;
        return b;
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
        return invalid();
    }
    // The last continuation byte must still lie within the text: E0 A4 at the very end needs two
    // more bytes and has only one.
    if (pos + extra >= n)
        return invalid();
    for (int k = 1; k <= extra; ++k) {
        const unsigned char c = s[pos + k];
        if ((c & 0xC0) != 0x80)
            return invalid();
        cp = (cp << 6) | (c & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return invalid();
    pos += extra + 1;
    return cp;
}

void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out.push_back(char(c));
    } else if (c < 0x800) {
        out.push_back(char(0xC0 | (c >> 6)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(char(0xE0 | (c >> 12)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (c >> 18)));
        out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    }
}

// Case is looked for only in ASCII and in 0xC0 to 0x24F; any other code point, letter or not,
// counts as having no case.
bool isCaseInsensitiveLetter(char32_t c)
{
    if (c < 0x80)
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (c < 0xC0 || c > 0x24F)
        return false;
    const QChar q(static_cast<char16_t>(c));
    return q.toCaseFolded() != q || q.toUpper() != q || q.toLower() != q;
}

// Folds exactly where isCaseInsensitiveLetter can say yes: 'A' becomes 'a', 0xC9 becomes 0xE9, and
// code points outside the two ranges come back unchanged.
char32_t jetFold(char32_t c)
{
    if (c < 0x80)
        return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    if (c < 0xC0 || c > 0x24F)
        return c;
    return QChar(static_cast<char16_t>(c)).toCaseFolded().unicode();
}

bool JetPattern::Token::matches(char32_t folded) const
{
    switch (kind) {
    case Kind::AnyOne:
        return true;
    case Kind::Char:
        return folded == ch;
    case Kind::Class: {
        bool in = false;
        for (const auto& [lo, hi] : ranges) {
            if (folded >= lo && folded <= hi) {
                in = true;
                break;
            }
        }
        // A negated class matches any character that lies in none of its ranges, so [!] with no
        // ranges matches every character.
        return in != negated;
    }
    case Kind::AnyRun:
        break;
    }
    return false;
}

JetPattern::JetPattern(std::string_view pattern)
{
    std::vector<char32_t> cps;
    for (std::size_t pos = 0; pos < pattern.size();)
        cps.push_back(nextCodePoint(pattern, pos));

    for (std::size_t i = 0; i < cps.size(); ++i) {
        const char32_t c = cps[i];
        if (c == '%') {
            // Consecutive % collapse into one AnyRun token, so %% behaves exactly as %.
            if (m_tokens.empty() || m_tokens.back().kind != Token::Kind::AnyRun)
                m_tokens.push_back(Token(Token::Kind::AnyRun));
            continue;
        }
        if (c == '_') {
            m_tokens.push_back(Token(Token::Kind::AnyOne));
            continue;
        }
        if (c == '[') {
            std::size_t close = i + 1;
            while (close < cps.size() && cps[close] != ']')
                ++close;
            // A [ with no later ] falls through and is taken as the plain character [.
            if (close < cps.size()) {
                Token t(Token::Kind::Class);
                std::size_t k = i + 1;
                if (k < close && cps[k] == '!') {
                    t.negated = true;
                    ++k;
                }
                // [!] is not treated as empty: it becomes a negated class with no ranges.
                if (k == close && !t.negated) {
                    i = close;  // "[]" matches the empty run
                    continue;
                }
                for (; k < close; ++k) {
                    const char32_t lo = cps[k];
                    // A - needs a character on each side within the brackets, so [a-] holds a and
                    // - as two single characters. A range whose folded ends are out of order, such
                    // as [z-a], adds nothing.
                    if (k + 2 < close && cps[k + 1] == '-') {
                        const char32_t hi = cps[k + 2];
                        // Both ends folded when they are letters, so [A-Z] and [a-z] agree.
                        char32_t a = lo;
                        char32_t b = hi;
                        if (isCaseInsensitiveLetter(a) && isCaseInsensitiveLetter(b)) {
                            a = jetFold(a);
                            b = jetFold(b);
                        }
                        if (a <= b)
                            t.ranges.emplace_back(a, b);
                        k += 2;
                    } else {
                        t.ranges.emplace_back(jetFold(lo), jetFold(lo));
                    }
                }
                m_tokens.push_back(std::move(t));
                i = close;
                continue;
            }
        }
        Token t(Token::Kind::Char);
        t.ch = jetFold(c);
        m_tokens.push_back(t);
    }

    // %[...]% of a few characters compared exactly: a byte search for each of them.
    if (m_tokens.size() == 3 && m_tokens[0].kind == Token::Kind::AnyRun && m_tokens[2].kind == Token::Kind::AnyRun
        && m_tokens[1].kind == Token::Kind::Class && !m_tokens[1].negated) {
        // The class may hold at most 8 code points in all: [0-7] gives eight one-byte
        // alternatives, while [0-8] is refused.
        constexpr char32_t MaxAlternatives = 8;
        std::vector<std::string> alternatives;
        bool exact = true;
        for (const auto& [lo, hi] : m_tokens[1].ranges) {
            if (hi - lo >= MaxAlternatives || alternatives.size() + (hi - lo + 1) > MaxAlternatives) {
                exact = false;
                break;
            }
            for (char32_t c = lo; c <= hi && exact; ++c) {
                // A letter (matched through folding), a bad-byte value (its UTF-8 encoding is not
                // the original byte) or NUL sets exact to false, and the alternatives gathered so
                // far are then dropped.
                exact = !isCaseInsensitiveLetter(c) && !(c >= 0xDC00 && c <= 0xDCFF) && c != 0;
                std::string bytes;
                appendUtf8(bytes, c);
                alternatives.push_back(std::move(bytes));
            }
        }
        if (exact && !alternatives.empty())
            m_classAlternatives = std::move(alternatives);
    }

    // %literal% with no letters folded and no pattern characters: a byte search.
    if (m_tokens.size() >= 1 && m_tokens.front().kind == Token::Kind::AnyRun
        && m_tokens.back().kind == Token::Kind::AnyRun) {
        bool plain = true;
        for (std::size_t i = 1; i + 1 < m_tokens.size() && plain; ++i)
            plain = m_tokens[i].kind == Token::Kind::Char && !isCaseInsensitiveLetter(m_tokens[i].ch)
                    && !(m_tokens[i].ch >= 0xDC00 && m_tokens[i].ch <= 0xDCFF);
        if (plain) {
            std::string literal;
            for (std::size_t i = 1; i + 1 < m_tokens.size(); ++i)
                appendUtf8(literal, m_tokens[i].ch);
            m_plainInfix = std::move(literal);
        }
    }

    // Finds the longest run of consecutive tokens that are caseless characters or ASCII letters,
    // kept as bytes, with foldAscii set when the run holds a letter. Any other token ends a run,
    // and when two runs are equally long the first one stays.
    Run run;
    std::size_t runStart = 0;
    auto endRun = [&] {
        if (!run.bytes.empty() && (!m_requiredRun || run.bytes.size() > m_requiredRun->bytes.size())) {
            m_requiredRun = run;
            // True only when the run starts at token 1 right behind a leading %, as in %abc_d,
            // whose run is abc.
            m_runFollowsLeadingRun = runStart == 1 && m_tokens.front().kind == Token::Kind::AnyRun;
        }
        run = Run();
    };
    for (std::size_t k = 0; k < m_tokens.size(); ++k) {
        const Token& t = m_tokens[k];
        const bool exact = t.kind == Token::Kind::Char && !isCaseInsensitiveLetter(t.ch)
                           && !(t.ch >= 0xDC00 && t.ch <= 0xDCFF);
        // 's' is left out because the long s, U+017F, also folds to s, so a byte search for ASCII
        // s alone would miss it.
        const bool asciiLetter = t.kind == Token::Kind::Char && t.ch < 0x80 && isCaseInsensitiveLetter(t.ch)
                                 && t.ch != 's';
        if (!exact && !asciiLetter) {
            endRun();
            continue;
        }
        if (run.bytes.empty())
            runStart = k;
        appendUtf8(run.bytes, t.ch);
        run.foldAscii = run.foldAscii || asciiLetter;
    }
    endRun();
}

namespace {

// nextCodePoint with the common cases (ASCII, a whole three-byte character) inline.
inline char32_t decodeNext(std::string_view text, std::size_t& pos)
{
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned char b = s[pos];
    if (b < 0x80) {
        ++pos;
        return b;
    }
    // Only a whole three-byte sequence is decoded here; two- and four-byte sequences, and anything
    // invalid, go to nextCodePoint.
    if ((b & 0xF0) == 0xE0 && pos + 2 < text.size()) {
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
    return nextCodePoint(text, pos);
}

inline char32_t foldFast(char32_t c)
{
    if (c < 0x80)
        return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    if (c < 0xC0 || c > 0x24F)
        return c;
    return jetFold(c);
}

}  // namespace

bool JetPattern::matches(std::string_view text) const
{
    return matchTokens(text, 0);
}

bool JetPattern::matchTokens(std::string_view text, std::size_t firstToken) const
{
    // Matches greedily and remembers only the last %: on a mismatch, or when tokens run out with
    // text left, it restarts the tokens after that % one character further on. For a%b on "axbyb",
    // b first matches at byte 2, but "yb" is then left with no token, so the % grows until b
    // matches the final byte.
    const std::size_t m = m_tokens.size();
    std::size_t i = 0;           // byte position in text
    std::size_t j = firstToken;  // token
    std::size_t starToken = SIZE_MAX;
    std::size_t starMark = 0;
    while (i < text.size()) {
        if (j < m && m_tokens[j].kind == Token::Kind::AnyRun) {
            starToken = j++;
            starMark = i;
            if (j == m)
                return true;  // a final % takes the rest of the text
            continue;
        }
        if (j < m) {
            std::size_t next = i;
            const char32_t c = foldFast(decodeNext(text, next));
            if (m_tokens[j].matches(c)) {
                i = next;
                ++j;
                continue;
            }
        }
        if (starToken == SIZE_MAX)
            return false;
        // Let the last % take one more character and try again from there.
        j = starToken + 1;
        decodeNext(text, starMark);
        i = starMark;
    }
    // The text is used up, so only trailing % tokens may remain, and each of them matches the
    // empty run.
    while (j < m && m_tokens[j].kind == Token::Kind::AnyRun)
        ++j;
    return j == m;
}

std::optional<JetPattern::Span> JetPattern::find(std::string_view text, std::size_t from) const
{
    // The keyword's own tokens: a % at either end adds nothing to where it occurs.
    std::size_t lo = 0;
    std::size_t hi = m_tokens.size();
    // A pattern made only of % has no tokens of its own and yields no span.
    while (lo < hi && m_tokens[lo].kind == Token::Kind::AnyRun)
        ++lo;
    while (hi > lo && m_tokens[hi - 1].kind == Token::Kind::AnyRun)
        --hi;
    if (lo == hi)
        return std::nullopt;

    // The keyword is pieces of fixed length (characters, _ and classes) with % between
    // them. A piece occurs where all its tokens match in a row; it takes at least one byte
    // a token, so none starts where fewer bytes are left.
    auto findPiece = [&](std::size_t a, std::size_t b, std::size_t pos) -> std::optional<Span> {
        // A piece of three tokens is not tried where only two bytes remain.
        for (; pos < text.size() && text.size() - pos >= b - a;) {
            std::size_t q = pos;
            std::size_t k = a;
            for (; k < b && q < text.size(); ++k) {
                if (!m_tokens[k].matches(foldFast(decodeNext(text, q))))
                    break;
            }
            if (k == b)
                return Span{pos, q};
            decodeNext(text, pos);
        }
        return std::nullopt;
    };
    // The leftmost match starts at the first occurrence of the first piece, and its
    // shortest end takes each later piece at its first occurrence after the one before:
    // when that chain breaks, a later start cannot do better, as its pieces could only lie
    // further on. So the time is that of a few plain searches, whatever % the keyword holds.
    std::size_t pieceEnd = lo;
    while (pieceEnd < hi && m_tokens[pieceEnd].kind != Token::Kind::AnyRun)
        ++pieceEnd;
    const std::optional<Span> first = findPiece(lo, pieceEnd, from);
    if (!first)
        return std::nullopt;
    std::size_t end = first->end;
    for (std::size_t a = pieceEnd; a < hi;) {
        while (a < hi && m_tokens[a].kind == Token::Kind::AnyRun)
            ++a;
        std::size_t b = a;
        while (b < hi && m_tokens[b].kind != Token::Kind::AnyRun)
            ++b;
        const std::optional<Span> piece = findPiece(a, b, end);
        if (!piece)
            return std::nullopt;
        end = piece->end;
        a = b;
    }
    // For [ab]%c on "xbyac", the first piece matches b at byte 1 and c is found at byte 4, giving
    // the span from 1 to 5.
    return Span{first->begin, end};
}

}  // namespace orlemis::search
