#pragma once
// The two ways of making a content store: the sample store from the chinese-poetry
// package, and a store over a folder of the user's own HTML documents.

#include "search/base/result.h"

#include <QString>
#include <QStringList>

namespace orlemis::makestore {

struct Summary {
    int records = 0;
    qint64 contentBytes = 0; // UTF-8 bytes of content, all rows
    qint64 documentBytes = 0; // bytes of the documents written or read
    QStringList warnings; // files left out, and why
};

struct PoetryOptions {
    QString source; // the package's dist folder
    QString store; // the store folder, made when missing
    int copies = 1;
    quint64 seed = 1;
    bool replace = false; // replace an existing jst.mdb
    // One record per poem or chapter (the shape of stores with many small records), each
    // pointing at its volume's document; otherwise one record per volume.
    bool perSection = false;
    // A folder of medical book files (see parseBook()); when set, their chapters come
    // first in the store, one record each, with documents in docs/medical/<book>/.
    QString medical = {};
};

search::Result<Summary> makePoetryStore(const PoetryOptions& options);

struct Book;

// The books of a medical folder: every *.txt in the order of the numbers in their names;
// "04-shanghanlun.txt" has its documents in the folder "shanghanlun". Files written in
// Simplified characters are left out with a warning.
search::Result<QList<Book>> readBooks(const QString& folder, QStringList& warnings);

struct DocumentsOptions {
    QString source; // the folder of the documents
    QString database; // default: jst.mdb in the source folder
    bool replace = false;
};

search::Result<Summary> makeDocumentsStore(const DocumentsOptions& options);

// Puts the help page and the demo page into the store folder: always, or only where missing.
search::Status copyStorePages(const QString& store, bool overwrite);

} // namespace orlemis::makestore
