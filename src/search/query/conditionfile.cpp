#include "search/query/conditionfile.h"

#include "search/base/codepage.h"
#include "search/base/filedescriptor.h"
#include "search/base/messages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileDevice>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace orlemis::search::conditionfile {
namespace {

constexpr char16_t Cr = u'\r';
constexpr char16_t Lf = u'\n';
constexpr char16_t LfSymbol = 0x240A;
constexpr char16_t LineSeparator = 0x2028;
const QString CrLf = QStringLiteral("\r\n");

// How many distinct characters the refusal message names before it stops listing.
constexpr int MaxNamedCharacters = 12;

QString describeCharacters(const QString& characters)
{
    QStringList shown;
    QString seen;
    int distinct = 0;
    for (qsizetype i = 0; i < characters.size(); ++i) {
        QString c = characters.mid(i, 1);
        if (characters.at(i).isHighSurrogate() && i + 1 < characters.size()
            && characters.at(i + 1).isLowSurrogate())
            c = characters.mid(i++, 2);
        if (seen.contains(c))
            continue;
        seen += c;
        if (++distinct > MaxNamedCharacters)
            continue;
        const char32_t code = c.size() == 2 ? QChar::surrogateToUcs4(c.at(0), c.at(1)) : c.at(0).unicode();
        const QString hex = QStringLiteral("U+%1").arg(quint32(code), 4, 16, QLatin1Char('0')).toUpper();
        // Invisible characters are named by their code alone.
        shown << (QChar::isPrint(code) ? QStringLiteral("「%1」(%2)").arg(c, hex) : hex);
    }
    QString text = shown.join(QStringLiteral("、"));
    if (distinct > MaxNamedCharacters)
        text += QStringLiteral(" 等 %1 個字元").arg(distinct);
    return text;
}

QString folderOf(const QString& path)
{
    return QFileInfo(path).absolutePath();
}


// errno -> the words for it.
QString causeOf(int code)
{
    switch (code) {
    case ENOSPC:
    case EDQUOT:
        return messages::conditionCauseDiskFull();
    case EFBIG:
        return messages::conditionCauseTooLarge();
    case EROFS:
        return messages::conditionCauseReadOnlyMedium();
    case EACCES:
    case EPERM:
        return messages::conditionCauseNoPermission();
    case EIO:
        return messages::conditionCauseIo();
    default:
        return messages::conditionCauseOther(code, QString::fromLocal8Bit(std::strerror(code)));
    }
}

// The errors after which the folder can take no new file, while the file itself may still
// be rewritten where it lies.
bool noRoomForNewFile(int code)
{
    return code == EACCES || code == EPERM || code == ENOSPC || code == EDQUOT;
}

qint64 systemWrite(int fd, const char* data, qint64 size, qint64 offset)
{
    return ::pwrite(fd, data, std::size_t(size), off_t(offset));
}

// Writes all of `bytes` at `offset`; false with errno set when a write fails.
bool writeAll(const Writer& write, int fd, QByteArrayView bytes, qint64 offset)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        const qint64 n = write(fd, bytes.data() + done, bytes.size() - done, offset + done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0) {
            // No progress and no error: the device takes no more.
            errno = ENOSPC;
            return false;
        }
        done += n;
    }
    return true;
}

// Reads the whole regular file `fd` of `size` bytes; false with errno set on failure.
bool readAll(int fd, qint64 size, QByteArray& out)
{
    out.resize(size);
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, out.data() + done, std::size_t(size - done), off_t(done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0) {
            // The file got shorter while it was read: somebody else is writing it.
            errno = EAGAIN;
            return false;
        }
        done += n;
    }
    return true;
}


// The three ways a save goes: a new file, a new file put in place of the old one, or the old
// one rewritten in place.
struct Saver {
    const QString& path;  // as the user chose it, for the messages
    const QByteArray& bytes;
    Writer write;

    Failure failure(int code, const QString& outcome) const
    {
        return Failure{messages::conditionSaveFailed(path, causeOf(code), outcome)};
    }

    Status createNew(const QString& folder) const
    {
        const QByteArray name = QFile::encodeName(path);
        // O_EXCL: a file or a link that appeared since the check is never written through.
        Fd file(::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (file.get() < 0) {
            const int e = errno;
            if (e == EACCES || e == EPERM || e == EROFS)
                return Failure{messages::conditionFolderNotWritable(folder, causeOf(e))};
            return failure(e, messages::conditionNotCreated());
        }
        if (writeAll(write, file.get(), bytes, 0) && file.syncAndClose())
            return {};
        const int e = errno;
        ::unlink(name.constData());
        return failure(e, messages::conditionNotCreated());
    }

    Status replace(const QString& target, const struct stat& st) const
    {
        const QFileInfo targetInfo(target);
        QByteArray temp = QFile::encodeName(targetInfo.absolutePath() + QStringLiteral("/.")
                                            + targetInfo.fileName() + QStringLiteral(".XXXXXX"));
        Fd file(::mkostemp(temp.data(), O_CLOEXEC));
        if (file.get() < 0) {
            const int e = errno;
            if (noRoomForNewFile(e))
                return rewriteInPlace(target);
            return failure(e, messages::conditionKeptEarlier());
        }
        // The new file takes the old one's permissions, and its owner where we may give it.
        ::fchmod(file.get(), st.st_mode & 07777);
        if (::fchown(file.get(), st.st_uid, st.st_gid) != 0) {
            // Only root gives files away; the file then belongs to the user who saved it.
        }
        if (!writeAll(write, file.get(), bytes, 0) || !file.syncAndClose()) {
            const int e = errno;
            ::unlink(temp.constData());
            // A disk too full for a second copy may still hold the new content in place of
            // the old.
            if (e == ENOSPC || e == EDQUOT)
                return rewriteInPlace(target);
            return failure(e, messages::conditionKeptEarlier());
        }
        if (::rename(temp.constData(), QFile::encodeName(target).constData()) != 0) {
            const int e = errno;
            ::unlink(temp.constData());
            return failure(e, messages::conditionKeptEarlier());
        }
        // The new name on the disk too; a failure here changes nothing the user can act on.
        Fd dir(::open(QFile::encodeName(targetInfo.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (dir.get() >= 0)
            ::fsync(dir.get());
        return {};
    }

    Status rewriteInPlace(const QString& target) const
    {
        Fd file(::open(QFile::encodeName(target).constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat st {};
        if (file.get() < 0 || ::fstat(file.get(), &st) != 0)
            return failure(errno, messages::conditionKeptEarlier());
        if (!S_ISREG(st.st_mode))
            return Failure{messages::conditionNotRegularFile(path)};
        // The earlier bytes, to write back when a step fails.
        const qint64 oldSize = qint64(st.st_size);
        QByteArray earlier;
        if (!readAll(file.get(), oldSize, earlier))
            return failure(errno, messages::conditionKeptEarlier());

        const qint64 newSize = bytes.size();
        const QByteArrayView all(bytes);
        // Growing first: the part beyond the old end is where a full disk or a size limit
        // strikes, and cutting it off again leaves the old content whole.
        if (newSize > oldSize && !writeAll(write, file.get(), all.sliced(oldSize), oldSize)) {
            const int e = errno;
            const bool restored = ::ftruncate(file.get(), off_t(oldSize)) == 0;
            return failure(e, restored ? messages::conditionKeptEarlier() : messages::conditionMayBeIncomplete());
        }
        if (!writeAll(write, file.get(), all.first(std::min(newSize, oldSize)), 0)
            || (newSize < oldSize && ::ftruncate(file.get(), off_t(newSize)) != 0) || !file.syncAndClose()) {
            const int e = errno;
            return failure(e, restore(target, earlier) ? messages::conditionKeptEarlier()
                                                       : messages::conditionMayBeIncomplete());
        }
        return {};
    }

    // Writes the earlier bytes back over the file; true when it holds them again.
    bool restore(const QString& target, const QByteArray& earlier) const
    {
        Fd file(::open(QFile::encodeName(target).constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        return file.get() >= 0 && writeAll(write, file.get(), earlier, 0)
            && ::ftruncate(file.get(), off_t(earlier.size())) == 0 && file.syncAndClose();
    }
};
}  // namespace

QString chosenPath(const QString& folder, const QString& name)
{
    if (folder.endsWith(QLatin1Char('/')))
        return folder + name;
    return folder + QLatin1Char('/') + name;
}

bool isListedName(const QString& name)
{
    if (name.startsWith(QLatin1Char('.')))
        return false;
    return name.endsWith(QLatin1String(".txt"), Qt::CaseInsensitive)
        || name.endsWith(QLatin1String(".set"), Qt::CaseInsensitive);
}

QString textFromBytes(QByteArrayView bytes)
{
    // CR is below every byte of a two-byte code, so splitting after decoding finds the
    // same line ends as splitting the bytes would.
    const QString decoded = codepage::decode(bytes);
    QString text;
    text.reserve(decoded.size() + decoded.size() / 16 + 2);
    qsizetype pos = 0;
    const qsizetype n = decoded.size();
    while (pos < n) {
        qsizetype end = decoded.indexOf(QChar(Cr), pos);
        if (end < 0)
            end = n;
        text += QStringView(decoded).sliced(pos, end - pos);
        text += CrLf;
        pos = end + 1;
        if (end < n && pos < n && decoded.at(pos) == QChar(Lf))
            ++pos;
    }
    return text;
}

Result<QByteArray> bytesFromText(QStringView text, const QString& path)
{
    QString whole = text.toString();
    whole += CrLf;
    codepage::Encoded encoded = codepage::encode(whole);
    if (!encoded.unrepresentable.isEmpty())
        return Failure{messages::conditionUnrepresentable(path, describeCharacters(encoded.unrepresentable))};
    return std::move(encoded.bytes);
}

Result<QString> load(const QString& path)
{
    const QFileInfo info(path);
    if (info.isDir())
        return Failure{messages::conditionIsFolder(path)};
    if (!info.exists())
        return Failure{messages::conditionMissing(path)};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Failure{messages::conditionUnreadable(path, file.errorString())};
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return Failure{messages::conditionUnreadable(path, file.errorString())};
    return textFromBytes(bytes);
}

Status save(const QString& path, const QString& text, const Writer& writer)
{
    const QFileInfo info(path);
    if (info.isDir())
        return Failure{messages::conditionIsFolder(path)};
    if (info.exists()) {
        // Root may write anything; a file whose mode bits let nobody write is read-only all
        // the same. (The "user" bits are worked out for this process, so they are left out.)
        constexpr auto AnyWrite = QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
        if (!(info.permissions() & AnyWrite) || !info.isWritable())
            return Failure{messages::conditionReadOnly(path)};
    }
    const QString folder = folderOf(path);
    if (!QFileInfo(folder).isDir())
        return Failure{messages::conditionFolderMissing(folder)};

    const Result<QByteArray> bytes = bytesFromText(text, path);
    if (!bytes)
        return Failure{bytes.error()};

    const Saver saver{path, *bytes, writer ? writer : Writer(systemWrite)};
    if (!info.exists())
        return saver.createNew(folder);
    // A link is followed: the file it points to gets the new content.
    const QString target = info.canonicalFilePath();
    struct stat st {};
    if (::stat(QFile::encodeName(target).constData(), &st) != 0)
        return saver.failure(errno, messages::conditionKeptEarlier());
    if (!S_ISREG(st.st_mode))
        return Failure{messages::conditionNotRegularFile(path)};
    return saver.replace(target, st);
}

QString editorTextFromText(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c == Cr) {
            if (i + 1 < text.size() && text.at(i + 1) == QChar(Lf))
                ++i;
            out += QChar(Lf);
        } else if (c == Lf) {
            out += QChar(LfSymbol);
        } else {
            out += QChar(c);
        }
    }
    return out;
}

QString textFromEditorLines(const QStringList& lines)
{
    QString text = lines.join(CrLf);
    text.replace(QChar(LineSeparator), CrLf);
    text.replace(QChar(LfSymbol), QChar(Lf));
    return text;
}

}  // namespace orlemis::search::conditionfile
