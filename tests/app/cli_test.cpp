// The command line as a user runs it: output, exit status, and the query as one argument.

#include "../storefixture.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>

class CliTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void statement_data();
    void statement();
    void search_data();
    void search();
    void fileSizeLimit();

private:
    struct Run {
        int exit;
        QString out, err;
    };
    static Run run(const QStringList& args);
    QTemporaryDir m_dir;
};

CliTest::Run CliTest::run(const QStringList& args)
{
    QProcess p;
    p.start(ORLEMIS_EXECUTABLE, args);
    p.waitForFinished(60000);
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

void CliTest::initTestCase()
{
    QVERIFY(orlemis::testing::writeStoreRows(m_dir.path() + "/store", {
                                                                      {"甲", "a\\x.htm", "發熱頭痛", "2020-01-01 00:00:00"},
                                                                      {"乙", "b.htm", "發熱", "2021-01-01 00:00:00"},
                                                                  }));
}

void CliTest::statement_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("out");
    QTest::newRow("keywords untrimmed") << "  a b " << "mod3a\nselect subject,htm from  maindata where 1=1 and content like "
                                                      "'%a%'  and content like '%b%' order by [date] desc \n";
    QTest::newRow("query that looks like an option") << "--folder" << "mod3\nselect subject,htm from  maindata where 1=1 "
                                                                    "and content like '%-folder%' order by [date] desc \n";
    QTest::newRow("plus alone") << "+" << "mod4\nselect subject,htm from  maindata where 1=2\n";
}

void CliTest::statement()
{
    QFETCH(QString, query);
    QFETCH(QString, out);
    const Run r = run({"statement", query});
    QCOMPARE(r.exit, 0);
    QCOMPARE(r.out, out);
}

void CliTest::search_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("exit");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    QTest::newRow("rows newest first") << "store" << "發熱" << 0 << "乙\tb.htm\n甲\ta\\x.htm\n" << "";
    QTest::newRow("nothing found") << "store" << "無" << 1 << "" << " 全文檢索搜尋\u3000[ 無 ]\u3000資料不存在\n";
    QTest::newRow("store missing") << "nowhere" << "發熱" << 2 << "" << "找不到資料庫檔案";
}

void CliTest::search()
{
    QFETCH(QString, folder);
    QFETCH(QString, query);
    QFETCH(int, exit);
    QFETCH(QString, out);
    QFETCH(QString, err);
    const Run r = run({"search", "--folder", m_dir.path() + "/" + folder, query});
    QCOMPARE(r.exit, exit);
    QCOMPARE(r.out, out);
    QVERIFY2(r.err.contains(err), qPrintable(r.err));
}

void CliTest::fileSizeLimit()
{
    // Under a file-size limit smaller than the record, writing the view file fails: the
    // program reports it and still prints the record, and leaves no part of the file.
    QTemporaryDir dir;
    const QString doc = QStringLiteral("<p>%1發熱</p>").arg(QString(3000, QLatin1Char('x')));
    QVERIFY(orlemis::testing::writeStore(dir.path(), {{"甲", "a.htm", "發熱", "2020-01-01 00:00:00", doc}}));
    QVERIFY(QDir().mkpath(dir.filePath("tmp")));
    QProcess p;
    p.setChildProcessModifier([] {
        const rlimit limit{1024, 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    p.start(ORLEMIS_EXECUTABLE, {"show", "--folder", dir.path(), "發熱"});
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()), QString(doc).replace("發熱", "<font color=red>發熱</font>"));
    QVERIFY(QString::fromUtf8(p.readAllStandardError()).contains(QStringLiteral("檔案大小超過系統的限制")));
    QCOMPARE(QDir(dir.filePath("tmp")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

QTEST_GUILESS_MAIN(CliTest)
#include "cli_test.moc"
