/*
 * Tests planStatement, which reads a SQL statement of the kind buildQuery produces and returns a
 * StatementPlan or nothing. The plan holds the all-or-any joining, the top-level LIKE patterns in
 * order, whether rows come newest first, and any parenthesised or-groups of alternatives. One set
 * of cases checks the plan's fields, another checks statements that must be refused, and another
 * runs each planned statement through the Sql, Scan and default engines on a shared store and
 * requires identical rows in identical order. A last case uses records of hundreds of kilobytes so
 * a long keyword's candidates are tested in several parts.
 */
#include <support/storefixture.h>

#include "search/engine/cataloguesearch.h"
#include "search/engine/connection.h"
#include "search/store/connstring.h"
#include "search/query/querybuilder.h"
#include "search/query/queryswitches.h"
#include "search/query/statementplan.h"
#include "search/index/storeload.h"
#include "search/index/storeindex.h"

#include <QTemporaryDir>
#include <QTest>

using namespace orlemis::search;
using orlemis::testing::StoreRow;

class StatementPlanTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void plans_data();
    void plans();
    void noPlan_data();
    void noPlan();
    void sameRowsAsTheSqlEngine_data();
    void sameRowsAsTheSqlEngine();
    void candidatesSplitOverThreads();

private:
    // Lives for the whole test case, so the store written in initTestCase stays on disk for every
    // later test.
    QTemporaryDir m_dir;
    QString folder() const { return m_dir.path() + "/store"; }
    // Catalogue of the first connection; the index built in initTestCase is published on it, and
    // sameRowsAsTheSqlEngine checks that a new connection's catalogue sees a published index.
    std::shared_ptr<const Catalogue> m_catalogue;
};

void StatementPlanTest::initTestCase()
{
    // Records of every kind a pattern can meet, with dates that tie and dates missing, so
    // the order of equal dates is checked as well as the set of rows.
    std::vector<StoreRow> rows = {
        {"r0", "a.htm", "病人發熱頭痛，惡寒。人參三錢", "2020-05-01 08:00:00"},
        {"r1", "b.htm", "Fever and HEADACHE; it's 5% [x] a_b", "2021-01-01 00:00:00"},
        {"r2", "c.htm", std::nullopt, "2020-05-01 08:00:00"},
        {"r3", "d.htm", "", "2020-05-01 08:00:00"},
        {"r4", "e.htm", "發熱而渴，人蔘湯主之", std::nullopt},
        {"r5", "f.htm", "fever it''s ÀÉÎ àéî ſ Straße", "2021-01-01 00:00:00"},
        {"r6", "g.htm", "桂枝湯 麻黃湯 [桂麻]黃湯", "2019-12-31 23:59:59"},
        {"r7", "h.htm", "𠀀𠀁 outside the BMP 發", "2020-05-01 08:00:00"},
        {std::nullopt, std::nullopt, "無題 發熱", "2022-02-02 00:00:00"},
        {"r9", "j.htm", "頭痛", std::nullopt},
        {"r10", "k.htm", "FEVER", "2020-05-01 08:00:00"},
        {"r11", "l.htm", "%_[]'", "2018-01-01 00:00:00"},
        {"r12", "m.htm", "乾薑一兩，後世用之", "2020-06-01 00:00:00"},
        {"r13", "n.htm", "干姜 發熱", "2020-06-02 00:00:00"},
        {"r14", "o.htm", "后世 乾姜", std::nullopt},
    };
    // Many small records besides, so the scan runs over more than one part.
    for (int i = 0; i < 400; ++i) {
        // For example, i=0 gives "第0條 惡寒 頭痛人參" (the 人參 is appended with no blank), and i=1 gives
        // "第1條 發熱 fever".
        const QString text = QString("第%1條 ").arg(i) + (i % 3 ? "發熱" : "惡寒") + (i % 5 ? " fever" : " 頭痛")
                             + (i % 7 ? QString() : QString("人參"));
        // Every eleventh record (i=0, 11, 22, …) has no content, and the month cycles 01 to 09, so
        // i=10 is dated 2020-02-01 and many dates tie.
        rows.push_back({QString("s%1").arg(i), "s.htm", i % 11 ? std::optional<QString>(text) : std::nullopt,
                        QString("2020-0%1-01 00:00:00").arg(1 + i % 9)});
    }
    QVERIFY(orlemis::testing::writeStoreRows(folder(), rows));
    // Searches with an index of small blocks, so pairs fall across block boundaries.
    Connection conn;
    QVERIFY(conn.open(buildConnString(folder())).ok());
    m_catalogue = conn.catalogue();
    // The block size is passed explicitly here; candidatesSplitOverThreads builds with the default
    // instead.
    publishIndex(m_catalogue, ContentIndex::build(*m_catalogue, 7));
}

void StatementPlanTest::plans_data()
{
    QTest::addColumn<QString>("statement");
    // True when the plan's match is Match::Any, the or-joined form.
    QTest::addColumn<bool>("any");
    QTest::addColumn<QStringList>("patterns");
    QTest::addColumn<bool>("newestFirst");
    QTest::addColumn<QStringList>("groups");  // each group's patterns joined by |
    // Builds the statement text that buildQuery makes from a user query, so the planner is checked
    // against the builder's own output.
    auto b = [](const QString& q) { return buildQuery(q).sqlText; };
    QTest::newRow("list") << b("") << false << QStringList{} << true << QStringList{};
    QTest::newRow("all") << b("a b") << false << QStringList{"%a%", "%b%"} << true << QStringList{};
    // Per these rows, a leading + gives an or-joined statement that the plan reports as not newest
    // first.
    QTest::newRow("any") << b("+a b") << true << QStringList{"%a%", "%b%"} << false << QStringList{};
    QTest::newRow("apostrophe") << b("a'b") << false << QStringList{"%a'b%"} << true << QStringList{};
    QTest::newRow("apostrophes in a row") << b("''") << false << QStringList{"%''%"} << true << QStringList{};
    // The double blank yields an empty keyword, kept in its place as "%%" between the other two
    // patterns.
    QTest::newRow("empty keywords") << b("+a  b") << true << QStringList{"%a%", "%%", "%b%"} << false << QStringList{};
    QTest::newRow("minus alone") << b("-") << false << QStringList{} << true << QStringList{};
    QTest::newRow("plus alone") << b("+") << true << QStringList{} << false << QStringList{};
    QTest::newRow("CJK") << b("發熱 人[參蔘]") << false << QStringList{"%發熱%", "%人[參蔘]%"} << true << QStringList{};
    // A doubled quote in a literal becomes a single quote in the pattern; with no order by clause,
    // newestFirst is false.
    QTest::newRow("doubled quote") << "select subject,htm from maindata where 1=1 and content like '%it''s%'"
                                   << false << QStringList{"%it's%"} << false << QStringList{};
    // Upper-case keywords, bracketed column names and blanks around "=" and "," are accepted; a
    // literal with no % is kept as given.
    QTest::newRow("other case and blanks")
        << "SELECT [subject] , htm FROM maindata WHERE 1 = 2 OR [content] LIKE 'x' ORDER BY date DESC" << true
        << QStringList{"x"} << true << QStringList{};
    // A parenthesised or-group becomes one group of alternatives rather than top-level patterns,
    // and the doubled quote inside it is unescaped as well.
    QTest::newRow("a keyword in two forms")
        << "select subject,htm from  maindata where 1=1 and content like '%a%'  and (content like '%干姜%' or "
           "content like '%乾''薑%') order by [date] desc "
        << false << QStringList{"%a%"} << true << QStringList{"%干姜%|%乾'薑%"};
    // Under "1=2 or", the parenthesised alternatives simply join the top-level list in their
    // written order and no group is formed.
    QTest::newRow("two forms under any")
        << "select subject,htm from  maindata where 1=2  or (content like '%b%' or content like '%c%')   or content like '%a%' "
        << true << QStringList{"%b%", "%c%", "%a%"} << false << QStringList{};
}

void StatementPlanTest::plans()
{
    QFETCH(QString, statement);
    QFETCH(bool, any);
    QFETCH(QStringList, patterns);
    QFETCH(bool, newestFirst);
    QFETCH(QStringList, groups);
    const std::optional<StatementPlan> plan = planStatement(statement);
    QVERIFY(plan);
    QCOMPARE(plan->match == StatementPlan::Match::Any, any);
    QStringList got;
    for (const std::string& p : plan->patterns)
        got << QString::fromStdString(p);
    QCOMPARE(got, patterns);
    QCOMPARE(plan->newestFirst, newestFirst);
    QStringList gotGroups;
    // Each group is rendered as its alternatives joined by | so it can be compared with the data
    // column.
    for (const std::vector<std::string>& g : plan->groups) {
        QStringList alternatives;
        for (const std::string& p : g)
            alternatives << QString::fromStdString(p);
        gotGroups << alternatives.join('|');
    }
    QCOMPARE(gotGroups, groups);
}

void StatementPlanTest::noPlan_data()
{
    QTest::addColumn<QString>("statement");
    QTest::newRow("other columns") << "select htm,subject from maindata";
    QTest::newRow("other condition") << "select subject,htm from maindata where date > '2020'";
    // "1=1" opens an and-chain, so an "or" after it mixes joiners and is refused.
    QTest::newRow("mixed joiners") << "select subject,htm from maindata where 1=1 or content like '%a%'";
    QTest::newRow("ascending") << "select subject,htm from maindata order by date";
    QTest::newRow("other sort") << "select subject,htm from maindata order by subject desc";
    QTest::newRow("unclosed literal") << "select subject,htm from maindata where 1=1 and content like '%a";
    QTest::newRow("two statements") << "select subject,htm from maindata; select 1,2";
    QTest::newRow("a NUL") << "select subject,htm from maindata" + QString(QChar(0)) + " where 1=2";
    // Shows the condition must match as a whole, not by a prefix that equals "1=1".
    QTest::newRow("1=10") << "select subject,htm from maindata where 1=10";
    QTest::newRow("joined otherwise") << "select subject,htm from maindata where 1=1 and content like 'a'&'b'";
    QTest::newRow("trailing words") << "select subject,htm from maindata order by date desc limit 3";
    QTest::newRow("unclosed group") << "select subject,htm from maindata where 1=1 and (content like 'a' or content like 'b'";
    // Only an or-joined group is accepted, as in the planned rows above.
    QTest::newRow("group of other terms") << "select subject,htm from maindata where 1=1 and (content like 'a' and content like 'b')";
}

void StatementPlanTest::noPlan()
{
    QFETCH(QString, statement);
    QVERIFY(!planStatement(statement));
}

void StatementPlanTest::sameRowsAsTheSqlEngine_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("variants");
    // With 「異體通檢」 a simplified word is also looked for as its traditional word: a
    // parenthesised `or` in the statement.
    for (const QString& q : {QString("干姜"), QString("干姜 發熱"), QString("+干姜 頭痛"), QString("干姜 后世"),
                             QString("-后世 %"), QString("干姜 無此字")})
        QTest::newRow(("variants " + q).toUtf8().constData()) << q << true;
    // Cover LIKE wildcards and bracket classes, case and accented letters, apostrophes, repeated
    // blanks, lone signs and characters outside the BMP, so the scan and index paths must agree
    // with SQL on each.
    const QStringList queries = {
        "", "-", "+", "發熱", "發熱 頭痛", "+頭痛 渴", "人[參蔘]", "+人參 人蔘", "[桂麻]黃湯", "%", "_", "a_b",
        "fever", "FEVER", "Fever HEADACHE", "+fever 頭痛", "àéî", "ÀÉÎ", "straSSe", "ſ", "s", "it's", "it''s",
        "'", "[!a]t", "[x]", "[[]x]", "[]", "5[%]", "[_]", "%_[]'", "發  熱", "+發  熱", "- 發熱", "--a",
        "𠀀", "𠀁 outside", "第1_條", "第%條 fever", "無題",
        QString(5000, QChar(0x767C)),  // longer than any record
        "病人發熱頭痛，惡寒。人參三錢x",
    };
    for (const QString& q : queries)
        QTest::newRow(q.left(20).toUtf8().constData()) << q << false;
}

void StatementPlanTest::sameRowsAsTheSqlEngine()
{
    QFETCH(QString, query);
    QFETCH(bool, variants);
    // Variant rows use the statement planQuery builds with the switches given, which must contain
    // a parenthesised or, as checked below; other rows use buildQuery's statement.
    const QString statement = variants ? planQuery(query, {true, false, false}).built.sqlText : buildQuery(query).sqlText;
    // Every statement compared here must be plannable, so the comparison covers what the planner
    // accepts.
    QVERIFY(planStatement(statement));
    if (variants)
        QVERIFY2(statement.contains(" or content like "), qPrintable(statement));
    Connection conn;
    QVERIFY(conn.open(buildConnString(folder())).ok());
    const auto viaSql = conn.execute(statement, Connection::Engine::Sql);
    QVERIFY2(viaSql.ok(), qPrintable(viaSql.ok() ? QString() : viaSql.error()));
    const auto viaScan = conn.execute(statement, Connection::Engine::Scan);
    QVERIFY(viaScan.ok());
    // The default execute below is the indexed path; this confirms the index published in
    // initTestCase is seen from this new connection's catalogue.
    QVERIFY(publishedIndex(*conn.catalogue()));
    const auto viaIndex = conn.execute(statement);
    QVERIFY(viaIndex.ok());
    // Rows are compared in order as subject|htm, so the order of records with equal or missing
    // dates must match too, not just the set.
    auto rowsOf = [](const ResultRows& rows) {
        QStringList out;
        for (std::size_t r = 0; r < rows.size(); ++r)
            out << rows.subject(r) + "|" + rows.htm(r);
        return out;
    };
    // The Sql engine is the reference for both other engines.
    QCOMPARE(rowsOf(**viaScan), rowsOf(**viaSql));
    QCOMPARE(rowsOf(**viaIndex), rowsOf(**viaSql));
}

void StatementPlanTest::candidatesSplitOverThreads()
{
    // Records of 700 KB: the candidates of a long keyword (a quarter of the content) are
    // tested in parts on several threads. big1 holds every pair of 發熱頭痛 but not the
    // keyword, and big3 holds it where a part might be cut.
    QTemporaryDir dir;
    // 6 characters repeated 40000 times gives 240000 characters, about 720 KB in UTF-8 at 3 bytes
    // each.
    const QString filler = QString("人參湯主之，").repeated(40000);
    std::vector<StoreRow> rows = {
        {"big0", "0.htm", filler + "發熱頭痛", "2020-01-01 00:00:00"},
        {"big1", "1.htm", filler + "發熱頭，熱頭痛", "2021-01-01 00:00:00"},
        {"big3", "3.htm", filler.left(20000) + "發熱頭痛" + filler, "2019-01-01 00:00:00"},
        {"small", "4.htm", "發熱頭痛", "2018-01-01 00:00:00"},
    };
    // Ten records of filler alone add large candidates sharing 人參湯 but never the keyword.
    for (int i = 0; i < 10; ++i)
        rows.push_back({QString("other%1").arg(i), "o.htm", filler, "2022-01-01 00:00:00"});
    QVERIFY(orlemis::testing::writeStoreRows(dir.path(), rows));
    Connection conn;
    QVERIFY(conn.open(buildConnString(dir.path())).ok());
    publishIndex(conn.catalogue(), ContentIndex::build(*conn.catalogue()));
    auto rowsOf = [](const ResultRows& rows) {
        QStringList out;
        for (std::size_t r = 0; r < rows.size(); ++r)
            out << rows.subject(r);
        return out;
    };
    // The keyword alone, any-of with 熱頭，, which big1 contains, and all-of with 人參湯, which excludes
    // small.
    for (const QString& query : {QString("發熱頭痛"), QString("+發熱頭痛 熱頭，"), QString("發熱頭痛 人參湯")}) {
        const QString statement = buildQuery(query).sqlText;
        const auto viaSql = conn.execute(statement, Connection::Engine::Sql);
        QVERIFY(viaSql.ok());
        const auto viaIndex = conn.execute(statement);
        QVERIFY(viaIndex.ok());
        QCOMPARE(rowsOf(**viaIndex), rowsOf(**viaSql));
    }
    const auto found = conn.execute(buildQuery("發熱頭痛").sqlText);
    // Newest first by date: big0 (2020), big3 (2019), small (2018); big1 is left out although it
    // holds every pair.
    QCOMPARE(rowsOf(**found), (QStringList{"big0", "big3", "small"}));
}

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(StatementPlanTest)
#include "statementplan_test.moc"
