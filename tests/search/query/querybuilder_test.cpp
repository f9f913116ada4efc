/*
 * Tests buildQuery, which turns the search box text into a mode, the keyword text, an SQL
 * statement, the trimmed box and a keyword count. It also tests splitKeywords and trimBlanks,
 * which it relies on. The statements are compared character for character, spacing included, so
 * any change to the SQL text shows up here.
 */
#include "search/query/querybuilder.h"

#include <QTest>

using namespace orlemis::search;

class QueryBuilderTest : public QObject {
    Q_OBJECT
private slots:
    void statement_data();
    void statement();
    void keywords_data();
    void keywords();
    void trimKeepsInnerBlanks();
    void keyIndexCountsKeywordsAndSurvivesMod1();
    void manyKeywordsOverflowNothing();
};

void QueryBuilderTest::statement_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("keywordText");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("trimmed");

    // An empty or blank box gives this unfiltered statement: the date column is not bracketed and
    // there is no trailing blank.
    const QString all = "select subject,htm from  maindata order by date desc";
    // A box without an operator and one starting with "-" both give this form. Each keyword adds
    // one AND clause after the "1=1" seed.
    const QString ab = "select subject,htm from  maindata where 1=1 and content like '%a%'  and content "
                       "like '%b%' order by [date] desc ";
    QTest::newRow("empty") << "" << "mod1" << "" << all << "";
    QTest::newRow("blanks only") << "   " << "mod1" << "" << all << "";
    // Both the ASCII space and U+3000 count as blanks when deciding that the box is empty.
    QTest::newRow("ideographic blanks only") << "\u3000 \u3000" << "mod1" << "" << all << "";
    QTest::newRow("a b") << "a b" << "mod3a" << "a b" << ab << "a b";
    QTest::newRow("-a b") << "-a b" << "mod3" << "a b" << ab << "-a b";
    QTest::newRow("surrounding blanks") << "  a b  " << "mod3a" << "a b" << ab << "a b";
    // "+" switches to OR clauses after a "1=2" seed, and this form has no ordering.
    QTest::newRow("+a b") << "+a b" << "mod4" << "a b"
                          << "select subject,htm from  maindata where 1=2  or content like '%a%'   or "
                             "content like '%b%' "
                          << "+a b";
    // The empty keyword between the two blanks becomes "like '%%'", which matches any non-NULL
    // content.
    QTest::newRow("two blanks") << "a  b" << "mod3a" << "a  b"
                                << "select subject,htm from  maindata where 1=1 and content like '%a%'  and "
                                   "content like '%%'  and content like '%b%' order by [date] desc "
                                << "a  b";
    QTest::newRow("+ two blanks") << "+a  b" << "mod4" << "a  b"
                                  << "select subject,htm from  maindata where 1=2  or content like '%a%'   or "
                                     "content like '%%'   or content like '%b%' "
                                  << "+a  b";
    // A quote in a keyword is spliced out as '&chr(39)&', and keywordText already holds that
    // escaped form.
    QTest::newRow("apostrophe") << "a'b" << "mod3a" << "a'&chr(39)&'b"
                                << "select subject,htm from  maindata where 1=1 and content like "
                                   "'%a'&chr(39)&'b%' order by [date] desc "
                                << "a'b";
    QTest::newRow("leading apostrophe") << "'a" << "mod3a" << "'&chr(39)&'a"
                                        << "select subject,htm from  maindata where 1=1 and content like "
                                           "'%'&chr(39)&'a%' order by [date] desc "
                                        << "'a";
    // Only the first character is the operator, so the blank after it leaves an empty first
    // keyword.
    QTest::newRow("- a") << "- a" << "mod3" << " a"
                         << "select subject,htm from  maindata where 1=1 and content like '%%'  and content "
                            "like '%a%' order by [date] desc "
                         << "- a";
    // The second "-" is ordinary text in the keyword.
    QTest::newRow("--a") << "--a" << "mod3" << "-a"
                         << "select subject,htm from  maindata where 1=1 and content like '%-a%' order by "
                            "[date] desc "
                         << "--a";
    QTest::newRow("++a") << "++a" << "mod4" << "+a"
                         << "select subject,htm from  maindata where 1=2  or content like '%+a%' " << "++a";
    QTest::newRow("-") << "-" << "mod3" << ""
                       << "select subject,htm from  maindata where 1=1order by [date] desc " << "-";
    // With no keywords, "+" leaves only the OR seed, which matches no row.
    QTest::newRow("+") << "+" << "mod4" << "" << "select subject,htm from  maindata where 1=2" << "+";
    QTest::newRow("minus inside") << "a-b+" << "mod3a" << "a-b+"
                                  << "select subject,htm from  maindata where 1=1 and content like '%a-b+%' "
                                     "order by [date] desc "
                                  << "a-b+";
    // Only the ASCII "-" and "+" are operators; the full-width minus starts an ordinary keyword.
    QTest::newRow("full-width minus is ordinary") << "\uFF0Da" << "mod3a" << "\uFF0Da"
                                                  << "select subject,htm from  maindata where 1=1 and content "
                                                     "like '%\uFF0Da%' order by [date] desc "
                                                  << "\uFF0Da";
    // A tab is neither trimmed nor a separator.
    QTest::newRow("tab is no blank") << "\ta\t" << "mod3a" << "\ta\t"
                                     << "select subject,htm from  maindata where 1=1 and content like "
                                        "'%\ta\t%' order by [date] desc "
                                     << "\ta\t";
    // LIKE pattern characters pass into the statement unescaped, so % and _ act as wildcards
    // there.
    QTest::newRow("pattern characters pass") << "5%_[x]\"" << "mod3a" << "5%_[x]\""
                                             << "select subject,htm from  maindata where 1=1 and content "
                                                "like '%5%_[x]\"%' order by [date] desc "
                                             << "5%_[x]\"";
    // U+3000 is trimmed at the ends but kept inside the keyword.
    QTest::newRow("ideographic blank inside") << "\u3000發熱\u3000頭痛\u3000" << "mod3a" << "發熱\u3000頭痛"
                                              << "select subject,htm from  maindata where 1=1 and content "
                                                 "like '%發熱\u3000頭痛%' order by [date] desc "
                                              << "發熱\u3000頭痛";
}

void QueryBuilderTest::statement()
{
    QFETCH(QString, box);
    QFETCH(QString, mode);
    QFETCH(QString, keywordText);
    QFETCH(QString, sql);
    QFETCH(QString, trimmed);
    const BuiltQuery q = buildQuery(box);
    // The mode is also checked to survive the round trip through its key.
    QCOMPARE(modeKey(q.mode), mode);
    QVERIFY(searchModeOfKey(mode) == q.mode);
    QCOMPARE(q.keywordText, keywordText);
    QCOMPARE(q.sqlText, sql);
    QCOMPARE(q.trimmed, trimmed);
}

void QueryBuilderTest::keywords_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("keywords");
    // An empty text gives no keywords, but every blank splits, so one blank gives two empty
    // keywords.
    QTest::newRow("empty gives none") << "" << QStringList{};
    QTest::newRow("one") << "a" << QStringList{"a"};
    QTest::newRow("double blank") << "a  b" << QStringList{"a", "", "b"};
    QTest::newRow("leading blank") << " a" << QStringList{"", "a"};
    QTest::newRow("trailing blank") << "a " << QStringList{"a", ""};
    QTest::newRow("only blank") << " " << QStringList{"", ""};
    QTest::newRow("ideographic and tab stay") << "a\u3000b\tc d" << QStringList{"a\u3000b\tc", "d"};
}

void QueryBuilderTest::keywords()
{
    QFETCH(QString, text);
    QFETCH(QStringList, keywords);
    QCOMPARE(splitKeywords(text), keywords);
}

void QueryBuilderTest::trimKeepsInnerBlanks()
{
    // trimBlanks removes the space and U+3000 only at the two ends.
    QCOMPARE(trimBlanks(" \u3000 a \u3000 b \u3000"), QString("a \u3000 b"));
    // A tab is not a blank, so nothing here is trimmed.
    QCOMPARE(trimBlanks("\t a \t"), QString("\t a \t"));
}

void QueryBuilderTest::keyIndexCountsKeywordsAndSurvivesMod1()
{
    // The empty keyword between the two blanks counts, giving 3.
    QCOMPARE(buildQuery("a  b", 0).keyIndex, 3);
    // An operator with no keywords counts 0 and replaces the index passed in.
    QCOMPARE(buildQuery("+", 7).keyIndex, 0);
    // An empty box, the mod1 case, returns the passed index unchanged.
    QCOMPARE(buildQuery("", 7).keyIndex, 7);
}

void QueryBuilderTest::manyKeywordsOverflowNothing()
{
    // More keywords than a signed 16-bit counter holds: every one of them is built in.
    QStringList many;
    // 40000 is more than the 32767 that a signed 16-bit counter can reach.
    for (int i = 0; i < 40000; ++i)
        many << QString::number(i);
    const BuiltQuery q = buildQuery(many.join(' '));
    QCOMPARE(q.keyIndex, 40000);
    QCOMPARE(q.sqlText.count(QStringLiteral(" and content like '%")), 40000);
    // The last keyword appears last, so none was dropped or wrapped around.
    QVERIFY(q.sqlText.endsWith(QStringLiteral("'%39999%' order by [date] desc ")));
}

QTEST_APPLESS_MAIN(QueryBuilderTest)
#include "querybuilder_test.moc"
