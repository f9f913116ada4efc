/*
 * Implements the index command. It accepts only --folder and resolves the store's database path.
 * It then either opens an existing cache, or, when none opens, loads the catalogue, builds its
 * content index and writes a new cache. Either way it prints the cache path, whether it was built,
 * the cache and index sizes as multiples of the content size, and the elapsed milliseconds.
 */
#include "indexcommand.h"

#include "cli.h"

#include "search/store/connstring.h"
#include "search/index/contentindex.h"
#include "search/base/messages.h"
#include "search/index/storecache.h"
#include "search/index/storeload.h"

#include <QElapsedTimer>
#include <QFileInfo>

namespace orlemis::app {

int runIndexCommand(const QStringList& args)
{
    // The command line reads the last argument as the query; here there is none.
    const std::optional<CommandLine> line = parseCommandLine(QStringList(args) << QString(), {}, {});
    // Parsing fails, or the query slot holds something other than the empty string appended above;
    // either way the command was misused.
    if (!line || !line->query.isEmpty()) {
        printErr(QStringLiteral("用法：orlemis index [--folder DIR]\n"));
        return ExitUsage;
    }
    const search::Result<QString> database = search::connStringDatabasePath(search::buildConnString(line->folder));
    if (!database) {
        printErr(database.error() + QLatin1Char('\n'));
        return ExitFailure;
    }
    QElapsedTimer timer;
    timer.start();
    QString path;
    std::size_t contentBytes = 0;
    std::size_t indexBytes = 0;
    bool built = false;
    // A cache that opens is reported as it stands, with nothing rebuilt.
    if (std::optional<search::CachedStore> cached = search::openStoreCache(database.value())) {
        path = cached->path;
        contentBytes = cached->catalogue->contentBytes();
        indexBytes = cached->index->bytes();
    } else {
        search::setStoreCacheEnabled(false);  // read the store itself
        const auto catalogue = search::loadCatalogue(database.value());
        if (!catalogue) {
            printErr(catalogue.error() + QLatin1Char('\n'));
            return ExitFailure;
        }
        std::shared_ptr<const search::ContentIndex> index;
        try {
            // Building the index is the memory-heavy step; running short here ends the command
            // with a message instead of an uncaught exception.
            index = search::ContentIndex::build(**catalogue);
        } catch (const std::bad_alloc&) {
            printErr(search::messages::outOfMemoryForIndex() + QLatin1Char('\n'));
            return ExitFailure;
        }
        const search::Result<QString> written = search::writeStoreCache(database.value(), **catalogue, *index);
        if (!written) {
            printErr(written.error() + QLatin1Char('\n'));
            return ExitFailure;
        }
        path = written.value();
        contentBytes = (*catalogue)->contentBytes();
        indexBytes = index->bytes();
        built = true;
    }
    const qint64 size = QFileInfo(path).size();
    // Guards a zero content size: with contentBytes 0 every ratio prints as 0.00 instead of
    // dividing by zero. For example, a 3000000-byte cache over 1200000 content bytes prints 2.50.
    auto ratio = [&](double bytes) { return contentBytes ? bytes / double(contentBytes) : 0.0; };
    printOut(QStringLiteral("%1\n%2：快取 %3 位元組（內文的 %4 倍），其中索引 %5 位元組（內文的 %6 倍）；"
                            "內文 %7 位元組；%8 %9 毫秒\n")
                 .arg(path, built ? QStringLiteral("已建立") : QStringLiteral("已是最新"))
                 .arg(size)
                 .arg(ratio(double(size)), 0, 'f', 2)
                 .arg(indexBytes)
                 .arg(ratio(double(indexBytes)), 0, 'f', 2)
                 .arg(contentBytes)
                 .arg(built ? QStringLiteral("費時") : QStringLiteral("檢查費時"))
                 .arg(timer.elapsed()));
    return 0;
}

}  // namespace orlemis::app
