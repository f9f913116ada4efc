#include "makestore.h"

#include "htmltext.h"
#include "poetryrecords.h"
#include "storewriter.h"

#include "search/base/codepage.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QRegularExpression>

namespace orlemis::makestore {

using search::Failure;
using search::Result;
using search::Status;

namespace {

constexpr qsizetype kMinRecordBytes = 4 * 1024;
constexpr qsizetype kMaxRecordBytes = 100 * 1024;

// One part of the package: where its files are and how they become records.
struct Part {
    const char* folder; // in the package
    const char* filter; // file names taken
    const char* collection; // the subject's first word
    const char* store; // folder of its documents in the store
};

const Part kParts[] = {
    { "quantangshi", "^poet\\.tang\\.\\d+\\.json$", "全唐詩", "tang" },
    { "yudingquantangshi/json", "^\\d+\\.json$", "御定全唐詩", "yuding" },
    { "sishuwujing", "\\.json$", "四書", "sishu" },
    { "mengxue", "\\.json$", "蒙學", "mengxue" },
};

// Names for the books whose files carry no title of their own.
QString bookName(const QString& baseName)
{
    if (baseName == u"daxue")
        return QStringLiteral("大學");
    if (baseName == u"zhongyong")
        return QStringLiteral("中庸");
    if (baseName == u"mengzi")
        return QStringLiteral("孟子");
    return baseName;
}

Result<QJsonValue> readJson(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Failure { QStringLiteral("無法讀取檔案：%1（%2）").arg(path, file.errorString()) };
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError)
        return Failure { QStringLiteral("檔案不是有效的 JSON：%1（%2）").arg(path, error.errorString()) };
    return doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
}

// The part's files in their natural order ("poet.tang.2000" before "poet.tang.10000").
QStringList partFiles(const QString& folder, const QString& filter)
{
    const QRegularExpression taken(filter);
    static const QRegularExpression digits(QStringLiteral("\\d+"));
    QList<std::pair<QString, QString>> keyed; // (name with its numbers padded, name)
    for (const QString& name : QDir(folder).entryList(QDir::Files)) {
        if (!taken.match(name).hasMatch())
            continue;
        QString key;
        qsizetype last = 0;
        for (const QRegularExpressionMatch& m : digits.globalMatch(name)) {
            key += name.mid(last, m.capturedStart() - last) + m.captured().rightJustified(12, u'0');
            last = m.capturedEnd();
        }
        keyed.append({ key + name.mid(last), name });
    }
    std::sort(keyed.begin(), keyed.end());
    QStringList names;
    for (const auto& [key, name] : keyed)
        names.append(name);
    return names;
}

// A document and its records' folder for each copy: "docs/medical/shanghanlun" and
// so on.
QString copyFolder(int copy, const QString& folder)
{
    const QString docs = copy == 1 ? QStringLiteral("docs") : QStringLiteral("docs%1").arg(copy);
    return docs + u'/' + folder;
}

Result<QList<Record>> partRecords(const QString& source, const Part& part, QStringList& warnings)
{
    const QString folder = QDir(source).filePath(QString::fromUtf8(part.folder));
    if (!QFileInfo(folder).isDir())
        return Failure { QStringLiteral("來源資料夾中找不到 %1：%2").arg(part.folder, folder) };
    QList<QJsonValue> tangFiles;
    QList<Work> works;
    for (const QString& name : partFiles(folder, QString::fromUtf8(part.filter))) {
        const QString path = QDir(folder).filePath(name);
        Result<QJsonValue> json = readJson(path);
        if (!json)
            return Failure { json.error() };
        if (!isTraditional(allText(*json))) {
            warnings.append(QStringLiteral("略過簡體字檔案：%1").arg(path));
            continue;
        }
        if (part.store == std::string_view("tang"))
            tangFiles.append(*json);
        else if (part.store == std::string_view("yuding"))
            works.append(volumeWork(*json));
        else
            works.append(bookWork(*json, bookName(QFileInfo(name).completeBaseName())));
    }
    if (!tangFiles.isEmpty())
        works = poetsFromPoems(tangFiles);
    // Poets with a few poems share a volume; books and the imperial volumes stay whole.
    const qsizetype minBytes = part.store == std::string_view("tang") ? kMinRecordBytes : 0;
    return packWorks(QString::fromUtf8(part.collection), works, minBytes, kMaxRecordBytes);
}

// A fixed, seedable stream of numbers (splitmix64): the same seed gives the same dates.
class Dates {
public:
    explicit Dates(quint64 seed)
        : m_state(seed)
    { }
    // A time within 2008-01-01 .. 2015-12-31.
    QString next()
    {
        quint64 z = (m_state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        z ^= z >> 31;
        static const QDateTime start(QDate(2008, 1, 1), QTime(0, 0), Qt::UTC);
        constexpr quint64 span = 8ULL * 365 * 24 * 3600;
        return start.addSecs(qint64(z % span)).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }

private:
    quint64 m_state;
};

Status writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()
        || !file.flush())
        return Failure { QStringLiteral("無法寫入檔案：%1（%2）").arg(path, file.errorString()) };
    return {};
}

Status refuseExisting(const QString& database, bool replace)
{
    if (!replace && QFileInfo::exists(database))
        return Failure { QStringLiteral("資料庫檔案已經存在：%1（要取代它請加上 --replace）").arg(database) };
    return {};
}

// The escapes of bytes that did not decode can be no part of UTF-8 text.
QString withoutEscapes(QString text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool paired = i > 0 && text[i - 1].isHighSurrogate();
        if (!paired && search::codepage::escapedByte(text[i].unicode()) >= 0)
            text[i] = QChar::ReplacementCharacter;
    }
    return text;
}

// The medical books, one record and one document per chapter, each copy in its own
// docs folder. The dates come from a stream of their own, so the poems' rows are the
// same with or without the books.
Status writeBooks(const PoetryOptions& options, StoreWriter& writer, Summary& summary)
{
    Result<QList<Book>> books = readBooks(options.medical, summary.warnings);
    if (!books)
        return Failure { books.error() };
    Dates dates(options.seed ^ 0x6D65646963616CULL);
    for (const Book& book : *books) {
        for (int copy = 1; copy <= options.copies; ++copy) {
            const QString folder = copyFolder(copy, QStringLiteral("medical/") + book.folder);
            if (!QDir(options.store).mkpath(folder))
                return Failure { QStringLiteral("無法建立資料夾：%1").arg(folder) };
        }
        int number = 0;
        for (const Section& chapter : book.chapters) {
            ++number;
            const Record record { book.name + u' ' + chapter.heading,
                { Section { QString(), QString(), chapter.paragraphs } } };
            const QString html = recordHtml(record);
            const QByteArray bytes = encodeHtml(html);
            const QString content = htmlToPlainText(html);
            const QString file = QStringLiteral("%1.htm").arg(number, 3, 10, QChar(u'0'));
            for (int copy = 1; copy <= options.copies; ++copy) {
                const QString relative
                    = copyFolder(copy, QStringLiteral("medical/") + book.folder) + u'/' + file;
                if (Status s = writeFile(QDir(options.store).filePath(relative), bytes); !s)
                    return s;
                QString htm = relative;
                htm.replace(u'/', u'\\');
                if (Status s = writer.add(record.subject, htm, content, dates.next()); !s)
                    return s;
                ++summary.records;
                summary.contentBytes += content.toUtf8().size();
                summary.documentBytes += bytes.size();
            }
        }
    }
    return {};
}

} // namespace

Result<QList<Book>> readBooks(const QString& folder, QStringList& warnings)
{
    if (!QFileInfo(folder).isDir())
        return Failure { QStringLiteral("找不到醫書資料夾：%1").arg(folder) };
    static const QRegularExpression name(QStringLiteral("^(?:\\d+-)?([a-z0-9_]+)\\.txt$"));
    QList<Book> books;
    for (const QString& file : partFiles(folder, QStringLiteral("\\.txt$"))) {
        const QString path = QDir(folder).filePath(file);
        const QRegularExpressionMatch m = name.match(file);
        if (!m.hasMatch())
            return Failure {
                QStringLiteral("醫書檔名須為小寫英文字母與數字（可加編號，如 04-shanghanlun.txt）：%1").arg(path)
            };
        QFile in(path);
        if (!in.open(QIODevice::ReadOnly))
            return Failure { QStringLiteral("無法讀取檔案：%1（%2）").arg(path, in.errorString()) };
        const QString text = QString::fromUtf8(in.readAll());
        if (!isTraditional(text)) {
            warnings.append(QStringLiteral("略過簡體字檔案：%1").arg(path));
            continue;
        }
        Result<Book> book = parseBook(text, m.captured(1));
        if (!book)
            return Failure { QStringLiteral("%1：%2").arg(path, book.error()) };
        books.append(*book);
    }
    if (books.isEmpty())
        return Failure { QStringLiteral("醫書資料夾中沒有任何書檔（*.txt）：%1").arg(folder) };
    return books;
}

Status copyStorePages(const QString& store, bool overwrite)
{
    const struct {
        const char* resource;
        const char* target;
    } pages[] = { { ":/store/Help.htm", "Help.htm" }, { ":/store/demo/index.htm", "demo/index.htm" } };
    for (const auto& page : pages) {
        const QString target = QDir(store).filePath(QString::fromUtf8(page.target));
        if (!overwrite && QFileInfo::exists(target))
            continue;
        QFile resource(QString::fromUtf8(page.resource));
        if (!resource.open(QIODevice::ReadOnly))
            return Failure { QStringLiteral("程式缺少內建頁面：%1").arg(page.resource) };
        QDir().mkpath(QFileInfo(target).path());
        if (Status s = writeFile(target, resource.readAll()); !s)
            return s;
    }
    return {};
}

Result<Summary> makePoetryStore(const PoetryOptions& options)
{
    if (options.copies < 1)
        return Failure { QStringLiteral("複本數必須至少是 1") };
    const QString database = QDir(options.store).filePath(QStringLiteral("jst.mdb"));
    if (Status s = refuseExisting(database, options.replace); !s)
        return Failure { s.error() };
    if (!QDir().mkpath(options.store))
        return Failure { QStringLiteral("無法建立資料夾：%1").arg(options.store) };

    Summary summary;
    StoreWriter writer(database);
    if (Status s = writer.open(); !s)
        return Failure { s.error() };
    if (!options.medical.isEmpty()) {
        if (Status s = writeBooks(options, writer, summary); !s)
            return Failure { s.error() };
    }
    Dates dates(options.seed);
    for (const Part& part : kParts) {
        Result<QList<Record>> records = partRecords(options.source, part, summary.warnings);
        if (!records)
            return Failure { records.error() };
        for (int copy = 1; copy <= options.copies; ++copy) {
            const QString docs = copy == 1 ? QStringLiteral("docs") : QStringLiteral("docs%1").arg(copy);
            const QString relativeFolder = docs + u'/' + QString::fromUtf8(part.store);
            if (!QDir(options.store).mkpath(relativeFolder))
                return Failure { QStringLiteral("無法建立資料夾：%1").arg(relativeFolder) };
        }
        int number = 0;
        for (const Record& record : *records) {
            ++number;
            const QString html = recordHtml(record);
            const QByteArray bytes = encodeHtml(html);
            const QString content = htmlToPlainText(html);
            const QString file = QStringLiteral("%1/%2.htm").arg(part.store).arg(number, 4, 10, QChar(u'0'));
            // The rows of this volume: the volume itself, or each of its sections.
            QList<std::pair<QString, QString>> rows;
            if (options.perSection) {
                for (const Section& section : record.sections) {
                    const Record one { record.subject, { section } };
                    rows.append({ record.subject + u' ' + section.heading, htmlToPlainText(recordHtml(one)) });
                }
            } else {
                rows.append({ record.subject, content });
            }
            for (int copy = 1; copy <= options.copies; ++copy) {
                const QString docs = copy == 1 ? QStringLiteral("docs") : QStringLiteral("docs%1").arg(copy);
                const QString relative = docs + u'/' + file;
                if (Status s = writeFile(QDir(options.store).filePath(relative), bytes); !s)
                    return Failure { s.error() };
                QString htm = relative;
                htm.replace(u'/', u'\\');
                for (const auto& [subject, text] : rows) {
                    if (Status s = writer.add(subject, htm, text, dates.next()); !s)
                        return Failure { s.error() };
                    ++summary.records;
                    summary.contentBytes += text.toUtf8().size();
                }
                summary.documentBytes += bytes.size();
            }
        }
    }
    if (Status s = writer.finish(); !s)
        return Failure { s.error() };
    if (Status s = copyStorePages(options.store, true); !s)
        return Failure { s.error() };
    return summary;
}

Result<Summary> makeDocumentsStore(const DocumentsOptions& options)
{
    const QFileInfo sourceInfo(options.source);
    if (!sourceInfo.isDir())
        return Failure { QStringLiteral("找不到文件資料夾：%1").arg(options.source) };
    const QString database = options.database.isEmpty()
        ? QDir(options.source).filePath(QStringLiteral("jst.mdb"))
        : options.database;
    if (Status s = refuseExisting(database, options.replace); !s)
        return Failure { s.error() };
    const QDir store(QFileInfo(database).absolutePath());

    // The documents, in a fixed order. The program's own pages and its scratch folder in the
    // store folder are no documents of the user.
    QStringList files;
    QDirIterator it(sourceInfo.absoluteFilePath(), { QStringLiteral("*.htm"), QStringLiteral("*.html") },
        QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = store.relativeFilePath(path);
        const QString lower = relative.toLower();
        if (lower == u"help.htm" || lower.startsWith(u"demo/") || lower.startsWith(u"tmp/")
            || relative.contains(QStringLiteral("/.")) || relative.startsWith(u'.'))
            continue;
        files.append(path);
    }
    std::sort(files.begin(), files.end());
    if (files.isEmpty())
        return Failure {
            QStringLiteral("資料夾中沒有任何 HTML 文件（*.htm、*.html）：%1").arg(options.source)
        };

    Summary summary;
    StoreWriter writer(database);
    if (Status s = writer.open(); !s)
        return Failure { s.error() };
    for (const QString& path : files) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            summary.warnings.append(
                QStringLiteral("無法讀取，已略過：%1（%2）").arg(path, file.errorString()));
            continue;
        }
        const QByteArray bytes = file.readAll();
        const QString html = decodeDocument(bytes);
        QString subject = withoutEscapes(htmlTitle(html));
        if (subject.isEmpty())
            subject = QFileInfo(path).completeBaseName();
        const QString content = withoutEscapes(htmlToPlainText(html));
        QString htm = store.relativeFilePath(path);
        htm.replace(u'/', u'\\');
        const QString date = QFileInfo(path).lastModified().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (Status s = writer.add(subject, htm, content, date); !s)
            return Failure { s.error() };
        ++summary.records;
        summary.contentBytes += content.toUtf8().size();
        summary.documentBytes += bytes.size();
    }
    if (Status s = writer.finish(); !s)
        return Failure { s.error() };
    if (Status s = copyStorePages(store.path(), false); !s)
        return Failure { s.error() };
    return summary;
}

} // namespace orlemis::makestore
