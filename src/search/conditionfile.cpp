#include "conditionfile.h"

#include "codepage.h"
#include "messages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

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

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return Failure{messages::conditionFolderNotWritable(folder, file.errorString())};
    const qint64 written = writer ? writer(file, *bytes) : file.write(*bytes);
    if (written != bytes->size() || file.error() != QFileDevice::NoError) {
        const bool full = file.error() == QFileDevice::ResourceError;
        const QString cause = file.errorString();
        file.cancelWriting();
        return Failure{full ? messages::conditionDiskFull(path) : messages::conditionWriteFailed(path, cause)};
    }
    if (!file.commit()) {
        if (file.error() == QFileDevice::ResourceError)
            return Failure{messages::conditionDiskFull(path)};
        return Failure{messages::conditionWriteFailed(path, file.errorString())};
    }
    return {};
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
