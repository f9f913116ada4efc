#include "search/engine/searchrun.h"

#include "search/engine/connection.h"
#include "search/query/keywordmatch.h"
#include "search/query/likescanner.h"
#include "search/base/messages.h"
#include "search/index/storeindex.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <unordered_map>

namespace orlemis::search {

SearchOutcome runSearch(const QString& connString, const BuiltQuery& query, bool useIndex)
{
    SearchOutcome outcome;
    Connection connection;
    connection.setEngine(useIndex ? Connection::Engine::Auto : Connection::Engine::Scan);
    if (Status s = connection.open(connString, QString(), QString(), -1); !s) {
        outcome.message = s.error();
        return outcome;
    }
    Recordset recordset;
    if (Status s = recordset.open(query.sqlText, connection, 3, 3, -1); !s) {
        outcome.message = s.error();
        return outcome;
    }
    if (recordset.eof()) {
        recordset.close();
        outcome.kind = SearchOutcome::Kind::NoResult;
        outcome.message = messages::noResult(query.keywordText);
        return outcome;
    }
    recordset.close();
    if (Status s = recordset.open(query.sqlText, connection, -1, -1, -1); !s) {
        outcome.message = s.error();
        return outcome;
    }
    outcome.kind = SearchOutcome::Kind::Rows;
    outcome.rows = recordset.rows();
    return outcome;
}

namespace {

// The records that can pass a punctuation-blind filter, from the index: those holding
// every positive keyword (any of them in the "+" mode); nullopt when the index cannot
// narrow them down.
std::optional<std::vector<std::uint32_t>> punctuationBlindRecords(const ContentIndex& index, const QueryPlan& plan)
{
    if (!plan.switches.ignorePunct || plan.roles.positives.isEmpty())
        return std::nullopt;
    const bool anyMode = plan.built.mode == SearchMode::Any;
    const MatchOptions options{plan.switches.variants, plan.switches.ignorePunct};
    std::optional<std::vector<std::uint32_t>> out;
    for (const QString& keyword : plan.roles.positives) {
        // A keyword of several forms: the records of any of them.
        std::optional<std::vector<std::uint32_t>> records = std::vector<std::uint32_t>();
        for (const QString& form : KeywordMatcher(keyword, options).jetForms(false)) {
            const std::optional<std::vector<std::uint32_t>> mine = index.punctuationBlindCandidates(form.toStdString());
            if (!mine) {
                records.reset();
                break;
            }
            std::vector<std::uint32_t> joined;
            std::set_union(records->begin(), records->end(), mine->begin(), mine->end(), std::back_inserter(joined));
            *records = std::move(joined);
        }
        if (!records) {
            if (anyMode)
                return std::nullopt;  // this keyword alone may let any record pass
            continue;
        }
        if (!out) {
            out = records;
            continue;
        }
        std::vector<std::uint32_t> joined;
        if (anyMode)
            std::set_union(out->begin(), out->end(), records->begin(), records->end(), std::back_inserter(joined));
        else
            std::set_intersection(out->begin(), out->end(), records->begin(), records->end(), std::back_inserter(joined));
        *out = std::move(joined);
    }
    return out;
}

// The NOT terms as the index answers them, for the records a filter is asked about.
//   unguarded term, Exact lookup       its records are ruled out, no text read
//   unguarded term, Candidates         only its candidates are read, for that term alone
//   guarded term (X holds a keyword)   only the records that may hold X need the term
//   a term the index cannot narrow     stays in every record's filter
struct IndexedNots {
    std::vector<std::uint8_t> excluded;  // per record: holds an unguarded term
    std::vector<std::uint8_t> guarded;   // per record: may hold a guarded term
    KeywordRoles fewer;                  // the roles without the terms answered here
    KeywordRoles more;                   // the same, with the guarded terms back
};

// The records that may hold `text` (nullopt when the index cannot say), with those among
// them that surely do; `exact` when they are exactly the records that hold it.
struct Holding {
    std::vector<std::uint32_t> records;
    std::vector<std::uint32_t> sure;
    bool exact = true;
};
std::optional<Holding> holdingOf(const ContentIndex& index, const QString& text, MatchOptions options)
{
    Holding out;
    for (const QString& form : KeywordMatcher(text, options).jetForms(false)) {
        std::vector<std::uint32_t> records;
        std::vector<std::uint32_t> sure;
        if (options.ignorePunct) {
            std::optional<std::vector<std::uint32_t>> mine = index.punctuationBlindCandidates(form.toStdString());
            if (!mine)
                return std::nullopt;
            records = std::move(*mine);
            out.exact = false;
        } else {
            const std::string pattern = "%" + form.toStdString() + "%";
            const LikeScanner scanner(pattern);
            ContentIndex::Lookup l = index.holding(pattern, scanner);
            if (l.kind == ContentIndex::Lookup::Kind::Exact) {
                records = std::move(l.records);
                sure = records;
            } else if (l.kind == ContentIndex::Lookup::Kind::Candidates) {
                records = std::move(l.records);
                sure = std::move(l.sure);
                out.exact = false;
            } else {
                return std::nullopt;
            }
        }
        std::vector<std::uint32_t> joined;
        std::set_union(out.records.begin(), out.records.end(), records.begin(), records.end(),
                       std::back_inserter(joined));
        out.records.swap(joined);
        joined.clear();
        std::set_union(out.sure.begin(), out.sure.end(), sure.begin(), sure.end(), std::back_inserter(joined));
        out.sure.swap(joined);
    }
    return out;
}

// `wanted`: per record, whether the filter will be asked about it.
IndexedNots indexedNots(const Catalogue& catalogue, const ContentIndex& index, const QueryPlan& plan,
                        const std::vector<std::uint8_t>& wanted)
{
    const MatchOptions options{plan.switches.variants, plan.switches.ignorePunct};
    IndexedNots out;
    out.excluded.assign(catalogue.size(), 0);
    out.guarded.assign(catalogue.size(), 0);
    out.fewer = plan.roles;
    out.fewer.nots.clear();
    out.more = out.fewer;
    for (const KeywordRoles::Not& term : plan.roles.nots) {
        const std::optional<Holding> h = holdingOf(index, term.text, options);
        if (!h) {
            out.fewer.nots.append(term);
            out.more.nots.append(term);
            continue;
        }
        if (!term.guarded.isEmpty()) {
            for (std::uint32_t r : h->records)
                out.guarded[r] = 1;
            out.more.nots.append(term);
            continue;
        }
        for (std::uint32_t r : h->sure)
            out.excluded[r] = 1;
        if (h->exact)
            continue;
        const KeywordMatcher matcher(term.text, options);
        std::size_t s = 0;
        for (std::uint32_t r : h->records) {
            while (s < h->sure.size() && h->sure[s] < r)
                ++s;
            if ((s < h->sure.size() && h->sure[s] == r) || !wanted[r] || out.excluded[r])
                continue;
            const Catalogue::Value v = catalogue.content(r);
            if (v && matcher.occursInUtf8(*v, plan.switches.ignorePunct))
                out.excluded[r] = 1;
        }
    }
    return out;
}

}  // namespace

std::shared_ptr<const ResultRows> filterRows(const Catalogue& catalogue, const QueryPlan& plan,
                                             const ResultRows& candidates, const ContentIndex* index)
{
    const RecordFilter filter = plan.filter();
    auto rows = std::make_shared<ResultRows>();
    rows->setCatalogue(candidates.catalogue());
    // Rows that know their records are filtered by them.
    bool byRecord = candidates.catalogue().get() == &catalogue;
    for (std::size_t r = 0; byRecord && r < candidates.size(); ++r)
        byRecord = candidates.hasRecord(r);
    // Records the index rules out cannot pass: only the others are read.
    const auto narrowed = index ? punctuationBlindRecords(*index, plan) : std::nullopt;

    // NOT terms answered from the index: then each record is judged by a filter without
    // the terms it cannot hold.
    std::optional<IndexedNots> nots;
    std::optional<RecordFilter> fewer;
    std::optional<RecordFilter> more;
    if (index && !plan.roles.nots.isEmpty()) {
        std::vector<std::uint8_t> wanted(catalogue.size(), byRecord || narrowed ? 0 : 1);
        if (byRecord) {
            for (std::size_t r = 0; r < candidates.size(); ++r)
                wanted[candidates.recordOf(r)] = 1;
        } else if (narrowed) {
            for (std::uint32_t rec : *narrowed)
                wanted[rec] = 1;
        }
        nots = indexedNots(catalogue, *index, plan, wanted);
        const bool anyMode = plan.built.mode == SearchMode::Any;
        fewer.emplace(nots->fewer, plan.switches, anyMode, plan.chosen);
        more.emplace(nots->more, plan.switches, anyMode, plan.chosen);
    }
    auto passes = [&](std::size_t rec, std::optional<std::string_view> content) {
        if (!nots)
            return filter.matches(content);
        if (nots->excluded[rec])
            return false;
        return (nots->guarded[rec] ? *more : *fewer).matches(content);
    };

    if (byRecord) {
        for (std::size_t r = 0; r < candidates.size(); ++r) {
            if (passes(candidates.recordOf(r), candidates.contentUtf8(r)))
                rows->appendRow(candidates, r);
        }
        return rows;
    }

    auto key = [](std::string_view subject, std::string_view htm) {
        std::string k;
        k.reserve(subject.size() + htm.size() + 1);
        k.append(subject);
        k.push_back('\0');
        k.append(htm);
        return k;
    };
    // For every (subject, htm) among the candidates: how many records with it pass.
    std::unordered_map<std::string, std::size_t> passing;
    passing.reserve(candidates.size());
    for (std::size_t r = 0; r < candidates.size(); ++r)
        passing.emplace(key(candidates.subjectUtf8(r), candidates.htmUtf8(r)), 0);
    auto test = [&](std::size_t rec) {
        const auto it = passing.find(key(catalogue.subject(rec).value_or(std::string_view()),
                                         catalogue.htm(rec).value_or(std::string_view())));
        if (it != passing.end() && passes(rec, catalogue.content(rec)))
            ++it->second;
    };
    if (narrowed) {
        for (std::uint32_t rec : *narrowed)
            test(rec);
    } else {
        for (std::size_t rec = 0; rec < catalogue.size(); ++rec)
            test(rec);
    }
    for (std::size_t r = 0; r < candidates.size(); ++r) {
        std::size_t& left = passing[key(candidates.subjectUtf8(r), candidates.htmUtf8(r))];
        if (left == 0)
            continue;
        --left;
        rows->append(candidates.subjectUtf8(r), candidates.htmUtf8(r));
    }
    return rows;
}

SearchOutcome runSearch(const QString& connString, const QueryPlan& plan, bool useIndex)
{
    SearchOutcome outcome = runSearch(connString, plan.built, useIndex);
    if (!plan.filtered || outcome.kind != SearchOutcome::Kind::Rows)
        return outcome;

    // The catalogue is shared by every connection to the unchanged store: no second read.
    Connection connection;
    if (Status s = connection.open(connString, QString(), QString(), -1); !s) {
        outcome.kind = SearchOutcome::Kind::Failed;
        outcome.rows.reset();
        outcome.message = s.error();
        return outcome;
    }
    const std::shared_ptr<const ContentIndex> index = useIndex ? publishedIndex(*connection.catalogue()) : nullptr;
    std::shared_ptr<const ResultRows> rows = filterRows(*connection.catalogue(), plan, *outcome.rows, index.get());
    if (rows->size() == 0) {
        outcome.kind = SearchOutcome::Kind::NoResult;
        outcome.rows.reset();
        outcome.message = messages::noResult(plan.built.keywordText);
        return outcome;
    }
    outcome.rows = std::move(rows);
    return outcome;
}

}  // namespace orlemis::search
