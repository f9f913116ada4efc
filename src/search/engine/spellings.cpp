/*
 * Finds spellings of keywords in a catalogue. offeredSpellings runs a substring search for each
 * variant form and keeps the forms that occur. keywordSpellings counts the forms actually found in
 * records. Both sort their results with mostFirst, and choiceAfterTick turns one tick change into
 * the next choice.
 */
#include "search/engine/spellings.h"

#include "search/engine/cataloguesearch.h"
#include "search/query/keywordmatch.h"
#include "search/query/simplifiedwords.h"
#include "search/query/statementplan.h"
#include "search/engine/variantoffers.h"
#include "search/query/variants.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace orlemis::search {

namespace {

bool mostFirst(const Spelling& a, const Spelling& b)
{
    // More records come first and ties go by ascending text, so the order is fixed. For example
    // {A,5},{B,5},{C,9} sorts to C, A, B.
    return a.records != b.records ? a.records > b.records : a.text < b.text;
}

// The most forms offered for one keyword.
constexpr std::size_t MaxOffered = 16;

}  // namespace

std::vector<Spelling> offeredSpellings(const QString& keyword, const Catalogue& catalogue, const ContentIndex* index)
{
    // A character's other readings are never its mates, so no form here is a spelling the
    // search already includes.
    // Nor is a character offered where a phrase settled its reading (干 in 干姜 is 乾).
    const std::vector<bool> settled = convertPhrases(keyword).settled;
    const std::u32string typed = keyword.toStdU32String();
    auto changesSettled = [&](const QString& form) {
        const std::u32string cps = form.toStdU32String();
        // Only the first position where the form differs from the typed keyword is checked. The
        // form is skipped when the typed character there is settled. A form that agrees up to the
        // shorter length is kept.
        for (std::size_t i = 0; i < cps.size() && i < typed.size(); ++i) {
            if (cps[i] != typed[i])
                return settled[i];
        }
        return false;
    };
    std::vector<Spelling> offered;
    for (const QString& form : variantForms(keyword, int(MaxOffered), otherReadings)) {
        if (changesSettled(form))
            continue;
        StatementPlan plan;
        plan.patterns = {"%" + form.toStdString() + "%"};
        SearchOptions options;
        options.index = index;
        // Forms found in no record are left out.
        if (const std::size_t records = searchCatalogue(catalogue, plan, options).size())
            offered.push_back({form, records});
    }
    std::sort(offered.begin(), offered.end(), mostFirst);
    return offered;
}

std::optional<ChoiceAfterTick> choiceAfterTick(const QStringList& found, const QStringList& ticked,
                                               const QString& spelling, bool on)
{
    QStringList next = ticked;
    if (on && !next.contains(spelling))
        next.append(spelling);
    if (!on)
        next.removeAll(spelling);
    // When nothing would remain ticked the result is nullopt.
    if (next.isEmpty())
        return std::nullopt;
    const QSet<QString> nextSet(next.begin(), next.end());
    // The choice is empty when the ticked spellings equal those found, ignoring order and repeats.
    // For example, found {a,b}, ticked {a}, ticking b on gives {a,b}, so the result is empty.
    if (nextSet == QSet<QString>(found.begin(), found.end()))
        return ChoiceAfterTick{};
    return ChoiceAfterTick{next};
}

std::vector<KeywordSpellings> keywordSpellings(const QStringList& keywords, QuerySwitches switches,
                                               const Catalogue& catalogue, const ContentIndex* index,
                                               std::size_t recordLimit)
{
    // Variants are always on here, whatever the switches say.
    const MatchOptions options{true, switches.ignorePunct};
    std::vector<KeywordSpellings> out;
    for (const QString& keyword : keywords) {
        const KeywordMatcher matcher(keyword, options);
        // The records that may hold it: the statement's patterns for the keyword alone,
        // which hold every record it occurs in (with punctuation anywhere between, when
        // skipped).
        StatementPlan plan;
        plan.groups.emplace_back();
        for (const QString& form : matcher.jetForms(switches.ignorePunct))
            plan.groups.back().push_back("%" + form.toStdString() + "%");
        SearchOptions searchOptions;
        searchOptions.index = index;
        QHash<QString, std::size_t> counts;
        std::size_t read = 0;
        bool complete = true;
        for (const std::uint32_t r : searchCatalogue(catalogue, plan, searchOptions)) {
            const Catalogue::Value content = catalogue.content(r);
            // Records without content are skipped and do not count toward the limit.
            if (!content)
                continue;
            // The limit is tested before a record is read, so exactly recordLimit records are read
            // and the result is marked incomplete. A limit of zero means no limit.
            if (recordLimit && read == recordLimit) {
                complete = false;
                break;
            }
            ++read;
            const PreparedText text = prepareUtf8(*content, switches.ignorePunct);
            // A set, so each form is counted once per record. The counts are records, not
            // occurrences.
            QSet<QString> forms;
            for (const Occurrence& o : matcher.find(text.chars)) {
                std::string form;
                // The form is rebuilt from the content bytes that each matched character came
                // from, through origin and width.
                for (std::uint32_t i = o.begin; i < o.end; ++i)
                    form.append(content->substr(text.origin[i], text.width[i]));
                forms.insert(QString::fromUtf8(form.data(), qsizetype(form.size())));
            }
            for (const QString& f : forms)
                ++counts[f];
        }
        // complete is false only when the limit cut the reading short.
        KeywordSpellings k{keyword, {}, complete};
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            k.spellings.push_back({it.key(), it.value()});
        std::sort(k.spellings.begin(), k.spellings.end(), mostFirst);
        out.push_back(std::move(k));
    }
    return out;
}

}  // namespace orlemis::search
