#pragma once
// The `like` of the content store's dialect, on UTF-8 text:
//   %        any run of characters, the empty run included
//   _        exactly one character
//   [abc]    one of the characters; [a-z] a range; [!abc] / [!a-z] any character but these
//   []       nothing (matches the empty run)
// A "[" with no closing "]" is an ordinary character. Latin letters (ASCII and the Latin
// blocks up to U+024F) are compared without regard to case; every other character exactly.
// A character is a Unicode code point; bytes that are not valid UTF-8 count one each.
//
//   JetPattern("%發熱%").matches("病人發熱頭痛")  -> true
//   JetPattern("%abc%").matches("xABCx")          -> true
//   JetPattern("a_c").matches("a中c")             -> true
//   JetPattern("[!a-c]x").matches("bx")           -> false
//
// The pattern is read into tokens (likepattern.cpp), its literals are worked out for the
// byte searches (likeliterals.cpp), and texts are matched (likematch.cpp).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orlemis::search {

// One element of a pattern: % (AnyRun), or one that matches a single character.
struct LikeToken {
    enum class Kind { AnyRun, AnyOne, Char, Class };
    explicit LikeToken(Kind k) : kind(k) {}
    Kind kind;
    char32_t ch = 0;  // Char: folded code point
    bool negated = false;
    std::vector<std::pair<char32_t, char32_t>> ranges;  // Class: folded ranges
    // Whether the character (folded) matches a token that is not AnyRun.
    bool matches(char32_t folded) const;
};

inline bool LikeToken::matches(char32_t folded) const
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

// A run of characters that every text matching some tokens holds as they are, in UTF-8:
// characters compared exactly, and ASCII letters (given in lower case, foldAscii set)
// which match either case.
struct LikeRun {
    std::string bytes;
    bool foldAscii = false;
};

// The tokens between two %s (or the pattern's start or end): each matches one character.
// `run` is the segment's longest run for a byte search, `runOffset` the number of
// characters before it in the segment.
struct LikeSegment {
    std::size_t first = 0;  // tokens [first, last)
    std::size_t last = 0;
    std::optional<LikeRun> run;
    std::size_t runOffset = 0;
    std::size_t length() const { return last - first; }
};

class JetPattern {
public:
    // Compiling takes time linear in the pattern. With `steps`, the code points examined
    // are added to it (for tests that hold the work to the pattern's length).
    explicit JetPattern(std::string_view utf8Pattern, std::size_t* steps = nullptr);

    // Time linear in the text for any pattern: the segments between the %s are each found
    // at their first place after the one before (which is where a match can put them), the
    // first one anchored at the start and the last one at the end; the text is never gone
    // over again from an earlier place.
    bool matches(std::string_view utf8Text) const;
    // The same, adding to `steps` the work done: characters decoded, characters stepped
    // back over, and bytes handed to the byte search. At most a small multiple of the
    // text's length times (the longest segment + 1).
    bool matches(std::string_view utf8Text, std::size_t& steps) const;

    // For a pattern of the form %literal% whose literal has no pattern characters and no
    // letters compared without regard to case: the literal's UTF-8 bytes. Such a pattern
    // matches exactly the texts that hold these bytes (valid UTF-8 cannot match inside a
    // character), which allows a plain byte search. Empty literal: every text matches.
    const std::optional<std::string>& plainInfix() const { return m_plainInfix; }

    // The longest run that every matching text holds (the letter s is left out of runs, as
    // the long s U+017F also folds to it). Empty when the pattern has no such run.
    using Run = LikeRun;
    const std::optional<Run>& requiredRun() const { return m_requiredRun; }
    // True when matching begins with a byte search for the required run from the text's
    // start (the pattern opens with % and the segment after it holds that run): a search
    // for the run before matching would only do that work twice.
    bool searchesRequiredRunFirst() const;

    // For a pattern of the form %[...]% whose class is a few characters compared exactly
    // (not negated, no letters compared without regard to case): the UTF-8 bytes of each.
    // A text matches exactly when it holds one of them.
    const std::optional<std::vector<std::string>>& classAlternatives() const { return m_classAlternatives; }

    // Where the pattern, read as a keyword (its leading and trailing % dropped, as the
    // search wraps every keyword in them), first occurs in `text` at or after byte `from`:
    // the leftmost start, and for it the shortest match of at least one character. Byte
    // offsets on character boundaries; nothing when it does not occur, or when the keyword
    // is only % (it holds no character to find). Time linear in the text, as matches().
    //   JetPattern("a_c").find("xxabcabc", 0)   -> [2, 5)
    //   JetPattern("a%c").find("abcbc", 0)      -> [0, 3)     (shortest, not longest)
    //   JetPattern("[甲乙]").find("丙乙", 0)     -> [3, 6)
    //   JetPattern("AB").find("xab", 0)         -> [1, 3)     (Latin letters in either case)
    struct Span {
        std::size_t begin = 0;
        std::size_t end = 0;
        bool operator==(const Span&) const = default;
    };
    std::optional<Span> find(std::string_view text, std::size_t from) const;

private:
    std::vector<LikeToken> m_tokens;
    std::vector<LikeSegment> m_segments;  // all of them, the empty first and last ones too
    bool m_hasAnyRun = false;
    std::optional<std::string> m_plainInfix;
    std::optional<Run> m_requiredRun;
    std::optional<std::vector<std::string>> m_classAlternatives;

    template <class Work>
    bool matchSegments(std::string_view text, Work& work) const;
    template <class Work>
    bool matchAt(const LikeSegment& s, std::string_view text, std::size_t at, std::size_t limit, std::size_t& end,
                 Work& work) const;
    template <class Work>
    bool findSegment(const LikeSegment& s, std::string_view text, std::size_t from, std::size_t limit,
                     std::size_t& end, Work& work, std::size_t* start = nullptr) const;
};

// The tokens of a pattern, AnyRuns merged and empty classes dropped. With `steps`, the
// code points examined are added to it: a few for each code point of the pattern.
std::vector<LikeToken> parseLikePattern(std::string_view utf8Pattern, std::size_t* steps = nullptr);

// The tokens cut at every AnyRun: one segment more than there are AnyRuns, the first and
// last possibly empty. The runs are left to findSegmentRuns.
std::vector<LikeSegment> splitSegments(const std::vector<LikeToken>& tokens);

}  // namespace orlemis::search
