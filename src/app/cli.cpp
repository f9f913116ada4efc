#include "cli.h"

#include <search/connstring.h>
#include <search/programfolder.h>
#include <search/querybuilder.h>
#include <search/searchrun.h>
#include <search/storecache.h>

#include <QDir>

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

bool useIndexOption(const CommandLine& line)
{
    const bool useIndex = !line.options.contains(QStringLiteral("--no-index"));
    search::setStoreCacheEnabled(useIndex);
    return useIndex;
}

int runStatementCommand(const QStringList& args)
{
    if (args.size() != 1) {
        printErr(QStringLiteral("用法：orlemis statement QUERY\n"));
        return ExitUsage;
    }
    const search::BuiltQuery q = search::buildQuery(args.first());
    printOut(q.modeKey + QLatin1Char('\n') + q.sqlText + QLatin1Char('\n'));
    return 0;
}

int runSearchCommand(const QStringList& args)
{
    const std::optional<CommandLine> line = parseCommandLine(args, {QStringLiteral("--no-index")}, {});
    if (!line) {
        printErr(QStringLiteral("用法：orlemis search [--folder DIR] [--no-index] QUERY\n"));
        return ExitUsage;
    }
    const bool useIndex = useIndexOption(*line);
    const search::BuiltQuery q = search::buildQuery(line->query);
    const search::SearchOutcome outcome = search::runSearch(search::buildConnString(line->folder), q, useIndex);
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
