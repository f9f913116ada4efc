#include "search/results/hits.h"

#include "search/base/bytesearch.h"
#include "search/query/likepattern.h"
#include "search/base/utf8.h"
#include "search/query/querybuilder.h"
#include "search/query/queryswitches.h"

#include <algorithm>

namespace orlemis::search {

QStringList hitKeywords(const QString& queryBoxText)
{
    const BuiltQuery built = buildQuery(queryBoxText);
    QStringList keywords;
    for (QString k : built.keywords) {
        k.replace(QStringLiteral("'&chr(39)&'"), QStringLiteral("'"));
        if (!k.isEmpty() && !keywords.contains(k))
            keywords << k;
    }
    return keywords;
}

QStringList hitKeywords(const QueryPlan& plan)
{
    if (!plan.switches.any())
        return hitKeywords(plan.built.trimmed);
    QStringList keywords;
    for (const QStringList& forms : plan.keywordForms) {
        for (const QString& k : forms) {
            if (!k.isEmpty() && !keywords.contains(k))
                keywords << k;
        }
    }
    return keywords;
}

struct HitMatcher::Key {
    explicit Key(const std::string& utf8) : pattern(utf8), wrapped("%" + utf8 + "%")
    {
        for (const char32_t c : QString::fromStdString(utf8).toStdU32String())
            shown += c != U'%';
        shown = std::max(shown, 1);
    }
    JetPattern pattern;
    JetPattern wrapped;  // %keyword%: tells whether a plain byte search finds it
    int shown = 0;       // the characters a long occurrence shows at each end: the keyword's, "%" aside
};

HitMatcher::HitMatcher(const QStringList& keywords) : m_keywords(keywords)
{
    m_keys.reserve(std::size_t(keywords.size()));
    for (const QString& k : keywords)
        m_keys.emplace_back(k.toStdString());
}

HitMatcher::~HitMatcher() = default;
HitMatcher::HitMatcher(HitMatcher&&) noexcept = default;
HitMatcher& HitMatcher::operator=(HitMatcher&&) noexcept = default;

std::optional<std::pair<std::size_t, std::size_t>> HitMatcher::next(const Key& key, std::string_view text,
                                                                    std::size_t from) const
{
    if (from >= text.size())
        return std::nullopt;
    if (const auto& literal = key.wrapped.plainInfix()) {
        // Most keywords are plain characters: a byte search, which valid UTF-8 keeps on
        // character boundaries.
        if (literal->empty())
            return std::nullopt;
        const std::size_t at = findBytes(text.substr(from), *literal);
        if (at == std::string_view::npos)
            return std::nullopt;
        return std::make_pair(from + at, from + at + literal->size());
    }
    const std::optional<JetPattern::Span> span = key.pattern.find(text, from);
    if (!span)
        return std::nullopt;
    return std::make_pair(span->begin, span->end);
}

int HitMatcher::count(std::string_view text) const
{
    int hits = 0;
    for (const Key& key : m_keys) {
        for (auto at = next(key, text, 0); at; at = next(key, text, at->second))
            ++hits;
    }
    return hits;
}

std::vector<HitSpan> HitMatcher::spans(std::string_view text) const
{
    std::vector<HitSpan> found;
    for (std::size_t k = 0; k < m_keys.size(); ++k) {
        for (auto at = next(m_keys[k], text, 0); at; at = next(m_keys[k], text, at->second))
            found.push_back({at->first, at->second, int(k)});
    }
    return found;
}

namespace {

// Start of the character `n` characters before byte `pos` (UTF-8 continuation bytes are
// 10xxxxxx; an invalid byte counts as one character, as the matcher reads it).
std::size_t backCharacters(std::string_view text, std::size_t pos, int n)
{
    while (n > 0 && pos > 0) {
        std::size_t p = pos - 1;
        std::size_t steps = 0;
        while (p > 0 && steps < 3 && (static_cast<unsigned char>(text[p]) & 0xC0) == 0x80) {
            --p;
            ++steps;
        }
        // Make sure the lead byte found really spans up to pos; otherwise step one byte.
        std::size_t probe = p;
        nextCodePoint(text, probe);
        pos = probe == pos ? p : pos - 1;
        --n;
    }
    return pos;
}

thread_local std::size_t placementSteps = 0;

std::size_t forwardCharacters(std::string_view text, std::size_t pos, int n)
{
    for (; n > 0 && pos < text.size(); --n)
        nextCodePoint(text, pos);
    return pos;
}

}  // namespace

RowReading HitMatcher::read(std::string_view text, int context) const
{
    RowReading reading;
    std::vector<Found> firsts;
    for (std::size_t k = 0; k < m_keys.size(); ++k) {
        if (auto at = next(m_keys[k], text, 0))
            firsts.push_back({at->first, at->second, int(k)});
    }
    reading.hits = count(text);
    if (firsts.empty())
        return reading;
    const Found first = *std::min_element(firsts.begin(), firsts.end(), [](const Found& a, const Found& b) {
        return a.begin != b.begin ? a.begin < b.begin : a.end > b.end;
    });
    context = std::max(context, 0);
    const std::size_t from = backCharacters(text, first.begin, context);
    const std::size_t to = forwardCharacters(text, first.end, context);

    // A first occurrence far longer than its keyword (a "%" spanning a chapter) shows its
    // start and its end, as many characters each as the keyword has besides its "%", with
    // "…" between: the snippet stays within the context, twice the keyword and one more.
    const int keep = m_keys[std::size_t(first.keyword)].shown;
    const std::size_t headEnd = forwardCharacters(text, first.begin, keep);
    const std::size_t beyond = forwardCharacters(text, headEnd, keep + 1);
    if (beyond < first.end) {
        const std::size_t tailStart = backCharacters(text, first.end, keep);
        // The head: the occurrences from the first on that start before its end, cut there.
        std::vector<Found> head;
        for (const Found& f : firsts) {
            for (std::optional<std::pair<std::size_t, std::size_t>> at = std::make_pair(f.begin, f.end);
                 at && at->first < headEnd; at = next(m_keys[std::size_t(f.keyword)], text, at->second))
                head.push_back({at->first, std::min(at->second, headEnd), f.keyword});
        }
        place(text, from, headEnd, std::move(head), reading);
        reading.snippet += QChar(0x2026);
        // The tail: the first occurrence's end, and what starts in the rest of the window.
        std::vector<Found> tail{{tailStart, first.end, first.keyword}};
        for (std::size_t k = 0; k < m_keys.size(); ++k) {
            for (auto at = next(m_keys[k], text, first.end); at && at->first < to; at = next(m_keys[k], text, at->second))
                tail.push_back({at->first, std::min(at->second, to), int(k)});
        }
        place(text, tailStart, to, std::move(tail), reading);
        return reading;
    }

    // Every occurrence that starts inside the window; none starts before the first.
    std::vector<Found> inside;
    for (const Found& f : firsts) {
        for (std::optional<std::pair<std::size_t, std::size_t>> at = std::make_pair(f.begin, f.end);
             at && at->first < to; at = next(m_keys[std::size_t(f.keyword)], text, at->second))
            inside.push_back({at->first, std::min(at->second, to), f.keyword});
    }
    place(text, from, to, std::move(inside), reading);
    return reading;
}

void HitMatcher::place(std::string_view text, std::size_t from, std::size_t to, std::vector<Found> inside,
                       RowReading& reading)
{
    std::sort(inside.begin(), inside.end(),
              [](const Found& a, const Found& b) { return a.begin != b.begin ? a.begin < b.begin : a.keyword < b.keyword; });

    // Decode the window, noting where each byte offset lands in UTF-16. The offsets are
    // noted in increasing order, so the occurrences are met in order of their starts
    // (`inside` is sorted so) and, through `byEnd`, of their ends: one cursor each, and
    // each occurrence is looked at once, whatever the window holds.
    QString& out = reading.snippet;
    out.reserve(out.size() + qsizetype(to - from));
    std::vector<qsizetype> starts(inside.size(), -1);
    std::vector<qsizetype> ends(inside.size(), -1);
    std::vector<std::size_t> byEnd(inside.size());
    for (std::size_t s = 0; s < byEnd.size(); ++s)
        byEnd[s] = s;
    std::stable_sort(byEnd.begin(), byEnd.end(),
                     [&](std::size_t a, std::size_t b) { return inside[a].end < inside[b].end; });
    std::size_t nextStart = 0;
    std::size_t nextEnd = 0;
    auto note = [&](std::size_t pos) {
        // An occurrence whose start or end falls on no offset noted keeps -1.
        for (; nextStart < inside.size() && inside[nextStart].begin <= pos; ++nextStart) {
            ++placementSteps;
            if (inside[nextStart].begin == pos)
                starts[nextStart] = out.size();
        }
        for (; nextEnd < byEnd.size() && inside[byEnd[nextEnd]].end <= pos; ++nextEnd) {
            ++placementSteps;
            if (inside[byEnd[nextEnd]].end == pos)
                ends[byEnd[nextEnd]] = out.size();
        }
    };
    for (std::size_t pos = from; pos < to;) {
        note(pos);
        const char32_t c = nextCodePoint(text, pos);
        if (c == '\r' && pos < to && text[pos] == '\n') {
            note(pos);
            ++pos;  // \r\n reads as one blank
            out.append(QLatin1Char(' '));
        } else if (c == '\r' || c == '\n' || c == '\t') {
            out.append(QLatin1Char(' '));
        } else if (c >= 0xDC00 && c <= 0xDCFF) {
            out.append(QChar(QChar::ReplacementCharacter));  // a byte that is no UTF-8
        } else {
            out.append(QString::fromUcs4(&c, 1));
        }
    }
    note(to);
    for (std::size_t s = 0; s < inside.size(); ++s) {
        if (starts[s] >= 0 && ends[s] > starts[s])
            reading.spans.push_back({starts[s], ends[s] - starts[s], inside[s].keyword});
    }
}

std::size_t snippetPlacementSteps()
{
    return placementSteps;
}

}  // namespace orlemis::search
