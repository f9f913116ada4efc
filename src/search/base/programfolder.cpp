#include "search/base/programfolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace orlemis::search {

QString executableFolder()
{
    QString exe = QCoreApplication::applicationFilePath();
    if (exe.isEmpty())
        exe = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    const QFileInfo info(exe);
    const QString canonical = info.canonicalFilePath();
    return QFileInfo(canonical.isEmpty() ? exe : canonical).absolutePath();
}

QString programPath(const QString& folder, const QString& relative)
{
    QString rel = relative;
    rel.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return folder + rel;
}

namespace {

// Finds `name` in `dir` without regard to letter case; empty when there is none.
QString findEntryIgnoringCase(const QString& dir, const QString& name)
{
    const QDir d(dir.isEmpty() ? QStringLiteral("/") : dir);
    const QStringList entries =
        d.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return entry;
    }
    return {};
}

}  // namespace

QString resolveStoredPath(const QString& path)
{
    if (QFileInfo::exists(path))
        return path;
    QString slashed = path;
    slashed.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (QFileInfo::exists(slashed))
        return slashed;

    // Walk the components, keeping those that exist as they are and matching the others
    // without regard to case. Empty components (doubled separators) and "." are skipped.
    const bool absolute = slashed.startsWith(QLatin1Char('/'));
    const QStringList parts = slashed.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString current = absolute ? QString() : QStringLiteral(".");
    for (int i = 0; i < parts.size(); ++i) {
        const QString& part = parts[i];
        if (part == QLatin1String("."))
            continue;
        QString next = current + QLatin1Char('/') + part;
        if (!QFileInfo::exists(next)) {
            const QString found = findEntryIgnoringCase(current, part);
            if (found.isEmpty())
                return slashed;
            next = current + QLatin1Char('/') + found;
        }
        current = next;
    }
    if (!absolute && current.startsWith(QLatin1String("./")))
        current = current.mid(2);
    return current;
}

bool existsNormalFile(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile())
        return false;
    return !info.fileName().startsWith(QLatin1Char('.'));
}

}  // namespace orlemis::search
