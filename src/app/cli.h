#pragma once
// The search without a window:
//   orlemis statement QUERY              mode key, then the statement; runs nothing
//   orlemis search [--folder DIR] QUERY  one line per row: subject, a tab, htm
//     --hits          adds the row's hits and a snippet: subject TAB htm TAB hits TAB snippet
//     --context N     characters either side of the first hit in the snippet (default 12)
//     --scope PREFIX  only rows whose htm starts with PREFIX (slashes as backslashes, any
//                     letter case); repeatable, a row in any of them is kept
//     --sort hits     most hits first, equal hits in the statement's order (--sort date: as is)
//     --format csv    the rows as CSV (UTF-8 with BOM; title, path, hits, snippet)
//   orlemis books [--folder DIR] [--scope PREFIX]... QUERY
//                   one line per book of the result: count TAB folder TAB label, most first
// QUERY is the last argument, the query box text as typed (untrimmed); everything between
// the command word and QUERY are options. Output is UTF-8. Exit status: 0 rows, 1 nothing
// found (the no-result message on standard error), 2 content store failure, 64 misuse.

#include <QString>
#include <QStringList>

#include <optional>

namespace orlemis::app {

constexpr int ExitSuccess = 0;
constexpr int ExitNoResult = 1;
constexpr int ExitFailure = 2;
constexpr int ExitUsage = 64;

// Options before the query, as parsed from `args` (the arguments after the command word).
struct CommandLine {
    QString folder;  // the program folder (--folder DIR, else the executable's folder)
    QString query;
    QStringList options;  // the remaining options, for the command to read
};
std::optional<CommandLine> parseCommandLine(const QStringList& args, const QStringList& flagOptions,
                                            const QStringList& valueOptions);

void printOut(const QString& text);
void printErr(const QString& text);

int runStatementCommand(const QStringList& args);
int runSearchCommand(const QStringList& args);
int runBooksCommand(const QStringList& args);

}  // namespace orlemis::app
