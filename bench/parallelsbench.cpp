// orlemis-parallelsbench STORE_FOLDER [--rounds N]
//
// The parallel-passage search against aligning every record, measured in one process:
//   selections of 200 characters (punctuation left out) cut from records of the store, three
//   as they stand and one with every seventh character changed: (f) the finder with the
//   store's index, (s) the same without the index (every record's text read and filtered),
//   (b) the brute force, the alignment of the selection with every record, no filter;
//   the reuse map of the record nearest 2,000 characters: (f) and (b) likewise.
// Each method's hits are compared with the brute force's, hit for hit. Prints the medians
// (the brute force runs once: it takes long), the ratios b/f and b/s, and "summary:" lines
// with their geometric means against the targets (b/f at least 50 for the selections, 20
// for the reuse map). The machine's other load shows in the figures; compare ratios within
// one run.

#include "benchutil.h"

#include "search/index/contentindex.h"
#include "search/query/keywordmatch.h"
#include "search/passages/parallels.h"
#include "search/index/storecache.h"
#include "search/index/storeload.h"

#include <QCoreApplication>
#include <QDir>

#include <cmath>
#include <functional>
#include <string_view>

using namespace orlemis;
using bench::fmt;
using bench::out;

namespace {

// The record's text from its start up to `characters` characters compared (punctuation left
// out), or nothing when it has fewer.
QString opening(const search::Catalogue& catalogue, std::size_t record, std::size_t characters)
{
    const search::Catalogue::Value content = catalogue.content(record);
    if (!content)
        return {};
    const search::PreparedText text = search::prepareUtf8(*content, true);
    if (text.chars.size() < characters)
        return {};
    const std::size_t end = std::size_t(text.origin[characters - 1]) + text.width[characters - 1];
    return QString::fromUtf8(content->data(), qsizetype(end));
}

std::vector<search::ParallelHit> hitsOf(const search::Result<std::vector<search::ParallelHit>>& r)
{
    return r ? r.value() : std::vector<search::ParallelHit>{};
}

struct Timed {
    double ms = 0;
    std::vector<search::ParallelHit> hits;
};

Timed timeMedian(int rounds, const std::function<std::vector<search::ParallelHit>()>& run)
{
    std::vector<double> times;
    Timed t;
    for (int r = 0; r < rounds; ++r) {
        const auto start = bench::Clock::now();
        t.hits = run();
        times.push_back(bench::msSince(start));
    }
    t.ms = bench::median(times);
    return t;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const auto rounds = bench::takeRounds(args, 5);
    if (!rounds || args.size() != 1) {
        out(QStringLiteral("usage: orlemis-parallelsbench STORE_FOLDER [--rounds N]"));
        return 2;
    }
    const QString database = QDir(args[0]).absoluteFilePath(QStringLiteral("jst.mdb"));
    search::setStoreCacheEnabled(false);
    auto start = bench::Clock::now();
    const auto loaded = search::loadCatalogue(database);
    if (!loaded) {
        out(loaded.error());
        return 1;
    }
    const search::Catalogue& catalogue = **loaded;
    const double loadMs = bench::msSince(start);
    start = bench::Clock::now();
    const std::shared_ptr<const search::ContentIndex> index = search::ContentIndex::build(catalogue);
    out(QStringLiteral("store %1: %2 records, %3 MB of content; read in %4 ms, index built in %5 ms")
            .arg(args[0])
            .arg(catalogue.size())
            .arg(fmt(double(catalogue.contentBytes()) / 1e6, 1))
            .arg(fmt(loadMs, 0))
            .arg(fmt(bench::msSince(start), 0)));

    // Selections: the openings of records of at least 200 characters, spread over the store.
    std::vector<std::size_t> long200;
    std::size_t nearest2000 = 0;
    std::size_t nearestGap = ~std::size_t(0);
    for (std::size_t r = 0; r < catalogue.size(); ++r) {
        const search::Catalogue::Value content = catalogue.content(r);
        if (!content)
            continue;
        const std::size_t characters = search::prepareUtf8(*content, true).chars.size();
        if (characters >= 200)
            long200.push_back(r);
        const std::size_t gap = characters > 2000 ? characters - 2000 : 2000 - characters;
        if (gap < nearestGap) {
            nearestGap = gap;
            nearest2000 = r;
        }
    }
    if (long200.size() < 3) {
        out(QStringLiteral("the store has fewer than three records of 200 characters"));
        return 1;
    }
    struct Query {
        QString label;
        QString text;
    };
    std::vector<Query> queries;
    for (int k = 0; k < 3; ++k) {
        const std::size_t r = long200[long200.size() * std::size_t(2 * k + 1) / 6];
        queries.push_back({QStringLiteral("record %1").arg(r), opening(catalogue, r, 200)});
    }
    {
        // The second one with every seventh character changed (to a character of the text
        // seven places on), so that copies of it are found only approximately.
        QString changed = queries[1].text;
        int seen = 0;
        for (qsizetype i = 0; i + 7 < changed.size(); ++i) {
            if (search::isSkippedByPunctuationBlindSearch(changed[i].unicode()) || changed[i].isSurrogate()
                || changed[i + 7].isSurrogate())
                continue;
            if (++seen % 7 == 0)
                changed[i] = changed[i + 7];
        }
        queries.push_back({queries[1].label + QStringLiteral(", every 7th changed"), changed});
    }

    search::ParallelOptions withIndex;
    withIndex.index = index.get();
    const search::ParallelOptions withoutIndex;
    out(QStringLiteral("selection\tcharacters\thits\tb ms\tf ms\ts ms\tb/f\tb/s\tsame"));
    double logBF = 0;
    double logBS = 0;
    double worstBF = 1e300;
    int mismatches = 0;
    for (const Query& q : queries) {
        const Timed brute = timeMedian(1, [&] { return hitsOf(search::alignEveryRecord(catalogue, q.text, withoutIndex)); });
        const Timed finder = timeMedian(*rounds, [&] { return hitsOf(search::findParallelHits(catalogue, q.text, withIndex)); });
        const Timed scan = timeMedian(*rounds, [&] { return hitsOf(search::findParallelHits(catalogue, q.text, withoutIndex)); });
        const bool same = finder.hits == brute.hits && scan.hits == brute.hits;
        mismatches += same ? 0 : 1;
        const double bf = brute.ms / std::max(finder.ms, 1e-3);
        const double bs = brute.ms / std::max(scan.ms, 1e-3);
        logBF += std::log(bf);
        logBS += std::log(bs);
        worstBF = std::min(worstBF, bf);
        out(QStringLiteral("%1\t%2\t%3\t%4\t%5\t%6\t%7\t%8\t%9")
                .arg(q.label)
                .arg(search::comparedCharacters(q.text))
                .arg(brute.hits.size())
                .arg(fmt(brute.ms, 1), fmt(finder.ms, 2), fmt(scan.ms, 1), fmt(bf, 1), fmt(bs, 1))
                .arg(same ? QStringLiteral("yes") : QStringLiteral("NO")));
    }
    const double n = double(queries.size());
    out(QStringLiteral("summary: selections of 200 characters, %1 queries: brute force against the finder with the index, "
                       "geometric mean b/f %2 (target at least 50), worst %3; against the finder without the index b/s %4; "
                       "hit mismatches %5")
            .arg(queries.size())
            .arg(fmt(std::exp(logBF / n), 1))
            .arg(fmt(worstBF, 1))
            .arg(fmt(std::exp(logBS / n), 1))
            .arg(mismatches));

    // The reuse map: the record's own text as the selection, the record itself left out.
    const search::Catalogue::Value content = catalogue.content(nearest2000);
    const QString recordText = QString::fromUtf8(content->data(), qsizetype(content->size()));
    search::ParallelOptions bruteReuse;
    bruteReuse.sourceRecord = std::uint32_t(nearest2000);
    const Timed brute = timeMedian(1, [&] { return hitsOf(search::alignEveryRecord(catalogue, recordText, bruteReuse)); });
    std::size_t passages = 0;
    const Timed finder = timeMedian(*rounds, [&] {
        std::vector<search::ParallelHit> hits;
        const auto map = search::reuseMap(catalogue, std::uint32_t(nearest2000), withIndex);
        passages = map ? map.value().size() : 0;
        for (const search::ReusedPassage& p : map.value())
            hits.insert(hits.end(), p.hits.begin(), p.hits.end());
        std::sort(hits.begin(), hits.end(), [](const search::ParallelHit& a, const search::ParallelHit& b) {
            return a.record != b.record ? a.record < b.record : a.start < b.start;
        });
        return hits;
    });
    const bool same = finder.hits == brute.hits;
    const double bf = brute.ms / std::max(finder.ms, 1e-3);
    out(QStringLiteral("reuse map of record %1 (%2 characters): %3 passages, %4 hits; b %5 ms, f %6 ms, b/f %7, same: %8")
            .arg(nearest2000)
            .arg(search::comparedCharacters(recordText))
            .arg(passages)
            .arg(brute.hits.size())
            .arg(fmt(brute.ms, 1), fmt(finder.ms, 2), fmt(bf, 1))
            .arg(same ? QStringLiteral("yes") : QStringLiteral("NO")));
    out(QStringLiteral("summary: reuse map of a %1-character record: brute force against the finder with the index b/f %2 "
                       "(target at least 20); hit mismatches %3")
            .arg(search::comparedCharacters(recordText))
            .arg(fmt(bf, 1))
            .arg(same ? 0 : 1));
    return mismatches == 0 && same ? 0 : 3;
}
