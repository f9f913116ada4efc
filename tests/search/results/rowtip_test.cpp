/*
 * Table-driven check of rowTipRow, which takes a height h, a position p, a float y and a row
 * count, and yields the row a tooltip should show, or no value when the tooltip keeps its text.
 */
#include "search/results/rowtip.h"

#include <QTest>

#include <optional>

using namespace orlemis::search;

Q_DECLARE_METATYPE(std::optional<int>)

class RowTipTest : public QObject {
    Q_OBJECT
private slots:
    void row_data();
    void row();
};

void RowTipTest::row_data()
{
    QTest::addColumn<int>("h");
    QTest::addColumn<int>("p");
    QTest::addColumn<float>("y");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("expected");  // -1: the tooltip keeps its text

    // Most rows use h = 300 and give y as a multiple of h, so each expected row can be read
    // against the names.
    const int h = 300;
    QTest::newRow("p=h, y=0 is row 1") << h << h << 0.f << 10 << 1;
    QTest::newRow("p=h, inside header") << h << h << 1.f << 10 << 0;
    QTest::newRow("p=h, just above row 1") << h << h << float(h - 1) << 10 << 0;
    QTest::newRow("p=h, y=h/2 (tie -1 -> -1)") << h << h << float(h / 2) << 10 << 0;
    QTest::newRow("p=h, y=2h tie to even") << h << h << float(2 * h) << 10 << 1;
    QTest::newRow("p=h, y=3h") << h << h << float(3 * h) << 10 << 3;
    QTest::newRow("p=h, y=4h") << h << h << float(4 * h) << 10 << 3;
    QTest::newRow("p=h, y=5h") << h << h << float(5 * h) << 10 << 5;
    // Twenty heights down with only ten rows gives no row.
    QTest::newRow("below the last row") << h << h << float(20 * h) << 10 << -1;
    QTest::newRow("last row") << h << h << float(9.5 * h) << 10 << 9;
    QTest::newRow("p<h (scrolled): real h/2") << 301 << 0 << 0.f << 10 << 1;
    QTest::newRow("p<h negative position") << h << -3000 << 0.f << 20 << 11;
    QTest::newRow("far above: absolute value") << h << h << float(-3 * h) << 10 << 3;
    // Here 100000 rows exist, but y = 40000 still yields no row, as the row name ties this to 16
    // bits.
    QTest::newRow("t beyond 16 bits") << 1 << 1 << 40000.f << 100000 << -1;
    QTest::newRow("t at 32767") << 1 << 1 << 32768.5f << 100000 << 32768;
    // A zero height yields no row.
    QTest::newRow("h = 0") << 0 << 0 << 10.f << 10 << -1;
}

void RowTipTest::row()
{
    QFETCH(int, h);
    QFETCH(int, p);
    QFETCH(float, y);
    QFETCH(int, rows);
    QFETCH(int, expected);
    const std::optional<int> r = rowTipRow(h, p, y, rows);
    // value_or(-1) maps the empty optional onto the column's -1, so both cases can be compared as
    // int.
    QCOMPARE(r.value_or(-1), expected);
}

QTEST_GUILESS_MAIN(RowTipTest)
#include "rowtip_test.moc"
