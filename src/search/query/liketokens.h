#pragma once
// The `like` of the content store's dialect, read into tokens. The one reader of the
// language: the matcher (likepattern.h), the keyword matcher (keywordmatch.h), the
// variant expansion (variants.h) and the content index all take its tokens.
//   %        any run of characters, the empty run included
//   _        exactly one character
//   [abc]    one of the characters; [a-z] a range; [!abc] / [!a-z] any character but these
//   []       nothing (matches the empty run)
// A "[" with no closing "]" is an ordinary character, and so is a "]" outside a class.
// Inside a class, "!" first negates, and x-y is a range when a character follows the "-"
// before the "]"; a "-" first or last is an ordinary member. A range whose ends are the
// wrong way round holds nothing. Latin letters (ASCII and the Latin blocks up to U+024F)
// are compared without regard to case; every other character exactly. A character is a
// Unicode code point; bytes that are not valid UTF-8 count one each.
//
//   parseLikePattern("a%%[!b-d]")  -> Char a, AnyRun, AnyRun, Class !{b-d}
//   parseLikePattern("[a-]x")      -> Class {a, -}, Char x
//   parseLikePattern("[z-a]")      -> Class {z-a}       (holds nothing: matches no character)
//   parseLikePattern("a[]b")       -> Char a, Class {}, Char b   (the class matches the empty run)
//   parseLikePattern("[!]")        -> Class !{}         (any one character)
//   parseLikePattern("a]b[c")      -> Char a, Char ], Char b, Char [, Char c
//   matchingTokens(parseLikePattern("a%%[]b")) -> Char a, AnyRun, Char b
//   writeLikePattern(parseLikePattern("[參")) -> "[[]參"  (tokens as typed, written back)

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
    char32_t ch = 0;      // Char: folded code point
    char32_t typed = 0;   // Char: the code point as typed
    bool negated = false;
    std::vector<std::pair<char32_t, char32_t>> ranges;  // Class: folded ranges, the empty ones left out
    // Class: its members as typed, in order, for writing the class back: a single
    // character (first == last, range false) or a range first-last.
    struct Member {
        char32_t first = 0;
        char32_t last = 0;
        bool range = false;
    };
    std::vector<Member> members;
    // Whether the character (folded) matches a token that is not AnyRun.
    bool matches(char32_t folded) const;
    // Class: adds a single member `c` (typed) and its folded range.
    void addMember(char32_t c);
    // Class: adds the range lo-hi (typed), folded at both ends when both are letters so
    // that [A-Z] and [a-z] agree, and holding nothing when its ends are the wrong way round.
    void addRange(char32_t lo, char32_t hi);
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

// The tokens of a pattern, one for each item as typed: every % its own AnyRun, and "[]"
// a class of no members. With `steps`, the code points examined are added to it: a few
// for each code point of the pattern.
std::vector<LikeToken> parseLikePattern(std::string_view utf8Pattern, std::size_t* steps = nullptr);
// The same from code points (a keyword as the query box holds it).
std::vector<LikeToken> parseLikePattern(std::u32string_view pattern, std::size_t* steps = nullptr);

// The tokens as the matchers run them: AnyRuns that follow one another merged into one,
// and the classes "[]" (no members, not negated: the empty run) left out.
std::vector<LikeToken> matchingTokens(std::vector<LikeToken> tokens);

// The pattern the tokens were read from, each item as typed: a "[" read as an ordinary
// character is written as the class "[[]", so that a class after it cannot close it.
std::u32string writeLikePattern(const std::vector<LikeToken>& tokens);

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

// The tokens cut at every AnyRun: one segment more than there are AnyRuns, the first and
// last possibly empty. The runs are left to findSegmentRuns (likeliterals.h).
std::vector<LikeSegment> splitSegments(const std::vector<LikeToken>& tokens);

}  // namespace orlemis::search
