// Parallel passages against the enumeration of their definition. Input: three bytes of
// settings (L, the similarity, variants and the index's block size), the selection, a 0xFD
// byte, then the records' texts separated by 0xFE bytes (raw bytes, so invalid UTF-8 is
// exercised too; every fourth record has NULL content). Texts are kept short: the reference
// lists every pair of spans.
//   - the finder with the index, the finder without it and the alignment of every record
//     give the same hits;
//   - in each record those hits are exactly the ones the reference chooses by going
//     through every pair of spans (support/parallelsreference.h): so every finder hit is a
//     brute-force hit and every brute-force hit is found; and every whole passage and part
//     the reference lists overlaps one of them;
//   - each hit's passage and part of the selection read back as the spans it names, with
//     the distance the reference gives them;
//   - the side-by-side runs of the selection against each passage give both texts back,
//     with as many changed, missing and added characters as their edit distance;
//   - each text is read as the search reads it (preparePassageText against prepareUtf8).
#include "input.h"

#include <support/parallelsreference.h>

#include "search/store/catalogue.h"
#include "search/index/contentindex.h"
#include "search/query/keywordmatch.h"
#include "search/passages/parallels.h"
#include "search/passages/passagealign.h"
#include "search/passages/passagediff.h"

#include <QString>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace orlemis;

[[noreturn]] void fail(const char* what, std::size_t record)
{
    std::fprintf(stderr, "%s (record %zu)\n", what, record);
    std::abort();
}

std::vector<char32_t> preparedOf(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    return search::prepareUtf8(std::string_view(utf8.constData(), std::size_t(utf8.size())), true).chars;
}

// Code points [start, start + length) of `text`.
QString codePoints(const QString& text, int start, int length)
{
    const std::u32string all = text.toStdU32String();
    if (start < 0 || length < 0 || std::size_t(start + length) > all.size())
        return {};
    return QString::fromStdU32String(all.substr(std::size_t(start), std::size_t(length)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 3)
        return 0;
    static const int similarities[] = {0, 300, 500, 600, 650, 700, 750, 800, 850, 900, 950, 990};
    search::ParallelOptions options;
    options.minLength = 1 + data[0] % 8;
    options.similarity = similarities[data[1] % 12] / 1000.0;
    options.variants = data[2] & 1;
    const std::size_t blockBytes = 1 + (data[2] >> 1) % 16;
    const std::string_view in(reinterpret_cast<const char*>(data + 3), size - 3);
    const std::size_t split = in.find('\xFD');
    if (split == std::string_view::npos)
        return 0;
    const QString selection = QString::fromUtf8(in.data(), qsizetype(split));
    const std::vector<std::string_view> texts = fuzz::cut(in.substr(split + 1), '\xFE');
    const std::vector<char32_t> q = preparedOf(selection);
    if (q.size() > 24 || texts.size() > 8)
        return 0;

    search::Catalogue catalogue;
    std::vector<std::vector<char32_t>> prepared;
    search::PreparedText fast;
    for (std::size_t r = 0; r < texts.size(); ++r) {
        const search::PreparedText slow = search::prepareUtf8(texts[r], true);
        search::preparePassageText(texts[r], fast);
        if (fast.chars != slow.chars || fast.origin != slow.origin || fast.width != slow.width)
            fail("the text is read otherwise than the search reads it", r);
        prepared.push_back(slow.chars);
        if (prepared.back().size() > 40)
            return 0;
        catalogue.append("s", "b\\h.htm", r % 4 == 3 ? search::Catalogue::Value() : texts[r], "d");
    }
    const auto index = search::ContentIndex::build(catalogue, blockBytes);

    const auto every = search::alignEveryRecord(catalogue, selection, options);
    const auto scanned = search::findParallelHits(catalogue, selection, options);
    options.index = index.get();
    const auto indexed = search::findParallelHits(catalogue, selection, options);
    if (!every.ok() || !scanned.ok() || !indexed.ok())
        fail("a search failed", 0);
    if (scanned.value() != every.value())
        fail("the finder without the index differs from the alignment of every record", 0);
    if (indexed.value() != every.value())
        fail("the finder with the index differs from the alignment of every record", 0);

    const search::PassageRule rule = search::passageRule(options);
    for (std::size_t r = 0; r < texts.size(); ++r) {
        std::vector<search::ParallelHit> found;
        for (const search::ParallelHit& h : every.value()) {
            if (h.record == r)
                found.push_back(h);
        }
        const std::vector<char32_t>& t = r % 4 == 3 ? std::vector<char32_t>{} : prepared[r];
        const testing::ReferencePassages reference(q, t, rule);
        const std::vector<search::AlignedPassage> expected = reference.hits();
        if (found.size() != expected.size())
            fail("not the reference's number of hits", r);
        const QString content = QString::fromUtf8(texts[r].data(), qsizetype(texts[r].size()));
        for (std::size_t k = 0; k < found.size(); ++k) {
            const search::ParallelHit& h = found[k];
            const search::AlignedPassage& e = expected[k];
            const std::vector<char32_t> part(q.begin() + e.selBegin, q.begin() + e.selEnd);
            const std::vector<char32_t> span(t.begin() + e.begin, t.begin() + e.end);
            if (h.whole != e.whole || std::uint32_t(h.distance) != e.distance
                || std::uint32_t(h.characters) != e.end - e.begin || std::uint32_t(h.selectionCharacters) != e.selEnd - e.selBegin)
                fail("a hit is not the reference's", r);
            // (A byte that is no UTF-8 is a character of the record's text, and a U+FFFD of
            // the passage, which cannot hold it.)
            const bool invalid = std::any_of(span.begin(), span.end(), [](char32_t c) { return c >= 0xDC00 && c <= 0xDCFF; });
            if (!invalid && preparedOf(h.passage) != span)
                fail("a hit's passage is not its span of the record", r);
            const QString selected = codePoints(selection, h.selectionStart, h.selectionLength);
            if (preparedOf(selected) != part)
                fail("a hit's part of the selection is not its span", r);
            // Valid UTF-8 reads back by code points too (invalid bytes decode differently).
            if (QString::fromUtf8(content.toUtf8()) == content && content.toUtf8() == QByteArray(texts[r].data(), qsizetype(texts[r].size()))
                && codePoints(content, h.start, h.length) != h.passage)
                fail("a hit's start and length do not name its passage", r);
            // The side-by-side runs: both texts back, and as many edits as the distance.
            QString left;
            QString right;
            std::size_t edits = 0;
            for (const search::DiffRun& run : search::diffPassages(selected, h.passage, options.variants)) {
                left += run.selection;
                right += run.passage;
                if (run.kind == search::DiffRun::Kind::Changed || run.kind == search::DiffRun::Kind::Deleted)
                    edits += run.selection.toStdU32String().size();
                else if (run.kind == search::DiffRun::Kind::Inserted)
                    edits += run.passage.toStdU32String().size();
            }
            if (left != selected || right != h.passage)
                fail("the runs do not give both texts back", r);
            if (!invalid && edits != e.distance)
                fail("the runs do not make the distance", r);
        }
        // Every whole passage and part overlaps a hit.
        for (std::size_t i = 0; i <= q.size(); ++i)
            for (std::size_t j = i; j <= q.size(); ++j)
                for (std::size_t s = 0; s <= t.size(); ++s)
                    for (std::size_t e = s; e <= t.size(); ++e) {
                        if (!reference.qualifies(i, j, s, e))
                            continue;
                        bool covered = false;
                        for (const search::AlignedPassage& hit : expected)
                            covered = covered || (hit.begin < e && s < hit.end);
                        if (!covered)
                            fail("a passage that qualifies overlaps no hit", r);
                    }
    }
    return 0;
}
