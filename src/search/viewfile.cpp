#include "viewfile.h"

#include "codepage.h"
#include "marking.h"
#include "programfolder.h"
#include "querybuilder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

namespace orlemis::search {

namespace {

// A folder we can create files in: an existing writable folder, or a missing one whose
// parent is a writable folder.
bool canWriteInto(const QString& folder)
{
    const QFileInfo info(folder);
    if (info.exists())
        return info.isDir() && info.isWritable();
    const QFileInfo parent(info.absolutePath());
    return parent.isDir() && parent.isWritable();
}

QString perUserScratchParent()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (base.isEmpty())
        base = QDir::tempPath() + QStringLiteral("/orlemis-") + qEnvironmentVariable("USER", QStringLiteral("user"));
    return base;
}

}  // namespace

QString chooseViewFile(const QString& programFolder)
{
    const QString programScratch = programPath(programFolder, QStringLiteral("\\tmp"));
    if (canWriteInto(programScratch))
        return programScratch + QLatin1Char('/') + QLatin1String(ViewFileName);
    const QString parent = perUserScratchParent();
    QDir().mkpath(parent);
    return parent + QStringLiteral("/tmp/") + QLatin1String(ViewFileName);
}

QString documentFilePath(const QString& programFolder, const QString& documentPath)
{
    return resolveStoredPath(programFolder + QLatin1Char('\\') + documentPath);
}

QString ViewFileReport::describe() const
{
    QStringList failed;
    if (scratchFolderFailed)
        failed << QStringLiteral("無法建立暫存資料夾");
    if (readFailed)
        failed << QStringLiteral("無法讀取文件 ") + documentFile;
    if (deleteFailed)
        failed << QStringLiteral("無法刪除舊的顯示檔");
    if (createFailed)
        failed << QStringLiteral("無法建立顯示檔");
    if (writeFailed)
        failed << QStringLiteral("無法寫入顯示檔");
    return failed.isEmpty() ? QStringLiteral("正常") : failed.join(QStringLiteral("、"));
}

ViewFileReport markToViewFile(const QString& programFolder, const QString& viewFile, const QString& documentPath,
                              const QString& keywordsText)
{
    return markToViewFile(programFolder, viewFile, documentPath, keywordsText, QuerySwitches());
}

ViewFileReport markToViewFile(const QString& programFolder, const QString& viewFile, const QString& documentPath,
                              const QString& keywordsText, QuerySwitches switches)
{
    ViewFileReport report;
    const QStringList keywords = splitKeywords(keywordsText);

    // The scratch folder is the view file's folder; only its last level is ever created.
    const QFileInfo viewInfo(viewFile);
    const QString scratch = viewInfo.absolutePath();
    if (!QFileInfo(scratch).isDir()) {
        const QFileInfo scratchInfo(scratch);
        if (!QDir(scratchInfo.absolutePath()).mkdir(scratchInfo.fileName()))
            report.scratchFolderFailed = true;
    }

    // Read the whole document; the working text stays empty when that fails. The keywords
    // are marked on the document's bytes where that gives the same result as on its
    // decoded text, which spares decoding and encoding a large document.
    QByteArray working;
    report.documentFile = documentFilePath(programFolder, documentPath);
    {
        QFile doc(report.documentFile);
        if (!QFileInfo(report.documentFile).isFile() || !doc.open(QIODevice::ReadOnly)) {
            report.readFailed = true;
        } else {
            const QByteArray bytes = doc.readAll();
            if (doc.error() != QFileDevice::NoError) {
                report.readFailed = true;
            } else if (switches.any()) {
                working = codepage::encode(markWithSwitches(codepage::decode(bytes), keywordsText, switches)).bytes;
            } else if (std::optional<QByteArray> marked = markKeywordsInCodePage(bytes, keywords)) {
                working = std::move(*marked);
            } else {
                working = codepage::encode(markKeywords(codepage::decode(bytes), keywords)).bytes;
            }
        }
    }

    if (existsNormalFile(viewFile) && !QFile::remove(viewFile))
        report.deleteFailed = true;

    {
        QFile create(viewFile);
        if (!create.open(QIODevice::WriteOnly | QIODevice::Truncate))
            report.createFailed = true;
    }

    {
        QFile out(viewFile);
        // Opening an existing file only: the file the previous step created.
        if (!QFileInfo(viewFile).isFile() || !out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::ExistingOnly)) {
            report.writeFailed = true;
        } else {
            const qint64 written = out.write(working);
            if (written != working.size() || !out.flush())
                report.writeFailed = true;
            else
                report.bytesWritten = written;
            out.close();
            if (out.error() != QFileDevice::NoError)
                report.writeFailed = true;
        }
    }
    return report;
}

bool removeViewFile(const QString& viewFile)
{
    if (!existsNormalFile(viewFile))
        return true;
    return QFile::remove(viewFile);
}

}  // namespace orlemis::search
