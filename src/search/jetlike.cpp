#include "jetlike.h"

#include "likescan.h"

#include <QChar>

namespace orlemis::search {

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
        return in != negated;
    }
    case Kind::AnyRun:
        break;
    }
    return false;
}

JetPattern::JetPattern(std::string_view pattern, std::size_t* steps)
{
    std::vector<char32_t> cps;
    for (std::size_t pos = 0; pos < pattern.size();)
        cps.push_back(nextCodePoint(pattern, pos));
    // A "[" after the last "]" is an ordinary character; any other finds its "]" and the
    // class between is consumed, so every code point is looked at a bounded number of times.
    std::size_t lastClose = cps.size();
    for (std::size_t k = cps.size(); k > 0; --k) {
        if (cps[k - 1] == ']') {
            lastClose = k - 1;
            break;
        }
    }
    std::size_t examined = 2 * cps.size() - (lastClose == cps.size() ? 0 : lastClose);

    for (std::size_t i = 0; i < cps.size(); ++i) {
        const char32_t c = cps[i];
        ++examined;
        if (c == '%') {
            if (m_tokens.empty() || m_tokens.back().kind != Token::Kind::AnyRun)
                m_tokens.push_back(Token(Token::Kind::AnyRun));
            continue;
        }
        if (c == '_') {
            m_tokens.push_back(Token(Token::Kind::AnyOne));
            continue;
        }
        if (c == '[' && lastClose != cps.size() && i < lastClose) {
            std::size_t close = i + 1;
            while (cps[close] != ']')
                ++close;
            examined += close - i;
            Token t(Token::Kind::Class);
            std::size_t k = i + 1;
            if (k < close && cps[k] == '!') {
                t.negated = true;
                ++k;
            }
            if (k == close && !t.negated) {
                i = close;  // "[]" matches the empty run
                continue;
            }
            for (; k < close; ++k) {
                const char32_t lo = cps[k];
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
        Token t(Token::Kind::Char);
        t.ch = jetFold(c);
        m_tokens.push_back(t);
    }
    if (steps)
        *steps += examined;

    // %[...]% of a few characters compared exactly: a byte search for each of them.
    if (m_tokens.size() == 3 && m_tokens[0].kind == Token::Kind::AnyRun && m_tokens[2].kind == Token::Kind::AnyRun
        && m_tokens[1].kind == Token::Kind::Class && !m_tokens[1].negated) {
        constexpr char32_t MaxAlternatives = 8;
        std::vector<std::string> alternatives;
        bool exact = true;
        for (const auto& [lo, hi] : m_tokens[1].ranges) {
            if (hi - lo >= MaxAlternatives || alternatives.size() + (hi - lo + 1) > MaxAlternatives) {
                exact = false;
                break;
            }
            for (char32_t c = lo; c <= hi && exact; ++c) {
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

    // The segments between the %s, each with its longest run for the byte search.
    Segment segment;
    Run run;
    std::size_t runStart = 0;
    auto endRun = [&] {
        if (!run.bytes.empty() && (!segment.run || run.bytes.size() > segment.run->bytes.size())) {
            segment.run = run;
            segment.runOffset = runStart - segment.first;
        }
        run = Run();
    };
    auto endSegment = [&](std::size_t k) {
        endRun();
        segment.last = k;
        if (segment.run && (!m_requiredRun || segment.run->bytes.size() > m_requiredRun->bytes.size()))
            m_requiredRun = segment.run;
        m_segments.push_back(std::move(segment));
        segment = Segment();
        segment.first = k + 1;
    };
    for (std::size_t k = 0; k < m_tokens.size(); ++k) {
        const Token& t = m_tokens[k];
        if (t.kind == Token::Kind::AnyRun) {
            m_hasAnyRun = true;
            endSegment(k);
            continue;
        }
        const bool exact = t.kind == Token::Kind::Char && !isCaseInsensitiveLetter(t.ch)
                           && !(t.ch >= 0xDC00 && t.ch <= 0xDCFF);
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
    endSegment(m_tokens.size());
}

std::size_t previousCharStart(std::string_view text, std::size_t pos)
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

namespace {

struct NoWork {
    void add(std::size_t) {}
};
struct CountWork {
    std::size_t& steps;
    void add(std::size_t n) { steps += n; }
};

}  // namespace

bool JetPattern::matches(std::string_view text) const
{
    NoWork work;
    return matchSegments(text, work);
}

bool JetPattern::matches(std::string_view text, std::size_t& steps) const
{
    CountWork work{steps};
    return matchSegments(text, work);
}

template <class Work>
bool JetPattern::matchSegments(std::string_view text, Work& work) const
{
    const std::size_t n = text.size();
    std::size_t pos = 0;
    if (!m_hasAnyRun)
        return matchAt(m_segments.front(), text, 0, n, pos, work) && pos == n;
    // The first segment at the start, the last one at the end, the others in between, each
    // at its first place: a later place would only leave less room for the ones after it.
    const Segment& head = m_segments.front();
    const Segment& tail = m_segments.back();
    if (!matchAt(head, text, 0, n, pos, work))
        return false;
    std::size_t tailStart = n;
    for (std::size_t k = 0; k < tail.length(); ++k) {
        if (tailStart <= pos)
            return false;
        tailStart = previousCharStart(text, tailStart);
    }
    work.add(tail.length());
    std::size_t end = 0;
    if (!matchAt(tail, text, tailStart, n, end, work))
        return false;
    for (std::size_t i = 1; i + 1 < m_segments.size(); ++i) {
        if (!findSegment(m_segments[i], text, pos, tailStart, pos, work))
            return false;
    }
    return true;
}

// The segment's characters one by one from `at` (a character boundary), not past `limit`.
template <class Work>
bool JetPattern::matchAt(const Segment& s, std::string_view text, std::size_t at, std::size_t limit,
                         std::size_t& end, Work& work) const
{
    for (std::size_t k = s.first; k < s.last; ++k) {
        work.add(1);
        if (at >= limit)
            return false;
        if (!m_tokens[k].matches(foldFast(decodeNext(text, at))))
            return false;
    }
    end = at;
    return true;
}

// The first place in [from, limit) where the segment matches; `end` is set to where that
// match ends. With a run, only the places that the byte search finds the run at, less the
// characters before it, are tried; without one, every character boundary in turn.
template <class Work>
bool JetPattern::findSegment(const Segment& s, std::string_view text, std::size_t from, std::size_t limit,
                             std::size_t& end, Work& work) const
{
    if (!s.run) {
        for (std::size_t at = from; at < limit;) {
            if (matchAt(s, text, at, limit, end, work))
                return true;
            decodeNext(text, at);
        }
        return false;
    }
    const std::string& run = s.run->bytes;
    std::size_t searchFrom = from + s.runOffset;  // every character is a byte at least
    while (searchFrom < limit && run.size() <= limit - searchFrom) {
        const std::size_t f = findBytes(text.substr(searchFrom, limit - searchFrom), run, s.run->foldAscii);
        if (f == std::string_view::npos) {
            work.add(limit - searchFrom);
            return false;
        }
        work.add(f + run.size());
        const std::size_t found = searchFrom + f;
        std::size_t at = found;
        std::size_t back = 0;
        while (back < s.runOffset && at > from) {
            at = previousCharStart(text, at);
            ++back;
        }
        work.add(back);
        if (back == s.runOffset && matchAt(s, text, at, limit, end, work))
            return true;
        searchFrom = found + 1;
    }
    return false;
}

}  // namespace orlemis::search
