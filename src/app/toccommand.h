#pragma once
// orlemis toc [--folder DIR] [--no-index] BOOK
// The table of contents of one book of the store: one line per record, its document path,
// a tab and its title (subject), in path order (search::tableOfContents). BOOK is a folder
// as `orlemis books` prints it, compared without letter case and with / read as \ ; the
// documents at the top of the store are the book "". Text is printed as linetext.h says.
// Exit status: 0 listed, 1 no record in that book (said on standard error), 2 the content
// store cannot be read, 64 misuse.

#include <QStringList>

namespace orlemis::app {

int runTocCommand(const QStringList& args);

}  // namespace orlemis::app
