/*
 * Looks in a `like` pattern's tokens for literal bytes that a byte search can use instead of the
 * general matcher. A token counts as literal only when it is one character compared byte for byte,
 * which leaves out folded Latin letters and the U+DC00..U+DCFF code points that stand for invalid
 * bytes. findSegmentRuns also accepts ASCII letters and then marks the run for a search that
 * ignores case.
 */
#include "search/query/likeliterals.h"

#include "search/query/likefold.h"
#include "search/base/utf8.h"

namespace orlemis::search {

namespace {

// A character that only its own UTF-8 bytes match: no Latin letter, no invalid byte.
bool isExactChar(const LikeToken& t)
{
    return t.kind == LikeToken::Kind::Char && !isCaseInsensitiveLetter(t.ch) && !(t.ch >= 0xDC00 && t.ch <= 0xDCFF);
}

// An ASCII letter whose two cases are the only characters that fold to it.
bool isAsciiFoldedLetter(const LikeToken& t)
{
    // s is left out because U+017F long s also folds to it, and a search over the two ASCII cases
    // would miss that character.
    return t.kind == LikeToken::Kind::Char && t.ch < 0x80 && isCaseInsensitiveLetter(t.ch) && t.ch != 's';
}

}  // namespace

std::optional<std::string> plainInfixOf(const std::vector<LikeToken>& tokens)
{
    if (tokens.empty() || tokens.front().kind != LikeToken::Kind::AnyRun
        || tokens.back().kind != LikeToken::Kind::AnyRun)
        return std::nullopt;
    std::string literal;
    for (std::size_t i = 1; i + 1 < tokens.size(); ++i) {
        if (!isExactChar(tokens[i]))
            return std::nullopt;
        appendUtf8(literal, tokens[i].ch);
    }
    return literal;
}

std::optional<std::vector<std::string>> classAlternativesOf(const std::vector<LikeToken>& tokens)
{
    if (tokens.size() != 3 || tokens[0].kind != LikeToken::Kind::AnyRun || tokens[2].kind != LikeToken::Kind::AnyRun
        || tokens[1].kind != LikeToken::Kind::Class || tokens[1].negated)
        return std::nullopt;
    constexpr char32_t MaxAlternatives = 8;
    std::vector<std::string> alternatives;
    for (const auto& [lo, hi] : tokens[1].ranges) {
        // A class that is too large is rejected before its characters are turned into bytes;
        // ranges of 5 and 4 characters make 9, which is over 8.
        if (hi - lo >= MaxAlternatives || alternatives.size() + (hi - lo + 1) > MaxAlternatives)
            return std::nullopt;
        for (char32_t c = lo; c <= hi; ++c) {
            // Any one unfit member gives no alternatives at all, so the caller falls back to the
            // general matcher.
            if (isCaseInsensitiveLetter(c) || (c >= 0xDC00 && c <= 0xDCFF) || c == 0)
                return std::nullopt;
            std::string bytes;
            appendUtf8(bytes, c);
            alternatives.push_back(std::move(bytes));
        }
    }
    if (alternatives.empty())
        return std::nullopt;
    return alternatives;
}

std::optional<LikeRun> findSegmentRuns(const std::vector<LikeToken>& tokens, std::vector<LikeSegment>& segments)
{
    std::optional<LikeRun> longest;
    for (LikeSegment& segment : segments) {
        LikeRun run;
        std::size_t runStart = 0;
        auto endRun = [&] {
            // A segment keeps its longest run, and a later run of equal length does not replace
            // it. For %[桂麻]黃湯% the run is 黃湯, with runOffset 1, the class token before it.
            if (!run.bytes.empty() && (!segment.run || run.bytes.size() > segment.run->bytes.size())) {
                segment.run = run;
                segment.runOffset = runStart - segment.first;
            }
            run = LikeRun();
        };
        for (std::size_t k = segment.first; k < segment.last; ++k) {
            const LikeToken& t = tokens[k];
            const bool folded = isAsciiFoldedLetter(t);
            if (!folded && !isExactChar(t)) {
                endRun();
                continue;
            }
            if (run.bytes.empty())
                runStart = k;
            appendUtf8(run.bytes, t.ch);
            // A single ASCII letter makes the whole run a search that ignores case.
            run.foldAscii = run.foldAscii || folded;
        }
        endRun();
        if (segment.run && (!longest || segment.run->bytes.size() > longest->bytes.size()))
            longest = segment.run;
    }
    return longest;
}

}  // namespace orlemis::search
