#include "recordview.h"

#include <search/codepage.h>

#include <QFile>

namespace orlemis::bench {
namespace {

bool readAll(const QString& path, QByteArray& out)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    out = f.readAll();
    return true;
}

qint64 writeAll(const QString& path, const QByteArray& bytes)
{
    QFile::remove(path);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return -1;
    return f.write(bytes);
}

}  // namespace

// A straightforward marking: one left-to-right replace pass per keyword over the text the
// earlier keywords left, occurrences not overlapping, the inserted tags not scanned again.
qint64 viewRecord(const QString& documentPath, const QStringList& keywords, const QString& viewPath)
{
    QByteArray bytes;
    if (!readAll(documentPath, bytes))
        return -1;
    QString text = search::codepage::decode(bytes);
    for (const QString& k : keywords) {
        if (k.isEmpty())
            continue;
        text.replace(k, QStringLiteral("<font color=red>") + k + QStringLiteral("</font>"), Qt::CaseSensitive);
    }
    return writeAll(viewPath, search::codepage::encode(text).bytes);
}

qint64 copyBytes(const QString& documentPath, const QString& viewPath)
{
    QByteArray bytes;
    if (!readAll(documentPath, bytes))
        return -1;
    return writeAll(viewPath, bytes);
}

}  // namespace orlemis::bench
