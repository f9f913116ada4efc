// The indexed catalogue search against the scan. Input: patterns separated by 0xFF bytes,
// then a 0xFD byte, then the records' texts separated by 0xFE bytes (raw bytes, so invalid
// UTF-8 is exercised too; every third record has NULL content). The first byte also picks
// the index's block size (tiny blocks put character pairs across block boundaries).
// Both "all" and "any" of the patterns must find exactly the records the scan finds; the
// first pattern beside a group of the others (any of them) exactly the records that hold
// them, read one by one; and
// read as keywords of the punctuation-blind search, the index's candidates must hold every
// record where the keyword occurs with punctuation skipped.
#include "input.h"

#include "search/engine/cataloguesearch.h"
#include "search/index/contentindex.h"
#include "search/query/keywordmatch.h"
#include "search/query/likescanner.h"

#include <QString>

#include <algorithm>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace orlemis::search;
    if (size == 0)
        return 0;
    const std::size_t blockBytes = 1 + data[0] % 16;
    const std::string_view in(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::size_t split = in.find('\xFD');
    if (split == std::string_view::npos)
        return 0;
    const std::vector<std::string_view> patterns = orlemis::fuzz::cut(in.substr(0, split), '\xFF');
    const std::vector<std::string_view> texts = orlemis::fuzz::cut(in.substr(split + 1), '\xFE');
    if (patterns.size() > 8)
        return 0;

    Catalogue catalogue;
    for (std::size_t r = 0; r < texts.size(); ++r)
        catalogue.append("s", "h", r % 3 == 2 ? Catalogue::Value() : texts[r], "d");
    const auto index = ContentIndex::build(catalogue, blockBytes);

    for (const auto match : {StatementPlan::Match::All, StatementPlan::Match::Any}) {
        StatementPlan plan;
        plan.match = match;
        for (std::string_view p : patterns)
            plan.patterns.emplace_back(p);
        const std::vector<std::uint32_t> scanned = searchCatalogue(catalogue, plan);
        SearchOptions options;
        options.index = index.get();
        const std::vector<std::uint32_t> indexed = searchCatalogue(catalogue, plan, options);
        if (scanned != indexed) {
            std::fprintf(stderr, "%s: scan finds %zu records, index %zu\n",
                         match == StatementPlan::Match::All ? "all" : "any", scanned.size(), indexed.size());
            std::abort();
        }
    }
    // Each pattern's records as a NOT term asks for them: exact, or candidates holding
    // every match, the ones it is sure of matching.
    for (std::string_view p : patterns) {
        const LikeScanner scanner(p);
        const ContentIndex::Lookup l = index->holding(p, scanner);
        std::vector<std::uint32_t> matching;
        for (std::size_t r = 0; r < catalogue.size(); ++r) {
            if (const Catalogue::Value v = catalogue.content(r); v && scanner.matches(*v))
                matching.push_back(std::uint32_t(r));
        }
        using Kind = ContentIndex::Lookup::Kind;
        const bool wrong = (l.kind == Kind::Exact && l.records != matching)
                           || (l.kind == Kind::Candidates
                               && (!std::includes(l.records.begin(), l.records.end(), matching.begin(), matching.end())
                                   || !std::includes(matching.begin(), matching.end(), l.sure.begin(), l.sure.end())));
        if (wrong) {
            std::fprintf(stderr, "holding: the lookup's records break its word\n");
            std::abort();
        }
    }
    // The patterns after the first as one group of alternatives beside it: the records
    // holding the first and any of the others, with the index as without.
    if (patterns.size() >= 2) {
        StatementPlan plan;
        plan.patterns.emplace_back(patterns[0]);
        plan.groups.emplace_back(patterns.begin() + 1, patterns.end());
        std::vector<std::uint32_t> expected;
        for (std::size_t r = 0; r < catalogue.size(); ++r) {
            const Catalogue::Value v = catalogue.content(r);
            if (!v || !LikeScanner(patterns[0]).matches(*v))
                continue;
            if (std::any_of(patterns.begin() + 1, patterns.end(), [&](std::string_view p) { return LikeScanner(p).matches(*v); }))
                expected.push_back(std::uint32_t(r));
        }
        SearchOptions options;
        options.index = index.get();
        if (searchCatalogue(catalogue, plan) != expected || searchCatalogue(catalogue, plan, options) != expected) {
            std::fprintf(stderr, "a group of alternatives: the search differs from every record tried\n");
            std::abort();
        }
    }
    for (std::string_view p : patterns) {
        const KeywordMatcher matcher(QString::fromUtf8(p.data(), qsizetype(p.size())), MatchOptions{false, true});
        const auto candidates = index->punctuationBlindCandidates(matcher.jetForm(false).toStdString());
        if (!candidates)
            continue;
        for (std::size_t r = 0; r < catalogue.size(); ++r) {
            const Catalogue::Value v = catalogue.content(r);
            if (v && matcher.occursInUtf8(*v, true)
                && !std::binary_search(candidates->begin(), candidates->end(), std::uint32_t(r))) {
                std::fprintf(stderr, "punctuation-blind: record %zu holds the keyword, the index leaves it out\n", r);
                std::abort();
            }
        }
    }
    return 0;
}
