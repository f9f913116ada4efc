/*
 * Runs the search path end to end: `buildQuery` parses the query, `buildConnString` names the
 * store in a folder, and `runSearch` returns rows, a no-result message or a failure. All tests
 * share one `QTemporaryDir`. Before each test, `init` clears the catalogue cache and rewrites the
 * same five rows into `folder()`, so later tests start from the same store. Other tests build
 * stores of their own in sibling folders: broken ones, odd folder names, and a large generated
 * set. The last test opens a `Connection` directly to check which statements it runs.
 */
#include <support/storefixture.h>

#include "search/engine/connection.h"
#include "search/store/connstring.h"
#include "search/query/querybuilder.h"
#include "search/engine/searchrun.h"
#include "search/index/storeload.h"

#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace orlemis::search;
using orlemis::testing::StoreRow;

class ConnectionTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void search_data();
    void search();
    void noResultMessage_data();
    void noResultMessage();
    void storeFailures_data();
    void storeFailures();
    void reusesRowsUntilTheFileChanges();
    void folderWithSemicolonAndBlanks();
    void tensOfThousandsOfKeywords();
    void groupedTestsAgreeWithSingleKeywords();
    void onlyOneReadingStatement();

private:
    QTemporaryDir m_dir;
    // The folder name holds CJK characters and a space, so every search in these tests passes such
    // a path through the connection string.
    QString folder() const { return m_dir.path() + "/程式 folder"; }
};

void ConnectionTest::init()
{
    // Cleared before the store is rewritten, so each test sees the rows written here and not a
    // catalogue loaded by an earlier test.
    clearCatalogueCache();
    // 丙 has null content and 丁 empty content; the dates, from 2018 for 丁 up to 2022 for 戊, fix the
    // newest-first order of the results.
    QVERIFY(orlemis::testing::writeStoreRows(
        folder(), {
                      {"甲", "docs\\a.htm", "病人發熱頭痛，惡寒。", "2020-05-01 08:00:00"},
                      {"乙", "docs\\b.htm", "Fever and HEADACHE; it's 5% [x]", "2021-01-01 00:00:00"},
                      {"丙", "c.htm", std::nullopt, "2019-01-01 00:00:00"},
                      {"丁", "d.htm", "", "2018-01-01 00:00:00"},
                      {"戊", "e.htm", "發熱而渴", "2022-12-31 23:59:59"},
                  }));
}

void ConnectionTest::search_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("subjects");  // in statement order; for mod4 sorted
    // An empty query lists every record by date, newest first: 戊 2022, 乙 2021, 甲 2020, 丙 2019, 丁
    // 2018.
    QTest::newRow("mod1 lists all newest first") << "" << QStringList{"戊", "乙", "甲", "丙", "丁"};
    QTest::newRow("one keyword") << "發熱" << QStringList{"戊", "甲"};
    QTest::newRow("every keyword") << "發熱 頭痛" << QStringList{"甲"};
    QTest::newRow("minus mode") << "-發熱 頭痛" << QStringList{"甲"};
    // This row is in any-keyword mode, so its order is not compared; both lists are sorted before
    // comparing.
    QTest::newRow("any keyword") << "+頭痛 渴" << QStringList{"戊", "甲"};
    QTest::newRow("latin without case") << "fever headache" << QStringList{"乙"};
    // "_" stands for one character and letter case is ignored, so "F_ver" matches "Fever" in 乙.
    QTest::newRow("underscore") << "F_ver" << QStringList{"乙"};
    // "[!a]" matches one character other than a, so "[!a]t's" matches the "it's" in 乙.
    QTest::newRow("class") << "[!a]t's" << QStringList{"乙"};
    QTest::newRow("apostrophe") << "it's" << QStringList{"乙"};
    QTest::newRow("percent inside") << "發%渴" << QStringList{"戊"};
    QTest::newRow("empty keyword skips null content") << "發熱  渴" << QStringList{"戊"};
    QTest::newRow("blank after minus: non-null content") << "- " << QStringList{"戊", "乙", "甲", "丙", "丁"};
    QTest::newRow("minus alone: every record") << "-" << QStringList{"戊", "乙", "甲", "丙", "丁"};
    // The blank keyword matches every non-null content, including 丁's empty one; only 丙, with null
    // content, is left out.
    QTest::newRow("plus blank: every non-null content") << "+ x" << QStringList{"丁", "乙", "戊", "甲"};
    // The keyword ending in NUL finds nothing, yet 渴 still finds 戊 in any-keyword mode.
    QTest::newRow("NUL in a keyword matches nothing, others still run")
        << QString("+渴 x" + QString(QChar(0))) << QStringList{"戊"};
}

void ConnectionTest::search()
{
    QFETCH(QString, query);
    QFETCH(QStringList, subjects);
    const BuiltQuery q = buildQuery(query);
    const SearchOutcome outcome = runSearch(buildConnString(folder()), q);
    QCOMPARE(int(outcome.kind), int(SearchOutcome::Kind::Rows));
    QStringList got;
    for (std::size_t r = 0; r < outcome.rows->size(); ++r)
        got << outcome.rows->subject(r);
    if (q.mode == SearchMode::Any) {
        got.sort();
        subjects.sort();
    }
    QCOMPARE(got, subjects);
    // For "發熱" the newest-first order puts 甲 second, and its stored path keeps its backslash.
    if (query == "發熱")
        QCOMPARE(outcome.rows->htm(1), QString("docs\\a.htm"));
}

void ConnectionTest::noResultMessage_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("message");
    // The message is a leading space, a label, and the keywords in brackets between ideographic
    // spaces.
    QTest::newRow("q") << "q" << QString(" 全文檢索搜尋\u3000[ q ]\u3000資料不存在");
    QTest::newRow("+") << "+" << QString(" 全文檢索搜尋\u3000[  ]\u3000資料不存在");
    // An apostrophe appears in the message as '&chr(39)&'.
    QTest::newRow("a'b escaped") << "a'b" << QString(" 全文檢索搜尋\u3000[ a'&chr(39)&'b ]\u3000資料不存在");
    // The leading mode character is not shown in the message.
    QTest::newRow("mode char dropped") << "-無此字" << QString(" 全文檢索搜尋\u3000[ 無此字 ]\u3000資料不存在");
}

void ConnectionTest::noResultMessage()
{
    QFETCH(QString, query);
    QFETCH(QString, message);
    const SearchOutcome outcome = runSearch(buildConnString(folder()), buildQuery(query));
    QCOMPARE(int(outcome.kind), int(SearchOutcome::Kind::NoResult));
    QCOMPARE(outcome.message, message);
}

void ConnectionTest::storeFailures_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("cause");
    QTest::newRow("missing") << "missing" << "找不到資料庫檔案";
    QTest::newRow("empty file") << "empty" << "檔案是空的";
    QTest::newRow("not a database") << "text" << "格式無法辨識";
    QTest::newRow("accdb") << "ace" << ".accdb";
    QTest::newRow("folder") << "folder" << "資料夾";
    QTest::newRow("truncated sqlite") << "truncated" << "損壞";
    QTest::newRow("no table") << "notable" << "沒有 maindata 資料表";
    QTest::newRow("no column") << "nocolumn" << "缺少欄位 content";
    QTest::newRow("empty table") << "emptytable" << "";
}

// Each setup breaks jst.mdb in its own folder; the failure message must contain both the expected
// cause and that folder's path.
void ConnectionTest::storeFailures()
{
    QFETCH(QString, setup);
    QFETCH(QString, cause);
    const QString f = m_dir.path() + "/bad-" + setup;
    QDir().mkpath(f);
    const QString db = f + "/jst.mdb";
    auto write = [&](const QByteArray& bytes) {
        QFile file(db);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    if (setup == "empty") {
        write({});
    } else if (setup == "text") {
        write("<html>not a database</html>");
    } else if (setup == "ace") {
        write(QByteArray("\x00\x01\x00\x00Standard ACE DB\x00\x02\x00\x00\x00", 24));
    } else if (setup == "folder") {
        QDir().mkpath(db);
    } else if (setup == "truncated") {
        // A valid store with one 20000-character content is written first, then cut to 5000 bytes,
        // leaving a damaged file.
        QVERIFY(orlemis::testing::writeStoreRows(f, {{"a", "a", QString(20000, 'x'), "2020"}}));
        QFile file(db);
        QVERIFY(file.open(QIODevice::ReadWrite));
        file.resize(5000);
    } else if (setup == "notable") {
        QVERIFY(orlemis::testing::writeStoreRows(f, {}, "create table other(x)"));
    } else if (setup == "nocolumn") {
        QVERIFY(orlemis::testing::writeStoreRows(f, {}, "create table maindata(subject, htm, body, date)"));
    } else if (setup == "emptytable") {
        QVERIFY(orlemis::testing::writeStoreRows(f, {}));
    }
    const SearchOutcome outcome = runSearch(buildConnString(f), buildQuery(""));
    // A store whose table exists but has no rows is not a failure: it gives the no-result message
    // with empty brackets.
    if (setup == "emptytable") {
        QCOMPARE(int(outcome.kind), int(SearchOutcome::Kind::NoResult));
        QCOMPARE(outcome.message, QString(" 全文檢索搜尋\u3000[  ]\u3000資料不存在"));
        return;
    }
    QCOMPARE(int(outcome.kind), int(SearchOutcome::Kind::Failed));
    QVERIFY2(outcome.message.contains(cause), qPrintable(outcome.message));
    QVERIFY2(outcome.message.contains(f), qPrintable(outcome.message));
}

void ConnectionTest::reusesRowsUntilTheFileChanges()
{
    const QString db = folder() + "/jst.mdb";
    const auto first = loadCatalogue(db);
    QVERIFY(first.ok());
    // A second load of an unchanged file returns the same catalogue object.
    QCOMPARE(loadCatalogue(db).value().get(), first.value().get());

    QVERIFY(orlemis::testing::writeStoreRows(folder(), {{"新", "n.htm", "發熱", "2030-01-01 00:00:00"}}));
    // The modification time is moved 5 seconds ahead, so the rewrite shows up as a change even if
    // it lands within the time stamp's resolution.
    QFile(db).setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime);
    const auto second = loadCatalogue(db);
    QVERIFY(second.ok());
    QVERIFY(second.value().get() != first.value().get());
    // Only the one new row is loaded, so the new catalogue comes from the rewritten file, not the
    // earlier one.
    QCOMPARE(second.value()->size(), std::size_t(1));
}

void ConnectionTest::folderWithSemicolonAndBlanks()
{
    // A semicolon, quotes and blanks in the folder name still reach the store.
    const QString odd = m_dir.path() + "/a;b \"c\" 醫";
    QVERIFY(orlemis::testing::writeStoreRows(odd, {{"甲", "a.htm", "發熱", "2020-01-01 00:00:00"}}));
    const SearchOutcome outcome = runSearch(buildConnString(odd), buildQuery("發熱"));
    QCOMPARE(int(outcome.kind), int(SearchOutcome::Kind::Rows));
    // The path is put into the string as it stands, with "\jst.mdb" appended and nothing quoted.
    QCOMPARE(buildConnString("/x y/醫"),
             QString("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/x y/醫\\jst.mdb;Persist Security Info=False"));
}

void ConnectionTest::tensOfThousandsOfKeywords()
{
    QStringList words;
    // 40000 keywords, alternating 發 and 熱; every-keyword mode finds only 甲 and 戊, whose content
    // has both.
    for (int i = 0; i < 40000; ++i)
        words << (i % 2 ? "發" : "熱");
    const SearchOutcome all = runSearch(buildConnString(folder()), buildQuery(words.join(' ')));
    QCOMPARE(int(all.kind), int(SearchOutcome::Kind::Rows));
    QCOMPARE(all.rows->size(), std::size_t(2));
    const SearchOutcome any = runSearch(buildConnString(folder()), buildQuery("+" + words.join(' ') + " 渴"));
    QCOMPARE(int(any.kind), int(SearchOutcome::Kind::Rows));
}

void ConnectionTest::groupedTestsAgreeWithSingleKeywords()
{
    // Long chains are tested a group of keywords at a time; the rows must be those the
    // keywords give one by one: any of them for "+", every one of them otherwise.
    const QString store = m_dir.path() + "/grouped";
    std::vector<orlemis::testing::StoreRow> rows;
    QStringList pool = {"發熱", "頭痛", "fever", "F_VER", "[!a]t", "渴", "%", "無此", "it's", "惡寒", "Head"};
    // Each row's content depends on the bits of its index; every 17th row has null content and the
    // minutes spread the dates.
    for (int i = 0; i < 300; ++i) {
        QString content;
        for (int k = 0; k < pool.size(); ++k)
            if ((i >> (k % 9)) & 1)
                content += (k % 2 ? "Fever " : "發熱 ") + QString::number(k) + " ";
        content += (i % 3 ? "頭痛" : "惡寒") + QString(i % 5 ? "it's" : "渴");
        rows.push_back({QString("r%1").arg(i), "x.htm", i % 17 ? std::optional<QString>(content) : std::nullopt,
                        QString("2020-01-01 00:%1:00").arg(i % 60, 2, 10, QChar('0'))});
    }
    QVERIFY(orlemis::testing::writeStoreRows(store, rows));
    QStringList keywords;
    for (int i = 0; i < 130; ++i)
        keywords << pool[i % pool.size()] + (i % 7 == 0 ? QString() : QString());
    keywords << "頭痛";
    auto subjects = [&](const QString& query) {
        QSet<QString> out;
        const SearchOutcome o = runSearch(buildConnString(store), buildQuery(query));
        if (o.kind == SearchOutcome::Kind::Rows)
            for (std::size_t r = 0; r < o.rows->size(); ++r)
                out << o.rows->subject(r);
        return out;
    };
    // The expected sets come from one search per keyword: their union for "+" and their
    // intersection for every-keyword mode.
    QSet<QString> any, every;
    bool first = true;
    for (const QString& k : keywords) {
        const QSet<QString> one = subjects(k);
        any.unite(one);
        every = first ? one : every.intersect(one);
        first = false;
    }
    QCOMPARE(subjects("+" + keywords.join(' ')), any);
    QCOMPARE(subjects(keywords.join(' ')), every);
    QVERIFY(!any.isEmpty());

    QStringList common;
    QSet<QString> all = subjects("發熱");
    // 120 keywords cycled from four, so the grouped every-keyword search must still give the
    // common rows.
    for (int i = 0; i < 120; ++i)
        common << QStringList{"發熱", "頭痛", "it's", "[!x]eve"}[i % 4];
    for (const QString& k : common)
        all.intersect(subjects(k));
    QVERIFY(!all.isEmpty());
    QCOMPARE(subjects(common.join(' ')), all);
}

void ConnectionTest::onlyOneReadingStatement()
{
    Connection conn;
    QVERIFY(conn.open(buildConnString(folder())).ok());
    // Two statements, an attach and a delete are all refused; only a single select runs.
    QVERIFY(!conn.execute("select subject,htm from maindata; select 1,2").ok());
    QVERIFY(!conn.execute("attach 'x.db' as x").ok());
    QVERIFY(!conn.execute("delete from maindata").ok());
    // A NUL ends the statement for the engine: what follows is refused, never dropped.
    QVERIFY(!conn.execute("select subject,htm from maindata" + QString(QChar(0)) + " where 1=2").ok());
    QVERIFY(conn.execute("select subject,htm from maindata").ok());
}

QTEST_GUILESS_MAIN(ConnectionTest)
#include "connection_test.moc"
