/*
 * Makes a keyword's forms with one character swapped for a replacement, then counts the records
 * holding the keyword and each form through the connection; variantForms feeds countVariantForms.
 */
#include "search/engine/variantoffers.h"

#include "search/query/querybuilder.h"
#include "search/query/variants.h"

namespace orlemis::search {

QStringList variantForms(const QString& keyword, int limit, std::span<const char32_t> (*replacements)(char32_t))
{
    QStringList forms;
    if (keyword.contains(QLatin1Char('%')) || keyword.contains(QLatin1Char('_')) || keyword.contains(QLatin1Char('[')))
        return forms;
    const std::u32string cps = keyword.toStdU32String();
    for (std::size_t i = 0; i < cps.size() && forms.size() < limit; ++i) {
        for (char32_t m : replacements(cps[i])) {
            if (forms.size() >= limit)
                break;
            std::u32string form = cps;
            form[i] = m;
            forms.append(QString::fromStdU32String(form));
        }
    }
    return forms;
}

QList<VariantCount> countVariantForms(Connection& connection, const QString& keyword, int limit)
{
    const QStringList forms = variantForms(keyword, limit);
    if (forms.isEmpty())
        return {};
    QList<VariantCount> counts;
    // Index -1 stands for the keyword itself, counted first and kept even when no record holds it;
    // any failed query drops the whole answer.
    for (qsizetype i = -1; i < forms.size(); ++i) {
        const QString form = i < 0 ? keyword : forms[i];
        const auto rows = connection.execute(buildStatement(SearchMode::All, {escapeApostrophes(form)}));
        if (!rows)
            return {};
        const std::size_t n = (*rows)->size();
        if (i < 0 || n > 0)
            counts.append({form, n});
    }
    // A single entry means only the keyword itself was counted, so no form is offered.
    return counts.size() > 1 ? counts : QList<VariantCount>();
}

}  // namespace orlemis::search
