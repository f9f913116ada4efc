#pragma once
// A compiled `like` pattern of the content store's dialect (the language is described in
// liketokens.h), matched against UTF-8 texts:
//
//   JetPattern("%發熱%").matches("病人發熱頭痛")  -> true
//   JetPattern("%abc%").matches("xABCx")          -> true
//   JetPattern("a_c").matches("a中c")             -> true
//   JetPattern("[!a-c]x").matches("bx")           -> false
//
// The pattern is read into tokens (liketokens.h), its literals are worked out for the
// byte searches (likeliterals.h), and texts are matched (likematch.cpp).

#include "search/query/liketokens.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orlemis::search {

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

}  // namespace orlemis::search
