/*
 * Implements the parallels command in two modes. Given TEXT, it finds matching passages in the
 * records, grouped by book; given --record PATH, it maps which passages of that record appear in
 * other records. runParallelsCommand parses and range-checks --min and --similarity into
 * ParallelOptions and checks the TEXT length up front. It then loads the catalogue, and the
 * published content index unless --no-index is given, and hands off to printHits or printReuse.
 * Both build tab-separated lines in one buffer and report an empty result with ExitNoResult.
 */
#include "parallelscommand.h"

#include "cli.h"

#include "search/store/connstring.h"
#include "search/results/linetext.h"
#include "search/base/messages.h"
#include "search/passages/parallels.h"
#include "search/passages/passagealign.h"
#include "search/index/storeload.h"
#include "search/index/storeindex.h"

#include <cmath>
#include <new>

namespace orlemis::app {
namespace {

const char* const Usage =
    "用法：orlemis parallels [--folder DIR] [--no-index] [--min L] [--similarity S] [--variants] TEXT\n"
    "      orlemis parallels [--folder DIR] [--no-index] [--min L] [--similarity S] [--variants] --record PATH\n"
    "--min L: 至少相同的字數，1 到 1000，預設 8（不計標點）\n"
    "--similarity S: 最低相似度，0 到 0.99，預設 0.8\n";

int usage(const QString& why)
{
    printErr(why + QLatin1Char('\n') + QString::fromUtf8(Usage));
    return ExitUsage;
}

// Keeps the value after the last occurrence of name, so a repeated option resolves to its last
// value; for example, {--min, 5, --min, 9} yields "9". The ++i steps over each value, so a value
// is never read as a name. Returns a null QString when the name is absent, which callers test with
// isNull.
QString optionValue(const QStringList& options, const QString& name)
{
    QString value;
    for (qsizetype i = 0; i + 1 < options.size(); ++i) {
        if (options[i] == name)
            value = options[++i];
    }
    return value;
}

// Store text goes through lineText so each field prints as one line without controls and cannot
// split or disturb the tab-separated output.
QByteArray field(const QString& text) { return search::lineText(text).toUtf8(); }

// Always three decimals; for example, 0.8 prints as 0.800.
QByteArray similarityText(double similarity) { return QByteArray::number(similarity, 'f', 3); }

// A record with no path yields an empty field rather than failing the line.
QString htmOf(const search::Catalogue& catalogue, std::uint32_t record)
{
    const auto htm = catalogue.htm(record);
    return htm ? QString::fromUtf8(htm->data(), qsizetype(htm->size())) : QString();
}

int printHits(const search::Catalogue& catalogue, const QString& text, const search::ParallelOptions& options)
{
    const auto books = search::findParallels(catalogue, text, options);
    // An error from findParallels is reported as unusable input, hence the usage exit status.
    if (!books) {
        printErr(books.error() + QLatin1Char('\n'));
        return ExitUsage;
    }
    QByteArray out;
    for (const search::ParallelBook& book : books.value()) {
        for (const search::ParallelHit& hit : book.hits) {
            out += field(htmOf(catalogue, hit.record)) + '\t' + QByteArray::number(hit.start) + '\t'
                   + QByteArray::number(hit.length) + '\t' + similarityText(hit.similarity()) + '\t' + field(hit.passage)
                   + '\n';
        }
    }
    // An empty buffer means no book had any hit.
    if (out.isEmpty()) {
        printErr(QStringLiteral("沒有找到互見的段落（至少 %1 字、相似度 %2 以上）。\n")
                     .arg(options.minLength)
                     .arg(options.similarity));
        return ExitNoResult;
    }
    printOut(QString::fromUtf8(out));
    return ExitSuccess;
}

int printReuse(const search::Catalogue& catalogue, const QString& path, const search::ParallelOptions& options)
{
    // An unknown PATH is a missing result, not misuse, so it exits with ExitNoResult.
    const std::optional<std::uint32_t> record = search::recordWithPath(catalogue, path);
    if (!record) {
        printErr(search::lineText(QStringLiteral("找不到文件路徑為 %1 的記錄。").arg(path)) + QLatin1Char('\n'));
        return ExitNoResult;
    }
    const auto passages = search::reuseMap(catalogue, *record, options);
    if (!passages) {
        printErr(passages.error() + QLatin1Char('\n'));
        return ExitUsage;
    }
    // The record's path is the same on every line, so it is formatted once, outside the loop.
    const QByteArray htm = field(htmOf(catalogue, *record));
    QByteArray out;
    for (const search::ReusedPassage& p : passages.value()) {
        out += htm + '\t' + QByteArray::number(p.start) + '\t' + QByteArray::number(p.length) + '\t'
               + similarityText(p.similarity) + '\t' + field(p.text) + '\t' + QByteArray::number(p.records) + '\t'
               + QByteArray::number(p.books) + '\n';
    }
    if (out.isEmpty()) {
        printErr(search::lineText(QStringLiteral("%1 沒有在其他記錄中出現的段落（至少 %2 字、相似度 %3 以上）。")
                                      .arg(path)
                                      .arg(options.minLength)
                                      .arg(options.similarity))
                 + QLatin1Char('\n'));
        return ExitNoResult;
    }
    printOut(QString::fromUtf8(out));
    return ExitSuccess;
}

}  // namespace

int runParallelsCommand(const QStringList& args)
{
    const std::optional<CommandLine> line =
        parseCommandLine(args, {QStringLiteral("--variants"), QStringLiteral("--no-index"), QStringLiteral("--record")},
                         {QStringLiteral("--min"), QStringLiteral("--similarity")});
    if (!line)
        return usage(QStringLiteral("參數不正確。"));

    search::ParallelOptions options;
    options.variants = line->options.contains(QStringLiteral("--variants"));
    // An unset option keeps the ParallelOptions default. A value that is not an integer, or that
    // lies outside 1 to 1000, is misuse.
    if (const QString min = optionValue(line->options, QStringLiteral("--min")); !min.isNull()) {
        bool ok = false;
        options.minLength = min.toInt(&ok);
        if (!ok || options.minLength < 1 || options.minLength > 1000)
            return usage(QStringLiteral("--min 須是 1 到 1000 的整數：%1").arg(min));
    }
    if (const QString s = optionValue(line->options, QStringLiteral("--similarity")); !s.isNull()) {
        bool ok = false;
        options.similarity = s.toDouble(&ok);
        // isfinite rejects nan, which the range checks alone would let through because every
        // comparison with nan is false.
        if (!ok || !std::isfinite(options.similarity) || options.similarity < 0 || options.similarity > 0.99)
            return usage(QStringLiteral("--similarity 須是 0 到 0.99 的數：%1").arg(s));
    }
    const bool byRecord = line->options.contains(QStringLiteral("--record"));
    // Only TEXT is measured before the store is loaded; with --record the query is a path and is
    // not measured.
    if (!byRecord) {
        // Counts compared characters with punctuation left out. For example, a 10-character TEXT
        // holding 3 punctuation marks gives 7, which fails the default --min of 8.
        const int characters = search::comparedCharacters(line->query);
        if (characters < options.minLength)
            return usage(QStringLiteral("所選文字去掉標點後只有 %1 字，少於最短長度 %2 字。")
                             .arg(characters)
                             .arg(options.minLength));
        if (std::size_t(characters) > search::MaxPassageSelection)
            return usage(QStringLiteral("所選文字太長：去掉標點後 %1 字，最多 %2 字。")
                             .arg(characters)
                             .arg(search::MaxPassageSelection));
    }

    const bool useIndex = useIndexOption(*line);
    const search::Result<QString> database = search::connStringDatabasePath(search::buildConnString(line->folder));
    if (!database) {
        printErr(search::lineText(database.error()) + QLatin1Char('\n'));
        return ExitFailure;
    }
    try {
        const auto catalogue = search::loadCatalogue(database.value());
        if (!catalogue) {
            printErr(search::lineText(catalogue.error()) + QLatin1Char('\n'));
            return ExitFailure;
        }
        // With --no-index, options.index is null. options.index borrows the pointer, so index must
        // stay alive until printing returns, as it does within this scope.
        const std::shared_ptr<const search::ContentIndex> index =
            useIndex ? search::publishedIndex(**catalogue) : nullptr;
        options.index = index.get();
        return byRecord ? printReuse(**catalogue, line->query, options) : printHits(**catalogue, line->query, options);
    } catch (const std::bad_alloc&) {
        printErr(search::messages::outOfMemoryForResult(false) + QLatin1Char('\n'));
        return ExitFailure;
    }
}

}  // namespace orlemis::app
