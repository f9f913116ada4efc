#include "cataloguesearch.h"

#include "contentindex.h"
#include "cataloguescan.h"
#include "likescanner.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string_view>
#include <thread>

namespace orlemis::search {
namespace {

int threadCount(const SearchOptions& options)
{
    if (options.threads > 0)
        return options.threads;
    return int(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
}

// Patterns tested in one pass over the content: each while a group of records is in cache.
constexpr std::size_t PatternsPerPass = 32;

// Tests every record against `scanners` by scanning the whole content, and narrows (all)
// or widens (any) `found` by the answers.
void scanAll(const Catalogue& catalogue, const std::vector<const LikeScanner*>& scanners, bool all,
             std::vector<std::uint8_t>& found, int threads)
{
    const std::size_t records = catalogue.size();
    std::vector<std::vector<std::uint8_t>> hits;
    for (std::size_t first = 0; first < scanners.size(); first += PatternsPerPass) {
        if (all && std::find(found.begin(), found.end(), 1) == found.end())
            return;  // nothing left to lose
        const std::size_t count = std::min(PatternsPerPass, scanners.size() - first);
        const std::vector<const LikeScanner*> group(scanners.begin() + std::ptrdiff_t(first),
                                                    scanners.begin() + std::ptrdiff_t(first + count));
        std::vector<std::uint8_t*> outs;
        hits.resize(count);
        for (std::size_t k = 0; k < count; ++k) {
            hits[k].assign(records, 0);
            outs.push_back(hits[k].data());
        }
        markRecordsTogether(group, outs, catalogue, 0, records, threads);
        for (std::size_t k = 0; k < count; ++k) {
            const std::uint8_t* h = hits[k].data();
            if (all) {
                for (std::size_t r = 0; r < records; ++r)
                    found[r] &= h[r];
            } else {
                for (std::size_t r = 0; r < records; ++r)
                    found[r] |= h[r];
            }
        }
    }
}

bool matchesRecord(const Catalogue& catalogue, const LikeScanner& scanner, std::uint32_t r)
{
    const Catalogue::Value v = catalogue.content(r);
    return v && scanner.matches(*v);
}

// The indexed search: every pattern is looked up first; the text is read only for the
// records a lookup leaves open, and scanned whole only for the patterns it cannot narrow.
void searchIndexed(const Catalogue& catalogue, const ContentIndex& index,
                   const std::vector<std::string_view>& patterns,
                   const std::vector<std::unique_ptr<LikeScanner>>& scanners, bool all,
                   std::vector<std::uint8_t>& found, int threads)
{
    std::vector<ContentIndex::Lookup> lookups;
    lookups.reserve(patterns.size());
    for (std::size_t i = 0; i < patterns.size(); ++i)
        lookups.push_back(index.lookup(patterns[i], *scanners[i]));
    using Kind = ContentIndex::Lookup::Kind;

    if (!all) {
        std::vector<const LikeScanner*> toScan;
        for (std::size_t i = 0; i < patterns.size(); ++i) {
            const ContentIndex::Lookup& l = lookups[i];
            switch (l.kind) {
            case Kind::Everything:
                for (std::size_t r = 0; r < catalogue.size(); ++r)
                    found[r] |= std::uint8_t(catalogue.content(r).has_value());
                break;
            case Kind::Exact:
                for (std::uint32_t r : l.records)
                    found[r] = 1;
                break;
            case Kind::Candidates:
                for (std::uint32_t r : l.records) {
                    if (!found[r] && matchesRecord(catalogue, *scanners[i], r))
                        found[r] = 1;
                }
                break;
            case Kind::Scan:
                toScan.push_back(scanners[i].get());
                break;
            }
        }
        scanAll(catalogue, toScan, false, found, threads);
        return;
    }

    // Every pattern: the records the lookups allow, smallest set first.
    std::vector<std::size_t> narrowing;
    std::vector<const LikeScanner*> toTest;  // patterns whose answer still needs the text
    for (std::size_t i = 0; i < patterns.size(); ++i) {
        const Kind kind = lookups[i].kind;
        if (kind == Kind::Exact || kind == Kind::Candidates)
            narrowing.push_back(i);
        if (kind == Kind::Candidates || kind == Kind::Scan)
            toTest.push_back(scanners[i].get());
    }
    if (narrowing.empty()) {
        scanAll(catalogue, toTest, true, found, threads);
        return;
    }
    std::sort(narrowing.begin(), narrowing.end(),
              [&](std::size_t a, std::size_t b) { return lookups[a].records.size() < lookups[b].records.size(); });
    std::vector<std::uint32_t> allowed = std::move(lookups[narrowing.front()].records);
    for (std::size_t k = 1; k < narrowing.size() && !allowed.empty(); ++k) {
        const std::vector<std::uint32_t>& other = lookups[narrowing[k]].records;
        std::vector<std::uint32_t> both;
        std::set_intersection(allowed.begin(), allowed.end(), other.begin(), other.end(), std::back_inserter(both));
        allowed.swap(both);
    }
    std::fill(found.begin(), found.end(), std::uint8_t(0));
    for (std::uint32_t r : allowed) {
        bool ok = true;
        for (const LikeScanner* s : toTest) {
            if (!matchesRecord(catalogue, *s, r)) {
                ok = false;
                break;
            }
        }
        found[r] = ok;
    }
}

}  // namespace

std::vector<std::uint32_t> searchCatalogue(const Catalogue& catalogue, const StatementPlan& plan,
                                           const SearchOptions& options)
{
    const std::size_t records = catalogue.size();
    const bool all = plan.match == StatementPlan::Match::All;

    // One byte a record: whether it is found so far.
    std::vector<std::uint8_t> found(records, all ? 1 : 0);
    if (!plan.patterns.empty()) {
        if (all) {
            for (std::size_t r = 0; r < records; ++r)
                found[r] = catalogue.content(r).has_value();
        }
        // Each pattern once, in the order the statement gives them.
        std::vector<std::string_view> patterns;
        for (const std::string& p : plan.patterns) {
            if (std::find(patterns.begin(), patterns.end(), p) == patterns.end())
                patterns.push_back(p);
        }
        std::vector<std::unique_ptr<LikeScanner>> scanners;
        std::vector<const LikeScanner*> scannerList;
        for (std::string_view p : patterns) {
            scanners.push_back(std::make_unique<LikeScanner>(p));
            scannerList.push_back(scanners.back().get());
        }
        const int threads = threadCount(options);
        if (options.index)
            searchIndexed(catalogue, *options.index, patterns, scanners, all, found, threads);
        else
            scanAll(catalogue, scannerList, all, found, threads);
    }

    std::vector<std::uint32_t> rows;
    if (plan.newestFirst) {
        for (std::uint32_t r : catalogue.newestFirst()) {
            if (found[r])
                rows.push_back(r);
        }
    } else {
        for (std::size_t r = 0; r < records; ++r) {
            if (found[r])
                rows.push_back(std::uint32_t(r));
        }
    }
    return rows;
}

}  // namespace orlemis::search
