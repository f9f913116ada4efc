#include "poetryrecords.h"

#include "htmltext.h"

#include "search/base/codepage.h"
#include "search/base/utf8.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>

namespace orlemis::makestore {

namespace {

qsizetype utf8Size(QStringView text)
{
    qsizetype n = 0;
    for (QChar c : text)
        n += c.isSurrogate() ? 2 : qsizetype(search::utf8Length(c.unicode()));  // a pair: 4
    return n;
}

qsizetype sectionSize(const Section& s)
{
    qsizetype n = utf8Size(s.heading) + utf8Size(s.byline);
    for (const QString& p : s.paragraphs)
        n += utf8Size(p);
    return n;
}

qsizetype sectionsSize(const QList<Section>& sections)
{
    qsizetype n = 0;
    for (const Section& s : sections)
        n += sectionSize(s);
    return n;
}

QStringList strings(const QJsonValue& value)
{
    QStringList out;
    if (value.isString()) {
        if (!value.toString().trimmed().isEmpty())
            out.append(value.toString());
    } else if (value.isArray()) {
        for (const QJsonValue& v : value.toArray())
            out.append(strings(v));
    }
    return out;
}

// "甲" ; "甲、乙" ; "甲、乙、丙" ; "甲等四家"
QString namesOf(const QStringList& names)
{
    if (names.size() <= 3)
        return names.join(u'、');
    return names.first() + u'等' + chineseNumber(int(names.size())) + u'家';
}

void walkBook(const QJsonValue& value, Work& work)
{
    if (value.isString()) {
        if (value.toString().trimmed().isEmpty())
            return;
        if (work.sections.isEmpty())
            work.sections.append(Section { work.name, {}, {} });
        work.sections.last().paragraphs.append(value.toString());
    } else if (value.isArray()) {
        for (const QJsonValue& v : value.toArray())
            walkBook(v, work);
    } else if (value.isObject()) {
        const QJsonObject o = value.toObject();
        for (const char* key : { "title", "chapter", "type" }) {
            if (o.value(QLatin1String(key)).isString()) {
                QString byline = o.value("author").toString();
                if (const QString source = o.value("source").toString(); !source.isEmpty())
                    byline += (byline.isEmpty() ? "《" : " 《") + source + "》";
                work.sections.append(Section { o.value(QLatin1String(key)).toString(), byline, {} });
                break;
            }
        }
        for (const char* key :
            { "abstract", "preface", "biography", "desc", "paragraphs", "content", "notes" })
            walkBook(o.value(QLatin1String(key)), work);
    }
}

// Sections no larger than `limit`, a longer one cut between paragraphs.
QList<Section> cutLongSections(const QList<Section>& sections, qsizetype limit)
{
    QList<Section> out;
    for (const Section& s : sections) {
        if (sectionSize(s) <= limit) {
            out.append(s);
            continue;
        }
        Section part { s.heading, s.byline, {} };
        qsizetype size = 0;
        for (const QString& p : s.paragraphs) {
            if (size > 0 && size + utf8Size(p) > limit) {
                out.append(part);
                part = Section { s.heading, {}, {} };
                size = 0;
            }
            part.paragraphs.append(p);
            size += utf8Size(p);
        }
        out.append(part);
    }
    return out;
}

// The sections split into `parts` runs of about equal size: each section goes to the part
// in which its middle falls.
QList<QList<Section>> splitEvenly(const QList<Section>& sections, int parts)
{
    const qsizetype total = qMax<qsizetype>(1, sectionsSize(sections));
    QList<QList<Section>> out(parts);
    qsizetype before = 0;
    for (const Section& s : sections) {
        const qsizetype size = sectionSize(s);
        out[qMin<qsizetype>(parts - 1, (before + size / 2) * parts / total)].append(s);
        before += size;
    }
    out.removeIf([](const QList<Section>& part) { return part.isEmpty(); });
    return out;
}

bool representable(char32_t c)
{
    thread_local QHash<char32_t, bool> known;
    if (const auto it = known.constFind(c); it != known.constEnd())
        return *it;
    bool ok = !(c >= 0xD800 && c <= 0xDFFF);
    if (ok) {
        const QString text = QString::fromUcs4(&c, 1);
        const search::codepage::Encoded e = search::codepage::encode(text);
        ok = e.unrepresentable.isEmpty() && search::codepage::decode(e.bytes) == text;
    }
    known.insert(c, ok);
    return ok;
}

} // namespace

search::Result<Book> parseBook(QStringView text, const QString& folder)
{
    using search::Failure;
    Book book { QString(), folder, {} };
    if (text.startsWith(QChar(0xFEFF)))
        text = text.mid(1);
    int lineNumber = 0;
    for (QStringView line : text.split(u'\n')) {
        ++lineNumber;
        line = line.trimmed();
        if (line.isEmpty())
            continue;
        if (book.name.isEmpty()) {
            if (!line.startsWith(u"# ") || line.mid(2).trimmed().isEmpty())
                return Failure { QStringLiteral("第 %1 行：書檔須以「# 書名」開頭").arg(lineNumber) };
            book.name = line.mid(2).trimmed().toString();
        } else if (line.startsWith(u"## ")) {
            if (!book.chapters.isEmpty() && book.chapters.last().paragraphs.isEmpty())
                return Failure { QStringLiteral("第 %1 行：上一篇「%2」沒有內文")
                        .arg(lineNumber)
                        .arg(book.chapters.last().heading) };
            const QString heading = line.mid(3).trimmed().toString();
            if (heading.isEmpty())
                return Failure { QStringLiteral("第 %1 行：篇名是空的").arg(lineNumber) };
            book.chapters.append(Section { heading, QString(), {} });
        } else if (line.startsWith(u'#')) {
            return Failure { QStringLiteral("第 %1 行：只認得「# 書名」與「## 篇名」兩種標題").arg(lineNumber) };
        } else {
            if (book.chapters.isEmpty())
                return Failure { QStringLiteral("第 %1 行：第一個「## 篇名」之前有內文").arg(lineNumber) };
            book.chapters.last().paragraphs.append(line.toString());
        }
    }
    if (book.name.isEmpty())
        return Failure { QStringLiteral("書檔是空的") };
    if (book.chapters.isEmpty())
        return Failure { QStringLiteral("書中沒有任何「## 篇名」") };
    if (book.chapters.last().paragraphs.isEmpty())
        return Failure {
            QStringLiteral("最後一篇「%1」沒有內文").arg(book.chapters.last().heading)
        };
    return book;
}

QString chineseNumber(int n)
{
    static const QString digits = QStringLiteral("零一二三四五六七八九");
    static const QString units[]
        = { QString(), QStringLiteral("十"), QStringLiteral("百"), QStringLiteral("千") };
    if (n <= 0 || n >= 10000)
        return QString::number(n);
    if (n < 20 && n >= 10) // 十, 十二: no leading 一
        return QStringLiteral("十") + (n % 10 ? QString(digits[n % 10]) : QString());
    QString out;
    bool zero = false;
    for (int power = 3; power >= 0; --power) {
        const int scale = power == 3 ? 1000 : power == 2 ? 100 : power == 1 ? 10 : 1;
        const int d = n / scale % 10;
        if (d == 0) {
            zero = !out.isEmpty();
            continue;
        }
        if (zero)
            out += digits[0];
        zero = false;
        out += digits[d] + units[power];
    }
    return out;
}

bool isTraditional(QStringView text)
{
    static const QString simplified = QStringLiteral(
        "为这个们说国来时会发对长东见马鸟门间实学问无与书车风龙阳开关归飞乐还过处声头岁语诗红华兴觉听远");
    static const QString traditional = QStringLiteral(
        "為這個們說國來時會發對長東見馬鳥門間實學問無與書車風龍陽開關歸飛樂還過處聲頭歲語詩紅華興覺聽遠");
    qsizetype s = 0;
    qsizetype t = 0;
    for (QChar c : text) {
        if (c.unicode() < 0x4E00)
            continue;
        if (simplified.contains(c))
            ++s;
        else if (traditional.contains(c))
            ++t;
    }
    // Traditional texts carry a few stray Simplified forms; Simplified texts carry them all.
    return s * 20 <= s + t;
}

QString allText(const QJsonValue& value)
{
    QString out;
    if (value.isString()) {
        out = value.toString();
    } else if (value.isArray()) {
        for (const QJsonValue& v : value.toArray())
            out += allText(v);
    } else if (value.isObject()) {
        const QJsonObject o = value.toObject();
        for (auto it = o.begin(); it != o.end(); ++it)
            out += allText(it.value());
    }
    return out;
}

QList<Work> poetsFromPoems(const QList<QJsonValue>& files)
{
    QList<Work> poets;
    QHash<QString, qsizetype> index;
    for (const QJsonValue& file : files) {
        for (const QJsonValue& v : file.toArray()) {
            const QJsonObject poem = v.toObject();
            const QString author = poem.value("author").toString().trimmed();
            const QString name = author.isEmpty() ? QStringLiteral("無名氏") : author;
            auto it = index.constFind(name);
            if (it == index.constEnd()) {
                it = index.insert(name, poets.size());
                poets.append(Work { name, {} });
            }
            poets[*it].sections.append(
                Section { poem.value("title").toString(), name, strings(poem.value("paragraphs")) });
        }
    }
    return poets;
}

Work volumeWork(const QJsonValue& file)
{
    Work work;
    QStringList authors;
    for (const QJsonValue& v : file.toArray()) {
        const QJsonObject poem = v.toObject();
        const QString author = poem.value("author").toString();
        if (!authors.contains(author)) {
            authors.append(author);
            const QStringList biography = strings(poem.value("biography"));
            if (!biography.isEmpty())
                work.sections.append(Section { author, {}, biography });
        }
        work.sections.append(Section { poem.value("title").toString(), author,
            strings(poem.value("paragraphs")) + strings(poem.value("notes")) });
    }
    work.name = namesOf(authors);
    return work;
}

Work bookWork(const QJsonValue& file, const QString& fallbackName)
{
    Work work;
    work.name = file.isObject() && file.toObject().value("title").isString()
        ? file.toObject().value("title").toString()
        : fallbackName;
    walkBook(file, work);
    return work;
}

QList<Record> packWorks(
    const QString& collection, const QList<Work>& works, qsizetype minBytes, qsizetype maxBytes)
{
    QList<Record> records;
    auto add = [&](const QString& name, const QList<Section>& sections) {
        const QString volume = QStringLiteral(" 卷") + chineseNumber(int(records.size()) + 1) + u' ';
        records.append(Record { collection + volume + name, sections });
    };
    QStringList groupNames;
    QList<Section> group;
    auto flushGroup = [&] {
        if (!group.isEmpty())
            add(namesOf(groupNames), group);
        groupNames.clear();
        group.clear();
    };
    for (const Work& work : works) {
        const qsizetype size = sectionsSize(work.sections);
        if (size < minBytes) {
            groupNames.append(work.name);
            group.append(work.sections);
            if (sectionsSize(group) >= minBytes)
                flushGroup();
            continue;
        }
        if (size <= maxBytes) {
            add(work.name, work.sections);
            continue;
        }
        const int parts = int((size + maxBytes - 1) / maxBytes);
        const QList<QList<Section>> split = splitEvenly(cutLongSections(work.sections, maxBytes / 2), parts);
        for (qsizetype i = 0; i < split.size(); ++i)
            add(work.name + u'（' + chineseNumber(int(i) + 1) + u'）', split[i]);
    }
    flushGroup();
    return records;
}

QString recordHtml(const Record& record)
{
    const QString subject = escapeHtml(record.subject);
    QString html = QStringLiteral("<!DOCTYPE html>\r\n<html>\r\n<head>\r\n<meta charset=\"big5\">\r\n"
                                  "<title>%1</title>\r\n</head>\r\n<body>\r\n<h1>%1</h1>\r\n")
                       .arg(subject);
    for (const Section& s : record.sections) {
        if (!s.heading.isEmpty())
            html += QStringLiteral("<h2>%1</h2>\r\n").arg(escapeHtml(s.heading));
        if (!s.byline.isEmpty())
            html += QStringLiteral("<p class=\"byline\">%1</p>\r\n").arg(escapeHtml(s.byline));
        for (const QString& p : s.paragraphs)
            html += QStringLiteral("<p>%1</p>\r\n").arg(escapeHtml(p));
    }
    html += QStringLiteral("</body>\r\n</html>\r\n");
    return html;
}

QByteArray encodeHtml(QStringView html)
{
    QString safe;
    safe.reserve(html.size() + html.size() / 8);
    const QList<uint> codes = html.toUcs4();
    for (const uint c : codes) {
        if (c < 0x80 || representable(c)) {
            if (QChar::requiresSurrogates(c)) {
                safe.append(QChar::highSurrogate(c));
                safe.append(QChar::lowSurrogate(c));
            } else {
                safe.append(QChar(c));
            }
        } else
            safe.append(QStringLiteral("&#%1;").arg(c));
    }
    return search::codepage::encode(safe).bytes;
}

} // namespace orlemis::makestore
