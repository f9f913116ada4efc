/*
 * Compiles a like pattern once into its tokens, its segments and the literals the byte searches
 * use, and tells whether matching itself opens with the search for the required run.
 */
#include "search/query/likepattern.h"

#include "search/query/likeliterals.h"

namespace orlemis::search {

// Members are set up in declaration order, and the later ones read m_tokens or m_segments, so the
// header must keep this order.
JetPattern::JetPattern(std::string_view pattern, std::size_t* steps)
    : m_tokens(matchingTokens(parseLikePattern(pattern, steps)))
    , m_segments(splitSegments(m_tokens))
    , m_hasAnyRun(m_segments.size() > 1)
    , m_plainInfix(plainInfixOf(m_tokens))
    , m_requiredRun(findSegmentRuns(m_tokens, m_segments))
    , m_classAlternatives(classAlternativesOf(m_tokens))
{
}

bool JetPattern::searchesRequiredRunFirst() const
{
    // At least three segments are needed so that segment 1 is neither the start-anchored first one
    // nor the end-anchored last one.
    if (!m_requiredRun || m_segments.size() < 3 || m_segments.front().length() != 0 || !m_segments[1].run)
        return false;
    const LikeRun& first = *m_segments[1].run;
    return first.bytes == m_requiredRun->bytes && first.foldAscii == m_requiredRun->foldAscii;
}

}  // namespace orlemis::search
