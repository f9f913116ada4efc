#include "search/engine/cataloguesearch.h"

#include "search/index/contentindex.h"
#include "search/engine/cataloguescan.h"
#include "search/query/likescanner.h"
#include "search/base/workshare.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

namespace orlemis::search {
namespace {

// Unless asked, a search takes at most four of the machine's threads.
int scanThreads(const SearchOptions& options) { return threadCount(options.threads, 4); }

bool matchesRecord(const Catalogue& catalogue, const LikeScanner& scanner, std::uint32_t r)
{
    const Catalogue::Value v = catalogue.content(r);
    return v && scanner.matches(*v);
}

// The records of `candidates` whose content matches every scanner (with `any`, one of
// them), in the same order; the candidates are split over `threads` when there are many.
std::vector<std::uint32_t> verify(const Catalogue& catalogue, const std::vector<std::uint32_t>& candidates,
                                  const std::vector<const LikeScanner*>& scanners, int threads, bool any = false)
{
    if (scanners.empty())
        return any ? std::vector<std::uint32_t>() : candidates;
    std::vector<std::uint8_t> keep(candidates.size(), 0);
    auto work = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
            bool ok = !any;
            for (const LikeScanner* s : scanners) {
                if (matchesRecord(catalogue, *s, candidates[i]) == any) {
                    ok = any;
                    break;
                }
            }
            keep[i] = ok;
        }
    };
    // Parts of about equal content bytes, several only when there is enough text to test
    // that a thread pays for itself (a few large records are as much work as many small).
    const auto bytes = [&](std::size_t i) {
        return catalogue.content(candidates[i]).value_or(std::string_view()).size() + 64;
    };
    constexpr std::uint64_t BytesForAThread = std::uint64_t(1) << 20;
    runParts(splitByBytes(candidates.size(), threads, bytes, BytesForAThread), work);
    std::vector<std::uint32_t> out;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (keep[i])
            out.push_back(candidates[i]);
    }
    return out;
}

// The records of `candidates` that match `scanner`: those of `sure` (known to match)
// without reading them, the others tested. Both ascending.
std::vector<std::uint32_t> confirm(const Catalogue& catalogue, const std::vector<std::uint32_t>& candidates,
                                   const std::vector<std::uint32_t>& sure, const LikeScanner& scanner, int threads)
{
    std::vector<std::uint32_t> known;
    std::vector<std::uint32_t> open;
    std::set_intersection(candidates.begin(), candidates.end(), sure.begin(), sure.end(), std::back_inserter(known));
    std::set_difference(candidates.begin(), candidates.end(), sure.begin(), sure.end(), std::back_inserter(open));
    const std::vector<std::uint32_t> tested = verify(catalogue, open, {&scanner}, threads);
    std::vector<std::uint32_t> out;
    out.reserve(known.size() + tested.size());
    std::merge(known.begin(), known.end(), tested.begin(), tested.end(), std::back_inserter(out));
    return out;
}

// The indexed search: every pattern is looked up first; the text is read only for the
// records a lookup leaves open. The records found, ascending; nullopt when some pattern
// needs a scan of the whole content (or, for any, matches every record with content),
// which `searchScanned` then does with `lookups` left for it.
std::optional<std::vector<std::uint32_t>> searchIndexed(const Catalogue& catalogue, const ContentIndex& index,
                                                       const std::vector<std::string_view>& patterns,
                                                       const std::vector<std::unique_ptr<LikeScanner>>& scanners,
                                                       bool all, int threads)
{
    using Kind = ContentIndex::Lookup::Kind;
    std::vector<ContentIndex::Lookup> lookups;
    lookups.reserve(patterns.size());
    for (std::size_t i = 0; i < patterns.size(); ++i)
        lookups.push_back(index.lookup(patterns[i], *scanners[i]));

    if (!all) {
        std::vector<std::uint32_t> found;
        for (std::size_t i = 0; i < patterns.size(); ++i) {
            const ContentIndex::Lookup& l = lookups[i];
            if (l.kind == Kind::Everything || l.kind == Kind::Scan)
                return std::nullopt;
            std::vector<std::uint32_t> mine;
            if (l.kind == Kind::Exact) {
                mine = l.records;
            } else {
                std::vector<std::uint32_t> open;
                std::set_difference(l.records.begin(), l.records.end(), found.begin(), found.end(),
                                    std::back_inserter(open));
                mine = confirm(catalogue, open, l.sure, *scanners[i], threads);
            }
            std::vector<std::uint32_t> both;
            both.reserve(found.size() + mine.size());
            std::set_union(found.begin(), found.end(), mine.begin(), mine.end(), std::back_inserter(both));
            found.swap(both);
        }
        return found;
    }

    // Every pattern: the records the lookups allow, smallest set first.
    std::vector<std::size_t> narrowing;
    std::vector<const LikeScanner*> toTest;  // patterns whose answer still needs the text
    for (std::size_t i = 0; i < patterns.size(); ++i) {
        const Kind kind = lookups[i].kind;
        if (kind == Kind::Exact || kind == Kind::Candidates)
            narrowing.push_back(i);
        if ((kind == Kind::Candidates && lookups[i].sure.empty()) || kind == Kind::Scan)
            toTest.push_back(scanners[i].get());
    }
    if (narrowing.empty())
        return std::nullopt;
    std::sort(narrowing.begin(), narrowing.end(),
              [&](std::size_t a, std::size_t b) { return lookups[a].records.size() < lookups[b].records.size(); });
    std::vector<std::uint32_t> allowed = std::move(lookups[narrowing.front()].records);
    for (std::size_t k = 1; k < narrowing.size() && !allowed.empty(); ++k) {
        const std::vector<std::uint32_t>& other = lookups[narrowing[k]].records;
        std::vector<std::uint32_t> both;
        std::set_intersection(allowed.begin(), allowed.end(), other.begin(), other.end(), std::back_inserter(both));
        allowed.swap(both);
    }
    // Candidates some of which are known to match: only the others are read.
    for (std::size_t i : narrowing) {
        if (lookups[i].kind == Kind::Candidates && !lookups[i].sure.empty() && !allowed.empty())
            allowed = confirm(catalogue, allowed, lookups[i].sure, *scanners[i], threads);
    }
    return verify(catalogue, allowed, toTest, threads);
}

// The records of `found` (ascending) in the plan's order.
std::vector<std::uint32_t> ordered(const Catalogue& catalogue, std::vector<std::uint32_t> found, bool newestFirst)
{
    if (!newestFirst)
        return found;
    const std::size_t records = catalogue.size();
    const std::span<const std::uint32_t> rank = catalogue.dateRank();
    if (found.size() * 64 < records) {
        std::sort(found.begin(), found.end(), [&](std::uint32_t a, std::uint32_t b) { return rank[a] < rank[b]; });
        return found;
    }
    // Else one bit a place in the date order, set for the records found and read back in
    // order: a bit array of a hundred thousand records stays in the processor's cache, and
    // the read skips 64 places at once where nothing was found.
    std::vector<std::uint64_t> bits((records + 63) / 64, 0);
    for (std::uint32_t r : found)
        bits[rank[r] / 64] |= std::uint64_t(1) << (rank[r] % 64);
    const std::span<const std::uint32_t> order = catalogue.newestFirst();
    std::size_t n = 0;
    for (std::size_t w = 0; w < bits.size(); ++w) {
        for (std::uint64_t word = bits[w]; word; word &= word - 1)
            found[n++] = order[w * 64 + std::size_t(__builtin_ctzll(word))];
    }
    return found;
}

// The records holding all (or any) of `patterns`, not empty, ascending.
std::vector<std::uint32_t> findAscending(const Catalogue& catalogue, const std::vector<std::string>& plain,
                                         bool all, const SearchOptions& options)
{
    const std::size_t records = catalogue.size();
    // Each pattern once, in the order the statement gives them.
    std::vector<std::string_view> patterns;
    for (const std::string& p : plain) {
        if (std::find(patterns.begin(), patterns.end(), p) == patterns.end())
            patterns.push_back(p);
    }
    std::vector<std::unique_ptr<LikeScanner>> scanners;
    std::vector<const LikeScanner*> scannerList;
    for (std::string_view p : patterns) {
        scanners.push_back(std::make_unique<LikeScanner>(p));
        scannerList.push_back(scanners.back().get());
    }

    if (options.index) {
        if (std::optional<std::vector<std::uint32_t>> found =
                searchIndexed(catalogue, *options.index, patterns, scanners, all, scanThreads(options)))
            return std::move(*found);
    }

    // One byte a record: whether it holds the patterns, every pattern tested in one pass.
    std::vector<std::uint8_t> found(records, 0);
    markRecordsMatching(scannerList, all, catalogue, 0, records, found.data(), scanThreads(options));
    std::vector<std::uint32_t> rows;
    std::size_t r = 0;
    // Eight records at a time where none was found: most of them, for a rare keyword.
    for (; r + 8 <= records; r += 8) {
        std::uint64_t eight;
        std::memcpy(&eight, found.data() + r, 8);
        if (eight == 0)
            continue;
        for (std::size_t i = r; i < r + 8; ++i) {
            if (found[i])
                rows.push_back(std::uint32_t(i));
        }
    }
    for (; r < records; ++r) {
        if (found[r])
            rows.push_back(std::uint32_t(r));
    }
    return rows;
}

// The records of `found` (ascending) that hold one of `alternatives`: read straight from
// the records when they hold little of the content, else found on their own and joined.
std::vector<std::uint32_t> keepHoldingAny(const Catalogue& catalogue, std::vector<std::uint32_t> found,
                                          const std::vector<std::string>& alternatives, const SearchOptions& options)
{
    std::uint64_t bytes = 0;
    for (std::uint32_t r : found)
        bytes += catalogue.content(r).value_or(std::string_view()).size();
    if (bytes * 4 < catalogue.contentBytes()) {
        std::vector<std::unique_ptr<LikeScanner>> scanners;
        std::vector<const LikeScanner*> list;
        for (const std::string& p : alternatives) {
            scanners.push_back(std::make_unique<LikeScanner>(p));
            list.push_back(scanners.back().get());
        }
        return verify(catalogue, found, list, scanThreads(options), true);
    }
    const std::vector<std::uint32_t> holding = findAscending(catalogue, alternatives, false, options);
    std::vector<std::uint32_t> both;
    std::set_intersection(found.begin(), found.end(), holding.begin(), holding.end(), std::back_inserter(both));
    return both;
}

}  // namespace

std::vector<std::uint32_t> searchCatalogue(const Catalogue& catalogue, const StatementPlan& plan,
                                           const SearchOptions& options)
{
    const std::size_t records = catalogue.size();
    const bool all = plan.match == StatementPlan::Match::All;

    if (plan.patterns.empty() && (plan.groups.empty() || !all)) {
        // Every record (NULL content too) or none.
        if (!all)
            return {};
        if (plan.newestFirst) {
            const std::span<const std::uint32_t> order = catalogue.newestFirst();
            return std::vector<std::uint32_t>(order.begin(), order.end());
        }
        std::vector<std::uint32_t> every(records);
        for (std::size_t r = 0; r < records; ++r)
            every[r] = std::uint32_t(r);
        return every;
    }

    // The plain patterns first, then each group narrows what they found.
    std::vector<std::uint32_t> found;
    std::size_t group = 0;
    if (!plan.patterns.empty())
        found = findAscending(catalogue, plan.patterns, all, options);
    else
        found = findAscending(catalogue, plan.groups[group++], false, options);
    if (all) {
        for (; group < plan.groups.size() && !found.empty(); ++group)
            found = keepHoldingAny(catalogue, std::move(found), plan.groups[group], options);
    }
    return ordered(catalogue, std::move(found), plan.newestFirst);
}

}  // namespace orlemis::search
