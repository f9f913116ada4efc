#pragma once
// The baseline of the record view's time: a document's bytes read and written unchanged.

#include <QString>
#include <QStringList>

namespace orlemis::bench {

// The baseline: the same document's bytes read and written unchanged.
qint64 copyBytes(const QString& documentPath, const QString& viewPath);

}  // namespace orlemis::bench
