// The concordance widget driven as a reader drives it: its lines and their alignment, the
// order and width chosen, the note past the cap, the collocations, a double-click that
// opens the hit, and export. Its parts are found by object name.

#include <support/storefixture.h>

#include "search/results/concordance.h"
#include "search/store/connstring.h"
#include "search/results/hits.h"
#include "search/query/querybuilder.h"
#include "search/engine/searchrun.h"
#include <ui/concordancemodel.h>
#include <ui/concordanceview.h>

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QTreeWidget>

using namespace orlemis;

namespace {

template <typename T> T* part(QWidget* widget, const char* name)
{
    return widget->findChild<T*>(QString::fromLatin1(name));
}

// The result of `query` over records of `texts`, newest first in that order.
std::shared_ptr<const search::ResultRows> resultOf(const QString& folder, const QStringList& texts,
                                                   const QString& query)
{
    std::vector<orlemis::testing::StoreRow> rows;
    for (qsizetype i = 0; i < texts.size(); ++i)
        rows.push_back({QStringLiteral("傷寒論 卷%1").arg(i + 1), QStringLiteral("shang\\%1.htm").arg(i + 1), texts[i],
                        QDateTime(QDate(2030, 1, 1), QTime(0, 0)).addSecs(-i).toString("yyyy-MM-dd HH:mm:ss")});
    if (!orlemis::testing::writeStoreRows(folder, rows))
        return nullptr;
    const search::SearchOutcome outcome = search::runSearch(search::buildConnString(folder), search::buildQuery(query));
    return outcome.kind == search::SearchOutcome::Kind::Rows ? outcome.rows : nullptr;
}

QStringList cellsOf(QTableView* table, int column)
{
    QStringList cells;
    for (int r = 0; r < table->model()->rowCount(); ++r)
        cells << table->model()->index(r, column).data().toString();
    return cells;
}

}  // namespace

class ConcordanceViewTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void linesStandAroundTheKeyword();
    void orderChosen_data();
    void orderChosen();
    void contextWidth();
    void onlyTheLinesOnScreenAreMade();
    void capNote_data();
    void capNote();
    void collocations();
    void doubleClickOpensTheHit();
    void exportWritesTheLinesShown();
    void resultWithoutKeywords();
    void hiddenViewReadsItsResultWhenShown();
    void closedBeforeItsCollocationsAreCounted();

private:
    QTemporaryDir m_dir;
    std::unique_ptr<ui::ConcordanceView> m_view;
    std::shared_ptr<const search::ResultRows> m_rows;
};

void ConcordanceViewTest::init()
{
    m_rows = resultOf(m_dir.path() + "/store", {"太陽病，桂枝湯主之。桂枝加葛根湯", "服桂枝湯，桂枝"}, "桂枝");
    QVERIFY(m_rows);
    m_view = std::make_unique<ui::ConcordanceView>();
    m_view->resize(1000, 500);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
}

void ConcordanceViewTest::cleanup()
{
    m_view.reset();
}

void ConcordanceViewTest::linesStandAroundTheKeyword()
{
    m_view->setResult(m_rows, {"桂枝"});
    auto* table = part<QTableView>(m_view.get(), "concordanceTable");
    QVERIFY(table);
    using M = ui::ConcordanceModel;
    QCOMPARE(cellsOf(table, M::LeftColumn), (QStringList{"太陽病，", "太陽病，桂枝湯主之。", "服", "服桂枝湯，"}));
    QCOMPARE(cellsOf(table, M::FormColumn), (QStringList{"桂枝", "桂枝", "桂枝", "桂枝"}));
    QCOMPARE(cellsOf(table, M::RightColumn), (QStringList{"湯主之。桂枝加葛根湯", "加葛根湯", "湯，桂枝", ""}));
    QCOMPARE(cellsOf(table, M::SourceColumn), (QStringList{"傷寒論 卷1", "傷寒論 卷1", "傷寒論 卷2", "傷寒論 卷2"}));
    QCOMPARE(part<QLabel>(m_view.get(), "countLabel")->text(), QStringLiteral("共 4 處"));
    // The left context pressed against the keyword, which stands centred in red.
    const QModelIndex left = table->model()->index(0, M::LeftColumn);
    const QModelIndex form = table->model()->index(0, M::FormColumn);
    const QModelIndex right = table->model()->index(0, M::RightColumn);
    QCOMPARE(left.data(Qt::TextAlignmentRole).toInt() & Qt::AlignHorizontal_Mask, int(Qt::AlignRight));
    QCOMPARE(form.data(Qt::TextAlignmentRole).toInt() & Qt::AlignHorizontal_Mask, int(Qt::AlignHCenter));
    QCOMPARE(right.data(Qt::TextAlignmentRole).toInt() & Qt::AlignHorizontal_Mask, int(Qt::AlignLeft));
    QCOMPARE(form.data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
    QVERIFY(!left.data(Qt::ForegroundRole).isValid());
    // Every line at one height, so the keywords stand in one column row after row.
    QCOMPARE(table->rowHeight(0), table->rowHeight(3));
}

void ConcordanceViewTest::orderChosen_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QStringList>("right");  // the right contexts in the order chosen, width 1
    QTest::newRow("result") << 0 << "原序" << QStringList{"湯", "加", "湯", ""};
    // Read back from the keyword: 。之… < 服 < ，湯… < ，病… (。 U+3002, 服 U+670D, ， U+FF0C)
    QTest::newRow("left") << 1 << "左文" << QStringList{"加", "湯", "", "湯"};
    QTest::newRow("form") << 2 << "字形" << QStringList{"湯", "加", "湯", ""};
    QTest::newRow("right") << 3 << "右文" << QStringList{"", "加", "湯", "湯"};
    QTest::newRow("book") << 4 << "書" << QStringList{"湯", "加", "湯", ""};
}

void ConcordanceViewTest::orderChosen()
{
    QFETCH(int, index);
    QFETCH(QString, label);
    QFETCH(QStringList, right);
    m_view->setResult(m_rows, {"桂枝"});
    auto* order = part<QComboBox>(m_view.get(), "sortOrder");
    part<QSpinBox>(m_view.get(), "contextWidth")->setValue(1);
    QCOMPARE(order->itemText(index), label);
    // Away and back, so every choice is a change.
    order->setCurrentIndex(index == 3 ? 1 : 3);
    order->setCurrentIndex(index);
    auto* table = part<QTableView>(m_view.get(), "concordanceTable");
    QCOMPARE(cellsOf(table, ui::ConcordanceModel::RightColumn), right);
    // A new result keeps the order chosen.
    m_view->setResult(m_rows, {"桂枝"});
    QCOMPARE(cellsOf(table, ui::ConcordanceModel::RightColumn), right);
}

void ConcordanceViewTest::contextWidth()
{
    m_view->setResult(m_rows, {"桂枝"});
    auto* table = part<QTableView>(m_view.get(), "concordanceTable");
    auto* width = part<QSpinBox>(m_view.get(), "contextWidth");
    QCOMPARE(width->value(), search::DefaultSnippetContext);
    const int wide = table->columnWidth(ui::ConcordanceModel::LeftColumn);
    width->setValue(2);
    QCOMPARE(cellsOf(table, ui::ConcordanceModel::LeftColumn), (QStringList{"病，", "之。", "服", "湯，"}));
    QCOMPARE(cellsOf(table, ui::ConcordanceModel::RightColumn), (QStringList{"湯主", "加葛", "湯，", ""}));
    QVERIFY(table->columnWidth(ui::ConcordanceModel::LeftColumn) < wide);
    width->setValue(0);
    QCOMPARE(cellsOf(table, ui::ConcordanceModel::LeftColumn), (QStringList{"", "", "", ""}));
}

void ConcordanceViewTest::onlyTheLinesOnScreenAreMade()
{
    // 6,000 records of 5 hits: the table knows 30,000 lines and makes about a screen of them.
    QStringList texts(6000, QStringLiteral("桂枝湯，桂枝加桂湯，桂枝去芍藥湯，桂枝甘草湯，桂枝人參湯"));
    const auto rows = resultOf(m_dir.path() + "/many", texts, "桂枝");
    QVERIFY(rows);
    m_view->setResult(rows, {"桂枝"});
    auto* table = part<QTableView>(m_view.get(), "concordanceTable");
    QCOMPARE(table->model()->rowCount(), 30000);
    QTest::qWait(50);
    table->grab();
    QVERIFY2(m_view->model()->linesMade() < 1000, qPrintable(QString::number(m_view->model()->linesMade())));
    // A jump to the end makes the lines there, not those between.
    table->scrollToBottom();
    table->grab();
    QVERIFY2(m_view->model()->linesMade() < 2000, qPrintable(QString::number(m_view->model()->linesMade())));
    QCOMPARE(table->model()->index(29999, ui::ConcordanceModel::RightColumn).data().toString(),
             QStringLiteral("人參湯"));
}

void ConcordanceViewTest::capNote_data()
{
    QTest::addColumn<int>("cap");
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("noted");
    QTest::newRow("below the cap") << 4 << 4 << false;
    QTest::newRow("past the cap") << 3 << 3 << true;
}

void ConcordanceViewTest::capNote()
{
    QFETCH(int, cap);
    QFETCH(int, rows);
    QFETCH(bool, noted);
    m_view->setLineCap(std::size_t(cap));
    m_view->setResult(m_rows, {"桂枝"});
    QCOMPARE(part<QTableView>(m_view.get(), "concordanceTable")->model()->rowCount(), rows);
    auto* note = part<QLabel>(m_view.get(), "capNote");
    QCOMPARE(note->isVisible(), noted);
    if (noted)
        QVERIFY2(note->text().contains(QStringLiteral("共 4 處命中，只列出前 3 處")), qPrintable(note->text()));
    QCOMPARE(part<QLabel>(m_view.get(), "countLabel")->text(), QStringLiteral("共 4 處"));
}

void ConcordanceViewTest::collocations()
{
    m_view->setResult(m_rows, {"桂枝"});
    auto* following = part<QTreeWidget>(m_view.get(), "followingList");
    auto* preceding = part<QTreeWidget>(m_view.get(), "precedingList");
    // Counted beside the window after the lines are shown, and said so meanwhile.
    QVERIFY(following->headerItem()->text(0).contains(QStringLiteral("計算中")));
    QTRY_COMPARE(following->topLevelItemCount(), 2);
    QCOMPARE(following->headerItem()->text(0), QStringLiteral("後接"));
    auto items = [](QTreeWidget* list) {
        QStringList texts;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            texts << list->topLevelItem(i)->text(0) + "|" + list->topLevelItem(i)->text(1);
        return texts;
    };
    QCOMPARE(items(following), (QStringList{"桂枝湯|2", "桂枝加|1"}));
    QCOMPARE(items(preceding), (QStringList{"，桂枝|2", "。桂枝|1", "服桂枝|1"}));
    part<QSpinBox>(m_view.get(), "collocationLength")->setValue(2);
    QCOMPARE(items(following), (QStringList{"桂枝加葛|1", "桂枝湯主|1", "桂枝湯，|1"}));
    // A new result replaces them; a blank, a line break in the text, is shown as ␣.
    const auto broken = resultOf(m_dir.path() + "/broken", {"桂枝\n湯，桂枝\r\n湯"}, "桂枝");
    QVERIFY(broken);
    m_view->setResult(broken, {"桂枝"});
    QCOMPARE(following->topLevelItemCount(), 0);
    QTRY_COMPARE(items(following), QStringList{"桂枝␣湯|2"});
}

void ConcordanceViewTest::doubleClickOpensTheHit()
{
    m_view->setResult(m_rows, {"桂枝"});
    auto* table = part<QTableView>(m_view.get(), "concordanceTable");
    QSignalSpy opened(m_view.get(), &ui::ConcordanceView::openHit);
    const QRect cell = table->visualRect(table->model()->index(3, ui::ConcordanceModel::FormColumn));
    // A real double-click is a click followed by the double-click event.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(opened.count(), 0);
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(opened.count(), 1);
    QCOMPARE(opened[0][0].toString(), QStringLiteral("shang\\2.htm"));
    QCOMPARE(opened[0][1].toInt(), 5);
}

void ConcordanceViewTest::exportWritesTheLinesShown()
{
    const QString path = m_dir.path() + "/out.csv";
    QVERIFY(!m_view->exportTo(path).isEmpty());  // nothing to export yet
    QVERIFY(!part<QPushButton>(m_view.get(), "exportButton")->isEnabled());
    m_view->setResult(m_rows, {"桂枝"});
    QVERIFY(part<QPushButton>(m_view.get(), "exportButton")->isEnabled());
    part<QSpinBox>(m_view.get(), "contextWidth")->setValue(1);
    part<QComboBox>(m_view.get(), "sortOrder")->setCurrentIndex(3);
    QCOMPARE(m_view->exportTo(path), QString());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
    QCOMPARE(QString::fromUtf8(bytes.mid(3)), QStringLiteral("位置,字位,左文,關鍵字,右文\r\n"
                                                             "shang\\2.htm,5,，,桂枝,\r\n"
                                                             "shang\\1.htm,10,。,桂枝,加\r\n"
                                                             "shang\\1.htm,4,，,桂枝,湯\r\n"
                                                             "shang\\2.htm,1,服,桂枝,湯\r\n"));
    // A folder that is not there: said, not crashed.
    QVERIFY(m_view->exportTo(m_dir.path() + "/no/such/folder/out.csv").contains(QStringLiteral("無法寫入")));
}

void ConcordanceViewTest::resultWithoutKeywords()
{
    m_view->setResult(m_rows, {"桂枝"});
    m_view->setResult(m_rows, {});
    QCOMPARE(part<QTableView>(m_view.get(), "concordanceTable")->model()->rowCount(), 0);
    QVERIFY(part<QLabel>(m_view.get(), "countLabel")->text().contains(QStringLiteral("沒有關鍵字")));
    m_view->setResult(m_rows, {"無此"});
    QCOMPARE(part<QLabel>(m_view.get(), "countLabel")->text(), QStringLiteral("沒有命中處"));
}

void ConcordanceViewTest::hiddenViewReadsItsResultWhenShown()
{
    // As a tab not shown: every search hands it a result, and only the last is read.
    m_view->hide();
    m_view->setResult(m_rows, {"湯"});
    m_view->setResult(m_rows, {"桂枝"});
    QVERIFY(!m_view->model()->concordance());
    QCOMPARE(m_view->model()->rowCount(), 0);
    m_view->show();
    QCOMPARE(m_view->model()->rowCount(), 4);
    QCOMPARE(m_view->model()->index(0, ui::ConcordanceModel::FormColumn).data().toString(), QStringLiteral("桂枝"));
    QTRY_COMPARE(part<QTreeWidget>(m_view.get(), "followingList")->topLevelItemCount(), 2);
}

void ConcordanceViewTest::closedBeforeItsCollocationsAreCounted()
{
    // Views that go while their counts still run: the counts find no view to report to.
    QStringList texts(3000, QStringLiteral("桂枝湯，桂枝加桂湯，桂枝去芍藥湯，桂枝甘草湯，桂枝人參湯"));
    const auto rows = resultOf(m_dir.path() + "/closing", texts, "桂枝");
    QVERIFY(rows);
    for (int i = 0; i < 5; ++i) {
        auto view = std::make_unique<ui::ConcordanceView>();
        view->show();
        view->setResult(rows, {"桂枝"});
    }
    QVERIFY(QThreadPool::globalInstance()->waitForDone(60000));
    QCoreApplication::processEvents();
}

QTEST_MAIN(ConcordanceViewTest)
#include "concordanceview_test.moc"
