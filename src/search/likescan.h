#pragma once
// Testing texts against a compiled pattern, with a fast byte search for the common
// %keyword% patterns, and the same test run over a whole catalogue at once.
//
// A pattern is tested one of three ways:
//   plain     %literal% with no pattern characters and no letters compared without regard
//             to case: a byte search decides alone (valid UTF-8 cannot match inside a
//             character);
//   filtered  the pattern holds a run of plain characters (or of ASCII letters other than
//             s, whose lower case ſ U+017F also folds to s) that every match must contain:
//             a byte search for that run, ASCII letters in either case, picks the
//             candidates, and the general matcher decides on them;
//   one of    %[...]% of a few characters compared exactly: a byte search for each;
//   general   the general matcher alone.

#include "catalogue.h"
#include "jetlike.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orlemis::search {

// The first position of `needle` in `haystack`, or npos; an empty needle is found at 0.
// With foldAscii, ASCII letters of the needle (given in lower case) match either case.
std::size_t findBytes(std::string_view haystack, std::string_view needle, bool foldAscii = false);

class LikeScanner {
public:
    explicit LikeScanner(std::string_view pattern);

    const JetPattern& pattern() const { return m_pattern; }
    bool matches(std::string_view text) const;
    // The same, adding the work done to `steps` (bytes searched, characters decoded).
    bool matches(std::string_view text, std::size_t& steps) const;

    // Sets hits[r] to 1 for every record r in [first, last) whose content matches and to 0
    // for the others (NULL content never matches). The records are tested in `threads`
    // parts of about equal content bytes.
    void markRecords(const Catalogue& catalogue, std::size_t first, std::size_t last, std::uint8_t* hits,
                     int threads) const;

    // markRecords for several patterns in one pass: the records are taken in groups of a
    // few hundred kilobytes, and every pattern tests a group while it is still in cache.
    static void markRecordsTogether(const std::vector<const LikeScanner*>& scanners,
                                    const std::vector<std::uint8_t*>& hits, const Catalogue& catalogue,
                                    std::size_t first, std::size_t last, int threads);

private:
    void markRange(const Catalogue& catalogue, std::size_t first, std::size_t last, std::uint8_t* hits) const;

    enum class Kind { Plain, Filtered, OneOf, General };
    JetPattern m_pattern;
    Kind m_kind = Kind::General;
    std::string m_needle;  // Plain: the literal; Filtered: the run every match contains
    bool m_foldAscii = false;
    std::vector<std::string> m_alternatives;  // OneOf: each character's bytes
};

}  // namespace orlemis::search
