// The benchmark's Access writer against the program's Access reader: rows written into an
// Access 2000 file read back exactly, which also gives the reader a fixture with memo
// chains, shared long-value pages, inline memos and many data pages.

#include <accesswriter.h>

#include <search/accessreader.h>
#include <search/catalogue.h>

#include <QTemporaryDir>
#include <QtTest>

#include <optional>
#include <string>
#include <vector>

using namespace orlemis;
using search::Catalogue;

namespace {

using Row = std::vector<std::optional<std::string>>;

const QString templatePath = QStringLiteral(ORLEMIS_FIXTURES "/mdb/maindata_empty.mdb");

Catalogue catalogueOf(const std::vector<Row>& rows)
{
    Catalogue c;
    for (const Row& r : rows) {
        Catalogue::Value v[4];
        for (int i = 0; i < 4; ++i) {
            if (r[std::size_t(i)])
                v[i] = std::string_view(*r[std::size_t(i)]);
        }
        c.append(v[0], v[1], v[2], v[3]);
    }
    return c;
}

std::string repeat(const std::string& piece, std::size_t times)
{
    std::string s;
    for (std::size_t i = 0; i < times; ++i)
        s += piece;
    return s;
}

}  // namespace

class AccessWriterTest : public QObject {
    Q_OBJECT
private slots:
    void readsBackExactly();
    void refusesValuesTheTableCannotHold_data();
    void refusesValuesTheTableCannotHold();
};

void AccessWriterTest::readsBackExactly()
{
    const std::string nonBmp = "𠀋𡃁𨋢";
    std::vector<Row> rows = {
        // A chained memo over 64 KB with characters outside the BMP and line feeds.
        {"傷寒論 " + nonBmp, "docs\\a.htm", repeat("太陽之為病，脈浮" + nonBmp + "\r\n", 3000), "1850-06-15 12:30:45"},
        // NULL in every column, then empty texts.
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"", "", "", "1899-12-30 00:00:00"},
        // One byte per character (the compressed form), short enough to stay inline.
        {"plain", "x.htm", "ASCII memo \xC3\xBF", "1899-12-29 06:00:00"},
        // A long value on one page, shared with the next row's.
        {repeat("金", 255), "docs\\b.htm", repeat("匱", 1500), "0100-01-01 00:00:00"},
        {"b", std::nullopt, repeat("要略", 200), "9999-12-31 23:59:59"},
        // Exactly at and just past the inline limit (64 bytes of UTF-16).
        {"c", "c.htm", repeat("方", 32), "2038-01-19 03:14:07"},
        {"d", "d.htm", repeat("方", 33), std::nullopt},
    };
    // Enough small rows for several data pages.
    for (int i = 0; i < 700; ++i)
        rows.push_back({"第" + std::to_string(i) + "條", "docs\\" + std::to_string(i) + ".htm",
                        repeat("證", std::size_t(i % 50)), "2001-02-03 04:05:06"});

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString out = dir.filePath(QStringLiteral("jst.mdb"));
    const Catalogue written = catalogueOf(rows);
    const search::Status status = bench::writeAccessStore(templatePath, written, out);
    QVERIFY2(status.ok(), qPrintable(status.error()));

    const auto read = search::readAccessMaindata(out);
    QVERIFY2(read.ok(), read.ok() ? "" : qPrintable(read.error()));
    const Catalogue& back = **read;
    QCOMPARE(back.size(), rows.size());
    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < Catalogue::ColumnCount; ++c) {
            const Catalogue::Value got = back.value(r, Catalogue::Column(c));
            const std::optional<std::string>& want = rows[r][std::size_t(c)];
            QVERIFY2(got.has_value() == want.has_value() && (!got || *got == *want),
                     qPrintable(QStringLiteral("record %1 column %2").arg(r).arg(c)));
        }
    }
}

void AccessWriterTest::refusesValuesTheTableCannotHold_data()
{
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("date");
    QTest::newRow("subject of 256 characters") << QString(256, QChar(0x91AB)) << "2001-01-01 00:00:00";
    QTest::newRow("date in another form") << "a" << "2001/01/01";
    QTest::newRow("date out of range") << "a" << "2001-13-01 00:00:00";
}

void AccessWriterTest::refusesValuesTheTableCannotHold()
{
    QFETCH(QString, subject);
    QFETCH(QString, date);
    QTemporaryDir dir;
    const Catalogue rows = catalogueOf({{subject.toStdString(), "x.htm", "y", date.toStdString()}});
    QVERIFY(!bench::writeAccessStore(templatePath, rows, dir.filePath(QStringLiteral("jst.mdb"))).ok());
}

QTEST_GUILESS_MAIN(AccessWriterTest)
#include "accesswriter_test.moc"
