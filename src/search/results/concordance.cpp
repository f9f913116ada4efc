#include "search/results/concordance.h"

#include "search/results/books.h"
#include "search/results/concordancemessages.h"
#include "search/results/resultexport.h"
#include "search/base/utf8.h"
#include "search/base/workshare.h"

#include <algorithm>
#include <limits>
#include <numeric>
#include <string>
#include <unordered_map>

namespace orlemis::search {

struct Concordance::Hit {
    std::uint32_t row = 0;
    std::int32_t keyword = 0;
    std::size_t begin = 0;  // bytes of the row's content
    std::size_t end = 0;
    std::size_t position = 0;  // characters before begin
};

struct Concordance::CachedRow {
    std::size_t row = 0;
    std::vector<Hit> hits;
};

namespace {

// The rows line() reads are mostly neighbours (a screen, a scroll step): a few are kept.
constexpr std::size_t RecentRows = 8;

// A character as a line shows it: line breaks and tabs as blanks, a byte that is no
// UTF-8 (read as U+DC00 + byte) as U+FFFD.
char32_t shown(char32_t c)
{
    if (c == U'\r' || c == U'\n' || c == U'\t')
        return U' ';
    if (c >= 0xDC00 && c <= 0xDCFF)
        return 0xFFFD;
    return c;
}

// Up to n characters as shown, from byte `pos` on but not past byte `limit`; "\r\n" one.
void shownAfter(std::string_view text, std::size_t pos, std::size_t limit, std::size_t n, std::u32string& out)
{
    for (; n > 0 && pos < limit; --n) {
        const char32_t c = nextCodePoint(text, pos);
        if (c == U'\r' && pos < limit && text[pos] == '\n')
            ++pos;
        out.push_back(shown(c));
    }
}

QString toQString(const std::u32string& s)
{
    return QString::fromUcs4(s.data(), qsizetype(s.size()));
}

// Where the n characters as shown (fewer at the text's start) that end at byte `pos` begin.
std::size_t backShown(std::string_view text, std::size_t pos, std::size_t n)
{
    for (; n > 0 && pos > 0; --n) {
        pos = previousCharStart(text, pos);
        if (text[pos] == '\n' && pos > 0 && text[pos - 1] == '\r')
            --pos;
    }
    return pos;
}

// Up to n characters as shown that end at byte `pos`, in reading order.
void shownBefore(std::string_view text, std::size_t pos, std::size_t n, std::u32string& out)
{
    shownAfter(text, backShown(text, pos, n), pos, n, out);
}

// Where the n characters as shown from byte `pos` on end, not past byte `limit`.
std::size_t forwardShown(std::string_view text, std::size_t pos, std::size_t limit, std::size_t n)
{
    for (; n > 0 && pos < limit; --n) {
        const char32_t c = nextCodePoint(text, pos);
        if (c == U'\r' && pos < limit && text[pos] == '\n')
            ++pos;
    }
    return pos;
}

// text[from, to) as shown, straight into UTF-16 (a long match is copied once).
QString shownText(std::string_view text, std::size_t from, std::size_t to)
{
    QString out;
    out.reserve(qsizetype(to - from));
    while (from < to) {
        char32_t c = nextCodePoint(text, from);
        if (c == U'\r' && from < to && text[from] == '\n')
            ++from;
        c = shown(c);
        if (QChar::requiresSurrogates(c)) {
            out.append(QChar(QChar::highSurrogate(c)));
            out.append(QChar(QChar::lowSurrogate(c)));
        } else {
            out.append(QChar(char16_t(c)));
        }
    }
    return out;
}

// The folder part of a stored path, as bytes (books.h reads a book the same way).
std::string_view folderBytes(std::string_view htm)
{
    const std::size_t cut = htm.find_last_of("\\/");
    return cut == std::string_view::npos ? std::string_view() : htm.substr(0, cut);
}

}  // namespace

std::optional<ConcordanceOrder> concordanceOrderNamed(const QString& name)
{
    if (name == QLatin1String("result"))
        return ConcordanceOrder::Result;
    if (name == QLatin1String("left"))
        return ConcordanceOrder::Left;
    if (name == QLatin1String("form"))
        return ConcordanceOrder::Form;
    if (name == QLatin1String("right"))
        return ConcordanceOrder::Right;
    if (name == QLatin1String("book"))
        return ConcordanceOrder::Book;
    return std::nullopt;
}

Concordance::Concordance(std::shared_ptr<const ResultRows> rows, const QStringList& keywords, std::size_t cap,
                         int threads)
    : m_rows(rows ? std::move(rows) : std::make_shared<ResultRows>())
    , m_matcher(keywords)
    , m_cap(std::min<std::size_t>(cap, std::numeric_limits<std::uint32_t>::max()))
    , m_threads(threads)
{
    const std::vector<int> counts = countRows(*m_rows, m_matcher, threads);
    m_firstLine.resize(counts.size() + 1, 0);
    for (std::size_t r = 0; r < counts.size(); ++r)
        m_firstLine[r + 1] = m_firstLine[r] + std::uint64_t(counts[r]);
    m_size = std::size_t(std::min<std::uint64_t>(m_firstLine.back(), m_cap));
}

Concordance::~Concordance() = default;

std::string_view Concordance::content(std::size_t row) const
{
    return m_rows->contentUtf8(row).value_or(std::string_view());
}

std::vector<Concordance::Hit> Concordance::hitsOfRow(std::size_t row) const
{
    const std::string_view text = content(row);
    std::vector<HitSpan> spans = m_matcher.spans(text);
    std::sort(spans.begin(), spans.end(), [](const HitSpan& a, const HitSpan& b) {
        return a.begin != b.begin ? a.begin < b.begin : a.keyword < b.keyword;
    });
    std::vector<Hit> hits;
    hits.reserve(spans.size());
    std::size_t at = 0;
    std::size_t characters = 0;
    for (const HitSpan& s : spans) {
        // One walk over the text for all the row's positions, characters read as the
        // matcher reads them.
        while (at < s.begin) {
            nextCodePoint(text, at);
            ++characters;
        }
        hits.push_back({std::uint32_t(row), s.keyword, s.begin, s.end, characters});
    }
    return hits;
}

const std::vector<Concordance::Hit>& Concordance::cachedHitsOfRow(std::size_t row) const
{
    const auto found = std::find_if(m_recent.begin(), m_recent.end(), [&](const CachedRow& c) { return c.row == row; });
    if (found != m_recent.end()) {
        std::rotate(m_recent.begin(), found, found + 1);  // the most recent first
        return m_recent.front().hits;
    }
    if (m_recent.size() >= RecentRows)
        m_recent.pop_back();
    m_recent.insert(m_recent.begin(), CachedRow{row, hitsOfRow(row)});
    return m_recent.front().hits;
}

const Concordance::Hit& Concordance::hitAt(std::size_t i) const
{
    if (!m_sorted.empty())
        return m_all[m_sorted[i]];
    if (!m_all.empty())
        return m_all[i];
    // The row whose lines hold line i: the last row that starts at or before it.
    const auto next = std::upper_bound(m_firstLine.begin(), m_firstLine.end(), std::uint64_t(i));
    const std::size_t row = std::size_t(next - m_firstLine.begin()) - 1;
    return cachedHitsOfRow(row)[std::size_t(i - m_firstLine[row])];
}

ConcordanceLine Concordance::line(std::size_t i, int context) const
{
    const Hit& hit = hitAt(i);
    const std::string_view text = content(hit.row);
    const std::size_t n = std::size_t(std::max(context, 0));
    ConcordanceLine line;
    line.row = hit.row;
    line.position = qsizetype(hit.position);
    line.keyword = hit.keyword;
    line.left = shownText(text, backShown(text, hit.begin, n), hit.begin);
    line.form = shownText(text, hit.begin, hit.end);
    line.right = shownText(text, hit.end, forwardShown(text, hit.end, text.size(), n));
    return line;
}

void Concordance::readAllHits() const
{
    if (!m_all.empty() || m_size == 0)
        return;
    // The rows that hold the first m_size lines. Their lines' places are known from the
    // counts, so the rows are read in parts at once, each writing into its own range.
    const auto past = std::upper_bound(m_firstLine.begin(), m_firstLine.end(), std::uint64_t(m_size - 1));
    const std::size_t rows = std::size_t(past - m_firstLine.begin());
    std::vector<Hit> all(static_cast<std::size_t>(m_firstLine[rows]));
    const auto rowBytes = [&](std::size_t r) { return m_firstLine[r + 1] == m_firstLine[r] ? 0 : content(r).size(); };
    runParts(splitByBytes(rows, m_threads, rowBytes), [&](std::size_t first, std::size_t last) {
        for (std::size_t r = first; r < last; ++r) {
            if (m_firstLine[r + 1] == m_firstLine[r])
                continue;
            const std::vector<Hit> hits = hitsOfRow(r);
            const std::size_t room = std::size_t(m_firstLine[r + 1] - m_firstLine[r]);
            std::copy_n(hits.begin(), std::min(hits.size(), room), all.begin() + std::ptrdiff_t(m_firstLine[r]));
        }
    });
    all.resize(m_size);
    m_all = std::move(all);
    m_recent.clear();
}

void Concordance::sort(ConcordanceOrder order)
{
    if (order == m_order)
        return;
    // The lines keep their order until the new one is made (memory may run short on the way).
    if (order == ConcordanceOrder::Result || m_size == 0) {
        m_sorted.clear();
        m_order = order;
        return;
    }
    readAllHits();
    const std::size_t n = m_all.size();
    std::vector<std::uint32_t> lines(n);
    std::iota(lines.begin(), lines.end(), std::uint32_t(0));

    if (order == ConcordanceOrder::Book) {
        // Each distinct folder is keyed once; a row's rank is its book's place among them.
        std::unordered_map<std::string_view, std::size_t> folderIndex;
        std::vector<QString> keys;
        std::vector<std::uint32_t> folderOfLine(n);
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t row = m_all[i].row;
            const std::string_view folder = folderBytes(m_rows->htmUtf8(row));
            auto [it, added] = folderIndex.try_emplace(folder, keys.size());
            if (added)
                keys.push_back(bookKey(bookFolder(m_rows->htm(row))));
            folderOfLine[i] = std::uint32_t(it->second);
        }
        std::vector<std::uint32_t> byKey(keys.size());
        std::iota(byKey.begin(), byKey.end(), std::uint32_t(0));
        std::stable_sort(byKey.begin(), byKey.end(),
                         [&](std::uint32_t a, std::uint32_t b) { return keys[a] < keys[b]; });
        std::vector<std::uint32_t> rank(keys.size());
        for (std::size_t k = 0; k < byKey.size(); ++k)
            rank[byKey[k]] = k > 0 && keys[byKey[k]] == keys[byKey[k - 1]] ? rank[byKey[k - 1]] : std::uint32_t(k);
        std::stable_sort(lines.begin(), lines.end(), [&](std::uint32_t a, std::uint32_t b) {
            return rank[folderOfLine[a]] < rank[folderOfLine[b]];
        });
        m_sorted = std::move(lines);
        m_order = order;
        return;
    }

    // Keys of SortDepth characters, side by side in one buffer, made in parts at once.
    constexpr std::size_t Depth = SortDepth;
    std::vector<char32_t> keys(n * Depth);
    std::vector<std::uint8_t> lengths(n);
    runParts(splitByBytes(n, m_threads, [](std::size_t) { return 1; }), [&](std::size_t first, std::size_t last) {
        std::u32string chars;
        for (std::size_t i = first; i < last; ++i) {
            const Hit& hit = m_all[i];
            const std::string_view text = content(hit.row);
            chars.clear();
            if (order == ConcordanceOrder::Left) {
                // Read backwards: the character next to the keyword first.
                shownBefore(text, hit.begin, Depth, chars);
                std::reverse(chars.begin(), chars.end());
            } else if (order == ConcordanceOrder::Form) {
                shownAfter(text, hit.begin, hit.end, Depth, chars);
            } else {
                shownAfter(text, hit.end, text.size(), Depth, chars);
            }
            std::copy(chars.begin(), chars.end(), keys.begin() + std::ptrdiff_t(i * Depth));
            lengths[i] = std::uint8_t(chars.size());
        }
    });
    std::stable_sort(lines.begin(), lines.end(), [&](std::uint32_t a, std::uint32_t b) {
        const char32_t* ka = keys.data() + std::size_t(a) * Depth;
        const char32_t* kb = keys.data() + std::size_t(b) * Depth;
        return std::lexicographical_compare(ka, ka + lengths[a], kb, kb + lengths[b]);
    });
    m_sorted = std::move(lines);
    m_order = order;
}

std::vector<Collocation> Concordance::collocations(CollocationSide side, int length) const
{
    if (length < 1 || m_size == 0)
        return {};
    readAllHits();
    struct Entry {
        int count = 0;
        std::unordered_map<std::string_view, int> forms;  // the keyword's spellings, as bytes
    };
    std::unordered_map<std::u32string, Entry> entries;
    std::u32string chars;
    const std::size_t n = std::size_t(length);
    for (const Hit& hit : m_all) {
        const std::string_view text = content(hit.row);
        chars.clear();
        if (side == CollocationSide::Following) {
            shownAfter(text, hit.end, text.size(), n, chars);
        } else {
            shownBefore(text, hit.begin, n, chars);
        }
        if (chars.size() < n)
            continue;
        Entry& e = entries[chars];
        ++e.count;
        ++e.forms[text.substr(hit.begin, hit.end - hit.begin)];
    }
    std::vector<Collocation> out;
    out.reserve(entries.size());
    std::vector<std::pair<const std::u32string*, const Entry*>> order;
    order.reserve(entries.size());
    for (const auto& [text, entry] : entries)
        order.emplace_back(&text, &entry);
    std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
        return a.second->count != b.second->count ? a.second->count > b.second->count : *a.first < *b.first;
    });
    for (const auto& [text, entry] : order) {
        // The spelling met most often; of equal ones the first by bytes, which for UTF-8
        // is the first by code point.
        const auto best = std::min_element(entry->forms.begin(), entry->forms.end(), [](const auto& a, const auto& b) {
            return a.second != b.second ? a.second > b.second : a.first < b.first;
        });
        out.push_back({toQString(*text), shownText(best->first, 0, best->first.size()), entry->count});
    }
    return out;
}

QByteArray concordanceCsv(const Concordance& concordance, int context)
{
    QByteArray out("\xEF\xBB\xBF");
    auto line = [&](const QString& a, const QString& b, const QString& c, const QString& d, const QString& e) {
        out += (csvField(a) + QLatin1Char(',') + csvField(b) + QLatin1Char(',') + csvField(c) + QLatin1Char(',')
                + csvField(d) + QLatin1Char(',') + csvField(e) + QStringLiteral("\r\n"))
                   .toUtf8();
    };
    line(messages::concordanceCsvHeader(0), messages::concordanceCsvHeader(1), messages::concordanceCsvHeader(2),
         messages::concordanceCsvHeader(3), messages::concordanceCsvHeader(4));
    for (std::size_t i = 0; i < concordance.size(); ++i) {
        const ConcordanceLine l = concordance.line(i, context);
        line(concordance.rows()->htm(l.row), QString::number(l.position), l.left, l.form, l.right);
    }
    return out;
}

}  // namespace orlemis::search
