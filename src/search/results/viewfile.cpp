#include "search/results/viewfile.h"

#include "search/base/codepage.h"
#include "search/base/filedescriptor.h"
#include "search/base/confinedfile.h"
#include "search/query/marking.h"
#include "search/base/messages.h"
#include "search/base/programfolder.h"
#include "search/query/querybuilder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <new>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
        failed << messages::viewScratchFailed(scratchFolder);
    if (scratchFolderRefused)
        failed << messages::viewScratchOutside(scratchFolder);
    if (readFailed) {
        switch (readProblem) {
        case ReadProblem::OutsideStore:
            failed << messages::viewDocumentOutside(documentFile);
            break;
        case ReadProblem::NotRegular:
            failed << messages::viewDocumentNotRegular(documentFile);
            break;
        case ReadProblem::TooLarge:
            failed << messages::viewDocumentTooLarge(documentFile);
            break;
        case ReadProblem::Unreadable:
            failed << messages::viewDocumentUnreadable(documentFile, readCause);
            break;
        case ReadProblem::None:
        case ReadProblem::Missing:
            failed << messages::viewDocumentMissing(documentFile);
            break;
        }
    }
    if (deleteFailed)
        failed << messages::viewDeleteFailed();
    if (createFailed)
        failed << messages::viewCreateFailed();
    if (writeFailed)
        failed << messages::viewWriteFailed(writeCause);
    return failed.isEmpty() ? QStringLiteral("正常") : failed.join(QStringLiteral("、"));
}

namespace {

QString writeCauseOf(int err)
{
    if (err == EFBIG)
        return messages::fileSizeLimitReached();
    if (err == ENOSPC || err == EDQUOT)
        return messages::diskFull();
    return QString::fromLocal8Bit(std::strerror(err));
}

// Reads and marks the document; the working text stays empty when it cannot be read.
void readAndMark(const QString& programFolder, const QString& documentPath, const QString& keywordsText,
                 QuerySwitches switches, KeywordColours colours, const SpellingChoice& chosen,
                 ViewFileReport& report)
{
    const QStringList keywords = splitKeywords(keywordsText);
    using Problem = ViewFileReport::ReadProblem;
    auto fail = [&report](Problem problem) {
        report.readFailed = true;
        report.readProblem = problem;
    };
    report.documentFile = documentFilePath(programFolder, documentPath);
    const QFileInfo info(report.documentFile);
    if (!info.exists()) {
        fail(Problem::Missing);
        return;
    }
    // "..\..\etc\passwd", or a link that leads out of the store: not a document of it.
    const QString inside = confinedPath(programFolder, report.documentFile);
    if (inside.isEmpty()) {
        fail(Problem::OutsideStore);
        return;
    }
    if (info.isDir()) {
        fail(Problem::Missing);  // a folder: no document
        return;
    }
    report.documentFile = inside;
    FileRead read = readRegularFile(inside, MaxDocumentBytes);
    switch (read.error) {
    case FileRead::Error::None:
        break;
    case FileRead::Error::Missing:
        fail(Problem::Missing);
        return;
    case FileRead::Error::NotRegular:
        fail(Problem::NotRegular);
        return;
    case FileRead::Error::TooLarge:
        fail(Problem::TooLarge);
        return;
    case FileRead::Error::Unreadable:
        fail(Problem::Unreadable);
        report.readCause = read.cause;
        return;
    }
    // The keywords are marked on the document's bytes where that gives the same result as
    // on its decoded text, which spares decoding and encoding a large document.
    try {
        if (switches.any())
            report.marked =
                codepage::encode(markWithSwitches(codepage::decode(read.bytes), keywordsText, switches, colours, chosen)).bytes;
        else if (std::optional<QByteArray> marked = markKeywordsInCodePage(read.bytes, keywords, colours))
            report.marked = std::move(*marked);
        else
            report.marked = codepage::encode(markKeywords(codepage::decode(read.bytes), keywords, colours)).bytes;
    } catch (const std::bad_alloc&) {
        report.marked.clear();
        fail(Problem::TooLarge);
    } catch (const std::length_error&) {
        report.marked.clear();
        fail(Problem::TooLarge);
    }
}

// A name for the fresh file that no other run picks: hidden (never taken for the view
// file by the existence test), with this process's id and a random part.
QByteArray freshName(const QByteArray& viewName)
{
    return "." + viewName + "." + QByteArray::number(::getpid()) + "."
           + QByteArray::number(QRandomGenerator::global()->generate(), 36) + ".part";
}

// Writes `bytes` to a fresh file in `dir` and renames it to `name`.
void writeInPlace(int dir, const QByteArray& name, const QByteArray& bytes, ViewFileReport& report)
{
    QByteArray temp;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temp = freshName(name);
        fd = ::openat(dir, temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        report.createFailed = true;
        report.writeFailed = true;
        report.writeCause = writeCauseOf(errno);
        return;
    }
    Fd out(fd);
    qsizetype done = 0;
    int err = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(out.get(), bytes.constData() + done, std::size_t(bytes.size() - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            err = errno;
            break;
        }
        done += n;
    }
    if (out.close() != 0 && err == 0)
        err = errno;
    if (err == 0 && ::renameat(dir, temp.constData(), dir, name.constData()) != 0) {
        report.createFailed = true;
        err = errno;
    }
    if (err == 0) {
        report.bytesWritten = done;
        return;
    }
    report.writeFailed = true;
    report.writeCause = writeCauseOf(err);
    ::unlinkat(dir, temp.constData(), 0);
    if (!report.createFailed) {
        // The earlier view file holds an earlier record, perhaps another run's: it goes, as
        // the view of a document that cannot be written is an empty one.
        struct stat st {};
        if (::fstatat(dir, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode)
            && ::unlinkat(dir, name.constData(), 0) != 0)
            report.deleteFailed = true;
    }
}

}  // namespace

ViewFileReport markToViewFile(const QString& programFolder, const QString& viewFile, const QString& documentPath,
                              const QString& keywordsText)
{
    return markToViewFile(programFolder, viewFile, documentPath, keywordsText, QuerySwitches());
}

ViewFileReport markToViewFile(const QString& programFolder, const QString& viewFile, const QString& documentPath,
                              const QString& keywordsText, QuerySwitches switches, KeywordColours colours,
                              const SpellingChoice& chosen)
{
    ViewFileReport report;

    // The scratch folder is the view file's folder; only its last level is ever created.
    const QFileInfo viewInfo(viewFile);
    const QString scratch = viewInfo.absolutePath();
    const QString holder = QFileInfo(scratch).absolutePath();
    report.scratchFolder = scratch;
    {
        const QFileInfo scratchInfo(scratch);
        if (!scratchInfo.exists() && !scratchInfo.isSymLink()
            && !QDir(holder).mkdir(scratchInfo.fileName()))
            report.scratchFolderFailed = true;
    }
    // The folder that is written into: the scratch folder itself, or a link that stays in
    // the folder that holds it. A "tmp" that leads elsewhere would make the program write
    // wherever the link points.
    QString scratchReal;
    if (!report.scratchFolderFailed) {
        const QFileInfo scratchInfo(scratch);
        scratchReal = confinedPath(holder, scratch);
        if (scratchInfo.isSymLink() && (scratchReal.isEmpty() || !QFileInfo(scratchReal).isDir())) {
            report.scratchFolderRefused = true;
            scratchReal.clear();
        } else if (!QFileInfo(scratchReal).isDir()) {
            report.scratchFolderFailed = true;  // "tmp" is taken by a file
            scratchReal.clear();
        }
    }

    readAndMark(programFolder, documentPath, keywordsText, switches, colours, chosen, report);

    if (scratchReal.isEmpty()) {
        report.createFailed = true;
        report.writeFailed = true;
        return report;
    }
    const Fd dir(::open(QFile::encodeName(scratchReal).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (dir.get() < 0) {
        report.createFailed = true;
        report.writeFailed = true;
        report.writeCause = writeCauseOf(errno);
        return report;
    }
    writeInPlace(dir.get(), QFile::encodeName(viewInfo.fileName()), report.marked, report);
    return report;
}

bool removeViewFile(const QString& viewFile)
{
    if (!existsNormalFile(viewFile))
        return true;
    return QFile::remove(viewFile);
}

}  // namespace orlemis::search
