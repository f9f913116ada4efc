/*
 * Chooses, once at construction, the cheapest way to test texts against a pattern, and matches()
 * and needles() then branch on that kind.
 */
#include "search/query/likescanner.h"

#include "search/base/bytesearch.h"

namespace orlemis::search {

namespace {
constexpr std::size_t npos = std::string_view::npos;
}

LikeScanner::LikeScanner(std::string_view pattern)
    : m_pattern(pattern)
{
    // The plain infix is tried first because there a single byte search decides alone, while a
    // filtered pattern still needs the matcher.
    if (const auto& infix = m_pattern.plainInfix()) {
        m_kind = Kind::Plain;
        m_needle = *infix;
    } else if (const auto& run = m_pattern.requiredRun()) {
        m_kind = Kind::Filtered;
        m_needle = run->bytes;
        m_foldAscii = run->foldAscii;
        // When the matcher's own first step already searches for the run, the search is not done a
        // second time before it.
        m_searchFirst = !m_pattern.searchesRequiredRunFirst();
    } else if (const auto& alternatives = m_pattern.classAlternatives()) {
        m_kind = Kind::OneOf;
        m_alternatives = *alternatives;
    }
}

std::optional<LikeScanner::Needle> LikeScanner::needle() const
{
    if (m_kind != Kind::Plain && m_kind != Kind::Filtered)
        return std::nullopt;
    // Only a Plain needle decides; a Filtered needle only turns away texts, and the matcher still
    // rules on the rest.
    return Needle{m_needle, m_foldAscii, m_kind == Kind::Plain};
}

std::vector<LikeScanner::Needle> LikeScanner::needles() const
{
    if (const std::optional<Needle> n = needle())
        return {*n};
    std::vector<Needle> out;
    // The alternatives are exact bytes, so none folds ASCII, and finding any one of them is the
    // answer.
    if (m_kind == Kind::OneOf) {
        for (const std::string& alternative : m_alternatives)
            out.push_back(Needle{alternative, false, true});
    }
    return out;
}

bool LikeScanner::matches(std::string_view text) const
{
    switch (m_kind) {
    case Kind::Plain:
        return findBytes(text, m_needle) != npos;
    case Kind::Filtered:
        // Most texts lack the run: one byte search turns them away.
        return (!m_searchFirst || findBytes(text, m_needle, m_foldAscii) != npos) && m_pattern.matches(text);
    case Kind::OneOf:
        for (const std::string& alternative : m_alternatives) {
            if (findBytes(text, alternative) != npos)
                return true;
        }
        return false;
    case Kind::General:
        break;
    }
    // General leaves the switch and falls through to the matcher.
    return m_pattern.matches(text);
}

bool LikeScanner::matches(std::string_view text, std::size_t& steps) const
{
    switch (m_kind) {
    case Kind::Plain:
        // The byte search is charged as the whole text, even when it stops at an early hit.
        steps += text.size();
        return matches(text);
    case Kind::Filtered:
        // Without the search first, only the matcher's own work is counted.
        steps += m_searchFirst ? text.size() : 0;
        return (!m_searchFirst || findBytes(text, m_needle, m_foldAscii) != npos) && m_pattern.matches(text, steps);
    case Kind::OneOf:
        // Each alternative is charged as a full pass: a 10-byte text with 3 alternatives adds 30.
        steps += text.size() * m_alternatives.size();
        return matches(text);
    case Kind::General:
        break;
    }
    return m_pattern.matches(text, steps);
}

}  // namespace orlemis::search
