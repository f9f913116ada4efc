/*
 * Implements the kwic command. It validates --context, --sort and --format, then runs the query
 * against the store and narrows the rows by any --scope prefixes. Each hit, with its left and
 * right context, goes into a Concordance, which is sorted and written one line per hit as CSV or
 * tab-separated text. Running out of memory anywhere in the search or the printing is caught once,
 * in runKwicCommand, and reported as a failure.
 */
#include "kwiccommand.h"

#include "cli.h"

#include "search/results/books.h"
#include "search/results/concordance.h"
#include "search/results/concordancemessages.h"
#include "search/store/connstring.h"
#include "search/results/hits.h"
#include "search/results/linetext.h"
#include "search/base/messages.h"
#include "search/engine/searchrun.h"
#include "search/base/workshare.h"

#include <new>

namespace orlemis::app {

namespace {

const char* const Usage = "用法：orlemis kwic [--folder DIR] [--no-index] [--variants] [--ignore-punct] "
                          "[--advanced] [--context N]\n"
                          "                   [--scope 路徑開頭]... [--sort result|left|form|right|book] "
                          "[--format csv|text] QUERY\n"
                          "每個命中處一行：位置、字位、左文、關鍵字、右文，以 tab 分隔\n"
                          "--context N: 每個命中處前後各取 N 字，0 到 1000，預設 12\n"
                          "--sort: result 依查詢結果（預設）、left 依左文（由關鍵字往前讀）、form "
                          "依關鍵字、right 依右文、book 依書\n";

// Converts to UTF-8 first because appendLineText takes a byte view, which points into the
// temporary utf8 array and so is used only within this call.
void appendText(QByteArray& out, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    search::appendLineText(out, std::string_view(utf8.constData(), std::size_t(utf8.size())));
}

int printConcordance(const CommandLine& line, int context, search::ConcordanceOrder order, bool csv)
{
    const bool useIndex = useIndexOption(line);
    const search::QueryPlan plan = search::planQuery(line.query, switchesFromOptions(line.options));
    const search::SearchOutcome outcome = search::runSearch(search::buildConnString(line.folder), plan, useIndex);
    if (outcome.kind != search::SearchOutcome::Kind::Rows)
        return reportNoRows(outcome);
    const auto rows = search::scopeRows(outcome.rows, optionValues(line.options, QStringLiteral("--scope")));
    const QStringList keywords = search::hitKeywords(plan);
    // A query whose plan yields no keywords cannot locate hits. This is an error only when rows
    // exist; with no rows the empty concordance below reports no result instead.
    if (rows->size() > 0 && keywords.isEmpty()) {
        printErr(search::messages::concordanceNoKeywords() + QLatin1Char('\n'));
        return ExitNoResult;
    }
    // ConcordanceCap bounds how many hits are kept; capped() and totalHits() later tell whether
    // more were found.
    search::Concordance concordance(rows, keywords, search::ConcordanceCap, search::threadCount());
    if (concordance.size() == 0) {
        printErr(search::messages::noResult(plan.built.keywordText) + QLatin1Char('\n'));
        return ExitNoResult;
    }
    concordance.sort(order);

    if (csv) {
        writeOut(search::concordanceCsv(concordance, context));
    } else {
        // One line a hit, every field as linetext.h prints store text: the contexts read
        // line breaks and tabs as blanks already, and no other control reaches the terminal.
        QByteArray out;
        for (std::size_t i = 0; i < concordance.size(); ++i) {
            const search::ConcordanceLine l = concordance.line(i, context);
            search::appendLineText(out, rows->htmUtf8(l.row));
            out += '\t' + QByteArray::number(qlonglong(l.position)) + '\t';
            appendText(out, l.left);
            out += '\t';
            appendText(out, l.form);
            out += '\t';
            appendText(out, l.right);
            out += '\n';
            // Flushes once the buffer passes 1 MiB (1 << 20 = 1048576 bytes), so a large
            // concordance is never held whole in memory.
            if (out.size() > (1 << 20)) {
                writeOut(out);
                out.clear();
            }
        }
        writeOut(out);
    }
    // The cap notice goes to standard error, so the printed lines stay unmixed for a pipe.
    if (concordance.capped())
        printErr(search::messages::concordanceCapped(concordance.totalHits(), concordance.size(), true)
                 + QLatin1Char('\n'));
    return 0;
}

}  // namespace

int runKwicCommand(const QStringList& args)
{
    const QString usage = QString::fromUtf8(Usage);
    const std::optional<CommandLine> line = parseCommandLine(
        args, switchFlags() << QStringLiteral("--no-index"),
        {QStringLiteral("--context"), QStringLiteral("--scope"), QStringLiteral("--sort"), QStringLiteral("--format")});
    if (!line) {
        printErr(usage);
        return ExitUsage;
    }
    const std::optional<int> context = contextOption(*line, usage, search::messages::concordanceContextOutOfRange);
    if (!context)
        return ExitUsage;
    search::ConcordanceOrder order = search::ConcordanceOrder::Result;
    // With --sort given several times the last one wins; the same holds for --format below.
    if (const QStringList sort = optionValues(line->options, QStringLiteral("--sort")); !sort.isEmpty()) {
        const std::optional<search::ConcordanceOrder> named = search::concordanceOrderNamed(sort.last());
        if (!named) {
            printErr(QStringLiteral("--sort 只能是 result、left、form、right 或 book：%1\n").arg(sort.last()) + usage);
            return ExitUsage;
        }
        order = *named;
    }
    const QStringList format = optionValues(line->options, QStringLiteral("--format"));
    if (!format.isEmpty() && format.last() != QLatin1String("csv") && format.last() != QLatin1String("text")) {
        printErr(QStringLiteral("--format 只能是 csv 或 text：%1\n").arg(format.last()) + usage);
        return ExitUsage;
    }
    // Text is the default: csv is chosen only when the last --format says so.
    const bool csv = !format.isEmpty() && format.last() == QLatin1String("csv");
    try {
        return printConcordance(*line, *context, order, csv);
    } catch (const std::bad_alloc&) {
        printErr(search::messages::outOfMemoryForResult(true) + QLatin1Char('\n'));
        return ExitFailure;
    }
}

}  // namespace orlemis::app
