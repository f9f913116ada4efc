// The books of a store on the command line: `orlemis toc` (a book's table of contents),
// `orlemis books --format csv`, and the distribution chart's counts against `orlemis books`
// and `orlemis search --hits` for the same query.

#include <support/programrun.h>
#include <support/storefixture.h>

#include "search/results/bookchart.h"
#include "search/results/books.h"
#include "search/store/connstring.h"
#include "search/results/hits.h"
#include "search/query/querybuilder.h"
#include "search/results/resultexport.h"
#include "search/engine/searchrun.h"
#include "search/query/queryswitches.h"

#include <QHash>
#include <QTemporaryDir>
#include <QTest>

// Each slot runs the built program as a child process and checks its exit status and output
// against the books store that initTestCase writes once.
class BooksCliTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void toc_data();
    void toc();
    void tocControls();
    void booksCsv_data();
    void booksCsv();
    void chartCountsEqualBooks_data();
    void chartCountsEqualBooks();

private:
    using Run = orlemis::testing::ProgramRun;
    // The program path comes from the build; runProgram gives back the exit status, the decoded
    // output and error text, and the raw output bytes.
    static Run run(const QStringList& args) { return orlemis::testing::runProgram(ORLEMIS_EXECUTABLE, args); }
    // The store lives inside m_dir, which exists for the whole test case because it is a member of
    // the test object.
    QString store() const { return m_dir.path() + QStringLiteral("/books"); }
    QTemporaryDir m_dir;
};

void BooksCliTest::initTestCase()
{
    // 傷寒論 in one folder spelt three ways, its chapter 10 stored first; 金匱 in jin; a
    // page at the top whose title holds a comma.
    QVERIFY(orlemis::testing::writeStoreRows(store(), {
        {"傷寒論 卷十", "Shang\\10.htm", "太陽病，發熱，發熱", "2020-03-01 00:00:00"},
        {"傷寒論 卷二", "shang\\2.htm", "發熱惡寒", "2020-02-01 00:00:00"},
        {"傷寒論 卷一", "SHANG\\1.htm", "無", "2020-01-01 00:00:00"},
        {"金匱 卷一", "jin/1.htm", "發熱\t惡寒，發熱", "2021-01-01 00:00:00"},
        {"金匱 卷二", "Jin\\2.htm", "發熱", "2019-01-01 00:00:00"},
        {"雜, 記", "top.htm", std::nullopt, "2018-01-01 00:00:00"},
    }));
}

void BooksCliTest::toc_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exit");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    // Chapters come out 1, 2, 10, ordered by the number in the path: not by stored order, where 10
    // comes first, and not as text, which would put 10 before 2.
    const QString shang = "SHANG\\1.htm\t傷寒論 卷一\nshang\\2.htm\t傷寒論 卷二\nShang\\10.htm\t傷寒論 卷十\n";
    QTest::newRow("numbers by value") << QStringList{"Shang"} << 0 << shang << "";
    // A folder given in any case finds the book, and each path is still printed as stored.
    QTest::newRow("a folder in another case") << QStringList{"shang"} << 0 << shang << "";
    // jin/1.htm and Jin\2.htm belong to one book even though their slashes and case differ.
    QTest::newRow("slashes as stored") << QStringList{"JIN"} << 0 << "jin/1.htm\t金匱 卷一\nJin\\2.htm\t金匱 卷二\n" << "";
    // An empty argument names the top of the store, the one record whose path has no folder.
    QTest::newRow("the top of the store") << QStringList{""} << 0 << "top.htm\t雜, 記\n" << "";
    // Reading without the cache must list exactly what the cached run lists.
    QTest::newRow("the cache left aside") << QStringList{"--no-index", "jin"} << 0
                                          << "jin/1.htm\t金匱 卷一\nJin\\2.htm\t金匱 卷二\n" << "";
    // "shan" is the start of "shang" and still finds nothing, so a book must match a whole folder;
    // the status is 1.
    QTest::newRow("no such book") << QStringList{"shan"} << 1 << "" << "找不到書目：shan";
    // A full record path, file name included, is not taken as a book.
    QTest::newRow("a path is no book") << QStringList{"jin/1.htm"} << 1 << "" << "找不到書目";
    QTest::newRow("store missing") << QStringList{"--folder", "/nowhere/at/all", "jin"} << 2 << "" << "找不到資料庫檔案";
    // Usage errors, a missing book argument or an option toc does not take, end with status 64 and
    // the usage text.
    QTest::newRow("no book given") << QStringList{} << 64 << "" << "用法：orlemis toc";
    QTest::newRow("unknown option") << QStringList{"--scope", "x", "jin"} << 64 << "" << "用法：orlemis toc";
}

void BooksCliTest::toc()
{
    QFETCH(QStringList, args);
    QFETCH(int, exit);
    QFETCH(QString, out);
    QFETCH(QString, err);
    // --folder given last wins over the fixture's (the parser keeps the last one).
    const Run r = run(QStringList{"toc", "--folder", store()} + args);
    QCOMPARE(r.exit, exit);
    QCOMPARE(r.out, out);
    QVERIFY2(r.err.contains(err), qPrintable(r.err));
}

void BooksCliTest::tocControls()
{
    // A title that would clear the terminal and a path with a right-to-left override and a
    // tab: one line a record, two fields, the controls as U+FFFD.
    QTemporaryDir dir;
    // This store lives in its own temporary folder, so the controls never reach the shared
    // fixture.
    QVERIFY(orlemis::testing::writeStoreRows(dir.path(), {
        {"甲\x1b[2J\n乙", "a\\\u202ex\ty.htm", "t", "2021-01-01 00:00:00"},
        {"丙", "a\\b.htm", "t", "2020-01-01 00:00:00"},
    }));
    const Run r = run({"toc", "--folder", dir.path(), "a"});
    QCOMPARE(r.exit, 0);
    // Each control character in the output is expected to come out as this one replacement
    // character.
    const QString f(QChar(0xFFFD));
    // The escape, the newline, the right-to-left override and the tab each become one U+FFFD, so
    // each record keeps one line and exactly one tab between its two fields.
    QCOMPARE(r.out, "a\\b.htm\t丙\na\\" + f + "x" + f + "y.htm\t甲" + f + "[2J" + f + "乙\n");
}

void BooksCliTest::booksCsv_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("exit");
    QTest::addColumn<QByteArray>("out");
    // rawOut is compared byte for byte, so the UTF-8 byte order mark and the CRLF line ends are
    // checked as well as the text.
    const QByteArray bom("\xEF\xBB\xBF");
    const QByteArray header = QStringLiteral("筆數,資料夾,書名\r\n").toUtf8();
    // Both jin records and Shang's chapters 10 and 2 hold 發熱, so each book counts 2; the folder is
    // printed as Shang, the spelling of Shang\10.htm, the newest of its records.
    QTest::newRow("a query") << QStringList{"--format", "csv"} << "發熱" << 0
                             << bom + header + QStringLiteral("2,jin,金匱\r\n2,Shang,傷寒論\r\n").toUtf8();
    // With no query every record counts: Shang 3, jin 2, top 1; the top book has an empty folder,
    // and its label "雜," holds a comma, so it is quoted.
    QTest::newRow("every record, a label with a comma quoted")
        << QStringList{"--format", "csv"} << "" << 0
        << bom + header + QStringLiteral("3,Shang,傷寒論\r\n2,jin,金匱\r\n1,,\"雜,\"\r\n").toUtf8();
    // The scope is matched in any case, so JIN keeps only the jin book.
    QTest::newRow("with a scope") << QStringList{"--scope", "JIN", "--format", "csv"} << "發熱" << 0
                                  << bom + header + QStringLiteral("2,jin,金匱\r\n").toUtf8();
    // The text format keeps tabs and LF line ends and writes no byte order mark.
    QTest::newRow("text as before") << QStringList{"--format", "text"} << "發熱" << 0
                                    << QStringLiteral("2\tjin\t金匱\n2\tShang\t傷寒論\n").toUtf8();
    // With nothing found the status is 1 and no output is written at all, not even the header.
    QTest::newRow("nothing found") << QStringList{"--format", "csv"} << "無此" << 1 << QByteArray();
    // An unknown format is a usage error, status 64, with no output.
    QTest::newRow("another format") << QStringList{"--format", "xml"} << "發熱" << 64 << QByteArray();
    QTest::newRow("store missing") << QStringList{"--format", "csv", "--folder", "/nowhere/at/all"} << "發熱" << 2
                                   << QByteArray();
}

void BooksCliTest::booksCsv()
{
    QFETCH(QStringList, options);
    QFETCH(QString, query);
    QFETCH(int, exit);
    QFETCH(QByteArray, out);
    const Run r = run(QStringList{"books", "--folder", store()} + options + QStringList{query});
    QCOMPARE(r.exit, exit);
    QCOMPARE(r.rawOut, out);
}

void BooksCliTest::chartCountsEqualBooks_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("query");
    QTest::newRow("one keyword") << QStringList{} << "發熱";
    QTest::newRow("every record") << QStringList{} << "";
    // A leading + makes this a search for either keyword, so records holding 惡寒 or 太陽 count.
    QTest::newRow("any of two") << QStringList{} << "+惡寒 太陽";
    // 發熱發熱 as one keyword meets 卷十's 發熱，發熱 only once the comma is skipped.
    QTest::newRow("punctuation skipped") << QStringList{"--ignore-punct"} << "發熱發熱";
}

void BooksCliTest::chartCountsEqualBooks()
{
    QFETCH(QStringList, options);
    QFETCH(QString, query);
    using namespace orlemis::search;
    // The chart's way: the search the window runs, its books tallied with every row's hits.
    QuerySwitches switches;
    // Only the punctuation switch is carried into the in-process search; the other rows pass no
    // options.
    switches.ignorePunct = options.contains(QStringLiteral("--ignore-punct"));
    const QueryPlan plan = planQuery(query, switches);
    const SearchOutcome outcome = runSearch(buildConnString(store()), plan);
    QCOMPARE(int(outcome.kind), int(SearchOutcome::Kind::Rows));
    const HitMatcher matcher(hitKeywords(plan));
    // The empty query has no keywords, so no hits are counted and an empty hits vector is handed
    // to tallyBooks.
    const std::vector<int> hits = matcher.isEmpty() ? std::vector<int>() : countRows(*outcome.rows, matcher);
    const std::vector<Book> books = storeBooks(*outcome.rows->catalogue());
    QStringList chart;
    QHash<QString, qint64> chartHits;
    // With three books in the store every bar is a book of its own, never the "others" bar.
    for (const BookBar& bar : chartBars(tallyBooks(*outcome.rows, hits, books), BarOrder::ByRecords)) {
        QVERIFY(!bar.others);
        // Built in the same records-tab-folder-tab-label form as a line of `orlemis books` text
        // output.
        chart << QStringLiteral("%1\t%2\t%3").arg(bar.records).arg(bar.folder, bar.label);
        // Both tallies key each book through bookKey, so chart hits and search hits meet on one
        // key per book.
        chartHits.insert(bookKey(bar.folder), bar.hits);
    }

    // `orlemis books`: the same books with the same records.
    const Run listed = run(QStringList{"books", "--folder", store()} + options + QStringList{query});
    QCOMPARE(listed.exit, 0);
    // Both lists are sorted, so only the set of lines is compared, not their order.
    QStringList lines = listed.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    lines.sort();
    chart.sort();
    QCOMPARE(chart, lines);

    // `orlemis search --hits`: the hits of each book's records add up to the chart's.
    const Run found = run(QStringList{"search", "--hits", "--folder", store()} + options + QStringList{query});
    QCOMPARE(found.exit, 0);
    QHash<QString, qint64> searchHits;
    for (const QString& line : found.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList fields = line.split(QLatin1Char('\t'));
        // Field 1 is the record's path and field 2 its hit count; each record's hits are added
        // into the total of the book its path's folder names.
        searchHits[bookKey(bookFolder(fields.value(1)))] += fields.value(2).toLongLong();
    }
    QCOMPARE(chartHits, searchHits);
}

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(BooksCliTest)
#include "bookscli_test.moc"
