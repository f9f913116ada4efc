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

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orlemis::search {

class JetPattern {
public:
    explicit JetPattern(std::string_view utf8Pattern);

    bool matches(std::string_view utf8Text) const;

    // For a pattern of the form %literal% whose literal has no pattern characters and no
    // letters compared without regard to case: the literal's UTF-8 bytes. Such a pattern
    // matches exactly the texts that hold these bytes (valid UTF-8 cannot match inside a
    // character), which allows a plain byte search. Empty literal: every text matches.
    const std::optional<std::string>& plainInfix() const { return m_plainInfix; }

    // The longest run of characters that every matching text holds as they are, in UTF-8:
    // characters compared exactly, and ASCII letters (given in lower case, foldAscii set)
    // which match either case. The letter s is left out, as the long s U+017F also folds
    // to it. Empty when the pattern has no such run.
    struct Run {
        std::string bytes;
        bool foldAscii = false;
    };
    const std::optional<Run>& requiredRun() const { return m_requiredRun; }
    // True when the pattern is % followed by the required run: a text then matches exactly
    // when, at some occurrence of the run, matchesAfterLeadingRun(text, position) holds.
    bool runFollowsLeadingRun() const { return m_runFollowsLeadingRun; }
    // The pattern without its leading %, matched against the text from byte `from` on
    // (a character boundary) to its end.
    bool matchesAfterLeadingRun(std::string_view text, std::size_t from) const
    {
        return matchTokens(text.substr(from), 1);
    }

    // For a pattern of the form %[...]% whose class is a few characters compared exactly
    // (not negated, no letters compared without regard to case): the UTF-8 bytes of each.
    // A text matches exactly when it holds one of them.
    const std::optional<std::vector<std::string>>& classAlternatives() const { return m_classAlternatives; }

    // Where the pattern, read as a keyword (its leading and trailing % dropped, as the
    // search wraps every keyword in them), first occurs in `text` at or after byte `from`:
    // the leftmost start, and for it the shortest match of at least one character. Byte
    // offsets on character boundaries; nothing when it does not occur, or when the keyword
    // is only % (it holds no character to find).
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
    struct Token {
        enum class Kind { AnyRun, AnyOne, Char, Class };
        explicit Token(Kind k) : kind(k) {}
        Kind kind;
        char32_t ch = 0;  // Char: folded code point
        bool negated = false;
        std::vector<std::pair<char32_t, char32_t>> ranges;  // Class: folded ranges
        bool matches(char32_t folded) const;
    };
    std::vector<Token> m_tokens;
    std::optional<std::string> m_plainInfix;
    std::optional<Run> m_requiredRun;
    std::optional<std::vector<std::string>> m_classAlternatives;
    bool m_runFollowsLeadingRun = false;

    bool matchTokens(std::string_view text, std::size_t firstToken) const;
};

// Case folding used by the matcher: Latin letters to lower case, anything else unchanged.
char32_t jetFold(char32_t c);
bool isCaseInsensitiveLetter(char32_t c);

// Reads one code point at `pos` and advances it; an invalid byte is returned as
// 0xDC00 + byte, one byte long.
char32_t nextCodePoint(std::string_view text, std::size_t& pos);
void appendUtf8(std::string& out, char32_t c);

}  // namespace orlemis::search
