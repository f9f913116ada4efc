#pragma once

#include <QStringList>

namespace orlemis::app {

// orlemis kwic [--folder DIR] [--no-index] [SWITCHES] [--context N] [--scope PREFIX]...
//              [--sort result|left|form|right|book] [--format csv|text] QUERY
// The concordance of the search's result (search/concordance.h): one line per hit, as
// `search --hits` counts them: path TAB position TAB left TAB keyword TAB right, store
// text as linetext.h prints it; --format csv: the same columns as CSV. --context: 0 to 1000
// characters either side (default 12). Past ConcordanceCap hits the first ones are printed
// and standard error says so. Exit 0 with lines, 1 when no row or no hit is found (or the
// query has no keyword), 2 when the store cannot be read or memory runs short, 64 misuse.
int runKwicCommand(const QStringList& args);

}  // namespace orlemis::app
