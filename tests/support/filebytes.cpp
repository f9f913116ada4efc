#include "filebytes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace orlemis::testing {

QByteArray readBytes(const QString& path, const QByteArray& whenMissing)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : whenMissing;
}

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

}  // namespace orlemis::testing
