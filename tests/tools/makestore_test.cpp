#include <support/filebytes.h>

#include <htmltext.h>
#include <makestore.h>
#include <poetryrecords.h>

#include "search/base/codepage.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

using namespace orlemis::makestore;
namespace codepage = orlemis::search::codepage;
using orlemis::testing::writeBytes;

namespace {

struct Row {
    QString subject, htm, content, date;
};

QList<Row> readRows(const QString& database)
{
    QList<Row> rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(database).constData(), &db, SQLITE_OPEN_READONLY, nullptr)
        != SQLITE_OK) {
        sqlite3_close(db);
        return rows;
    }
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(
        db, "SELECT subject, htm, content, date FROM maindata ORDER BY rowid", -1, &st, nullptr);
    auto text
        = [&](int i) { return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, i))); };
    while (st && sqlite3_step(st) == SQLITE_ROW)
        rows.append(Row { text(0), text(1), text(2), text(3) });
    sqlite3_finalize(st);
    sqlite3_close(db);
    return rows;
}

void writeJson(const QString& path, const char* json)
{
    QJsonParseError error;
    QJsonDocument::fromJson(json, &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    QVERIFY(writeBytes(path, json));
}

QString rowsText(const QList<Row>& rows)
{
    QStringList lines;
    for (const Row& r : rows)
        lines << r.subject + u'|' + r.htm + u'|' + r.content + u'|' + r.date;
    return lines.join(u'\n');
}

// A package folder with one file of each part, a Song file that must stay out and a
// Simplified book that must be left out. 𠀀 (U+20000) is outside the code page.
void makeFakePoetry(const QString& dist)
{
    writeJson(dist + "/quantangshi/poet.tang.0.json", R"([
        {"author": "太宗皇帝", "title": "帝京篇", "paragraphs": ["秦川雄帝宅，函谷壯皇居。"]},
        {"author": "王績", "title": "野望", "paragraphs": ["東皋薄暮望，徙倚欲何依。𠀀"]},
        {"author": "太宗皇帝", "title": "飲馬長城窟行", "paragraphs": ["塞外悲風切，交河冰已結。"]}])");
    // Files are read in the order of their numbers: 2 before 10.
    writeJson(dist + "/quantangshi/poet.tang.10.json",
        R"([{"author": "李白", "title": "靜夜思", "paragraphs": ["床前明月光。"]}])");
    writeJson(dist + "/quantangshi/poet.tang.2.json",
        R"([{"author": "杜甫", "title": "春望", "paragraphs": ["國破山河在。"]}])");
    writeJson(dist + "/quantangshi/poet.song.0.json",
        R"([{"author": "宋人", "title": "宋詩", "paragraphs": ["不該出現。"]}])");
    writeJson(dist + "/yudingquantangshi/json/001.json", R"([
        {"title": "帝京篇十首", "author": "李世民", "biography": "帝姓李氏。", "paragraphs": ["綺殿千尋起。"],
         "notes": [], "volume": "卷一", "no#": 1}])");
    writeJson(dist + "/sishuwujing/daxue.json",
        R"({"chapter": "大學", "paragraphs": ["大學之道，在明明德，在親民。"]})");
    writeJson(dist + "/mengxue/sanzijing.json",
        R"({"title": "三字經", "author": "王應麟", "paragraphs": ["人之初，性本善。"]})");
    writeJson(dist + "/mengxue/simplified.json",
        R"({"title": "简体", "paragraphs": ["这个时候，为国发书，学问无边，东风马鸟。"]})");
}

// A medical folder: two books given out of their order, and a Simplified one.
void makeFakeBooks(const QString& folder)
{
    QVERIFY(writeBytes(folder + "/02-shanghanlun.txt",
        QString("# 傷寒論\n\n## 辨太陽病脈證並治上第五\n\n太陽之為病，脈浮，頭項強痛而惡寒。\n\n"
                "太陽中風，陽浮而陰弱，鼻鳴乾嘔者，桂枝湯主之。\r\n桂枝湯方\n\n"
                "## 辨陽明病脈證並治第八\n陽明之為病，胃家實是也。\n")
            .toUtf8()));
    QVERIFY(writeBytes(folder + "/01-suwen.txt",
        QString("\uFEFF# 黃帝內經素問\n## 上古天真論篇第一\n昔在黃帝，生而神靈。\n").toUtf8()));
    QVERIFY(writeBytes(folder + "/03-jianti.txt",
        QString("# 简体\n## 第一\n这个时候，为国发书，学问无边，东风马鸟。\n").toUtf8()));
}

QList<Row> rowsUnder(const QList<Row>& rows, const QString& prefix)
{
    QList<Row> under;
    for (const Row& r : rows)
        if (r.htm.startsWith(prefix))
            under.append(r);
    return under;
}

} // namespace

class MakeStoreTest : public QObject {
    Q_OBJECT
private slots:
    void plainText_data();
    void plainText();
    void decodesDocuments();
    void chineseNumbers_data();
    void chineseNumbers();
    void tellsTraditionalFromSimplified();
    void packsPoetsIntoVolumes();
    void encodesOutsideCodePageAsReferences();
    void makesPoetryStore();
    void poetryStoreCopiesAndSeed();
    void makesDocumentsStore();
    void refusesToReplaceAStore();
    void parsesBooks();
    void refusesMalformedBooks_data();
    void refusesMalformedBooks();
    void makesStoreWithMedicalBooks();
    void sampleSourcesHoldTheMedicalBooks();
};

void MakeStoreTest::plainText_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("text");
    QTest::newRow("blocks become lines") << "<p>甲</p><p>乙<br>丙</p>"
                                         << "甲\r\n乙\r\n丙";
    QTest::newRow("white space folds, lines trimmed") << "<p>  a \n\t b  </p>"
                                                      << "a b";
    QTest::newRow("inline tags join") << "<p>發<b>熱</b>頭<span class='x'>痛</span></p>"
                                      << "發熱頭痛";
    QTest::newRow("entities") << "<p>&lt;a&gt; &amp; &#20013;&#x91AB; &quot;</p>"
                              << "<a> & 中醫 \"";
    QTest::newRow("astral reference") << "&#131072;" << QString::fromUcs4(U"\U00020000");
    QTest::newRow("unknown entity stays") << "a &bogus; &#xZZ; & b"
                                          << "a &bogus; &#xZZ; & b";
    QTest::newRow("head, script, style and comments dropped")
        << "<html><head><title>題</title><style>p{}</style></head><body><script>var a='<p>';</script>"
           "<!-- <p>註</p> -->正文</body></html>"
        << "正文";
    QTest::newRow("a lone < is text") << "1 < 2 <3"
                                      << "1 < 2 <3";
    QTest::newRow("> inside a quoted attribute") << "<a title=\"x>y\">連結</a>"
                                                 << "連結";
    QTest::newRow("ideographic space kept") << "<p>\u3000甲</p>"
                                            << "\u3000甲";
}

void MakeStoreTest::plainText()
{
    QFETCH(QString, html);
    QFETCH(QString, text);
    QCOMPARE(htmlToPlainText(html), text);
}

void MakeStoreTest::decodesDocuments()
{
    // 中醫 in code page 950, in UTF-8 with a declaration, and in UTF-8 with a BOM.
    QCOMPARE(htmlToPlainText(decodeDocument("<p>\xA4\xA4\xC2\xE5</p>")), QString("中醫"));
    QCOMPARE(decodeDocument("<meta charset=\"UTF-8\"><p>\xE4\xB8\xAD</p>"),
        QString("<meta charset=\"UTF-8\"><p>中</p>"));
    QCOMPARE(decodeDocument("<meta http-equiv=Content-Type content='text/html; charset=utf-8'>\xE4\xB8\xAD")
                 .right(1),
        QString("中"));
    QCOMPARE(decodeDocument("\xEF\xBB\xBF\xE4\xB8\xAD"), QString("中"));
    QCOMPARE(htmlTitle(QString("<TITLE> 傷寒  論 </TITLE>")), QString("傷寒 論"));
    QCOMPARE(htmlTitle(QString("<p>無題</p>")), QString());
}

void MakeStoreTest::chineseNumbers_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("text");
    QTest::newRow("1") << 1 << "一";
    QTest::newRow("10") << 10 << "十";
    QTest::newRow("12") << 12 << "十二";
    QTest::newRow("20") << 20 << "二十";
    QTest::newRow("105") << 105 << "一百零五";
    QTest::newRow("110") << 110 << "一百一十";
    QTest::newRow("900") << 900 << "九百";
    QTest::newRow("1005") << 1005 << "一千零五";
    QTest::newRow("2010") << 2010 << "二千零一十";
}

void MakeStoreTest::chineseNumbers()
{
    QFETCH(int, n);
    QFETCH(QString, text);
    QCOMPARE(chineseNumber(n), text);
}

void MakeStoreTest::tellsTraditionalFromSimplified()
{
    QVERIFY(isTraditional(u"秦川雄帝宅，函谷壯皇居。為國之道，東風來時。"));
    QVERIFY(!isTraditional(u"这个时候，为国发书，东风来时。"));
    QVERIFY(isTraditional(u"人之初，性本善。")); // no telling characters at all
}

void MakeStoreTest::packsPoetsIntoVolumes()
{
    auto work = [](const QString& name, int sections, int chars) {
        Work w { name, {} };
        for (int i = 0; i < sections; ++i)
            w.sections.append(Section { QString::number(i), name, { QString(chars, QChar(u'詩')) } });
        return w;
    };
    // Three bytes a character: 甲 and 乙 are small and share a volume although 丙 (27 KB)
    // comes between them; 丙 is split in three, 丁 stays whole, and the small 戊 at the end
    // still gets its volume.
    const QList<Record> records = packWorks("全唐詩",
        { work("甲", 1, 100), work("丙", 10, 900), work("乙", 1, 200), work("丁", 1, 2000),
            work("戊", 1, 10) },
        800, 10000);
    QStringList subjects;
    qsizetype poems = 0;
    for (const Record& r : records) {
        subjects << r.subject;
        poems += r.sections.size();
    }
    QCOMPARE(subjects,
        QStringList({ "全唐詩 卷一 丙（一）", "全唐詩 卷二 丙（二）", "全唐詩 卷三 丙（三）",
            "全唐詩 卷四 甲、乙", "全唐詩 卷五 丁", "全唐詩 卷六 戊" }));
    QCOMPARE(poems, 14); // nothing lost or doubled
    // 丙's poems stay in order, about a third in each part.
    QCOMPARE(records[0].sections.first().heading, QString("0"));
    QCOMPARE(records[2].sections.last().heading, QString("9"));
    for (int i = 0; i < 3; ++i)
        QVERIFY(records[i].sections.size() >= 3 && records[i].sections.size() <= 4);
}

void MakeStoreTest::encodesOutsideCodePageAsReferences()
{
    const QByteArray bytes = encodeHtml(QString::fromUcs4(U"<p>中\U00020000简&amp;</p>"));
    QCOMPARE(bytes, QByteArray("<p>\xA4\xA4&#131072;&#31616;&amp;</p>"));
    QCOMPARE(htmlToPlainText(codepage::decode(bytes)), QString::fromUcs4(U"中\U00020000简&"));
}

void MakeStoreTest::makesPoetryStore()
{
    QTemporaryDir tmp;
    makeFakePoetry(tmp.filePath("dist"));
    const QString store = tmp.filePath("store");
    const auto made = makePoetryStore({ tmp.filePath("dist"), store, 1, 1, false });
    QVERIFY2(made.ok(), qPrintable(made.ok() ? QString() : made.error()));
    QCOMPARE(made->warnings.size(), 1);
    QVERIFY(made->warnings.first().contains("simplified.json"));

    const QList<Row> rows = readRows(store + "/jst.mdb");
    QCOMPARE(rows.size(), 4);
    QCOMPARE(made->records, 4);
    // The Tang poets are small and share one volume, the poems of each kept together.
    QCOMPARE(rows[0].subject, QString("全唐詩 卷一 太宗皇帝等四家"));
    QCOMPARE(rows[0].htm, QString("docs\\tang\\0001.htm"));
    QCOMPARE(rows[0].content,
        QString::fromUcs4(U"全唐詩 卷一 太宗皇帝等四家\r\n帝京篇\r\n太宗皇帝\r\n秦川雄帝宅，函谷壯皇居。\r\n"
                          U"飲馬長城窟行\r\n太宗皇帝\r\n塞外悲風切，交河冰已結。\r\n"
                          U"野望\r\n王績\r\n東皋薄暮望，徙倚欲何依。\U00020000\r\n"
                          U"春望\r\n杜甫\r\n國破山河在。\r\n靜夜思\r\n李白\r\n床前明月光。"));
    QCOMPARE(rows[1].subject, QString("御定全唐詩 卷一 李世民"));
    QCOMPARE(rows[1].htm, QString("docs\\yuding\\0001.htm"));
    QVERIFY(rows[1].content.contains("帝姓李氏。"));
    QCOMPARE(rows[2].subject, QString("四書 卷一 大學"));
    QCOMPARE(rows[3].subject, QString("蒙學 卷一 三字經"));
    QCOMPARE(rows[3].htm, QString("docs\\mengxue\\0001.htm"));
    QVERIFY(!rowsText(rows).contains("宋詩"));
    for (const Row& r : rows)
        QVERIFY2(QDateTime::fromString(r.date, "yyyy-MM-dd HH:mm:ss").isValid(), qPrintable(r.date));

    QFile doc(store + "/docs/tang/0001.htm");
    QVERIFY(doc.open(QIODevice::ReadOnly));
    const QByteArray bytes = doc.readAll();
    QVERIFY(bytes.contains("<meta charset=\"big5\">"));
    QVERIFY(bytes.contains("<p>\xAA\x46\xAF\x6F\xC1\xA1\xBC\xC7\xB1\xE6\xA1\x41")); // 東皋薄暮望，
    QVERIFY(bytes.contains("&#131072;</p>"));
    QCOMPARE(htmlToPlainText(codepage::decode(bytes)), rows[0].content);

    QFile help(store + "/Help.htm");
    QVERIFY(help.open(QIODevice::ReadOnly));
    const QString helpText = codepage::decode(help.readAll());
    QVERIFY(helpText.contains("charset=\"big5\"") && helpText.contains("條件存取")
        && helpText.contains("條件清除"));
    QVERIFY(QFileInfo(store + "/demo/index.htm").size() > 0);
}

void MakeStoreTest::poetryStoreCopiesAndSeed()
{
    QTemporaryDir tmp;
    makeFakePoetry(tmp.filePath("dist"));
    QVERIFY(makePoetryStore({ tmp.filePath("dist"), tmp.filePath("a"), 1, 7, false }).ok());
    QVERIFY(makePoetryStore({ tmp.filePath("dist"), tmp.filePath("b"), 1, 7, false }).ok());
    QVERIFY(makePoetryStore({ tmp.filePath("dist"), tmp.filePath("c"), 1, 8, false }).ok());
    QVERIFY(makePoetryStore({ tmp.filePath("dist"), tmp.filePath("x2"), 2, 7, false }).ok());
    const QList<Row> a = readRows(tmp.filePath("a/jst.mdb"));
    QCOMPARE(rowsText(readRows(tmp.filePath("b/jst.mdb"))), rowsText(a)); // the same seed, the same store
    QVERIFY(rowsText(readRows(tmp.filePath("c/jst.mdb"))) != rowsText(a));

    const QList<Row> twice = readRows(tmp.filePath("x2/jst.mdb"));
    QCOMPARE(twice.size(), 2 * a.size());
    QSet<QString> paths;
    QSet<QString> dates;
    for (const Row& r : twice) {
        paths << r.htm;
        dates << r.date;
    }
    QCOMPARE(paths.size(), twice.size());
    QCOMPARE(dates.size(), twice.size());
    QVERIFY(paths.contains("docs2\\tang\\0001.htm"));
    QVERIFY(QFileInfo::exists(tmp.filePath("x2/docs2/tang/0001.htm")));
    QCOMPARE(twice[0].content, twice[1].content);
}

void MakeStoreTest::makesDocumentsStore()
{
    QTemporaryDir tmp;
    const QString docs = tmp.filePath("docs");
    QVERIFY(writeBytes(docs + "/a.htm",
        "<html><head><title>\xB6\xCB\xB4\x48\xBD\xD7</title></head>"
        "<body><p>\xB5\x6F\xBC\xF6 &#131072;</p></body></html>")); // 傷寒論 / 發熱
    QVERIFY(writeBytes(docs + "/Sub Dir/b.HTML",
        "<meta charset=utf-8><p>\xE9\xA0\xAD\xE7\x97\x9B &amp; \xE6\x83\xA1\xE5\xAF\x92</p>"));
    QVERIFY(writeBytes(docs + "/c.htm", "<p>\xA4\xA4\xA4</p>")); // 中 and a lead byte with no trail byte
    QVERIFY(writeBytes(docs + "/help.htm", "<p>program page</p>"));
    QVERIFY(writeBytes(docs + "/demo/index.htm", "<p>demo</p>"));
    QVERIFY(writeBytes(docs + "/tmp/TmpView.htm", "<p>scratch</p>"));
    QVERIFY(writeBytes(docs + "/.hidden/x.htm", "<p>hidden</p>"));
    QVERIFY(writeBytes(docs + "/notes.txt", "not html"));
    {
        QFile f(docs + "/a.htm");
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(
            f.setFileTime(QDateTime(QDate(2011, 3, 4), QTime(5, 6, 7)), QFileDevice::FileModificationTime));
    }

    const auto made = makeDocumentsStore({ docs, {}, false });
    QVERIFY2(made.ok(), qPrintable(made.ok() ? QString() : made.error()));
    const QList<Row> rows = readRows(docs + "/jst.mdb");
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows[0].htm, QString("Sub Dir\\b.HTML"));
    QCOMPARE(rows[0].subject, QString("b"));
    QCOMPARE(rows[0].content, QString("頭痛 & 惡寒"));
    QCOMPARE(rows[1].htm, QString("a.htm"));
    QCOMPARE(rows[1].subject, QString("傷寒論"));
    QCOMPARE(rows[1].content, QString::fromUcs4(U"發熱 \U00020000"));
    QCOMPARE(rows[1].date, QString("2011-03-04 05:06:07"));
    QCOMPARE(rows[2].content, QString("中\uFFFD"));
    // Pages the user has are kept; the program's help page "Help.htm" was missing and is added.
    auto bytesOf = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    QCOMPARE(bytesOf(docs + "/help.htm"), QByteArray("<p>program page</p>"));
    QCOMPARE(bytesOf(docs + "/demo/index.htm"), QByteArray("<p>demo</p>"));
    QVERIFY(codepage::decode(bytesOf(docs + "/Help.htm")).contains("條件清除"));
}

void MakeStoreTest::refusesToReplaceAStore()
{
    QTemporaryDir tmp;
    const QString docs = tmp.filePath("docs");
    QVERIFY(writeBytes(docs + "/a.htm", "<p>\xA4\xA4</p>"));
    QVERIFY(writeBytes(docs + "/jst.mdb", "precious"));
    const auto refused = makeDocumentsStore({ docs, {}, false });
    QVERIFY(!refused.ok());
    QVERIFY(refused.error().contains("--replace"));
    QFile kept(docs + "/jst.mdb");
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("precious"));
    kept.close();

    QVERIFY(makeDocumentsStore({ docs, {}, true }).ok());
    QCOMPARE(readRows(docs + "/jst.mdb").size(), 1);
    QVERIFY(!QFileInfo::exists(docs + "/jst.mdb.partial"));

    QVERIFY(!makeDocumentsStore({ tmp.filePath("none"), {}, false }).ok());
    QVERIFY(!makePoetryStore({ tmp.filePath("none"), tmp.filePath("s"), 1, 1, false }).ok());
}

void MakeStoreTest::parsesBooks()
{
    const auto book = parseBook(u"# 難經\n\n## 第一難\n  十二經皆有動脈。 \n\n獨取寸口。\n## 第二難\n脈有尺寸。", "nanjing");
    QVERIFY2(book.ok(), qPrintable(book.ok() ? QString() : book.error()));
    QCOMPARE(book->name, QString("難經"));
    QCOMPARE(book->folder, QString("nanjing"));
    QCOMPARE(book->chapters.size(), 2);
    QCOMPARE(book->chapters[0].heading, QString("第一難"));
    QCOMPARE(book->chapters[0].paragraphs, QStringList({ "十二經皆有動脈。", "獨取寸口。" }));
    QCOMPARE(book->chapters[1].paragraphs, QStringList({ "脈有尺寸。" }));
}

void MakeStoreTest::refusesMalformedBooks_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("says");
    QTest::newRow("no book name") << "## 第一難\n脈。" << "第 1 行";
    QTest::newRow("empty") << "\n\n" << "空的";
    QTest::newRow("text before the first chapter") << "# 難經\n序言\n## 第一難\n脈。" << "第 2 行";
    QTest::newRow("chapter without text") << "# 難經\n## 第一難\n## 第二難\n脈。" << "第一難";
    QTest::newRow("last chapter without text") << "# 難經\n## 第一難\n脈。\n## 第二難\n" << "第二難";
    QTest::newRow("no chapters") << "# 難經\n" << "篇名";
    QTest::newRow("third-level heading") << "# 難經\n## 第一難\n### 注\n脈。" << "第 3 行";
}

void MakeStoreTest::refusesMalformedBooks()
{
    QFETCH(QString, text);
    QFETCH(QString, says);
    const auto book = parseBook(text, "nanjing");
    QVERIFY(!book.ok());
    QVERIFY2(book.error().contains(says), qPrintable(book.error()));
}

void MakeStoreTest::makesStoreWithMedicalBooks()
{
    QTemporaryDir tmp;
    makeFakePoetry(tmp.filePath("dist"));
    makeFakeBooks(tmp.filePath("medical"));
    PoetryOptions options { tmp.filePath("dist"), tmp.filePath("store"), 1, 1, false };
    options.medical = tmp.filePath("medical");
    const auto made = makePoetryStore(options);
    QVERIFY2(made.ok(), qPrintable(made.ok() ? QString() : made.error()));
    QVERIFY(made->warnings.join('\n').contains("03-jianti.txt"));

    const QList<Row> rows = readRows(tmp.filePath("store/jst.mdb"));
    QCOMPARE(made->records, rows.size());
    QCOMPARE(rows.size(), 3 + 4);
    // The books come first, in the order of their numbers, one record per chapter.
    QCOMPARE(rows[0].subject, QString("黃帝內經素問 上古天真論篇第一"));
    QCOMPARE(rows[0].htm, QString("docs\\medical\\suwen\\001.htm"));
    QCOMPARE(rows[1].subject, QString("傷寒論 辨太陽病脈證並治上第五"));
    QCOMPARE(rows[1].htm, QString("docs\\medical\\shanghanlun\\001.htm"));
    QCOMPARE(rows[1].content,
        QString("傷寒論 辨太陽病脈證並治上第五\r\n太陽之為病，脈浮，頭項強痛而惡寒。\r\n"
                "太陽中風，陽浮而陰弱，鼻鳴乾嘔者，桂枝湯主之。\r\n桂枝湯方"));
    QCOMPARE(rows[2].subject, QString("傷寒論 辨陽明病脈證並治第八"));
    QCOMPARE(rows[2].htm, QString("docs\\medical\\shanghanlun\\002.htm"));
    QVERIFY(!rows[2].content.contains("桂枝湯"));
    QVERIFY(!rowsText(rows).contains("简体"));
    QCOMPARE(rows[3].subject, QString("全唐詩 卷一 太宗皇帝等四家"));

    // The document is the record's text in code page 950.
    QFile doc(tmp.filePath("store/docs/medical/shanghanlun/001.htm"));
    QVERIFY(doc.open(QIODevice::ReadOnly));
    QCOMPARE(htmlToPlainText(codepage::decode(doc.readAll())), rows[1].content);

    // The poems' rows, dates and all, are those of a store made without the books.
    const auto plain = makePoetryStore({ tmp.filePath("dist"), tmp.filePath("plain"), 1, 1, false });
    QVERIFY(plain.ok());
    QCOMPARE(rowsText(rows.mid(3)), rowsText(readRows(tmp.filePath("plain/jst.mdb"))));
    for (const Row& r : rows)
        QVERIFY2(QDateTime::fromString(r.date, "yyyy-MM-dd HH:mm:ss").isValid(), qPrintable(r.date));

    // Each copy has the books' documents of its own.
    options.store = tmp.filePath("x2");
    options.copies = 2;
    QVERIFY(makePoetryStore(options).ok());
    const QList<Row> twice = readRows(tmp.filePath("x2/jst.mdb"));
    QCOMPARE(rowsUnder(twice, "docs\\medical\\").size(), 3);
    QCOMPARE(rowsUnder(twice, "docs2\\medical\\").size(), 3);
    QVERIFY(QFileInfo::exists(tmp.filePath("x2/docs2/medical/shanghanlun/002.htm")));

    // A book that cannot be read stops the store, and names the file.
    QVERIFY(writeBytes(tmp.filePath("medical/04-bad.txt"), "no heading"));
    options.store = tmp.filePath("bad");
    const auto bad = makePoetryStore(options);
    QVERIFY(!bad.ok());
    QVERIFY2(bad.error().contains("04-bad.txt"), qPrintable(bad.error()));
    QVERIFY(!QFileInfo::exists(tmp.filePath("bad/jst.mdb")));
}

void MakeStoreTest::sampleSourcesHoldTheMedicalBooks()
{
    QStringList warnings;
    const auto books = readBooks(ORLEMIS_SOURCE_DIR "/sample-sources/medical", warnings);
    QVERIFY2(books.ok(), qPrintable(books.ok() ? QString() : books.error()));
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
    QStringList names;
    for (const Book& b : *books)
        names << b.name;
    QCOMPARE(names, QStringList({ "黃帝內經素問", "黃帝內經靈樞", "難經", "傷寒論", "金匱要略", "神農本草經" }));
    QCOMPARE((*books)[0].chapters.first().heading, QString("上古天真論篇第一"));
    QCOMPARE((*books)[0].chapters.size(), 81);

    // 傷寒論: the chapter on 太陽病 gives 桂枝湯, in Traditional characters throughout.
    const Book& shanghan = (*books)[3];
    QCOMPARE(shanghan.folder, QString("shanghanlun"));
    bool found = false;
    for (const Section& c : shanghan.chapters) {
        const QString text = c.paragraphs.join('\n');
        if (c.heading.contains("太陽病") && text.contains("桂枝湯主之") && text.contains("太陽之為病"))
            found = true;
    }
    QVERIFY(found);
    for (const Book& b : *books) {
        QVERIFY2(b.chapters.size() >= 19, qPrintable(b.name));
        QString all;
        for (const Section& c : b.chapters)
            all += c.paragraphs.join('\n');
        QVERIFY2(isTraditional(all), qPrintable(b.name));
    }
}

QTEST_GUILESS_MAIN(MakeStoreTest)
#include "makestore_test.moc"
