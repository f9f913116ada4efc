#pragma once
// The search without a window:
//   orlemis statement QUERY              mode key, then the statement; runs nothing
//   orlemis search [--folder DIR] [--no-index] QUERY
//                   one line per row: subject, a tab, htm
//     --hits          adds the row's hits and a snippet: subject TAB htm TAB hits TAB snippet
//     --context N     characters either side of the first hit in the snippet (default 12,
//                     at most 1000: more is refused as misuse)
//     --scope PREFIX  only rows whose htm starts with PREFIX (slashes as backslashes, any
//                     letter case); repeatable, a row in any of them is kept
//     --sort hits     most hits first, equal hits in the statement's order (--sort date: as is)
//     --format csv    the rows as CSV (UTF-8 with BOM; title, path, hits, snippet)
//   orlemis books [--folder DIR] [--scope PREFIX]... [--format csv] QUERY
//                   one line per book of the result: count TAB folder TAB label, most first
//     --format csv    the same columns as CSV (UTF-8 with BOM, a header line)
//   orlemis toc [--folder DIR] BOOK
//                   the book's table of contents: path TAB title, in path order (toccommand.h)
//   orlemis kwic [--folder DIR] [--context N] [--sort ORDER] [--format csv] QUERY
//                   one line per hit: path TAB position TAB left TAB keyword TAB right
//                   (kwiccommand.h)
//   orlemis index [--folder DIR]         builds or refreshes the store cache
// statement, search, show and books take the search switches --variants, --ignore-punct
// and --advanced; statement then prints the lines that describe a filter by positions
// between the mode key and the statement, which stays the last line.
// QUERY is the last argument, the query box text as typed (untrimmed); everything between
// the command word and QUERY are options. Output is UTF-8, one line a row or book; store
// text in it is printed as linetext.h says (controls and bytes that are no UTF-8 as U+FFFD,
// backslashes as they are), CSV as resultexport.h says. Exit status: 0 rows, 1 nothing
// found (the no-result message on standard error), 2 content store failure or memory too
// short for the result (said on standard error), 64 misuse.

#include "search/base/messages.h"
#include "search/query/queryswitches.h"
#include "search/engine/searchrun.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace orlemis::app {

constexpr int ExitSuccess = 0;
constexpr int ExitNoResult = 1;
constexpr int ExitFailure = 2;
constexpr int ExitUsage = 64;
// A part of the program is missing (the windowed program beside orlemis).
constexpr int ExitUnavailable = 69;

// Options before the query, as parsed from `args` (the arguments after the command word).
struct CommandLine {
    QString folder;  // the program folder (--folder DIR, else the executable's folder)
    QString query;
    QStringList options;  // the remaining options, for the command to read
};
std::optional<CommandLine> parseCommandLine(const QStringList& args, const QStringList& flagOptions,
                                            const QStringList& valueOptions);

// The search switches as options, and read back from parsed options.
QStringList switchFlags();
search::QuerySwitches switchesFromOptions(const QStringList& options);

void printOut(const QString& text);
void printErr(const QString& text);

// --no-index: the store is read and scanned, its cache and index left aside. Returns
// whether the index may be used.
bool useIndexOption(const CommandLine& line);

// What the commands that read a result share.
void writeOut(const QByteArray& bytes);
// Says why a search gave no rows; the exit status for it (1 nothing found, 2 failure).
int reportNoRows(const search::SearchOutcome& outcome);
// The values of a repeatable option, in the order given.
QStringList optionValues(const QStringList& options, const QString& name);
// --context N: DefaultSnippetContext when not given; nothing, after saying why (`outOfRange`
// and `usage`) on standard error, when N is no whole number from 0 to MaxSnippetContext.
std::optional<int> contextOption(const CommandLine& line, const QString& usage,
                                 QString (*outOfRange)(const QString& given, int most) = search::messages::contextOutOfRange);

int runStatementCommand(const QStringList& args);
int runSearchCommand(const QStringList& args);
int runBooksCommand(const QStringList& args);

}  // namespace orlemis::app
