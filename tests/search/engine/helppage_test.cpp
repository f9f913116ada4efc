// The help page tells the program as it is. Its examples carry what they find and what they
// pass over (data-query, data-finds, data-skips); each runs as a search over a store of
// exactly those texts. The page stays in code page 950, as the record view reads it.
#include <support/storefixture.h>

#include "search/base/codepage.h"
#include "search/store/connstring.h"
#include "search/query/querybuilder.h"
#include "search/engine/searchrun.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace orlemis::search;

namespace {

QString helpPageText()
{
    QFile f(QStringLiteral(ORLEMIS_HELP_PAGE));
    return f.open(QIODevice::ReadOnly) ? codepage::decode(f.readAll()) : QString();
}

QString attribute(const QString& element, const QString& name)
{
    const QRegularExpression re(QStringLiteral("\\b%1=\"([^\"]*)\"").arg(QRegularExpression::escape(name)));
    const QRegularExpressionMatch m = re.match(element);
    return m.hasMatch() ? m.captured(1) : QString();
}

// The elements that carry `name`, from their opening tag to the end of their line.
QStringList elementsWith(const QString& page, const QString& name)
{
    QStringList out;
    const QRegularExpression re(QStringLiteral("<[a-z]+ [^>]*\\b%1=\"[^\\n]*").arg(name));
    for (QRegularExpressionMatchIterator it = re.globalMatch(page); it.hasNext();)
        out << it.next().captured(0);
    return out;
}

QStringList listOf(const QString& texts)
{
    return texts.isEmpty() ? QStringList{} : texts.split(QLatin1Char('|'));
}

}  // namespace

class HelpPageTest : public QObject {
    Q_OBJECT
private slots:
    void isCodePage950();
    void examplesFindWhatTheySay_data();
    void examplesFindWhatTheySay();
    void queryFormsDescribedAsTheyWork();
    void describesKeysCommandsAndCommandLine();
};

void HelpPageTest::isCodePage950()
{
    QFile f(QStringLiteral(ORLEMIS_HELP_PAGE));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    const QString text = codepage::decode(bytes);
    // Every byte decodes to a character (undecodable bytes come back as U+DC80..U+DCFF).
    for (const QChar c : text)
        QVERIFY2(c.unicode() < 0xDC80 || c.unicode() > 0xDCFF, "a byte that is not code page 950");
    const codepage::Encoded again = codepage::encode(text);
    QVERIFY(again.unrepresentable.isEmpty());
    QCOMPARE(again.bytes, bytes);
    QVERIFY(text.contains(QStringLiteral("<meta charset=\"big5\">")));
}

void HelpPageTest::examplesFindWhatTheySay_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("finds");
    QTest::addColumn<QStringList>("skips");
    const QStringList examples = elementsWith(helpPageText(), QStringLiteral("data-query"));
    // The query forms (every keyword, "+", "-", "--", empty) and the wildcards.
    QVERIFY2(examples.size() >= 10, qPrintable(QString::number(examples.size())));
    for (const QString& e : examples) {
        const QString query = attribute(e, QStringLiteral("data-query"));
        QTest::newRow(qPrintable(query.isEmpty() ? QStringLiteral("(empty)") : query))
            << query << listOf(attribute(e, QStringLiteral("data-finds")))
            << listOf(attribute(e, QStringLiteral("data-skips")));
    }
}

void HelpPageTest::examplesFindWhatTheySay()
{
    QFETCH(QString, query);
    QFETCH(QStringList, finds);
    QFETCH(QStringList, skips);
    QVERIFY(!finds.isEmpty());

    QTemporaryDir dir;
    std::vector<orlemis::testing::StoreRow> rows;
    int day = 1;
    for (const QString& text : finds + skips)
        rows.push_back({text, QStringLiteral("a.htm"), text, QStringLiteral("2020-01-%1 00:00:00").arg(day++, 2, 10, QLatin1Char('0'))});
    QVERIFY(orlemis::testing::writeStoreRows(dir.path(), rows));

    const SearchOutcome outcome = runSearch(buildConnString(dir.path()), buildQuery(query));
    QCOMPARE(outcome.kind, SearchOutcome::Kind::Rows);
    QStringList found;
    for (std::size_t r = 0; r < outcome.rows->size(); ++r)
        found << outcome.rows->subject(r);
    found.sort();
    finds.sort();
    QCOMPARE(found, finds);
}

// The table of query forms says, for each example of several keywords, what the program
// does with it: a leading "-" requires every keyword like no sign at all, "+" any of them.
void HelpPageTest::queryFormsDescribedAsTheyWork()
{
    const QString page = helpPageText();
    const qsizetype start = page.indexOf(QStringLiteral("<h2>查詢的寫法</h2>"));
    QVERIFY(start >= 0);
    const QString table = page.mid(start, page.indexOf(QStringLiteral("<h2>"), start + 1) - start);
    const QRegularExpression row(QStringLiteral("<tr[^>]*><td><code>([^<]*)</code></td><td>(.*)</td></tr>"));
    int checked = 0;
    for (QRegularExpressionMatchIterator it = row.globalMatch(table); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const BuiltQuery q = buildQuery(m.captured(1));
        if (q.keywords.size() < 2)
            continue;
        const QString says = q.mode == SearchMode::Any ? QStringLiteral("任何一個關鍵字出現即可")
                                                                : QStringLiteral("每一個關鍵字都要出現");
        QVERIFY2(m.captured(2).contains(says), qPrintable(m.captured(1) + QStringLiteral(": ") + m.captured(2)));
        ++checked;
    }
    QCOMPARE(checked, 3);  // no sign, "+" and "-"
}

void HelpPageTest::describesKeysCommandsAndCommandLine()
{
    const QString page = helpPageText();
    QStringList keys;
    for (const QString& e : elementsWith(page, QStringLiteral("data-key")))
        keys << attribute(e, QStringLiteral("data-key"));
    for (const char* key : {"Enter", "Up Down", "Esc", "F7"})
        QVERIFY2(keys.contains(QLatin1String(key)), key);
    // F7 prints the title, not the record.
    const QRegularExpressionMatch f7 = QRegularExpression(QStringLiteral("<td>F7</td><td>(.*)</td>")).match(page);
    QVERIFY(f7.hasMatch());
    QVERIFY2(f7.captured(1).contains(QStringLiteral("標題")) && f7.captured(1).contains(QStringLiteral("不印全文")),
             qPrintable(f7.captured(1)));

    QStringList commands;
    for (const QString& e : elementsWith(page, QStringLiteral("data-command")))
        commands << attribute(e, QStringLiteral("data-command"));
    QCOMPARE(commands, (QStringList{QStringLiteral("條件存取"), QStringLiteral("條件清除")}));

    QStringList commandLine;
    for (const QString& e : elementsWith(page, QStringLiteral("data-command-line")))
        commandLine << attribute(e, QStringLiteral("data-command-line"));
    QCOMPARE(commandLine, (QStringList{"folder", "search", "show", "books", "index", "statement"}));
}

QTEST_GUILESS_MAIN(HelpPageTest)
#include "helppage_test.moc"
