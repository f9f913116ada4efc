// Matching a text against a compiled pattern, segment by segment.
#include "search/base/bytesearch.h"
#include "search/query/likefold.h"
#include "search/query/likepattern.h"
#include "search/base/utf8.h"

namespace orlemis::search {

namespace {

// The matcher is built twice: without counting (NoWork compiles away) and counting its
// work into the caller's total.
struct NoWork {
    void add(std::size_t) {}
};
struct CountWork {
    std::size_t& steps;
    void add(std::size_t n) { steps += n; }
};

}  // namespace

bool JetPattern::matches(std::string_view text) const
{
    NoWork work;
    return matchSegments(text, work);
}

bool JetPattern::matches(std::string_view text, std::size_t& steps) const
{
    CountWork work{steps};
    return matchSegments(text, work);
}

template <class Work>
bool JetPattern::matchSegments(std::string_view text, Work& work) const
{
    const std::size_t n = text.size();
    std::size_t pos = 0;
    if (!m_hasAnyRun)
        return matchAt(m_segments.front(), text, 0, n, pos, work) && pos == n;
    // The first segment at the start, the last one at the end, the others in between, each
    // at its first place: a later place would only leave less room for the ones after it.
    const LikeSegment& head = m_segments.front();
    const LikeSegment& tail = m_segments.back();
    if (!matchAt(head, text, 0, n, pos, work))
        return false;
    std::size_t tailStart = n;
    for (std::size_t k = 0; k < tail.length(); ++k) {
        if (tailStart <= pos)
            return false;
        tailStart = previousCharStart(text, tailStart);
    }
    work.add(tail.length());
    std::size_t end = 0;
    if (!matchAt(tail, text, tailStart, n, end, work))
        return false;
    for (std::size_t i = 1; i + 1 < m_segments.size(); ++i) {
        if (!findSegment(m_segments[i], text, pos, tailStart, pos, work))
            return false;
    }
    return true;
}

// The segment's characters one by one from `at` (a character boundary), not past `limit`.
template <class Work>
bool JetPattern::matchAt(const LikeSegment& s, std::string_view text, std::size_t at, std::size_t limit,
                         std::size_t& end, Work& work) const
{
    for (std::size_t k = s.first; k < s.last; ++k) {
        work.add(1);
        if (at >= limit)
            return false;
        if (!m_tokens[k].matches(jetFoldFast(nextCodePoint(text, at))))
            return false;
    }
    end = at;
    return true;
}

// The first place in [from, limit) where the segment matches; `end` is set to where that
// match ends. With a run, only the places that the byte search finds the run at, less the
// characters before it, are tried; without one, every character boundary in turn.
template <class Work>
bool JetPattern::findSegment(const LikeSegment& s, std::string_view text, std::size_t from, std::size_t limit,
                             std::size_t& end, Work& work, std::size_t* start) const
{
    if (!s.run) {
        for (std::size_t at = from; at < limit;) {
            if (matchAt(s, text, at, limit, end, work)) {
                if (start)
                    *start = at;
                return true;
            }
            nextCodePoint(text, at);
        }
        return false;
    }
    const std::string& run = s.run->bytes;
    std::size_t searchFrom = from + s.runOffset;  // every character is a byte at least
    while (searchFrom < limit && run.size() <= limit - searchFrom) {
        const std::size_t f = findBytes(text.substr(searchFrom, limit - searchFrom), run, s.run->foldAscii);
        if (f == std::string_view::npos) {
            work.add(limit - searchFrom);
            return false;
        }
        work.add(f + run.size());
        const std::size_t found = searchFrom + f;
        std::size_t at = found;
        std::size_t back = 0;
        while (back < s.runOffset && at > from) {
            at = previousCharStart(text, at);
            ++back;
        }
        work.add(back);
        if (back == s.runOffset && matchAt(s, text, at, limit, end, work)) {
            if (start)
                *start = at;
            return true;
        }
        searchFrom = found + 1;
    }
    return false;
}

std::optional<JetPattern::Span> JetPattern::find(std::string_view text, std::size_t from) const
{
    // The keyword's pieces are the segments that hold tokens. The leftmost match starts at
    // the first place of the first piece, and its shortest end takes each later piece at
    // its first place after the one before: when that chain breaks, a later start cannot
    // do better, as its pieces could only lie further on.
    NoWork work;
    std::optional<Span> span;
    std::size_t pos = from;
    for (const LikeSegment& s : m_segments) {
        if (s.length() == 0)
            continue;
        std::size_t start = pos;
        std::size_t end = pos;
        if (pos > text.size() || !findSegment(s, text, pos, text.size(), end, work, &start))
            return std::nullopt;
        if (!span)
            span = Span{start, end};
        span->end = end;
        pos = end;
    }
    return span;
}

}  // namespace orlemis::search
