#include "toccommand.h"

#include "cli.h"

#include "search/results/books.h"
#include "search/engine/connection.h"
#include "search/store/connstring.h"
#include "search/results/linetext.h"
#include "search/base/messages.h"

#include <cstdio>
#include <new>

namespace orlemis::app {

namespace {

int printToc(const CommandLine& line)
{
    useIndexOption(line);
    search::Connection connection;
    const search::Status opened = connection.open(search::buildConnString(line.folder));
    if (!opened || !connection.catalogue()) {
        printErr(search::lineText(opened.error()) + QLatin1Char('\n'));
        return ExitFailure;
    }
    const std::vector<search::TocEntry> toc = search::tableOfContents(*connection.catalogue(), line.query);
    if (toc.empty()) {
        printErr(search::lineText(search::messages::noSuchBook(line.query)) + QLatin1Char('\n'));
        return ExitNoResult;
    }
    QByteArray out;
    for (const search::TocEntry& entry : toc) {
        out += search::lineText(entry.path).toUtf8();
        out += '\t';
        out += search::lineText(entry.title).toUtf8();
        out += '\n';
    }
    std::fwrite(out.constData(), 1, std::size_t(out.size()), stdout);
    return ExitSuccess;
}

}  // namespace

int runTocCommand(const QStringList& args)
{
    const std::optional<CommandLine> line = parseCommandLine(args, {QStringLiteral("--no-index")}, {});
    if (!line) {
        printErr(QStringLiteral("用法：orlemis toc [--folder DIR] [--no-index] BOOK（書目資料夾，如 orlemis books 所列）\n"));
        return ExitUsage;
    }
    try {
        return printToc(*line);
    } catch (const std::bad_alloc&) {
        printErr(search::messages::outOfMemoryForToc() + QLatin1Char('\n'));
        return ExitFailure;
    }
}

}  // namespace orlemis::app
