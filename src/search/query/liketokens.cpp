/*
 * Reads like patterns into tokens, reduces them to the form the matchers run, writes them back as
 * typed, and cuts them into segments at each %. A UTF-8 pattern is decoded to code points first,
 * and then scanned once. The position of the last ']' is found beforehand, so each '[' knows,
 * without looking ahead, whether it opens a class.
 */
#include "search/query/liketokens.h"

#include "search/query/likefold.h"
#include "search/base/utf8.h"

namespace orlemis::search {

void LikeToken::addMember(char32_t c)
{
    // The typed member is kept for writing back, and the folded range lets matching compare folded
    // code points.
    members.push_back({c, c, false});
    ranges.emplace_back(jetFold(c), jetFold(c));
}

void LikeToken::addRange(char32_t lo, char32_t hi)
{
    members.push_back({lo, hi, true});
    // Both ends must be case-insensitive letters to be folded; a range with any other end keeps
    // its typed ends.
    if (isCaseInsensitiveLetter(lo) && isCaseInsensitiveLetter(hi)) {
        lo = jetFold(lo);
        hi = jetFold(hi);
    }
    // A reversed range such as [z-a] stays among the members, so it is written back, but it adds
    // no range and matches nothing.
    if (lo <= hi)
        ranges.emplace_back(lo, hi);
}

namespace {

// The class between cps[open] "[" and cps[close] "]".
LikeToken parseClass(std::u32string_view cps, std::size_t open, std::size_t close)
{
    LikeToken t(LikeToken::Kind::Class);
    std::size_t k = open + 1;
    if (k < close && cps[k] == '!') {
        t.negated = true;
        ++k;
    }
    for (; k < close; ++k) {
        const char32_t lo = cps[k];
        // In [a-] the '-' sits at close-1, so k+2 equals close and both 'a' and '-' become single
        // members.
        if (k + 2 < close && cps[k + 1] == '-') {
            t.addRange(lo, cps[k + 2]);
            k += 2;
        } else {
            t.addMember(lo);
        }
    }
    return t;
}

}  // namespace

std::vector<LikeToken> parseLikePattern(std::string_view pattern, std::size_t* steps)
{
    std::u32string cps;
    for (std::size_t pos = 0; pos < pattern.size();)
        cps.push_back(nextCodePoint(pattern, pos));
    return parseLikePattern(std::u32string_view(cps), steps);
}

std::vector<LikeToken> parseLikePattern(std::u32string_view cps, std::size_t* steps)
{
    // A "[" after the last "]" is an ordinary character; any other finds its "]" and the
    // class between is consumed, so every code point is looked at a bounded number of times.
    std::size_t lastClose = cps.size();
    // Scanning back from the end stops at the last ']'; when there is none, lastClose stays at
    // cps.size().
    for (std::size_t k = cps.size(); k > 0; --k) {
        if (cps[k - 1] == ']') {
            lastClose = k - 1;
            break;
        }
    }
    // Charges the backward scan plus one extra pass: "a[b]" starts at 2*4-3 = 5, which is 1 code
    // point scanned back and 4 more.
    std::size_t examined = 2 * cps.size() - (lastClose == cps.size() ? 0 : lastClose);

    std::vector<LikeToken> tokens;
    for (std::size_t i = 0; i < cps.size(); ++i) {
        const char32_t c = cps[i];
        ++examined;
        if (c == '%') {
            tokens.push_back(LikeToken(LikeToken::Kind::AnyRun));
            continue;
        }
        if (c == '_') {
            tokens.push_back(LikeToken(LikeToken::Kind::AnyOne));
            continue;
        }
        // i < lastClose guarantees a ']' at or before lastClose, so the scan below stops in range.
        // A '[' after it is an ordinary character.
        if (c == '[' && lastClose != cps.size() && i < lastClose) {
            std::size_t close = i + 1;
            while (cps[close] != ']')
                ++close;
            // The class's code points are charged here, since the loop then skips over them.
            examined += close - i;
            tokens.push_back(parseClass(cps, i, close));
            // i lands on the ']', and the loop's ++i steps past it.
            i = close;
            continue;
        }
        LikeToken t(LikeToken::Kind::Char);
        t.ch = jetFold(c);
        t.typed = c;
        tokens.push_back(t);
    }
    if (steps)
        *steps += examined;
    return tokens;
}

std::vector<LikeToken> matchingTokens(std::vector<LikeToken> tokens)
{
    std::vector<LikeToken> out;
    out.reserve(tokens.size());
    for (LikeToken& t : tokens) {
        // An empty, non-negated class matches only the empty run, so dropping it changes nothing;
        // [!] stays because it matches one character.
        if (t.kind == LikeToken::Kind::Class && t.members.empty() && !t.negated)
            continue;
        // The check is against out.back(), not the input, so %[]% also merges into one AnyRun once
        // its class is dropped.
        if (t.kind == LikeToken::Kind::AnyRun && !out.empty() && out.back().kind == LikeToken::Kind::AnyRun)
            continue;
        out.push_back(std::move(t));
    }
    return out;
}

std::u32string writeLikePattern(const std::vector<LikeToken>& tokens)
{
    std::u32string out;
    for (const LikeToken& t : tokens) {
        switch (t.kind) {
        case LikeToken::Kind::AnyRun:
            out.push_back('%');
            break;
        case LikeToken::Kind::AnyOne:
            out.push_back('_');
            break;
        case LikeToken::Kind::Char:
            // A '[' read as a character is written as [[], so a later ']' cannot pair with it when
            // the pattern is read again.
            if (t.typed == '[')
                out += U"[[]";
            else
                out.push_back(t.typed);
            break;
        case LikeToken::Kind::Class:
            out.push_back('[');
            if (t.negated)
                out.push_back('!');
            for (const LikeToken::Member& m : t.members) {
                out.push_back(m.first);
                if (m.range) {
                    out.push_back('-');
                    out.push_back(m.last);
                }
            }
            out.push_back(']');
            break;
        }
    }
    return out;
}

std::vector<LikeSegment> splitSegments(const std::vector<LikeToken>& tokens)
{
    std::vector<LikeSegment> segments;
    LikeSegment segment;
    for (std::size_t k = 0; k < tokens.size(); ++k) {
        if (tokens[k].kind == LikeToken::Kind::AnyRun) {
            // The AnyRun itself belongs to no segment: the tokens a % b give [0,1) and [2,3).
            segment.last = k;
            segments.push_back(segment);
            segment.first = k + 1;
        }
    }
    // The last segment is empty when the pattern ends with %: "a%" gives [0,1) and [2,2).
    segment.last = tokens.size();
    segments.push_back(segment);
    return segments;
}

}  // namespace orlemis::search
