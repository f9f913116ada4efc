#include "cli.h"

#include "search/results/books.h"
#include "search/store/connstring.h"
#include "search/results/hits.h"
#include "search/results/linetext.h"
#include "search/base/messages.h"
#include "search/base/programfolder.h"
#include "search/query/querybuilder.h"
#include "search/results/resultexport.h"
#include "search/results/resultorder.h"
#include "search/engine/searchrun.h"
#include "search/index/storecache.h"
#include "search/base/workshare.h"

#include <QDir>

#include <algorithm>
#include <cstdio>
#include <new>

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
    QString out = modeKey(plan.built.mode) + QLatin1Char('\n');
    for (const QString& line : plan.planLines)
        out += line + QLatin1Char('\n');
    printOut(out + plan.built.sqlText + QLatin1Char('\n'));
    return 0;
}

void writeOut(const QByteArray& bytes)
{
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stdout);
}

// A cache that is there but could not be used leaves the search to read the store, at
// many times the cost: say so, and how to build it anew (the command line never writes it
// on its own).
void noteRefusedCache(bool useIndex)
{
    if (useIndex && search::storeCacheRefused())
        printErr(search::messages::cacheNotUsed() + QLatin1Char('\n'));
}

int reportNoRows(const search::SearchOutcome& outcome)
{
    // A failure may name what the store holds (a column, a path): one line, no controls.
    printErr(search::lineText(outcome.message) + QLatin1Char('\n'));
    return outcome.kind == search::SearchOutcome::Kind::NoResult ? ExitNoResult : ExitFailure;
}

QStringList optionValues(const QStringList& options, const QString& name)
{
    QStringList values;
    for (qsizetype i = 0; i + 1 < options.size(); ++i) {
        if (options[i] == name)
            values << options[++i];
    }
    return values;
}

std::optional<int> contextOption(const CommandLine& line, const QString& usage,
                                 QString (*outOfRange)(const QString& given, int most))
{
    const QStringList c = optionValues(line.options, QStringLiteral("--context"));
    if (c.isEmpty())
        return search::DefaultSnippetContext;
    bool ok = false;
    const int context = c.last().toInt(&ok);
    if (!ok || context < 0 || context > search::MaxSnippetContext) {
        printErr(outOfRange(c.last(), search::MaxSnippetContext) + QLatin1Char('\n') + usage);
        return std::nullopt;
    }
    return context;
}

namespace {

int printRows(const CommandLine& line, bool hits, int context, search::RowOrder order, bool csv)
{
    const bool useIndex = useIndexOption(line);
    const search::QueryPlan plan = search::planQuery(line.query, switchesFromOptions(line.options));
    const search::SearchOutcome outcome = search::runSearch(search::buildConnString(line.folder), plan, useIndex);
    noteRefusedCache(useIndex);
    if (outcome.kind != search::SearchOutcome::Kind::Rows)
        return reportNoRows(outcome);

    std::shared_ptr<const search::ResultRows> rows =
        search::scopeRows(outcome.rows, optionValues(line.options, QStringLiteral("--scope")));
    if (rows->size() == 0) {
        printErr(search::messages::noResult(plan.built.keywordText) + QLatin1Char('\n'));
        return ExitNoResult;
    }
    const search::HitMatcher matcher(search::hitKeywords(plan));
    std::vector<search::RowReading> readings;
    if (hits || csv)
        readings = search::readRows(*rows, matcher, context, search::threadCount());
    rows = search::arrangeRows(rows, order, matcher.keywords(), search::threadCount(), &readings);
    if (csv) {
        writeOut(search::resultCsv(*rows, readings));
        return 0;
    }

    // One line a row: the fields as linetext.h prints store text, so that no control
    // reaches the terminal and a tab or line break inside a field splits nothing.
    QByteArray out;
    for (std::size_t r = 0; r < rows->size(); ++r) {
        search::appendLineText(out, rows->subjectUtf8(r));
        out.append('\t');
        search::appendLineText(out, rows->htmUtf8(r));
        if (hits) {
            out.append('\t');
            out.append(QByteArray::number(readings[r].hits));
            out.append('\t');
            const QByteArray snippet = readings[r].snippet.toUtf8();
            search::appendLineText(out, std::string_view(snippet.constData(), std::size_t(snippet.size())));
        }
        out.append('\n');
        if (out.size() > (1 << 20)) {
            writeOut(out);
            out.clear();
        }
    }
    writeOut(out);
    return 0;
}

int printBooks(const CommandLine& line, bool csv)
{
    const bool useIndex = useIndexOption(line);
    const search::QueryPlan plan = search::planQuery(line.query, switchesFromOptions(line.options));
    const search::SearchOutcome outcome = search::runSearch(search::buildConnString(line.folder), plan, useIndex);
    noteRefusedCache(useIndex);
    if (outcome.kind != search::SearchOutcome::Kind::Rows)
        return reportNoRows(outcome);
    const auto rows = search::scopeRows(outcome.rows, optionValues(line.options, QStringLiteral("--scope")));
    if (rows->size() == 0) {
        printErr(search::messages::noResult(plan.built.keywordText) + QLatin1Char('\n'));
        return ExitNoResult;
    }
    const std::vector<search::Book> books = search::listBooks(*rows);
    if (csv) {
        writeOut(search::booksCsv(books));
        return 0;
    }
    QByteArray out;
    for (const search::Book& book : books)
        out += QByteArray::number(book.count) + '\t' + search::lineText(book.folder).toUtf8() + '\t'
               + search::lineText(book.label).toUtf8() + '\n';
    writeOut(out);
    return 0;
}

}  // namespace

int runSearchCommand(const QStringList& args)
{
    const QString usage = QStringLiteral(
        "用法：orlemis search [--folder DIR] [--no-index] [--variants] [--ignore-punct] [--advanced] [--hits] "
        "[--context N] [--scope 路徑開頭]... [--sort hits|date|relevance] [--format csv] QUERY\n"
        "--context N: 摘錄在第一個命中處前後各取 N 字，0 到 1000，預設 12\n");
    const std::optional<CommandLine> line =
        parseCommandLine(args, switchFlags() << QStringLiteral("--no-index") << QStringLiteral("--hits"),
                         {QStringLiteral("--context"), QStringLiteral("--scope"), QStringLiteral("--sort"),
                          QStringLiteral("--format")});
    if (!line) {
        printErr(usage);
        return ExitUsage;
    }
    const bool hits = line->options.contains(QStringLiteral("--hits"));
    const std::optional<int> context = contextOption(*line, usage);
    if (!context)
        return ExitUsage;
    const QStringList sort = optionValues(line->options, QStringLiteral("--sort"));
    search::RowOrder order = search::RowOrder::Date;
    if (!sort.isEmpty() && sort.last() == QLatin1String("hits"))
        order = search::RowOrder::Hits;
    else if (!sort.isEmpty() && sort.last() == QLatin1String("relevance"))
        order = search::RowOrder::Relevance;
    else if (!sort.isEmpty() && sort.last() != QLatin1String("date")) {
        printErr(QStringLiteral("--sort 只能是 hits、relevance 或 date：%1\n").arg(sort.last()) + usage);
        return ExitUsage;
    }
    const QStringList format = optionValues(line->options, QStringLiteral("--format"));
    if (!format.isEmpty() && format.last() != QLatin1String("csv") && format.last() != QLatin1String("text")) {
        printErr(QStringLiteral("--format 只能是 csv 或 text：%1\n").arg(format.last()) + usage);
        return ExitUsage;
    }
    const bool csv = !format.isEmpty() && format.last() == QLatin1String("csv");

    // Memory runs short on a large result read with a long context: that is said, not
    // ended with an abort (the search itself reports its own shortage as a failure).
    try {
        return printRows(*line, hits, *context, order, csv);
    } catch (const std::bad_alloc&) {
        printErr(search::messages::outOfMemoryForResult(true) + QLatin1Char('\n'));
        return ExitFailure;
    }
}

int runBooksCommand(const QStringList& args)
{
    const QString usage = QStringLiteral(
        "用法：orlemis books [--folder DIR] [--no-index] [--variants] [--ignore-punct] [--advanced] [--scope 路徑開頭]... "
        "[--format csv] QUERY\n");
    const std::optional<CommandLine> line = parseCommandLine(args, switchFlags() << QStringLiteral("--no-index"),
                                                             {QStringLiteral("--scope"), QStringLiteral("--format")});
    if (!line) {
        printErr(usage);
        return ExitUsage;
    }
    const QStringList format = optionValues(line->options, QStringLiteral("--format"));
    if (!format.isEmpty() && format.last() != QLatin1String("csv") && format.last() != QLatin1String("text")) {
        printErr(QStringLiteral("--format 只能是 csv 或 text：%1\n").arg(format.last()) + usage);
        return ExitUsage;
    }
    const bool csv = !format.isEmpty() && format.last() == QLatin1String("csv");
    try {
        return printBooks(*line, csv);
    } catch (const std::bad_alloc&) {
        printErr(search::messages::outOfMemoryForResult(false) + QLatin1Char('\n'));
        return ExitFailure;
    }
}

}  // namespace orlemis::app
