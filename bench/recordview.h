#pragma once
// The record view's work on one document, as the benchmark times it: read the document's
// bytes, decode them from code page 950, wrap every keyword in red font tags, encode the
// text again and write the view file.

#include <QString>
#include <QStringList>

namespace orlemis::bench {

// Returns the number of bytes written, or -1 when the document or the view file fails.
qint64 viewRecord(const QString& documentPath, const QStringList& keywords, const QString& viewPath);

// The baseline: the same document's bytes read and written unchanged.
qint64 copyBytes(const QString& documentPath, const QString& viewPath);

}  // namespace orlemis::bench
