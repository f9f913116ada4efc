/*
 * Tests several keywords over one UTF-8 text in a single pass. The constructor splits each
 * keyword's alternatives: an alternative with no "%" whose first item is one character or a small
 * non-negated class becomes entries filed under each first character, and every other alternative
 * is kept whole in m_others. occursIn finds first characters either by byte search or by decoding
 * and folding the text, then checks each entry's remaining items against the characters that
 * follow. Afterwards the kept alternatives run one by one through KeywordMatcher::occursInUtf8,
 * but only for keywords not yet found.
 */
#include "search/query/keywordset.h"

#include "search/base/bytesearch.h"
#include "search/base/utf8.h"
#include "search/query/likefold.h"

#include <algorithm>
#include <map>

namespace orlemis::search {

namespace {

// A character that only its own UTF-8 bytes stand for: from the CJK radicals on, folding
// changes nothing, and the text's invalid bytes read as U+DC80..U+DCFF.
bool matchedAlone(char32_t c) { return c >= 0x2E80 && (c < 0xD800 || c > 0xDFFF) && c <= 0x10FFFF; }

// The most characters a first class may stand for in the table.
constexpr std::size_t MaxFirstMembers = 64;

}  // namespace

KeywordSet::KeywordSet(const std::vector<KeywordMatcher>& keywords, bool ignorePunct)
    : m_keywords(keywords.size()), m_ignorePunct(ignorePunct)
{
    std::map<char32_t, std::vector<Entry>> byFirst;
    for (std::size_t k = 0; k < keywords.size(); ++k) {
        for (const KeywordMatcher::Alternative& alt : keywords[k].m_alternatives) {
            const std::vector<LikeToken>& items = alt.items;
            // Without a "%" each item stands for exactly one character, so an entry can be checked
            // by comparing its rest item by item with the characters after its first.
            const bool noRun = std::none_of(items.begin(), items.end(),
                                            [](const LikeToken& i) { return i.kind == LikeToken::Kind::AnyRun; });
            std::vector<char32_t> firsts;
            bool tabled = noRun && !items.empty();
            if (tabled) {
                const LikeToken& first = items.front();
                if (first.kind == LikeToken::Kind::Char) {
                    firsts.push_back(first.ch);
                } else if (first.kind == LikeToken::Kind::Class && !first.negated) {
                    for (const auto& [lo, hi] : first.ranges) {
                        // Collects at most 65 members, one past MaxFirstMembers, which is enough
                        // for the test below to reject a large class without walking all of its
                        // range.
                        for (char32_t c = lo; c <= hi && firsts.size() <= MaxFirstMembers; ++c)
                            firsts.push_back(c);
                    }
                    tabled = firsts.size() <= MaxFirstMembers;
                } else {
                    // Any other first item, such as a negated class, may begin with too many
                    // characters to be filed by first character.
                    tabled = false;
                }
            }
            if (!tabled) {
                m_others.emplace_back(std::uint32_t(k), alt);
                continue;
            }
            Entry entry;
            entry.keyword = std::uint32_t(k);
            // An entry with an empty rest, from a one-character keyword, matches wherever its
            // first character stands.
            entry.rest.assign(items.begin() + 1, items.end());
            m_longestRest = std::max(m_longestRest, entry.rest.size());
            for (char32_t c : firsts) {
                // A skipped character is not in the text the keyword is looked for in.
                if (ignorePunct && !(c >= 0xDC00 && c <= 0xDCFF) && isSkippedByPunctuationBlindSearch(c))
                    continue;
                // A class files one copy of the entry under each of its members, so [桂麻]黃 is filed
                // under both 桂 and 麻.
                byFirst[c].push_back(entry);
            }
        }
    }
    // 1,024 words of 64 bits each: one bit for every value of a first character's low 16 bits.
    m_firstBits.assign(65536 / 64, 0);
    for (auto& [c, list] : byFirst) {
        const auto begin = std::uint32_t(m_entries.size());
        for (Entry& e : list)
            m_entries.push_back(std::move(e));
        m_byFirst.emplace(c, std::make_pair(begin, std::uint32_t(m_entries.size())));
        // Characters beyond U+FFFF share bits with those below them, so a set bit only says that
        // the hash lookup is worth making.
        m_firstBits[(c & 0xFFFF) / 64] |= std::uint64_t(1) << (c % 64);
    }
    // The byte search is chosen only when there are at most MaxNeedles distinct first characters
    // and folding changes none of them; the text is then decoded only around each hit.
    if (byFirst.size() <= MaxNeedles
        && std::all_of(byFirst.begin(), byFirst.end(), [](const auto& f) { return matchedAlone(f.first); })) {
        for (const auto& f : byFirst) {
            std::string bytes;
            appendUtf8(bytes, f.first);
            m_starts.push_back(std::move(bytes));
        }
    }
}

bool KeywordSet::tryEntries(std::uint32_t begin, std::uint32_t end, const char32_t* next, std::size_t available,
                            std::vector<std::uint8_t>& found, std::size_t& count, bool all) const
{
    for (std::uint32_t i = begin; i < end; ++i) {
        const Entry& e = m_entries[i];
        // A keyword already found is not tried again, and an entry whose rest is longer than the
        // characters left cannot fit.
        if (found[e.keyword] || e.rest.size() > available)
            continue;
        bool ok = true;
        for (std::size_t j = 0; j < e.rest.size() && ok; ++j)
            ok = e.rest[j].matches(next[j]);
        if (!ok)
            continue;
        found[e.keyword] = 1;
        // With all, the scan stops once every keyword is found; with any, it stops at the first.
        if (++count == m_keywords || !all)
            return true;
    }
    return false;
}

bool KeywordSet::scanWithTable(std::string_view text, std::vector<std::uint8_t>& found, std::size_t& count,
                               bool all) const
{
    // The text as the matcher reads it, decoded once.
    thread_local std::vector<char32_t> chars;
    chars.clear();
    for (std::size_t pos = 0; pos < text.size();) {
        const char32_t raw = nextCodePoint(text, pos);
        // Code points U+DC00..U+DCFF, which stand for invalid bytes, are never skipped, because an
        // invalid byte counts as a character.
        if (m_ignorePunct && !(raw >= 0xDC00 && raw <= 0xDCFF) && isSkippedByPunctuationBlindSearch(raw))
            continue;
        chars.push_back(jetFold(raw));
    }
    for (std::size_t i = 0; i < chars.size(); ++i) {
        const char32_t c = chars[i];
        // A clear bit means c is no first character, so the hash lookup is left out.
        if (!(m_firstBits[(c & 0xFFFF) / 64] & (std::uint64_t(1) << (c % 64))))
            continue;
        const auto it = m_byFirst.find(c);
        if (it != m_byFirst.end()
            && tryEntries(it->second.first, it->second.second, chars.data() + i + 1, chars.size() - i - 1, found,
                          count, all))
            return true;
    }
    return false;
}

bool KeywordSet::scanWithStarts(std::string_view text, std::vector<std::uint8_t>& found, std::size_t& count,
                                bool all) const
{
    NeedleBytes needles[MaxNeedles];
    for (std::size_t i = 0; i < m_starts.size(); ++i)
        needles[i] = NeedleBytes{m_starts[i].data(), m_starts[i].size(), false};
    // The mask has one bit for each of the m_starts.size() needles, all of them set.
    const std::uint32_t every = (std::uint32_t(1) << m_starts.size()) - 1;
    thread_local std::vector<char32_t> next;
    next.resize(m_longestRest);
    for (std::size_t pos = 0; pos < text.size();) {
        std::uint32_t which = 0;
        const std::size_t f = findAnyBytes(text.substr(pos), needles, m_starts.size(), every, which);
        if (f == std::string_view::npos)
            return false;
        std::size_t at = pos + f;
        // matchedAlone ensures that folding leaves the hit's character unchanged, so the raw
        // character is the key m_byFirst was filled with.
        const char32_t c = nextCodePoint(text, at);
        // The next search resumes after this first character.
        pos = at;
        // The characters after it, as the matcher reads them, as far as an entry can reach.
        std::size_t available = 0;
        // Decodes no further than m_longestRest characters past the hit, the most that any entry's
        // rest compares; for keywords 桂枝湯 and 芍藥 that is 2.
        for (std::size_t q = at; available < m_longestRest && q < text.size();) {
            const char32_t raw = nextCodePoint(text, q);
            if (m_ignorePunct && !(raw >= 0xDC00 && raw <= 0xDCFF) && isSkippedByPunctuationBlindSearch(raw))
                continue;
            next[available++] = jetFold(raw);
        }
        const auto it = m_byFirst.find(c);
        if (it != m_byFirst.end()
            && tryEntries(it->second.first, it->second.second, next.data(), available, found, count, all))
            return true;
    }
    return false;
}

bool KeywordSet::occursIn(std::string_view utf8, bool all) const
{
    // With no keywords, all holds vacuously and any fails.
    if (m_keywords == 0)
        return all;
    std::vector<std::uint8_t> found(m_keywords, 0);
    std::size_t count = 0;
    // The entries' scan runs first, and when it settles the answer the kept alternatives are never
    // run.
    if (!m_entries.empty()
        && (m_starts.empty() ? scanWithTable(utf8, found, count, all) : scanWithStarts(utf8, found, count, all)))
        return true;
    for (const auto& [k, alt] : m_others) {
        if (found[k])
            continue;
        if (KeywordMatcher::occursInUtf8(alt, utf8, m_ignorePunct)) {
            found[k] = 1;
            if (++count == m_keywords || !all)
                return true;
        }
    }
    // Reached when no early return fired: under all, true only if every keyword was marked by one
    // of the two passes.
    return all ? count == m_keywords : count > 0;
}

}  // namespace orlemis::search
