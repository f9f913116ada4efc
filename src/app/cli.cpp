#include "cli.h"

#include <search/connstring.h>
#include <search/programfolder.h>
#include <search/querybuilder.h>
#include <search/searchrun.h>
#include <search/storecache.h>

#include <QDir>

#include <algorithm>
#include <cstdio>

namespace orlemis::app {

void printOut(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stdout);
}

void printErr(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stderr);
}

std::optional<CommandLine> parseCommandLine(const QStringList& args, const QStringList& flagOptions,
                                            const QStringList& valueOptions)
{
    if (args.isEmpty())
        return std::nullopt;
    CommandLine line;
    line.query = args.last();
    for (qsizetype i = 0; i + 1 < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--folder") && i + 2 < args.size()) {
            line.folder = args[++i];
        } else if (valueOptions.contains(a) && i + 2 < args.size()) {
            line.options << a << args[++i];
        } else if (flagOptions.contains(a)) {
            line.options << a;
        } else {
            return std::nullopt;
        }
    }
    line.folder = line.folder.isEmpty() ? search::executableFolder() : QDir(line.folder).absolutePath();
    return line;
}

QStringList switchFlags()
{
    return {QStringLiteral("--variants"), QStringLiteral("--ignore-punct"), QStringLiteral("--advanced")};
}

search::QuerySwitches switchesFromOptions(const QStringList& options)
{
    search::QuerySwitches s;
    s.variants = options.contains(QStringLiteral("--variants"));
    s.ignorePunct = options.contains(QStringLiteral("--ignore-punct"));
    s.advanced = options.contains(QStringLiteral("--advanced"));
    return s;
}

bool useIndexOption(const CommandLine& line)
{
    const bool useIndex = !line.options.contains(QStringLiteral("--no-index"));
    search::setStoreCacheEnabled(useIndex);
    return useIndex;
}

int runStatementCommand(const QStringList& args)
{
    const QStringList flags = args.mid(0, args.size() - 1);
    const bool flagsKnown = std::all_of(flags.begin(), flags.end(), [](const QString& f) { return switchFlags().contains(f); });
    if (args.isEmpty() || !flagsKnown) {
        printErr(QStringLiteral("用法：orlemis statement [--variants] [--ignore-punct] [--advanced] QUERY\n"));
        return ExitUsage;
    }
    // The statement that runs is always the last line; a filter by positions, which has
    // no statement of its own, is described on the lines before it.
    const search::QueryPlan plan = search::planQuery(args.last(), switchesFromOptions(flags));
    QString out = plan.built.modeKey + QLatin1Char('\n');
    for (const QString& line : plan.planLines)
        out += line + QLatin1Char('\n');
    printOut(out + plan.built.sqlText + QLatin1Char('\n'));
    return 0;
}

int runSearchCommand(const QStringList& args)
{
    const std::optional<CommandLine> line
        = parseCommandLine(args, switchFlags() << QStringLiteral("--no-index"), {});
    if (!line) {
        printErr(QStringLiteral("用法：orlemis search [--folder DIR] [--no-index] [--variants] [--ignore-punct] [--advanced] QUERY\n"));
        return ExitUsage;
    }
    const bool useIndex = useIndexOption(*line);
    const search::QueryPlan plan = search::planQuery(line->query, switchesFromOptions(line->options));
    const search::SearchOutcome outcome = search::runSearch(search::buildConnString(line->folder), plan, useIndex);
    switch (outcome.kind) {
    case search::SearchOutcome::Kind::Rows: {
        QByteArray out;
        for (std::size_t r = 0; r < outcome.rows->size(); ++r) {
            out.append(outcome.rows->subjectUtf8(r).data(), qsizetype(outcome.rows->subjectUtf8(r).size()));
            out.append('\t');
            out.append(outcome.rows->htmUtf8(r).data(), qsizetype(outcome.rows->htmUtf8(r).size()));
            out.append('\n');
            if (out.size() > (1 << 20)) {
                std::fwrite(out.constData(), 1, std::size_t(out.size()), stdout);
                out.clear();
            }
        }
        std::fwrite(out.constData(), 1, std::size_t(out.size()), stdout);
        return 0;
    }
    case search::SearchOutcome::Kind::NoResult:
        printErr(outcome.message + QLatin1Char('\n'));
        return ExitNoResult;
    case search::SearchOutcome::Kind::Failed:
        break;
    }
    printErr(outcome.message + QLatin1Char('\n'));
    return ExitFailure;
}

}  // namespace orlemis::app
