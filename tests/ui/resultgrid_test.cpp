/*
 * Tests ResultGrid, a table bound to shared ResultRows, in which grid row 0 is the header and data
 * starts at row 1, so n rows give rows() = n + 1. The tests cover the empty 2 x 2 state and
 * binding, which replaces rows and header text. They check that RowColChange fires only on a real
 * change of current cell, from code, keys or mouse. They also cover sizes and mouse positions in
 * twips at 15 a pixel, row tooltips that show titles literally, and binding 300,000 rows within 3
 * seconds.
 */
#include <ui/resultgrid.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QToolTip>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

using orlemis::search::ResultRows;
using orlemis::ui::ResultGrid;

namespace {

// Row i, counting from 1, gets title 第i篇 and path d\i.htm, so grid row r reads 第r篇 and its column
// 1 reads d\r.htm. With n = 0 the rows are empty.
std::shared_ptr<const ResultRows> makeRows(int n)
{
    auto rows = std::make_shared<ResultRows>();
    for (int i = 1; i <= n; ++i)
        rows->append(QStringLiteral("第%1篇").arg(i).toStdString(), QStringLiteral("d\\%1.htm").arg(i).toStdString());
    return rows;
}

// The tooltip on screen, or null.
QLabel* shownToolTip()
{
    // The search matches the object name Qt gives its tooltip label. The visibility test skips a
    // label left hidden by an earlier tip.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("qtooltip_label") && w->isVisible())
            return qobject_cast<QLabel*>(w);
    return nullptr;
}

// The text a label shows, as its reader sees it: markup rendered, not shown.
QString renderedText(const QLabel* label)
{
    // QLabel itself chooses rich text for AutoText through Qt::mightBeRichText, so this decision
    // follows the label's. Rich text is rendered through QTextDocument. A title shown as escaped
    // text then renders back to the title, while rendered markup loses its tags.
    const bool rich = label->textFormat() == Qt::RichText
        || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
    if (!rich)
        return label->text();
    QTextDocument document;
    document.setHtml(label->text());
    return document.toPlainText();
}

}  // namespace

class ResultGridTest : public QObject {
    Q_OBJECT
private slots:
    void designTimeState();
    void bindingReplacesEverything();
    void programMovesReportOnlyChanges();
    void userMovesReport();
    void geometryInTwips();
    void mouseMoveReportsTwips();
    void rowTipShowsTitlesAsText_data();
    void rowTipShowsTitlesAsText();
    void wholeCatalogueBindsFast();
};

void ResultGridTest::designTimeState()
{
    ResultGrid grid;
    QCOMPARE(grid.objectName(), QStringLiteral("Grd1"));
    // Before any binding the grid has the header and one blank data row, 2 columns, and the
    // current cell is (1, 0).
    QCOMPARE(grid.rows(), 2);
    QCOMPARE(grid.cols(), 2);
    QCOMPARE(grid.row(), 1);
    QCOMPARE(grid.col(), 0);
    QCOMPARE(grid.textMatrix(1, 0), QString());
    QCOMPARE(grid.textMatrix(1, 1), QString());
}

void ResultGridTest::bindingReplacesEverything()
{
    ResultGrid grid;
    grid.setTextArray(0, QStringLiteral("old"));
    QSignalSpy spy(&grid, &ResultGrid::RowColChange);
    grid.bindRows(makeRows(3));
    // Binding 3 rows gives 4 rows. The header text written before binding is gone, reading past
    // the last row gives an empty string, and binding itself emits no RowColChange.
    QCOMPARE(grid.rows(), 4);
    QCOMPARE(grid.textMatrix(0, 0), QString());  // the header comes from the binding, then is written
    QCOMPARE(grid.textMatrix(2, 0), QStringLiteral("第2篇"));
    QCOMPARE(grid.textMatrix(3, 1), QStringLiteral("d\\3.htm"));
    QCOMPARE(grid.textMatrix(4, 0), QString());  // outside the grid
    grid.setTextArray(0, QStringLiteral(" 內容標題 或 查詢結果"));
    grid.setTextArray(1, QStringLiteral("位置"));
    QCOMPARE(grid.textMatrix(0, 0), QStringLiteral(" 內容標題 或 查詢結果"));
    QCOMPARE(grid.textMatrix(0, 1), QStringLiteral("位置"));
    QCOMPARE(grid.model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral(" 內容標題 或 查詢結果"));
    QCOMPARE(grid.row(), 1);
    QCOMPARE(spy.count(), 0);

    // A new binding drops the old rows and the written header.
    grid.setRow(3);
    // The current row was 3. After binding a single row it is back at (1, 0).
    grid.bindRows(makeRows(1));
    QCOMPARE(grid.rows(), 2);
    QCOMPARE(grid.row(), 1);
    QCOMPARE(grid.col(), 0);
    QCOMPARE(grid.textMatrix(1, 0), QStringLiteral("第1篇"));
}

void ResultGridTest::programMovesReportOnlyChanges()
{
    ResultGrid grid;
    grid.bindRows(makeRows(5));
    QSignalSpy spy(&grid, &ResultGrid::RowColChange);
    // setRow(1) emits nothing because row 1 is already current. Each later real move emits exactly
    // one signal.
    grid.setRow(1);
    QCOMPARE(spy.count(), 0);
    grid.setCol(1);
    QCOMPARE(spy.count(), 1);
    grid.setRow(4);
    QCOMPARE(spy.count(), 2);
    // The view's model index is one row lower than the grid row: grid row 4 is model row 3,
    // because the header is not a model row.
    QCOMPARE(grid.currentIndex().row(), 3);
    QCOMPARE(grid.currentIndex().column(), 1);
    grid.setRow(0);  // the header row
    QCOMPARE(spy.count(), 3);
    QCOMPARE(grid.row(), 0);
    // With 5 data rows, row 6 is past the last one. Row and count stay as they were.
    grid.setRow(6);  // outside: ignored
    QCOMPARE(grid.row(), 0);
    QCOMPARE(spy.count(), 3);
}

void ResultGridTest::userMovesReport()
{
    ResultGrid grid;
    grid.resize(240, 200);
    grid.bindRows(makeRows(40));
    grid.setCol(1);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QSignalSpy spy(&grid, &ResultGrid::RowColChange);
    int rowAtReport = -1;
    // The handler reads grid.row() and sees 2, so the signal comes after the current row has
    // changed.
    connect(&grid, &ResultGrid::RowColChange, this, [&] { rowAtReport = grid.row(); });

    QTest::keyClick(&grid, Qt::Key_Down);
    QCOMPARE(grid.row(), 2);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(rowAtReport, 2);  // reported after the move

    QTest::keyClick(&grid, Qt::Key_PageDown);
    QVERIFY(grid.row() > 3);
    QCOMPARE(spy.count(), 2);
    QTest::keyClick(&grid, Qt::Key_PageUp);
    QTest::keyClick(&grid, Qt::Key_PageUp);
    // Two PageUps from beyond row 3 stop at row 1, not the header row 0.
    QCOMPARE(grid.row(), 1);

    // A click on a data row makes it current (and the column clicked).
    const QRect cell = grid.visualRect(grid.model()->index(2, 0));
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(grid.row(), 3);
    QCOMPARE(grid.col(), 0);
}

void ResultGridTest::geometryInTwips()
{
    ResultGrid grid;
    grid.setFont(QFont(QStringLiteral("Arial"), 14));
    grid.resize(240, 300);
    grid.bindRows(makeRows(100));
    // 3500 twips / 15 = 233.3, shown as 233 pixels. colWidth still returns the 3500 that was set,
    // not 233 × 15 = 3495. A width of 0 hides the path column.
    grid.setColWidth(0, 3500);
    grid.setColWidth(1, 0);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QCOMPARE(grid.colWidth(0), 3500);
    QCOMPARE(grid.columnWidth(0), 233);
    QCOMPARE(grid.columnWidth(1), 0);
    // The hidden path column being current never scrolls the titles sideways.
    grid.setCol(1);
    QCOMPARE(grid.horizontalScrollBar()->value(), 0);
    QCOMPARE(grid.columnViewportPosition(0), 0);
    const int h = grid.rowHeight(1);
    QVERIFY(h > 0);
    QCOMPARE(h % 15, 0);
    // Not scrolled: row 1 starts right below the header row, which is as tall as row 1.
    QCOMPARE(grid.rowPosition1(), h);
    QCOMPARE(grid.rowHeight(0), h);
    // Moving to row 60 of 100 scrolls row 1 above the top, so its position becomes negative.
    grid.setRow(60);
    QVERIFY(grid.rowPosition1() < 0);
    // 200 twips / 15 = 13.3, kept as 13 pixels, which reads back as 13 × 15 = 195.
    grid.setLeftTwips(200);
    QCOMPARE(grid.leftTwips(), 195);  // 13 pixels
}

void ResultGridTest::mouseMoveReportsTwips()
{
    ResultGrid grid;
    grid.resize(240, 300);
    grid.bindRows(makeRows(10));
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QSignalSpy spy(&grid, &ResultGrid::MouseMove);
    const QPoint inViewport(20, 30);
    QTest::mouseMove(grid.viewport(), inViewport);
    QTRY_VERIFY(spy.count() > 0);
    const QList<QVariant> last = spy.takeLast();
    const QPoint inGrid = grid.viewport()->mapTo(&grid, inViewport);
    // Arguments 2 and 3 are x and y in twips from the grid's own corner, not the viewport's. That
    // is why the viewport point is mapped to the grid before it is multiplied by 15.
    QCOMPARE(last.at(2).toFloat(), float(inGrid.x() * 15));
    QCOMPARE(last.at(3).toFloat(), float(inGrid.y() * 15));

    grid.setToolTipText(QStringLiteral("第3篇"));
    QCOMPARE(grid.toolTipText(), QStringLiteral("第3篇"));
}

// A title is text, whatever it holds: the row tip shows its characters, never markup
// rendered from it or a picture it names.
void ResultGridTest::rowTipShowsTitlesAsText_data()
{
    QTest::addColumn<QString>("title");
    QTest::newRow("bold and a local picture") << "<b>傷寒</b><img src=\"LOCAL\">";
    QTest::newRow("entity") << "&lt;金匱&gt; &amp; 要略";
    QTest::newRow("table") << "<table><tr><td>溫病</td></tr></table>";
    QTest::newRow("line break tag and blanks") << "卷一<br>  卷二";
    QTest::newRow("plain title") << "傷寒論 卷一";
    QTest::newRow("less-than in plain words") << "a < b 與 c > d";
}

void ResultGridTest::rowTipShowsTitlesAsText()
{
    QFETCH(QString, title);
    QTemporaryDir dir;
    const QString picture = dir.filePath("local.png");
    QVERIFY(QImage(40, 40, QImage::Format_RGB32).save(picture));
    // LOCAL becomes the path of a real PNG, so a tip that rendered markup would show a picture and
    // lose the tag text.
    title.replace(QLatin1String("LOCAL"), picture);

    auto rows = std::make_shared<ResultRows>();
    rows->append(title.toStdString(), "a.htm");
    ResultGrid grid;
    grid.resize(240, 300);
    grid.bindRows(rows);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));

    grid.setToolTipText(grid.textMatrix(1, 0));
    QCOMPARE(grid.toolTipText(), title);
    const QPoint at(20, 5);
    // A ToolTip help event sent straight to the viewport stands in for hovering, so no mouse
    // movement or hover delay is needed.
    QHelpEvent help(QEvent::ToolTip, at, grid.viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(grid.viewport(), &help);
    QTRY_VERIFY(shownToolTip());
    QCOMPARE(renderedText(shownToolTip()), title);
    // Hiding the tip stops the next data row from finding this row's label still on screen.
    QToolTip::hideText();
}

void ResultGridTest::wholeCatalogueBindsFast()
{
    const auto rows = makeRows(300000);
    ResultGrid grid;
    grid.resize(240, 480);
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QElapsedTimer timer;
    // The timing covers binding, two moves, Ctrl+End and one pass of events. 300,000 rows give
    // rows() = 300001, and the end lands on row 300000, titled 第300000篇.
    timer.start();
    grid.bindRows(rows);
    grid.setRow(1);
    grid.setCol(1);
    QTest::keyClick(&grid, Qt::Key_End, Qt::ControlModifier);
    QCoreApplication::processEvents();
    const qint64 ms = timer.elapsed();
    QCOMPARE(grid.rows(), 300001);
    QCOMPARE(grid.row(), 300000);
    QCOMPARE(grid.textMatrix(300000, 0), QStringLiteral("第300000篇"));
    qInfo() << "bind 300000 rows and go to the end:" << ms << "ms";
    QVERIFY2(ms < 3000, qPrintable(QString::number(ms)));
}

QTEST_MAIN(ResultGridTest)
#include "resultgrid_test.moc"
