/*
 * Compiles a like pattern: it decodes the pattern into code points and turns them into tokens,
 * with %s merged and classes folded, then cuts the tokens into segments at each %. The constructor
 * derives the byte-search literals from these. Its initialisers run in declaration order and each
 * reads members built before it, so m_tokens must stay declared before m_segments, and both before
 * the literal fields.
 */
#include "likepattern.h"

#include "likefold.h"
#include "likeliterals.h"
#include "utf8.h"

namespace orlemis::search {

namespace {

// The class between cps[open] "[" and cps[close] "]", or nothing for "[]".
std::optional<LikeToken> parseClass(const std::vector<char32_t>& cps, std::size_t open, std::size_t close)
{
    LikeToken t(LikeToken::Kind::Class);
    std::size_t k = open + 1;
    // A leading ! negates; "[!]" keeps no ranges and, being negated, matches any one character.
    if (k < close && cps[k] == '!') {
        t.negated = true;
        ++k;
    }
    if (k == close && !t.negated)
        return std::nullopt;  // "[]" matches the empty run
    for (; k < close; ++k) {
        const char32_t lo = cps[k];
        // A - makes a range only with a character on each side inside the brackets, since k + 2
        // must still be before the ]; in [a-] or [-a] it is an ordinary member.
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
    return t;
}

}  // namespace

std::vector<LikeToken> parseLikePattern(std::string_view pattern, std::size_t* steps)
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
    // Counts the decoding of every code point plus the backward scan, which looked at the code
    // points from the last ] to the end, or at all of them when there is none.
    std::size_t examined = 2 * cps.size() - (lastClose == cps.size() ? 0 : lastClose);

    std::vector<LikeToken> tokens;
    for (std::size_t i = 0; i < cps.size(); ++i) {
        const char32_t c = cps[i];
        ++examined;
        if (c == '%') {
            if (tokens.empty() || tokens.back().kind != LikeToken::Kind::AnyRun)
                tokens.push_back(LikeToken(LikeToken::Kind::AnyRun));
            continue;
        }
        if (c == '_') {
            tokens.push_back(LikeToken(LikeToken::Kind::AnyOne));
            continue;
        }
        // Only a [ before the last ] opens a class, and the while below stops at the first ] after
        // it. Such a ] always exists, so "[a[b]c" gives the class {a, [, b} and then c.
        if (c == '[' && lastClose != cps.size() && i < lastClose) {
            std::size_t close = i + 1;
            while (cps[close] != ']')
                ++close;
            examined += close - i;
            if (auto t = parseClass(cps, i, close))
                tokens.push_back(std::move(*t));
            i = close;
            continue;
        }
        LikeToken t(LikeToken::Kind::Char);
        t.ch = jetFold(c);
        tokens.push_back(t);
    }
    if (steps)
        *steps += examined;
    return tokens;
}

std::vector<LikeSegment> splitSegments(const std::vector<LikeToken>& tokens)
{
    std::vector<LikeSegment> segments;
    LikeSegment segment;
    for (std::size_t k = 0; k < tokens.size(); ++k) {
        // Each AnyRun closes the current segment and the next starts after it; for "%ab%" the
        // segments are tokens [0,0), [1,3) and [4,4).
        if (tokens[k].kind == LikeToken::Kind::AnyRun) {
            segment.last = k;
            segments.push_back(segment);
            segment.first = k + 1;
        }
    }
    segment.last = tokens.size();
    segments.push_back(segment);
    return segments;
}

JetPattern::JetPattern(std::string_view pattern, std::size_t* steps)
    : m_tokens(parseLikePattern(pattern, steps))
    , m_segments(splitSegments(m_tokens))
    , m_hasAnyRun(m_segments.size() > 1)
    , m_plainInfix(plainInfixOf(m_tokens))
    , m_requiredRun(findSegmentRuns(m_tokens, m_segments))
    , m_classAlternatives(classAlternativesOf(m_tokens))
{
}

bool JetPattern::searchesRequiredRunFirst() const
{
    // The pattern must open with % (an empty first segment), and a segment between two %s must
    // hold a run. With only two segments, the one after the leading % is the last, which matching
    // anchors at the text's end.
    if (!m_requiredRun || m_segments.size() < 3 || m_segments.front().length() != 0 || !m_segments[1].run)
        return false;
    const LikeRun& first = *m_segments[1].run;
    return first.bytes == m_requiredRun->bytes && first.foldAscii == m_requiredRun->foldAscii;
}

}  // namespace orlemis::search
