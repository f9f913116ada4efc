// Books read as books: the order of a table of contents, the steps from record to record
// within a book, the store's books, and the distribution of a result over its books.

#include "search/results/bookchart.h"
#include "search/results/books.h"
#include "search/store/catalogue.h"
#include "search/store/resultrows.h"

#include <QTest>

#include <algorithm>
#include <memory>
#include <optional>

using namespace orlemis::search;

namespace {

// One record's columns, in the order Catalogue::append takes them.
struct Rec {
    const char* subject;
    const char* htm;
    const char* content;
    const char* date;
};

// Records are appended in list order, so their indexes and the store's order follow the
// initializer list.
std::shared_ptr<Catalogue> catalogueOf(std::initializer_list<Rec> records)
{
    auto c = std::make_shared<Catalogue>();
    for (const Rec& r : records)
        c->append(r.subject, r.htm, r.content, r.date);
    return c;
}

// A store whose records are not in path order: 傷寒論 in shang (卷十 written before 卷二,
// one folder spelt two ways, a chapter in two records of one path), 金匱 in jin, a page
// at the top, and a folder whose name starts like shang's.
std::shared_ptr<Catalogue> store()
{
    // The dates make shang\10.htm the newest record of 傷寒論, which storeBooksInStoreOrder depends
    // on for that book's label and spelling.
    return catalogueOf({
        {"傷寒論 卷十", "shang\\10.htm", "十", "2020-01-10 00:00:00"},
        {"金匱 卷二", "jin\\2.htm", "二", "2020-02-02 00:00:00"},
        {"傷寒論 卷二", "Shang/2.htm", "二", "2020-01-02 00:00:00"},
        {"傷寒論 卷一", "SHANG\\1.htm", "一", "2020-01-01 00:00:00"},
        {"首頁", "index.htm", "首", "2019-01-01 00:00:00"},
        {"金匱 卷一", "jin\\1.htm", "一", "2020-02-01 00:00:00"},
        {"傷寒論 卷二下", "shang\\2.htm", "二下", "2020-01-03 00:00:00"},
        {"傷寒例", "shangx\\1.htm", "例", "2018-01-01 00:00:00"},
    });
}

// Collects each entry's path, keeping the table's order.
QStringList paths(const std::vector<TocEntry>& toc)
{
    QStringList p;
    for (const TocEntry& e : toc)
        p << e.path;
    return p;
}

}  // namespace

class BooksTest : public QObject {
    Q_OBJECT
private slots:
    void pathOrder_data();
    void pathOrder();
    void tableOfContentsInPathOrder_data();
    void tableOfContentsInPathOrder();
    void stepsStopAtTheBooksEnds_data();
    void stepsStopAtTheBooksEnds();
    void storeBooksInStoreOrder();
    void rowsKnowTheirBook();
    void tallyCountsRecordsAndHits();
    void chartBars_data();
    void chartBars();
};

void BooksTest::pathOrder_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("sign");
    // Digit runs compare by value, so 2 comes before 10. Runs longer than any integer type still
    // compare correctly, and of equal values the shorter run comes first (7 before 007).
    QTest::newRow("number by value") << "卷2.htm" << "卷10.htm" << -1;
    QTest::newRow("padded numbers") << "a\\009.htm" << "a\\010.htm" << -1;
    QTest::newRow("padded against unpadded") << "a\\9.htm" << "a\\010.htm" << -1;
    QTest::newRow("equal value, shorter run first") << "a\\7.htm" << "a\\007.htm" << -1;
    QTest::newRow("longer number than any int") << "a\\99999999999999999999.htm" << "a\\100000000000000000000.htm" << -1;
    // Letter case and the kind of slash are both ignored, so these two paths compare equal.
    QTest::newRow("letter case and slash") << "A\\x.htm" << "a/X.htm" << 0;
    QTest::newRow("numbers inside names") << "p2s10.htm" << "p2s9.htm" << 1;
    QTest::newRow("prefix first") << "a\\1" << "a\\1.htm" << -1;
    // Here b and 1 are compared as characters, and '1' comes before 'b'.
    QTest::newRow("text before digits as text") << "a\\b.htm" << "a\\1.htm" << 1;
}

void BooksTest::pathOrder()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, sign);
    const int ab = comparePaths(a, b);
    // Reduces the result to -1, 0 or 1, then requires the swapped call to give the opposite sign.
    QCOMPARE((ab > 0) - (ab < 0), sign);
    const int ba = comparePaths(b, a);
    QCOMPARE((ba > 0) - (ba < 0), -sign);
}

void BooksTest::tableOfContentsInPathOrder_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<QStringList>("titles");
    // Shang/2.htm and shang\2.htm compare equal, so they keep their store order: Shang/2.htm was
    // appended first.
    QTest::newRow("numbers by value, one path's records in store order")
        << "shang" << QStringList{"SHANG\\1.htm", "Shang/2.htm", "shang\\2.htm", "shang\\10.htm"}
        << QStringList{"傷寒論 卷一", "傷寒論 卷二", "傷寒論 卷二下", "傷寒論 卷十"};
    QTest::newRow("folder in any case") << "SHANG" << QStringList{"SHANG\\1.htm", "Shang/2.htm", "shang\\2.htm", "shang\\10.htm"}
                                                  << QStringList{"傷寒論 卷一", "傷寒論 卷二", "傷寒論 卷二下", "傷寒論 卷十"};
    // The folder must match whole: shangx is its own book, and shan matches nothing.
    QTest::newRow("a folder that starts alike is another book")
        << "shangx" << QStringList{"shangx\\1.htm"} << QStringList{"傷寒例"};
    // The empty folder selects records whose path has no folder.
    QTest::newRow("the top of the store") << "" << QStringList{"index.htm"} << QStringList{"首頁"};
    QTest::newRow("no such book") << "shan" << QStringList{} << QStringList{};
}

void BooksTest::tableOfContentsInPathOrder()
{
    QFETCH(QString, folder);
    QFETCH(QStringList, paths);
    QFETCH(QStringList, titles);
    const std::vector<TocEntry> toc = tableOfContents(*store(), folder);
    QCOMPARE(::paths(toc), paths);
    QStringList t;
    for (const TocEntry& e : toc)
        t << e.title;
    QCOMPARE(t, titles);
    // Each entry names its record.
    for (const TocEntry& e : toc) {
        // store() builds a fresh catalogue on each call, but with the same append order, so
        // e.record still indexes the same record.
        const std::string_view htm = *store()->htm(e.record);
        QCOMPARE(QString::fromUtf8(htm.data(), qsizetype(htm.size())), e.path);
    }
}

void BooksTest::stepsStopAtTheBooksEnds_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("step");
    QTest::addColumn<QString>("to");  // "-" for nothing
    QTest::newRow("next") << "SHANG\\1.htm" << 1 << "Shang/2.htm";
    // Two records that share a path count as one stop, so the step from Shang/2.htm skips
    // shang\2.htm. Stepping back from 卷十 lands on the first record of that path.
    QTest::newRow("next past two records of one path") << "Shang/2.htm" << 1 << "shang\\10.htm";
    QTest::newRow("next from the other record of that path") << "shang\\2.htm" << 1 << "shang\\10.htm";
    QTest::newRow("previous to the first record of a path") << "shang\\10.htm" << -1 << "Shang/2.htm";
    QTest::newRow("previous of the first") << "SHANG\\1.htm" << -1 << "-";
    QTest::newRow("next of the last") << "shang\\10.htm" << 1 << "-";
    QTest::newRow("not into the next book") << "jin\\2.htm" << 1 << "-";
    // The starting path is found regardless of letter case and slash kind.
    QTest::newRow("a path in another case") << "shang/1.HTM" << 1 << "Shang/2.htm";
    QTest::newRow("two steps") << "SHANG\\1.htm" << 2 << "shang\\10.htm";
    QTest::newRow("a book of one record") << "shangx\\1.htm" << 1 << "-";
    QTest::newRow("a path the store does not hold") << "shang\\3.htm" << 1 << "-";
}

void BooksTest::stepsStopAtTheBooksEnds()
{
    QFETCH(QString, path);
    QFETCH(int, step);
    QFETCH(QString, to);
    const std::optional<QString> got = neighbour(*store(), path, step);
    // A missing neighbour reads as "-".
    QCOMPARE(got.value_or(QStringLiteral("-")), to);
}

void BooksTest::storeBooksInStoreOrder()
{
    const auto c = store();
    const std::vector<Book> books = storeBooks(*c);
    QStringList folders;
    for (const Book& b : books)
        folders << b.folder + QLatin1Char('=') + b.label + QLatin1Char('=') + QString::number(b.count);
    // The store's order of first records; the spelling and label of each book's newest
    // record (傷寒論's is shang\10.htm), as `orlemis books` shows them.
    QCOMPARE(folders, (QStringList{"shang=傷寒論=4", "jin=金匱=2", "=首頁=1", "shangx=傷寒例=1"}));

    // The same books, spellings and counts as listBooks over every record newest first.
    const ResultRows all(c, {c->newestFirst().begin(), c->newestFirst().end()});
    const std::vector<Book> listed = listBooks(all);
    QCOMPARE(listed.size(), books.size());
    for (const Book& b : listed) {
        const auto same = std::find_if(books.begin(), books.end(), [&](const Book& s) {
            return s.folder == b.folder && s.label == b.label && s.count == b.count;
        });
        QVERIFY2(same != books.end(), qPrintable(b.folder));
    }
}

void BooksTest::rowsKnowTheirBook()
{
    ResultRows rows;
    rows.append("傷寒論 卷一", "Shang\\1.htm");
    rows.append("金匱 卷一", "jin/1.htm");
    rows.append("傷寒論 卷二", "shang\\2.htm");
    rows.append("無卷", "top.htm");
    rows.append("金匱 卷二", "Jin\\2.htm");
    rows.append("傷寒論 卷三", "SHANG\\3.htm");
    // rowBook receives, for each row, the index of its book in the returned list.
    std::vector<std::uint32_t> rowBook;
    const std::vector<Book> books = listBooks(rows, &rowBook);
    // Books are numbered by first appearance: Shang is 0, jin is 1, and top.htm is 2. Later rows
    // spelt SHANG or Jin fall into the same books.
    QCOMPARE(rowBook, (std::vector<std::uint32_t>{0, 1, 0, 2, 1, 0}));
    QCOMPARE(books[rowBook[3]].folder, QString());
}

void BooksTest::tallyCountsRecordsAndHits()
{
    ResultRows rows;
    rows.append("傷寒論 卷一", "Shang\\1.htm");
    rows.append("金匱 卷一", "jin/1.htm");
    rows.append("傷寒論 卷二", "shang\\2.htm");
    rows.append("外臺 卷一", "wai\\1.htm");
    const std::vector<Book> storeOrder = {{"jin", "金匱", 5}, {"shang", "傷寒論", 9}};
    // Hits per row are 3, 1, 4 and 7. Shang gets rows 0 and 2, so 2 records and 3 + 4 = 7 hits.
    // The folder is spelt as in the rows ("Shang"), and storePlace comes from the list's "shang"
    // at index 1.
    const std::vector<BookTally> t = tallyBooks(rows, {3, 1, 4, 7}, storeOrder);
    QCOMPARE(t.size(), std::size_t(3));
    QCOMPARE(t[0].folder, QStringLiteral("Shang"));
    QCOMPARE(t[0].records, 2);
    QCOMPARE(t[0].hits, std::int64_t(7));
    QCOMPARE(t[0].storePlace, std::size_t(1));
    // Equal records: by folder, as listBooks lists them.
    QCOMPARE(t[1].folder, QStringLiteral("jin"));
    QCOMPARE(t[1].hits, std::int64_t(1));
    QCOMPARE(t[1].storePlace, std::size_t(0));
    QCOMPARE(t[2].folder, QStringLiteral("wai"));
    QCOMPARE(t[2].hits, std::int64_t(7));
    QVERIFY(t[2].storePlace >= storeOrder.size());  // a book the list does not hold: after them
    // No hits counted (an empty query): every book 0.
    for (const BookTally& b : tallyBooks(rows, {}, storeOrder))
        QCOMPARE(b.hits, std::int64_t(0));
}

void BooksTest::chartBars_data()
{
    QTest::addColumn<int>("order");
    QTest::addColumn<int>("top");
    QTest::addColumn<QStringList>("bars");  // label:records/hits, "*N" for the others of N books
    // The cast to int lets the order travel as a plain test column.
    const auto R = int(BarOrder::ByRecords);
    const auto H = int(BarOrder::ByHits);
    const auto S = int(BarOrder::ByStore);
    // By records, 甲 and 乙 keep their own bars. 丙 and 丁 fold into one bar of 2 books: 1 + 1 = 2
    // records and 1 + 2 = 3 hits.
    QTest::newRow("by records, two and the others") << R << 2 << QStringList{"甲:5/9", "乙:3/20", "*2:2/3"};
    QTest::newRow("by hits") << H << 2 << QStringList{"乙:3/20", "甲:5/9", "*2:2/3"};
    // The two books with the most records, 甲 and 乙, are shown in store order, so 乙 (place 1) comes
    // before 甲 (place 2).
    QTest::newRow("most records, in the store's order") << S << 2 << QStringList{"乙:3/20", "甲:5/9", "*2:2/3"};
    QTest::newRow("every book its own bar") << R << 4 << QStringList{"甲:5/9", "乙:3/20", "丁:1/2", "丙:1/1"};
    QTest::newRow("more bars than books") << S << 30 << QStringList{"丙:1/1", "乙:3/20", "甲:5/9", "丁:1/2"};
    // 丁 and 丙 tie at 1 record. 丁 has 2 hits against 1, so 丁 takes the third bar and 丙 becomes the
    // one-book rest.
    QTest::newRow("equal records: more hits first") << R << 3 << QStringList{"甲:5/9", "乙:3/20", "丁:1/2", "*1:1/1"};
}

void BooksTest::chartBars()
{
    QFETCH(int, order);
    QFETCH(int, top);
    QFETCH(QStringList, bars);
    // The store's books: 丙 乙 甲 丁.
    const std::vector<BookTally> tallies = {
        {"a", "甲", 5, 9, 2}, {"b", "乙", 3, 20, 1}, {"c", "丙", 1, 1, 0}, {"d", "丁", 1, 2, 3}};
    QStringList got;
    for (const BookBar& b : orlemis::search::chartBars(tallies, BarOrder(order), top)) {
        // The combined bar is named by how many books it holds.
        const QString name = b.others ? QStringLiteral("*%1").arg(b.books) : b.label;
        got << QStringLiteral("%1:%2/%3").arg(name).arg(b.records).arg(b.hits);
    }
    QCOMPARE(got, bars);
}

QTEST_GUILESS_MAIN(BooksTest)
#include "books_test.moc"
