#include "search/query/queryswitches.h"

#include "search/query/marking.h"
#include "search/base/messages.h"
#include "search/query/simplifiedwords.h"
#include "search/query/variants.h"

#include <QRegularExpression>

#include <algorithm>
#include <climits>

namespace orlemis::search {

namespace {

// "NEAR/n" with n decimal digits; the distance saturates instead of overflowing.
std::optional<int> nearDistance(const QString& keyword)
{
    static const QRegularExpression near(QStringLiteral("^NEAR/([0-9]+)$"));
    const QRegularExpressionMatch m = near.match(keyword);
    if (!m.hasMatch())
        return std::nullopt;
    bool ok = false;
    const int n = m.captured(1).toInt(&ok);
    return ok ? n : INT_MAX;
}

bool isNotTerm(const QString& keyword) { return keyword.size() > 1 && keyword[0] == QLatin1Char('!'); }

// True when some a in `as` and b in `bs` satisfy b.begin <= a.end + slack and
// b.end >= a.begin - slack (with contained: b.begin <= a.begin and b.end >= a.end).
// `bs` sorted by begin, `maxEnd[i]` the largest end among bs[0..i].
struct Reach {
    std::vector<Occurrence> byBegin;
    std::vector<std::uint32_t> maxEnd;
    explicit Reach(std::vector<Occurrence> occ) : byBegin(std::move(occ))
    {
        std::sort(byBegin.begin(), byBegin.end(), [](const Occurrence& x, const Occurrence& y) {
            return x.begin < y.begin;
        });
        maxEnd.reserve(byBegin.size());
        std::uint32_t best = 0;
        for (const Occurrence& o : byBegin) {
            best = std::max(best, o.end);
            maxEnd.push_back(best);
        }
    }
    // Is there an occurrence with begin <= beginAtMost and end >= endAtLeast?
    bool any(std::int64_t beginAtMost, std::int64_t endAtLeast) const
    {
        if (beginAtMost < 0)
            return false;
        const auto it = std::upper_bound(byBegin.begin(), byBegin.end(), beginAtMost,
                                         [](std::int64_t v, const Occurrence& o) { return v < std::int64_t(o.begin); });
        if (it == byBegin.begin())
            return false;
        return std::int64_t(maxEnd[std::size_t(it - byBegin.begin()) - 1]) >= endAtLeast;
    }
};

bool near(const std::vector<Occurrence>& as, const std::vector<Occurrence>& bs, int distance)
{
    if (as.empty() || bs.empty())
        return false;
    const Reach reach(bs);
    for (const Occurrence& a : as) {
        // At most `distance` characters between: b.begin - a.end <= d and a.begin - b.end <= d.
        if (reach.any(std::int64_t(a.end) + distance, std::int64_t(a.begin) - distance))
            return true;
    }
    return false;
}

}  // namespace

KeywordRoles readKeywordRoles(const QStringList& keywords, bool advanced)
{
    KeywordRoles roles;
    if (!advanced) {
        roles.positives = keywords;
        return roles;
    }
    auto isPositive = [&](qsizetype i) {
        return i >= 0 && i < keywords.size() && !isNotTerm(keywords[i]) && !nearDistance(keywords[i]);
    };
    QList<int> positiveIndex(keywords.size(), -1);
    for (qsizetype i = 0; i < keywords.size(); ++i) {
        const QString& k = keywords[i];
        if (isNotTerm(k)) {
            roles.nots.append({k.mid(1), {}});
        } else if (nearDistance(k) && isPositive(i - 1) && isPositive(i + 1)) {
            continue;  // joined below, once both sides are numbered
        } else {
            positiveIndex[i] = int(roles.positives.size());
            roles.positives.append(k);
        }
    }
    for (qsizetype i = 1; i + 1 < keywords.size(); ++i) {
        if (positiveIndex[i] < 0 && !isNotTerm(keywords[i]) && positiveIndex[i - 1] >= 0 && positiveIndex[i + 1] >= 0)
            roles.nears.append({positiveIndex[i - 1], positiveIndex[i + 1], *nearDistance(keywords[i])});
    }
    for (KeywordRoles::Not& n : roles.nots) {
        for (qsizetype p = 0; p < roles.positives.size(); ++p) {
            if (!roles.positives[p].isEmpty() && n.text.contains(roles.positives[p]))
                n.guarded.append(int(p));
        }
    }
    return roles;
}

bool takesSpellingChoice(const QString& keyword)
{
    return !keyword.contains(QLatin1Char('%')) && !keyword.contains(QLatin1Char('_'))
           && !keyword.contains(QLatin1Char('['));
}

const QStringList* choiceFor(const SpellingChoice& chosen, const QString& keyword)
{
    const auto it = chosen.constFind(keyword);
    if (it == chosen.constEnd() || it->isEmpty() || !takesSpellingChoice(keyword)
        || !std::all_of(it->begin(), it->end(), takesSpellingChoice))
        return nullptr;
    return &*it;
}

RecordFilter::RecordFilter(const KeywordRoles& roles, QuerySwitches switches, bool anyMode, const SpellingChoice& chosen)
    : m_roles(roles), m_switches(switches), m_anyMode(anyMode)
{
    const MatchOptions options{switches.variants, switches.ignorePunct};
    for (const QString& k : roles.positives) {
        // A keyword whose spellings the reader chose stands for those, each as written.
        if (const QStringList* spellings = switches.variants ? choiceFor(chosen, k) : nullptr)
            m_positives.emplace_back(*spellings, MatchOptions{false, switches.ignorePunct});
        else
            m_positives.emplace_back(k, options);
    }
    for (const KeywordRoles::Not& n : roles.nots)
        m_nots.emplace_back(n.text, options);
    m_inNear.assign(std::size_t(roles.positives.size()), false);
    for (const KeywordRoles::Near& n : roles.nears) {
        m_inNear[std::size_t(n.first)] = true;
        m_inNear[std::size_t(n.second)] = true;
    }
    if (m_positives.size() > 1 && roles.nears.isEmpty() && roles.nots.isEmpty())
        m_together = std::make_shared<const KeywordSet>(m_positives, switches.ignorePunct);
}

namespace {

// The NOT terms in one text: whether one of them rules the record out, and which
// occurrences of a positive keyword they set aside (those inside an occurrence of a term
// that guards the keyword).
struct Exclusions {
    bool excluded = false;
    std::vector<Reach> terms;                      // the terms that occur and guard keywords
    std::vector<std::vector<std::size_t>> guarding;  // for each positive keyword: indexes into terms

    bool setsAside(std::size_t positive, const Occurrence& k) const
    {
        for (std::size_t t : guarding[positive]) {
            if (terms[t].any(k.begin, k.end))
                return true;
        }
        return false;
    }
};

Exclusions exclusions(const KeywordRoles& roles, const std::vector<KeywordMatcher>& nots, std::size_t positives,
                      const std::vector<char32_t>& text)
{
    Exclusions out;
    out.guarding.resize(positives);
    for (qsizetype n = 0; n < roles.nots.size(); ++n) {
        // Whatever lies inside an occurrence of the term lies inside the longest one that
        // ends at the same place: those are all that need asking.
        std::vector<Occurrence> xs = nots[std::size_t(n)].atEveryEnd(text, KeywordMatcher::Form::Longest);
        if (xs.empty())
            continue;
        const KeywordRoles::Not& term = roles.nots[n];
        if (term.guarded.isEmpty()) {
            out.excluded = true;
            continue;
        }
        out.terms.emplace_back(std::move(xs));
        for (int p : term.guarded)
            out.guarding[std::size_t(p)].push_back(out.terms.size() - 1);
    }
    return out;
}

}  // namespace

// The filter asks of a keyword's occurrences whether one is kept (lies inside no
// occurrence of a NOT term that guards it) and whether one is n characters or less from
// an occurrence of its NEAR partner (start <= the partner's end + n and end >= the
// partner's start - n). An occurrence that holds a kept one is kept, and one that holds a
// near one is near: both favour an earlier start and a later end. So the longest
// occurrence at each end, which holds every other ending there, answers for all of them,
// and the list of those (one per end of the text) is as good as every occurrence there is:
//   "發%熱" in 發熱甲乙丙丁戊己庚辛壬癸頭痛甲乙丙丁戊熱: [0, 2) and [0, 20), the second
//   overlapping 頭痛 at [12, 14); the first alone would leave NEAR/3 unmet.
// Both lists of a NEAR pair are of this kind, and near() asks of each occurrence of the
// first whether some occurrence of the second starts early enough among those that end
// late enough: sorting and one search per occurrence, not every pair.
std::vector<std::vector<Occurrence>> RecordFilter::positiveOccurrences(const std::vector<char32_t>& text,
                                                                        bool& excluded) const
{
    const Exclusions ex = exclusions(m_roles, m_nots, m_positives.size(), text);
    excluded = ex.excluded;
    std::vector<std::vector<Occurrence>> occ(m_positives.size());
    for (std::size_t p = 0; p < m_positives.size(); ++p) {
        occ[p] = m_positives[p].atEveryEnd(text, KeywordMatcher::Form::Longest);
        std::erase_if(occ[p], [&](const Occurrence& k) { return ex.setsAside(p, k); });
    }
    return occ;
}

bool RecordFilter::matches(std::optional<std::string_view> utf8Content) const
{
    // Units: each positive keyword outside a NEAR pair, and each NEAR pair.
    const qsizetype units = std::count(m_inNear.begin(), m_inNear.end(), false) + m_roles.nears.size();
    if (!utf8Content)
        return units == 0 && !m_anyMode;
    if (m_together)
        return m_together->occursIn(*utf8Content, !m_anyMode);
    if (m_roles.nears.isEmpty() && m_roles.nots.isEmpty()) {
        // No positions needed: each keyword is looked for straight in the bytes.
        for (const KeywordMatcher& k : m_positives) {
            const bool occurs = k.occursInUtf8(*utf8Content, m_switches.ignorePunct);
            if (m_anyMode && occurs)
                return true;
            if (!m_anyMode && !occurs)
                return false;
        }
        return !m_anyMode;
    }
    const PreparedText text = prepareUtf8(*utf8Content, m_switches.ignorePunct);
    bool excluded = false;
    const std::vector<std::vector<Occurrence>> occ = positiveOccurrences(text.chars, excluded);
    if (excluded)
        return false;
    bool all = true;
    bool some = false;
    for (std::size_t p = 0; p < occ.size(); ++p) {
        if (m_inNear[p])
            continue;
        if (occ[p].empty())
            all = false;
        else
            some = true;
    }
    for (const KeywordRoles::Near& n : m_roles.nears) {
        const bool holds = near(occ[std::size_t(n.first)], occ[std::size_t(n.second)], n.distance);
        if (holds)
            some = true;
        else
            all = false;
    }
    return m_anyMode ? some : all;
}

QString RecordFilter::mark(const QString& text, KeywordColours colours) const
{
    const PreparedText prepared = prepareUtf16(text, m_switches.ignorePunct, m_switches.ignorePunct);
    const std::vector<char32_t>& chars = prepared.chars;
    const Exclusions ex = exclusions(m_roles, m_nots, m_positives.size(), chars);
    // For each character, the positive keyword that marked it first; -1 where none did.
    std::vector<int> markedBy(chars.size(), -1);
    auto markSpan = [&](const Occurrence& o, std::size_t p) {
        for (std::size_t c = o.begin; c < o.end; ++c) {
            if (markedBy[c] < 0)
                markedBy[c] = int(p);
        }
    };
    for (std::size_t p = 0; p < m_positives.size(); ++p) {
        for (const Occurrence& o : m_positives[p].find(chars)) {
            if (!ex.setsAside(p, o))
                markSpan(o, p);
        }
    }
    if (!m_roles.nears.isEmpty()) {
        // A keyword of a NEAR pair is also marked where it stands near its partner: at each
        // end, in the shortest form ending there that is near, else in the longest that is.
        // Only a keyword whose occurrences can have several lengths gains marks by this.
        std::vector<std::vector<Occurrence>> longest(m_positives.size());
        std::vector<std::optional<Reach>> reach(m_positives.size());
        for (std::size_t p = 0; p < m_positives.size(); ++p) {
            if (!m_inNear[p])
                continue;
            longest[p] = m_positives[p].atEveryEnd(chars, KeywordMatcher::Form::Longest);
            std::vector<Occurrence> kept = longest[p];
            std::erase_if(kept, [&](const Occurrence& k) { return ex.setsAside(p, k); });
            reach[p].emplace(std::move(kept));
        }
        auto markNear = [&](std::size_t p, std::size_t partner, int distance) {
            auto isNear = [&](const Occurrence& o) {
                return !ex.setsAside(p, o)
                       && reach[partner]->any(std::int64_t(o.end) + distance, std::int64_t(o.begin) - distance);
            };
            const std::vector<Occurrence> shortest = m_positives[p].atEveryEnd(chars, KeywordMatcher::Form::Shortest);
            for (std::size_t i = 0; i < shortest.size(); ++i) {
                if (isNear(shortest[i]))
                    markSpan(shortest[i], p);
                else if (isNear(longest[p][i]))
                    markSpan(longest[p][i], p);
            }
        };
        for (const KeywordRoles::Near& n : m_roles.nears) {
            markNear(std::size_t(n.first), std::size_t(n.second), n.distance);
            markNear(std::size_t(n.second), std::size_t(n.first), n.distance);
        }
    }
    // The colour index of each positive keyword: all red unless each keyword has its own.
    std::vector<int> colourOf(m_positives.size(), 0);
    if (colours == KeywordColours::EachOwn)
        colourOf = colourIndices(m_roles.positives);
    auto colourAt = [&](std::size_t c) { return colourOf[std::size_t(markedBy[c])]; };
    static const QString close = QStringLiteral("</font>");
    QString out;
    out.reserve(text.size() + text.size() / 8);
    qsizetype copied = 0;
    for (std::size_t i = 0; i < markedBy.size();) {
        if (markedBy[i] < 0) {
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        while (j < markedBy.size() && markedBy[j] >= 0 && colourAt(j) == colourAt(i)
               && prepared.origin[j] == prepared.origin[j - 1] + prepared.width[j - 1])
            ++j;
        const qsizetype begin = prepared.origin[i];
        const qsizetype end = prepared.origin[j - 1] + prepared.width[j - 1];
        out += QStringView(text).mid(copied, begin - copied);
        out += QStringLiteral("<font color=") + keywordColour(colourAt(i)) + QLatin1Char('>');
        out += QStringView(text).mid(begin, end - begin);
        out += close;
        copied = end;
        i = j;
    }
    out += QStringView(text).mid(copied);
    return out;
}

RecordFilter QueryPlan::filter() const
{
    return RecordFilter(roles, switches, built.mode == SearchMode::Any, chosen);
}

QueryPlan planQuery(const QString& queryBoxText, QuerySwitches switches, int previousKeyIndex,
                    const SpellingChoice& chosen)
{
    QueryPlan plan;
    plan.built = buildQuery(queryBoxText, previousKeyIndex);
    plan.switches = switches;
    const SearchMode mode = plan.built.mode;
    const QStringList raw = splitKeywords(startsWithOperator(mode) ? plan.built.trimmed.mid(1) : plan.built.trimmed);
    if (!switches.any() || mode == SearchMode::List) {
        if (mode != SearchMode::List) {
            for (const QString& k : raw)
                plan.keywordForms.append(QStringList{k});
        }
        return plan;
    }

    plan.roles = readKeywordRoles(raw, switches.advanced);
    plan.filtered = switches.ignorePunct || !plan.roles.nears.isEmpty() || !plan.roles.nots.isEmpty();

    QList<QStringList> statementForms;
    for (const QString& k : plan.roles.positives) {
        QStringList forms{k};
        if (const QStringList* spellings = switches.variants ? choiceFor(chosen, k) : nullptr) {
            plan.chosen.insert(k, *spellings);
            forms = KeywordMatcher(*spellings, {false, switches.ignorePunct}).jetForms(switches.ignorePunct);
        } else if (switches.ignorePunct) {
            forms = KeywordMatcher(k, {switches.variants, true}).jetForms(true);
        } else if (switches.variants) {
            forms = QStringList{expandVariants(k)};
            for (const QString& word : simplifiedWordForms(k))
                forms.append(expandVariants(word));
        }
        plan.keywordForms.append(forms);
        QStringList escaped;
        for (const QString& f : forms)
            escaped.append(escapeApostrophes(f));
        statementForms.append(escaped);
    }
    plan.built.sqlText = buildStatementOfForms(mode, statementForms);

    if (plan.filtered) {
        if (switches.ignorePunct)
            plan.planLines.append(messages::planIgnorePunct(plan.roles.positives));
        for (const KeywordRoles::Near& n : plan.roles.nears)
            plan.planLines.append(
                messages::planNear(plan.roles.positives[n.first], plan.roles.positives[n.second], n.distance));
        for (const KeywordRoles::Not& n : plan.roles.nots) {
            if (n.guarded.isEmpty()) {
                plan.planLines.append(messages::planNot(n.text));
            } else {
                QStringList guarded;
                for (int p : n.guarded)
                    guarded.append(plan.roles.positives[p]);
                plan.planLines.append(messages::planNotInside(n.text, guarded));
            }
        }
        if (mode == SearchMode::Any && switches.advanced && !plan.roles.nears.isEmpty())
            plan.planLines.append(messages::planAny());
    }
    return plan;
}

QString markWithSwitches(const QString& text, const QString& keywordsText, QuerySwitches switches,
                         KeywordColours colours, const SpellingChoice& chosen)
{
    const KeywordRoles roles = readKeywordRoles(splitKeywords(keywordsText), switches.advanced);
    return RecordFilter(roles, switches, false, chosen).mark(text, colours);
}

}  // namespace orlemis::search
