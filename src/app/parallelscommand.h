#pragma once
// orlemis parallels: the parallel passages (互見) of a text, or the reuse map of a record.
//
//   orlemis parallels [--folder DIR] [--no-index] [--min L] [--similarity S] [--variants] TEXT
//       one line a hit, books in the order of their best hit:
//       path TAB start TAB length TAB similarity TAB passage
//   orlemis parallels [--folder DIR] [--no-index] [--min L] [--similarity S] [--variants] --record PATH
//       one line a passage of the record PATH that other records hold, in its order:
//       PATH TAB start TAB length TAB similarity TAB passage TAB records TAB books
// start and length count code points of the record's content; similarity has three decimals;
// store text is printed as linetext.h says. --min takes 1 to 1000 (default 8), --similarity
// 0 to 0.99 (default 0.8). Exit status as `search`: 0 found, 1 none (or no record at PATH),
// 2 store unreadable or memory short, 64 arguments it cannot use (a TEXT of fewer than L
// characters, punctuation left out, among them).

#include <QStringList>

namespace orlemis::app {

int runParallelsCommand(const QStringList& args);

}  // namespace orlemis::app
