#pragma once
// Testing texts against a compiled pattern, with a fast byte search for the common
// %keyword% patterns.
//
// A pattern is tested one of four ways:
//   plain     %literal% with no pattern characters and no letters compared without regard
//             to case: a byte search decides alone (valid UTF-8 cannot match inside a
//             character);
//   filtered  the pattern holds a run of plain characters (or of ASCII letters other than
//             s, whose lower case ſ U+017F also folds to s) that every match must contain:
//             a byte search for that run turns away the texts without it, and the
//             matcher decides on the others (when the matcher's own first step is that
//             search, it alone);
//   one of    %[...]% of a few characters compared exactly: a byte search for each;
//   general   the matcher alone.

#include "search/query/likepattern.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orlemis::search {

class LikeScanner {
public:
    explicit LikeScanner(std::string_view pattern);

    const JetPattern& pattern() const { return m_pattern; }
    bool matches(std::string_view text) const;
    // The same, adding the work done to `steps` (bytes searched, characters decoded).
    bool matches(std::string_view text, std::size_t& steps) const;

    // The bytes that every matching text holds, when a byte search for them can pick the
    // texts worth testing (plain and filtered); `decides` when finding them is the answer.
    struct Needle {
        std::string_view bytes;
        bool foldAscii = false;
        bool decides = false;
    };
    std::optional<Needle> needle() const;
    // Every needle of which each matching text holds one: the one of needle(), or one for
    // each character of a "one of" pattern (each deciding); empty for the general kind.
    std::vector<Needle> needles() const;

private:
    enum class Kind { Plain, Filtered, OneOf, General };
    JetPattern m_pattern;
    Kind m_kind = Kind::General;
    std::string m_needle;  // Plain: the literal; Filtered: the run every match contains
    bool m_foldAscii = false;
    bool m_searchFirst = false;  // Filtered: search for the run before the matcher runs
    std::vector<std::string> m_alternatives;  // OneOf: each character's bytes
};

}  // namespace orlemis::search
