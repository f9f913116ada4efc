#pragma once
// orlemis show [--folder DIR] [--row N] [--bytes] QUERY
//
// Runs the search for QUERY, then the record view for row N (default 1) as the search
// window does right after that search: the same branch and the same keywords, taken from
// the trimmed query. Writes the view file and prints the marked record, decoded to UTF-8 with
// U+FFFD for bytes that decode to no character (--bytes: its bytes unchanged); the record
// printed is the one this run marked, whatever another run writes to the view file. A view
// file that cannot be written is reported on standard error, and the record is still
// printed. Exit status (cli.h): ExitSuccess shown, ExitNoResult nothing found, ExitFailure
// content store failure or a row outside the result list, ExitUsage bad arguments.

#include <QStringList>

class QIODevice;

namespace orlemis::app {

// args: the arguments after "show". Writes to standard output and standard error.
int runShowCommand(const QStringList& args);
// The same, writing to the given devices.
int runShowCommand(const QStringList& args, QIODevice& out, QIODevice& err);

}  // namespace orlemis::app
