// The search switches on the command line: statement shows what runs, search and show
// honour them, and without them nothing changes.

#include <support/programrun.h>
#include <support/storefixture.h>

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class SwitchesCliTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void statement_data();
    void statement();
    void search_data();
    void search();
    void showMarksWhatMatched_data();
    void showMarksWhatMatched();

private:
    using Run = orlemis::testing::ProgramRun;
    // Starts the built program as a separate process, so these tests see only its exit code and
    // output.
    static Run run(const QStringList& args) { return orlemis::testing::runProgram(ORLEMIS_EXECUTABLE, args); }
    QTemporaryDir m_dir;
};

void SwitchesCliTest::initTestCase()
{
    // Dates run newest first, so output lists 甲, 乙, 丙; the third field of 乙 uses variant forms and
    // a line break where 甲 has a comma.
    QVERIFY(orlemis::testing::writeStore(m_dir.path(), {
                                                           {"甲", "a.htm", "人參，白朮", "2020-01-03 00:00:00", "人參，白朮"},
                                                           {"乙", "b.htm", "人蔘\n白术", "2020-01-02 00:00:00", "人蔘\n白朮"},
                                                           {"丙", "c.htm", "柴胡湯", "2020-01-01 00:00:00", "柴胡湯"},
                                                       }));
}

void SwitchesCliTest::statement_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exit");
    QTest::addColumn<QString>("lastLine");
    QTest::addColumn<int>("lines");
    // Without switches, statement prints two non-empty lines, the last being the SQL with one
    // plain like clause.
    QTest::newRow("off: as before") << QStringList{"人參"} << 0
                                    << "select subject,htm from  maindata where 1=1 and content like '%人參%' order by [date] desc "
                                    << 2;
    // With --variants, 參 becomes a bracket class of its variant forms, while 後 and 人 stay as they
    // are.
    QTest::newRow("variants: expanded classes last")
        << QStringList{"--variants", "後人參"} << 0
        << "select subject,htm from  maindata where 1=1 and content like '%後人[參参叅蔘薓]%' order by [date] desc " << 2;
    // With --ignore-punct, the comma is dropped and % is placed between every character, so
    // punctuation or line breaks may fall between them; the plan adds a third line.
    QTest::newRow("punctuation: plan line, then the candidates")
        << QStringList{"--ignore-punct", "桂枝，芍藥"} << 0
        << "select subject,htm from  maindata where 1=1 and content like '%桂%枝%芍%藥%' order by [date] desc " << 3;
    // NEAR and the ! exclusion do not reach the SQL: only the two positive keywords become like
    // clauses.
    QTest::newRow("advanced: positive keywords only")
        << QStringList{"--advanced", "柴胡 NEAR/2 黃芩 !麻黃"} << 0
        << "select subject,htm from  maindata where 1=1 and content like '%柴胡%'  and content like '%黃芩%' order by "
           "[date] desc "
        << 4;
    // An unknown option exits with 64; no output is checked then.
    QTest::newRow("unknown option") << QStringList{"--bogus", "a"} << 64 << "" << 0;
}

void SwitchesCliTest::statement()
{
    QFETCH(QStringList, args);
    QFETCH(int, exit);
    QFETCH(QString, lastLine);
    QFETCH(int, lines);
    const Run r = run(QStringList{"statement"} + args);
    QCOMPARE(r.exit, exit);
    if (exit != 0)
        return;
    // Empty parts are skipped, so a trailing newline does not count as a line.
    const QStringList got = r.out.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(got.size(), lines);
    QCOMPARE(got.last(), lastLine);
}

void SwitchesCliTest::search_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("out");
    // Without switches only 甲 has 人參 exactly.
    QTest::newRow("off") << QStringList{"人參"} << "甲\ta.htm\n";
    QTest::newRow("variants") << QStringList{"--variants", "人參"} << "甲\ta.htm\n乙\tb.htm\n";
    // The simplified 白术 still finds both records once variants are on.
    QTest::newRow("simplified input") << QStringList{"--variants", "白术"} << "甲\ta.htm\n乙\tb.htm\n";
    // The comma between 人參 and 白朮 in 甲 is skipped; 乙 still fails because its 人蔘 differs and
    // variants are off.
    QTest::newRow("punctuation") << QStringList{"--ignore-punct", "人參白朮"} << "甲\ta.htm\n";
    // Together the switches match 乙 across its variant forms and line break, while 丙 lacks the
    // keywords.
    QTest::newRow("all three") << QStringList{"--variants", "--ignore-punct", "--advanced", "人參 NEAR/0 白朮 !柴胡"}
                               << "甲\ta.htm\n乙\tb.htm\n";
    QTest::newRow("NOT") << QStringList{"--advanced", "+人參 柴胡 !湯"} << "甲\ta.htm\n";
}

void SwitchesCliTest::search()
{
    QFETCH(QStringList, args);
    QFETCH(QString, out);
    const Run r = run(QStringList{"search", "--folder", m_dir.path()} + args);
    QCOMPARE(r.exit, 0);
    QCOMPARE(r.out, out);
}

void SwitchesCliTest::showMarksWhatMatched_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("out");
    const QString o = "<font color=red>", c = "</font>";
    QTest::newRow("off") << QStringList{"人參"} << o + "人參" + c + "，白朮";
    // Row 2 is 乙's document, where the variant 人蔘 is what gets marked.
    QTest::newRow("variant on row 2") << QStringList{"--row", "2", "--variants", "人參"} << o + "人蔘" + c + "\n白朮";
    // Each keyword's match is marked on its own, and the comma between them is left outside the
    // marks.
    QTest::newRow("across punctuation") << QStringList{"--ignore-punct", "--variants", "人參白朮"}
                                        << o + "人參" + c + "，" + o + "白朮" + c;
}

void SwitchesCliTest::showMarksWhatMatched()
{
    QFETCH(QStringList, args);
    QFETCH(QString, out);
    // Output is compared exactly, so show adds no trailing newline to the record here.
    const Run r = run(QStringList{"show", "--folder", m_dir.path()} + args);
    QCOMPARE(r.exit, 0);
    QCOMPARE(r.out, out);
}

QTEST_GUILESS_MAIN(SwitchesCliTest)
#include "switchescli_test.moc"
