#include "variantscommand.h"

#include "cli.h"

#include "search/store/connstring.h"
#include "search/results/linetext.h"
#include "search/base/messages.h"
#include "search/engine/spellings.h"
#include "search/index/storeload.h"
#include "search/index/storeindex.h"

#include <new>

namespace orlemis::app {

int runVariantsCommand(const QStringList& args)
{
    const std::optional<CommandLine> line =
        parseCommandLine(args,
                         {QStringLiteral("--no-index"), QStringLiteral("--ignore-punct"), QStringLiteral("--advanced")},
                         {});
    if (!line || line->query.trimmed().isEmpty()) {
        printErr(QStringLiteral("用法：orlemis variants [--folder DIR] [--no-index] [--ignore-punct] [--advanced] QUERY\n"));
        return ExitUsage;
    }
    const bool useIndex = useIndexOption(*line);
    const search::Result<QString> database = search::connStringDatabasePath(search::buildConnString(line->folder));
    if (!database) {
        printErr(search::lineText(database.error()) + QLatin1Char('\n'));
        return ExitFailure;
    }
    const auto catalogue = search::loadCatalogue(database.value());
    if (!catalogue) {
        printErr(search::lineText(catalogue.error()) + QLatin1Char('\n'));
        return ExitFailure;
    }
    search::QuerySwitches switches = switchesFromOptions(line->options);
    switches.variants = true;
    const std::shared_ptr<const search::ContentIndex> index = useIndex ? search::publishedIndex(**catalogue) : nullptr;
    QByteArray out;
    try {
        const search::QueryPlan plan = search::planQuery(line->query, switches);
        for (const search::KeywordSpellings& k :
             search::keywordSpellings(plan.roles.positives, switches, **catalogue, index.get())) {
            auto line = [&](const search::Spelling& s, const QString& role) {
                out += search::lineText(k.keyword).toUtf8() + '\t' + search::lineText(s.text).toUtf8() + '\t'
                       + QByteArray::number(qulonglong(s.records)) + '\t' + role.toUtf8() + '\n';
            };
            for (const search::Spelling& s : k.spellings)
                line(s, QStringLiteral("已含"));
            for (const search::Spelling& s : search::offeredSpellings(k.keyword, **catalogue, index.get()))
                line(s, QStringLiteral("可加"));
        }
    } catch (const std::bad_alloc&) {
        printErr(search::messages::outOfMemoryForResult(false) + QLatin1Char('\n'));
        return ExitFailure;
    }
    if (out.isEmpty()) {
        printErr(search::messages::noResult(line->query.trimmed()) + QLatin1Char('\n'));
        return ExitNoResult;
    }
    printOut(QString::fromUtf8(out));
    return 0;
}

}  // namespace orlemis::app
