/*
 * Finds where a selection recurs in the catalogue's records and reports each hit in code points of
 * both texts. runSearch prepares the selection (punctuation skipped), builds a PassageAligner and
 * a PairFilter, takes candidate records from the content index or every record, and aligns them on
 * worker threads that claim chunks of records from a shared counter and merge their hits under a
 * lock. Each aligned character range goes back to bytes through the prepared text's origin and
 * width, then to code points of the content. findParallels groups the hits by book; reuseMap
 * searches with a whole record as the selection and joins the hits it finds into passages.
 */
#include "search/passages/parallels.h"

#include "search/results/books.h"
#include "search/index/contentindex.h"
#include "search/query/keywordmatch.h"
#include "search/passages/passagealign.h"
#include "search/passages/passagefilter.h"
#include "search/base/utf8.h"
#include "search/base/workshare.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <exception>
#include <mutex>
#include <string_view>

namespace orlemis::search {

PassageRule passageRule(const ParallelOptions& options)
{
    PassageRule rule;
    rule.minLength = std::max(1, options.minLength);
    // Clamped to [0, 1] and rounded to thousandths: 0.8 gives 800, 0.8004 also 800; the result is
    // then capped at MaxSimilarityMille.
    const double mille = std::round(std::clamp(options.similarity, 0.0, 1.0) * 1000);
    rule.similarityMille = std::min(PassageRule::MaxSimilarityMille, int(mille));
    rule.variants = options.variants;
    return rule;
}

double ParallelHit::similarity() const
{
    const int both = characters + selectionCharacters;
    // Mean length is both / 2, so 1 − d / mean is 1 − 2d / both: 45 and 46 characters at distance
    // 5 give 1 − 10/91 ≈ 0.890. Two empty sides count as identical.
    return both == 0 ? 1.0 : 1.0 - 2.0 * distance / both;
}

bool parallelHitBefore(const ParallelHit& a, const ParallelHit& b)
{
    // 1 − 2d/n compared without rounding: (na − 2da) / na against (nb − 2db) / nb.
    const std::int64_t na = a.characters + a.selectionCharacters;
    const std::int64_t nb = b.characters + b.selectionCharacters;
    // Both sides multiplied by the other's length keeps the comparison exact in 64 bits: a with n
    // 10, d 1 gives 8·20 = 160, b with n 20, d 2 gives 16·10 = 160, a tie, so the longer passage
    // (b) comes first.
    const std::int64_t left = (na - 2 * std::int64_t(a.distance)) * nb;
    const std::int64_t right = (nb - 2 * std::int64_t(b.distance)) * na;
    if (left != right)
        return left > right;
    if (a.characters != b.characters)
        return a.characters > b.characters;
    if (a.record != b.record)
        return a.record < b.record;
    return a.start < b.start;
}

int comparedCharacters(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    // The same preparation runSearch gives a selection, so the count matches the selection
    // characters the aligner and minLength see.
    return int(prepareUtf8(std::string_view(utf8.constData(), std::size_t(utf8.size())), true).chars.size());
}

std::optional<std::uint32_t> recordWithPath(const Catalogue& catalogue, const QString& path)
{
    const QString wanted = bookKey(path);
    // A linear scan returning the first record whose path has the same bookKey; records with no
    // path are passed over.
    for (std::size_t r = 0; r < catalogue.size(); ++r) {
        const Catalogue::Value htm = catalogue.htm(r);
        if (htm && bookKey(QString::fromUtf8(htm->data(), qsizetype(htm->size()))) == wanted)
            return std::uint32_t(r);
    }
    return std::nullopt;
}

namespace {

// Code points before each of the ascending byte offsets of `text` (offsets on character
// boundaries as nextCodePoint reads the text).
std::vector<int> codePointsAt(std::string_view text, const std::vector<std::size_t>& offsets)
{
    std::vector<int> out;
    out.reserve(offsets.size());
    std::size_t pos = 0;
    int count = 0;
    for (std::size_t offset : offsets) {
        // One forward pass, so offsets must ascend; an offset past the end yields the total count.
        // For 太陽 (three bytes each), offsets {3, 6} give {1, 2}.
        while (pos < offset && pos < text.size()) {
            nextCodePoint(text, pos);
            ++count;
        }
        out.push_back(count);
    }
    return out;
}

// The byte offsets of the ascending code point positions `points` of `text`.
std::vector<std::size_t> byteOffsetsOf(std::string_view text, const std::vector<std::size_t>& points)
{
    std::vector<std::size_t> out;
    out.reserve(points.size());
    std::size_t pos = 0;
    std::size_t count = 0;
    for (std::size_t point : points) {
        // The inverse walk of codePointsAt, also requiring ascending input; a point past the
        // text's end yields text.size().
        while (count < point && pos < text.size()) {
            nextCodePoint(text, pos);
            ++count;
        }
        out.push_back(pos);
    }
    return out;
}

// The byte range of the prepared characters [begin, end) in their source text.
std::pair<std::size_t, std::size_t> byteSpan(const PreparedText& text, std::uint32_t begin, std::uint32_t end)
{
    // Needs end > begin: the end is where the last character starts plus its width, e.g. origin 9
    // and width 3 give byte 12.
    return {text.origin[begin], std::size_t(text.origin[end - 1]) + text.width[end - 1]};
}

int threadsFor(const ParallelOptions& options, std::size_t records)
{
    // Below 256 records the search stays on the calling thread.
    return records < 256 ? 1 : threadCount(options.threads, 4);
}

struct Search {
    const Catalogue& catalogue;
    const PassageAligner& aligner;
    const PairFilter* filter;  // null: align every record
    const PreparedText& selection;
    const std::vector<int>& selectionCodePoints;  // start and end of each prepared selection character

    // The hits of one record, placed in its content.
    void record(std::uint32_t r, PassageAligner::Scratch& scratch, PreparedText& text, std::vector<ParallelHit>& out) const
    {
        const Catalogue::Value content = catalogue.content(r);
        // Every character takes at least one byte, so content with fewer bytes than shortestHit()
        // characters cannot hold a hit and is not prepared.
        if (!content || content->size() < aligner.shortestHit())
            return;
        preparePassageText(*content, text);
        const std::vector<AlignedPassage> found = aligner.align(text.chars, scratch, filter);
        if (found.empty())
            return;
        // Hits come back sorted by begin and do not overlap, so these from/to offsets ascend, as
        // codePointsAt needs for its single pass.
        std::vector<std::size_t> offsets;
        for (const AlignedPassage& a : found) {
            const auto [from, to] = byteSpan(text, a.begin, a.end);
            offsets.push_back(from);
            offsets.push_back(to);
        }
        const std::vector<int> points = codePointsAt(*content, offsets);
        for (std::size_t k = 0; k < found.size(); ++k) {
            const AlignedPassage& a = found[k];
            ParallelHit hit;
            hit.record = r;
            hit.start = points[2 * k];
            hit.length = points[2 * k + 1] - points[2 * k];
            // selectionCodePoints keeps the start of prepared character i at 2i and its end at 2i
            // + 1: selBegin 2, selEnd 5 read entries 4 and 9.
            hit.selectionStart = selectionCodePoints[2 * a.selBegin];
            hit.selectionLength = selectionCodePoints[2 * a.selEnd - 1] - hit.selectionStart;
            hit.characters = int(a.end - a.begin);
            hit.selectionCharacters = int(a.selEnd - a.selBegin);
            hit.distance = int(a.distance);
            hit.whole = a.whole;
            // Cut from the raw bytes, so punctuation inside the passage is kept.
            hit.passage = QString::fromUtf8(content->data() + offsets[2 * k], qsizetype(offsets[2 * k + 1] - offsets[2 * k]));
            out.push_back(std::move(hit));
        }
    }
};

Result<std::vector<ParallelHit>> runSearch(const Catalogue& catalogue, std::string_view selectionUtf8,
                                           const ParallelOptions& options, bool filtered)
{
    const PreparedText selection = prepareUtf8(selectionUtf8, true);
    if (selection.chars.size() > MaxPassageSelection)
        return Failure{QStringLiteral("選取的文字太長：去掉標點後 %1 字，互見最多比對 %2 字。")
                           .arg(selection.chars.size())
                           .arg(MaxPassageSelection)};
    const PassageAligner aligner(selection.chars, passageRule(options));
    std::vector<ParallelHit> hits;
    // shortestHit() is 0 when the selection has fewer than L characters: no hits, and no failure.
    if (aligner.shortestHit() == 0)
        return hits;

    // Where each prepared character of the selection starts and ends, in code points of the
    // selection: 2i and 2i + 1.
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < selection.chars.size(); ++i) {
        offsets.push_back(selection.origin[i]);
        offsets.push_back(std::size_t(selection.origin[i]) + selection.width[i]);
    }
    const std::vector<int> selectionCodePoints = codePointsAt(selectionUtf8, offsets);

    const PairFilter filter(aligner);
    std::vector<std::uint32_t> records;
    // With the filter on but no index, every record is read, yet each text still passes through
    // the filter's narrowing in align.
    if (filtered && options.index) {
        records = filter.candidates(*options.index, catalogue.size());
    } else {
        records.resize(catalogue.size());
        for (std::size_t r = 0; r < records.size(); ++r)
            records[r] = std::uint32_t(r);
    }
    const Search search{catalogue, aligner, filtered ? &filter : nullptr, selection, selectionCodePoints};

    std::atomic<std::size_t> next{0};
    std::atomic<bool> stopped{false};
    std::mutex lock;
    std::exception_ptr failure;
    auto work = [&] {
        try {
            PassageAligner::Scratch scratch;
            PreparedText text;
            std::vector<ParallelHit> mine;
            constexpr std::size_t Chunk = 64;
            for (;;) {
                // Each fetch_add claims 64 consecutive positions of `records`; a thread stops once
                // its claim starts past the end, so no record is read twice.
                const std::size_t from = next.fetch_add(Chunk);
                if (from >= records.size() || stopped.load(std::memory_order_relaxed))
                    break;
                // Cancellation is seen at chunk boundaries only, so each thread finishes its
                // current 64 records first.
                if (options.cancel && options.cancel->load(std::memory_order_relaxed)) {
                    stopped = true;
                    break;
                }
                for (std::size_t k = from; k < std::min(records.size(), from + Chunk); ++k)
                    search.record(records[k], scratch, text, mine);
            }
            // Hits are merged once per thread, under the lock, in whatever order threads finish;
            // the sort below restores a fixed order.
            const std::lock_guard<std::mutex> guard(lock);
            hits.insert(hits.end(), std::make_move_iterator(mine.begin()), std::make_move_iterator(mine.end()));
        } catch (...) {
            // Setting stopped makes the other threads leave at their next claim; if several throw,
            // the last stored exception is the one rethrown.
            const std::lock_guard<std::mutex> guard(lock);
            failure = std::current_exception();
            stopped = true;
        }
    };
    runOnThreads(threadsFor(options, records.size()), [&](int) { work(); });
    if (failure)
        std::rethrow_exception(failure);
    // Checked again after the threads end, so a cancel raised during the last chunks still fails
    // the search.
    if (options.cancel && options.cancel->load())
        return Failure{QStringLiteral("互見搜尋已取消。")};

    if (options.sourceRecord) {
        const std::uint32_t source = *options.sourceRecord;
        const int from = options.sourceStart;
        const int to = options.sourceStart + options.sourceLength;
        std::erase_if(hits, [&](const ParallelHit& h) {
            // Half-open overlap: a source span from 10 of length 5 is [10, 15); a hit [14, 20) is
            // dropped, one starting at 15 is kept.
            return h.record == source && (options.sourceLength == 0 || (h.start < to && from < h.start + h.length));
        });
    }
    std::sort(hits.begin(), hits.end(), [](const ParallelHit& a, const ParallelHit& b) {
        // Hits of one record never overlap, so record and start order them completely and the
        // result does not depend on thread timing.
        return a.record != b.record ? a.record < b.record : a.start < b.start;
    });
    return hits;
}

Result<std::vector<ParallelHit>> runSearch(const Catalogue& catalogue, const QString& selection,
                                           const ParallelOptions& options, bool filtered)
{
    const QByteArray utf8 = selection.toUtf8();
    return runSearch(catalogue, std::string_view(utf8.constData(), std::size_t(utf8.size())), options, filtered);
}

}  // namespace

Result<std::vector<ParallelHit>> findParallelHits(const Catalogue& catalogue, const QString& selection,
                                                  const ParallelOptions& options)
{
    return runSearch(catalogue, selection, options, true);
}

Result<std::vector<ParallelHit>> alignEveryRecord(const Catalogue& catalogue, const QString& selection,
                                                  const ParallelOptions& options)
{
    return runSearch(catalogue, selection, options, false);
}

std::vector<ParallelBook> groupParallels(const Catalogue& catalogue, std::vector<ParallelHit> hits)
{
    // Sorting first makes books appear in order of their best hit and keeps each book's hits in
    // parallelHitBefore order.
    std::sort(hits.begin(), hits.end(), parallelHitBefore);
    std::vector<ParallelBook> books;
    QHash<QString, std::size_t> bookOf;
    for (ParallelHit& hit : hits) {
        // A record with no path falls into the book keyed by the empty path.
        const QString htm = QString::fromUtf8(catalogue.htm(hit.record).value_or(std::string_view()));
        const QString folder = bookFolder(htm);
        const QString key = bookKey(folder);
        auto it = bookOf.find(key);
        if (it == bookOf.end()) {
            const QString subject = QString::fromUtf8(catalogue.subject(hit.record).value_or(std::string_view()));
            it = bookOf.insert(key, books.size());
            books.push_back({folder, bookLabel(subject), {}});
        }
        books[*it].hits.push_back(std::move(hit));
    }
    return books;
}

Result<std::vector<ParallelBook>> findParallels(const Catalogue& catalogue, const QString& selection,
                                                const ParallelOptions& options)
{
    Result<std::vector<ParallelHit>> hits = findParallelHits(catalogue, selection, options);
    if (!hits)
        return Failure{hits.error()};
    return groupParallels(catalogue, std::move(hits).value());
}

Result<std::vector<ReusedPassage>> reuseMap(const Catalogue& catalogue, std::uint32_t record,
                                            const ParallelOptions& options)
{
    std::vector<ReusedPassage> passages;
    const Catalogue::Value content = catalogue.content(record);
    if (!content)
        return passages;
    // A source length of 0 drops every hit inside the record itself; a record too long for the
    // aligner makes runSearch fail here.
    ParallelOptions others = options;
    others.sourceRecord = record;
    others.sourceStart = 0;
    others.sourceLength = 0;
    Result<std::vector<ParallelHit>> found = runSearch(catalogue, *content, others, true);
    if (!found)
        return Failure{found.error()};
    std::vector<ParallelHit> hits = std::move(found).value();
    // The record's spans the hits cover, overlapping ones joined.
    std::sort(hits.begin(), hits.end(), [](const ParallelHit& a, const ParallelHit& b) {
        // Equal starts put the longest hit first, so the first hit of a group already spans as far
        // as any hit sharing its start.
        return a.selectionStart != b.selectionStart ? a.selectionStart < b.selectionStart
                                                    : a.selectionLength > b.selectionLength;
    });
    for (ParallelHit& hit : hits) {
        const int end = hit.selectionStart + hit.selectionLength;
        // Only a hit starting at or past the current end opens a new passage: [0, 10), [5, 20) and
        // [20, 25) become [0, 20) and [20, 25); touching spans stay apart.
        if (passages.empty() || hit.selectionStart >= passages.back().start + passages.back().length)
            passages.push_back({hit.selectionStart, hit.selectionLength, {}, 0, 0, 0, {}});
        ReusedPassage& p = passages.back();
        p.length = std::max(p.length, end - p.start);
        p.hits.push_back(std::move(hit));
    }
    // Each passage's text, from the bytes of its code points.
    std::vector<std::size_t> wanted;
    for (const ReusedPassage& p : passages) {
        wanted.push_back(std::size_t(p.start));
        wanted.push_back(std::size_t(p.start + p.length));
    }
    // Passages are disjoint and ascending, so these points ascend as byteOffsetsOf needs.
    const std::vector<std::size_t> bytes = byteOffsetsOf(*content, wanted);
    for (std::size_t k = 0; k < passages.size(); ++k) {
        ReusedPassage& p = passages[k];
        p.text = QString::fromUtf8(content->data() + bytes[2 * k], qsizetype(bytes[2 * k + 1] - bytes[2 * k]));
        std::sort(p.hits.begin(), p.hits.end(), parallelHitBefore);
        // Every passage holds at least one hit, and after the sort the first is the most similar.
        p.similarity = p.hits.front().similarity();
        QSet<std::uint32_t> records;
        QSet<QString> books;
        for (const ParallelHit& h : p.hits) {
            records.insert(h.record);
            // Books are told apart by the same bookKey of the folder that groupParallels uses.
            books.insert(bookKey(bookFolder(QString::fromUtf8(catalogue.htm(h.record).value_or(std::string_view())))));
        }
        p.records = int(records.size());
        p.books = int(books.size());
    }
    return passages;
}

}  // namespace orlemis::search
