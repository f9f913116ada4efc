/*
 * Checks translateJetStatement, which rewrites Jet-style statement text into a dialect with
 * double-quoted names, doubled apostrophes, `||` joins and grouped LIKE tests. Bracketed names
 * become double-quoted, `'..'&chr(39)&'..'` joins fold into one literal with a doubled apostrophe,
 * a chr(n) call becomes a quoted literal, and a missing blank before "order" is added. Literal
 * contents, keywords included, pass through unchanged. Long runs of `content like` terms become
 * orlemis_like_all or orlemis_like_any calls, and an unclosed literal makes the result fail.
 */
#include "search/query/jetdialect.h"

#include <QTest>

using namespace orlemis::search;

class JetDialectTest : public QObject {
    Q_OBJECT
private slots:
    void translates_data();
    void translates();
    void longChainsAreBalanced();
    void rejectsUnclosedLiteral();
};

void JetDialectTest::translates_data()
{
    QTest::addColumn<QString>("jet");
    QTest::addColumn<QString>("sql");
    QTest::newRow("mod1 unchanged") << "select subject,htm from  maindata order by date desc"
                                    << "select subject,htm from  maindata order by date desc";
    // "1=1order" gains a blank before "order", and [date] becomes "date".
    QTest::newRow("bracketed name") << "select subject,htm from  maindata where 1=1order by [date] desc "
                                    << "select subject,htm from  maindata where 1=1 order by \"date\" desc ";
    QTest::newRow("apostrophe escape") << "where content like '%a'&chr(39)&'b%' "
                                       << "where content like '%a''b%' ";
    // Each chr(39) join adds one apostrophe, written as two inside the literal.
    QTest::newRow("escape at both ends") << "x like '%'&chr(39)&''&chr(39)&'%'" << "x like '%''''%'";
    // Blanks around & and inside chr( ) are ignored.
    QTest::newRow("blanks around &") << "'a' & chr( 39 ) & 'b'" << "'a''b'";
    QTest::newRow("chr alone") << "chr(20013)" << "'中'";
    QTest::newRow("keywords inside literals stay") << "'1=1order [date] and'" << "'1=1order [date] and'";
    QTest::newRow("double quote in literal") << "'a\"b'" << "'a\"b'";
    // The literal is split at the NUL and joined as char(0) with ||, while the doubled apostrophe
    // stays doubled.
    QTest::newRow("NUL in literal joined as char(0)") << QString("'a" + QString(QChar(0)) + "''b'")
                                                       << "'a'||char(0)||'''b'";
}

void JetDialectTest::translates()
{
    QFETCH(QString, jet);
    QFETCH(QString, sql);
    const Result<std::string> out = translateJetStatement(jet);
    QVERIFY(out.ok());
    QCOMPARE(QString::fromStdString(out.value()), sql);
}

void JetDialectTest::longChainsAreBalanced()
{
    QString jet = "select subject,htm from  maindata where 1=1";
    for (int i = 0; i < 1000; ++i)
        jet += QStringLiteral(" and content like '%%1%' ").arg(i);
    jet += "order by [date] desc ";
    const QString sql = QString::fromStdString(translateJetStatement(jet).value());
    // A hundred patterns to a grouped test, in keyword order, and the groups joined by "and".
    QCOMPARE(sql.count(QStringLiteral("orlemis_like_all(content, ")), 10);
    QCOMPARE(sql.count(QStringLiteral(" and ")), 10);
    QVERIFY(sql.contains(QStringLiteral("orlemis_like_all(content, '%0%', '%1%', ")));
    // '%99%' closes the first group, so groups follow the order of the terms.
    QVERIFY(sql.contains(QStringLiteral("'%99%')")));
    QVERIFY(sql.contains(QStringLiteral("orlemis_like_all(content, '%100%', ")));
    QVERIFY(sql.contains(QStringLiteral("order by \"date\" desc")));
    QVERIFY(!sql.contains(QStringLiteral("content like")));

    // "or" chains group into orlemis_like_any; terms of another form stay as they are.
    QString any = "select subject,htm from  maindata where 1=2";
    for (int i = 0; i < 70; ++i)
        any += i == 35 ? QStringLiteral("  or subject like '%x%' ") : QStringLiteral("  or content like '%%1%' ").arg(i);
    const QString anySql = QString::fromStdString(translateJetStatement(any).value());
    QCOMPARE(anySql.count(QStringLiteral("orlemis_like_any(content, ")), 2);
    QVERIFY(anySql.contains(QStringLiteral("subject like '%x%'")));
    QVERIFY(!anySql.contains(QStringLiteral("orlemis_like_all")));
}

void JetDialectTest::rejectsUnclosedLiteral()
{
    // A literal with no closing apostrophe is an error, not text left as it is.
    QVERIFY(!translateJetStatement("select 'abc").ok());
}

// The tests need no application object.
QTEST_APPLESS_MAIN(JetDialectTest)
#include "jetdialect_test.moc"
