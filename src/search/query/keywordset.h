#pragma once
// Several keywords (keywordmatch.h) tested together over one text, for the searches that
// need no positions.

#include "search/query/keywordmatch.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace orlemis::search {

// Several keywords tested together over one text, for the searches that need no
// positions: whether every one occurs (all) or at least one (any), the answer their own
// occursInUtf8 gives, with the text read once instead of once a keyword.
//   {"桂枝", "芍藥", "%湯"}, ignorePunct: "桂枝，芍藥湯" all -> true; "桂，枝" all -> false,
//                                         any -> true
// An alternative of characters and classes (no "%") is tried where its first character
// stands in the text: the text's characters are looked up in a table of those first
// characters, or, when they are a few characters that only their own bytes match, found
// with one byte search for all of them; the other alternatives run on their own.
class KeywordSet {
public:
    KeywordSet(const std::vector<KeywordMatcher>& keywords, bool ignorePunct);
    bool occursIn(std::string_view utf8, bool all) const;

private:
    struct Entry {
        std::uint32_t keyword = 0;
        std::vector<LikeToken> rest;  // the items after the first
    };
    // Whether one of the entries [begin, end) occurs with its first character just before
    // next[0..available): the keywords of those that do are marked in `found`.
    bool tryEntries(std::uint32_t begin, std::uint32_t end, const char32_t* next, std::size_t available,
                    std::vector<std::uint8_t>& found, std::size_t& count, bool all) const;
    bool scanWithTable(std::string_view text, std::vector<std::uint8_t>& found, std::size_t& count, bool all) const;
    bool scanWithStarts(std::string_view text, std::vector<std::uint8_t>& found, std::size_t& count, bool all) const;

    std::size_t m_keywords = 0;
    bool m_ignorePunct = false;
    std::vector<Entry> m_entries;  // grouped by first character
    std::unordered_map<char32_t, std::pair<std::uint32_t, std::uint32_t>> m_byFirst;  // -> [begin, end)
    std::vector<std::uint64_t> m_firstBits;  // 65,536 bits: the low 16 bits of some first character
    std::size_t m_longestRest = 0;
    std::vector<std::string> m_starts;  // the first characters' bytes, when a byte search can find them
    std::vector<std::pair<std::uint32_t, KeywordMatcher::Alternative>> m_others;
};

}  // namespace orlemis::search
