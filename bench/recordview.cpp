/*
 * Copies a document's bytes unchanged to the view path as the baseline for the record view's time,
 * reading the whole file into memory first; -1 means a file would not open.
 */
#include "recordview.h"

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

qint64 copyBytes(const QString& documentPath, const QString& viewPath)
{
    QByteArray bytes;
    if (!readAll(documentPath, bytes))
        return -1;
    return writeAll(viewPath, bytes);
}

}  // namespace orlemis::bench
