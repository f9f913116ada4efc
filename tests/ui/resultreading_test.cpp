// Reading a result in the search window: the hits and snippet columns, the order by hits,
// the books and the scope, the hit steps of the record view, export and citation. The
// window is driven as a reader drives it; its parts are found by object name.

#include <support/searchwindowfixture.h>
#include <support/storefixture.h>

#include "search/store/connstring.h"
#include <ui/fonts.h>
#include <ui/frmcorvanemain.h>
#include <ui/programstate.h>
#include <ui/recordwebview.h>
#include <ui/resultgrid.h>
#include <ui/searchwindowlayout.h>
#include <ui/resultreader.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineScript>
#include <QTimer>
#include <QToolButton>
#include <QWebEnginePage>

#include <memory>

using namespace orlemis;
using orlemis::testing::StoreRecord;

namespace {

QString doc(const QString& body) { return QStringLiteral("<html><body><p>") + body + QStringLiteral("</p></body></html>"); }

// Newest first: 甲 (1 hit of 發熱), 乙 (3 hits, 2 of 頭痛), 丙 (2), then fillers in book 雜.
QVector<StoreRecord> records(int fillers)
{
    QVector<StoreRecord> r = {
        {"傷寒論 卷一", "books\\Shang\\1.htm", "太陽病，發熱，頭痛。", "2020-01-05 00:00:00", doc("太陽病，發熱，頭痛。")},
        {"傷寒論 卷二", "books\\shang\\2.htm", "發熱頭痛，發熱頭痛，發熱。", "2020-01-04 00:00:00",
         doc("發熱頭痛，發熱頭痛，發熱。")},
        // Its document puts the keywords far down the page.
        {"金匱 卷一", "books\\Jin\\1.htm", "發熱而渴，發熱頭痛。", "2020-01-03 00:00:00",
         doc(QStringLiteral("無關之文。</p><p>").repeated(300) + "發熱而渴，發熱頭痛。")},
    };
    for (int i = 0; i < fillers; ++i)
        r.append({QStringLiteral("雜錄 %1").arg(i), QStringLiteral("misc\\%1.htm").arg(i), QStringLiteral("雜記發熱頭痛"),
                  QStringLiteral("2019-01-01 00:00:%1").arg(i % 60, 2, 10, QLatin1Char('0')), doc("雜記發熱頭痛")});
    return r;
}

template <typename T>
T* part(QWidget* window, const char* name)
{
    return window->findChild<T*>(QString::fromLatin1(name));
}

}  // namespace

class ResultReadingTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void columnsShowHitsAndSnippet();
    void keywordColoursFollowTheTick();
    void columnsAreReadOnlyForRowsInView();
    void sortByHits();
    void booksAndScope();
    void hitStepsInRecordView();
    void exportCsv();
    void citation();

private:
    QWidget* openWindow(int fillers = 0);
    void search(const QString& query);
    QStringList titles() const;

    std::unique_ptr<testing::SearchWindowFixture> m_f;
};

void ResultReadingTest::init() { m_f = std::make_unique<testing::SearchWindowFixture>(); }

void ResultReadingTest::cleanup() { m_f.reset(); }

QWidget* ResultReadingTest::openWindow(int fillers)
{
    testing::WindowOptions options;
    options.size = QSize(1200, 800);
    return m_f->open(records(fillers), options);
}

void ResultReadingTest::search(const QString& query) { m_f->search(query); }

QStringList ResultReadingTest::titles() const { return m_f->titles(); }

void ResultReadingTest::columnsShowHitsAndSnippet()
{
    QVERIFY(openWindow());
    search(QStringLiteral("發熱 頭痛"));
    auto* grid = part<ui::ResultGrid>(m_f->window.get(), "Grd1");
    ui::ResultGridModel* model = grid->gridModel();
    QCOMPARE(titles(), (QStringList{"傷寒論 卷一", "傷寒論 卷二", "金匱 卷一"}));
    auto cell = [&](int row, int column, int role = Qt::DisplayRole) { return model->index(row, column).data(role); };
    QCOMPARE(cell(0, ui::ResultGridModel::HitsColumn).toInt(), 2);
    QCOMPARE(cell(1, ui::ResultGridModel::HitsColumn).toInt(), 5);
    QCOMPARE(cell(2, ui::ResultGridModel::HitsColumn).toInt(), 3);
    QCOMPARE(cell(0, ui::ResultGridModel::SnippetColumn).toString(), QStringLiteral("太陽病，發熱，頭痛。"));
    // Each keyword's span, red as the record view marks them.
    const QVariantList spans = cell(0, ui::ResultGridModel::SnippetColumn, ui::ResultGridModel::SpansRole).toList();
    QCOMPARE(spans.size(), 2);
    QCOMPARE(spans[0].toList(), (QVariantList{4LL, 2LL, QStringLiteral("red")}));
    QCOMPARE(spans[1].toList(), (QVariantList{7LL, 2LL, QStringLiteral("red")}));
    // The grid's own columns are as they were: title, then the path.
    QCOMPARE(grid->textMatrix(1, 1), QStringLiteral("books\\Shang\\1.htm"));
    QCOMPARE(grid->cols(), 2);

    // The switch hides the columns.
    auto* columns = part<QCheckBox>(m_f->window.get(), "hitColumns");
    columns->setChecked(false);
    QVERIFY(grid->isColumnHidden(ui::ResultGridModel::SnippetColumn));
    columns->setChecked(true);
    QVERIFY(!grid->isColumnHidden(ui::ResultGridModel::SnippetColumn));

    // A window wider than it opened gives the list what the columns take, so they come
    // into sight without a drag; a little wider, that little; at the opening size, none.
    const int opening = m_f->window->width();
    const int design = ui::SearchWindowDesign::grid().width();
    QCOMPARE(grid->width(), design);
    m_f->window->resize(opening + 100, m_f->window->height());
    QTRY_VERIFY(grid->width() > design);
    const int somewhat = grid->width();
    m_f->window->resize(opening + 200, m_f->window->height());
    QTRY_COMPARE(grid->width(), somewhat + 100);
    m_f->window->resize(opening + grid->readingColumnsWidth() + 300, m_f->window->height());
    QTRY_COMPARE(grid->width(), design + grid->readingColumnsWidth());
    QVERIFY(grid->columnViewportPosition(ui::ResultGridModel::SnippetColumn) + 100 < grid->viewport()->width());
    // Hidden columns take nothing.
    columns->setChecked(false);
    QCOMPARE(grid->width(), design);
    columns->setChecked(true);
}

void ResultReadingTest::keywordColoursFollowTheTick()
{
    QVERIFY(openWindow());
    auto* tick = part<QCheckBox>(m_f->window.get(), "keywordColours");
    QVERIFY(tick);
    QCOMPARE(tick->text(), QStringLiteral("關鍵字分色"));
    QVERIFY(!tick->isChecked());

    auto spanColours = [this] {
        const QModelIndex snippet =
            part<ui::ResultGrid>(m_f->window.get(), "Grd1")->gridModel()->index(0, ui::ResultGridModel::SnippetColumn);
        QStringList colours;
        for (const QVariant& span : snippet.data(ui::ResultGridModel::SpansRole).toList())
            colours << span.toList().value(2).toString();
        return colours;
    };
    auto viewFile = [this] {
        QFile view(m_f->window->state().ViewFile);
        return view.open(QIODevice::ReadOnly) ? search::codepage::decode(view.readAll()) : QString();
    };
    auto shown = [this] { return search::codepage::decode(m_f->window->lastViewFileReport().marked); };
    const QString allRed = doc(QStringLiteral("太陽病，<font color=red>發熱</font>，<font color=red>頭痛</font>。"));
    const QString coloured = doc(QStringLiteral("太陽病，<font color=red>發熱</font>，<font color=#0033cc>頭痛</font>。"));

    struct Step {
        bool tick;
        bool variants;
        QStringList spans;
        QString view;
    };
    const QStringList red2 = {"red", "red"};
    const QStringList own2 = {"red", "#0033cc"};
    // With the variant switch on, the view is marked by positions: it follows the tick too.
    for (const Step& step : {Step{false, false, red2, allRed}, Step{true, false, own2, coloured},
                             Step{true, true, own2, coloured}, Step{false, true, red2, allRed},
                             Step{true, false, own2, coloured}}) {
        m_f->window->setSearchSwitches(search::QuerySwitches{step.variants, false, false});
        search(QStringLiteral("發熱 頭痛"));
        tick->setChecked(step.tick);
        QCOMPARE(spanColours(), step.spans);
        QCOMPARE(viewFile(), step.view);
        QCOMPARE(shown(), step.view);
        // The next search keeps the choice.
        search(QStringLiteral("發熱 頭痛"));
        QCOMPARE(spanColours(), step.spans);
        QCOMPARE(viewFile(), step.view);
    }

    // The next start brings the choice back, and the first record is marked so at once.
    m_f->window->close();
    m_f->window.reset();
    QVERIFY(openWindow());
    tick = part<QCheckBox>(m_f->window.get(), "keywordColours");
    QVERIFY(tick->isChecked());
    QVERIFY(m_f->window->keywordColours() == search::KeywordColours::EachOwn);
    search(QStringLiteral("發熱 頭痛"));
    QCOMPARE(spanColours(), own2);
    QCOMPARE(viewFile(), coloured);

    tick->setChecked(false);
    QCOMPARE(spanColours(), red2);
    QCOMPARE(viewFile(), allRed);
    m_f->window->close();
    m_f->window.reset();
    QVERIFY(openWindow());
    QVERIFY(!part<QCheckBox>(m_f->window.get(), "keywordColours")->isChecked());
}

void ResultReadingTest::columnsAreReadOnlyForRowsInView()
{
    QVERIFY(openWindow(3000));
    // The list widened by its handle, so the reading columns come into view.
    auto* handle = part<QWidget>(m_f->window.get(), "ListViewSplitter");
    QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(3, 10));
    QMouseEvent move(QEvent::MouseMove, QPointF(303, 10), handle->mapToGlobal(QPointF(303, 10)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &move);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(303, 10));
    search(QStringLiteral("發熱"));
    auto* grid = part<ui::ResultGrid>(m_f->window.get(), "Grd1");
    QVERIFY2(grid->width() > 450, qPrintable(QString::number(grid->width())));
    QCOMPARE(grid->rows(), 3004);
    QTest::qWait(50);
    const int first = grid->gridModel()->rowsRead();
    QVERIFY2(first > 0 && first < 200, qPrintable(QString::number(first)));
    // To the end: the rows of the last screen are read, not those between.
    QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
    QTest::qWait(50);
    QVERIFY2(grid->gridModel()->rowsRead() < 400, qPrintable(QString::number(grid->gridModel()->rowsRead())));
}

void ResultReadingTest::sortByHits()
{
    QVERIFY(openWindow());
    search(QStringLiteral("發熱"));
    QCOMPARE(titles(), (QStringList{"傷寒論 卷一", "傷寒論 卷二", "金匱 卷一"}));
    auto* order = part<QComboBox>(m_f->window.get(), "sortOrder");
    order->setCurrentIndex(1);
    QCOMPARE(titles(), (QStringList{"傷寒論 卷二", "金匱 卷一", "傷寒論 卷一"}));
    QCOMPARE(part<ui::ResultGrid>(m_f->window.get(), "Grd1")->row(), 1);
    // A new search keeps the order asked for; going back to dates restores the statement's order.
    search(QStringLiteral("頭痛"));
    QCOMPARE(titles(), (QStringList{"傷寒論 卷二", "傷寒論 卷一", "金匱 卷一"}));
    order->setCurrentIndex(0);
    QCOMPARE(titles(), (QStringList{"傷寒論 卷一", "傷寒論 卷二", "金匱 卷一"}));
}

void ResultReadingTest::booksAndScope()
{
    QVERIFY(openWindow(2));
    search(QStringLiteral("發熱"));
    auto* list = part<QListWidget>(m_f->window.get(), "bookList");
    QVERIFY(list);
    // Two spellings of one folder are one book; most rows first.
    QCOMPARE(list->count(), 3);
    QVERIFY(list->item(0)->text().startsWith(QStringLiteral("傷寒論")));
    QVERIFY(list->item(0)->text().endsWith(QStringLiteral("2 筆")));

    // Ticking alone changes nothing; the switch limits the list to the ticked books.
    list->item(0)->setCheckState(Qt::Checked);
    QCOMPARE(titles().size(), 5);
    auto* scope = part<QCheckBox>(m_f->window.get(), "scopeSwitch");
    scope->setChecked(true);
    QCOMPARE(titles(), (QStringList{"傷寒論 卷一", "傷寒論 卷二"}));
    QVERIFY(scope->text().contains(QStringLiteral("1 本")));
    // The scope holds for the next search.
    search(QStringLiteral("頭痛"));
    QCOMPARE(titles(), (QStringList{"傷寒論 卷一", "傷寒論 卷二"}));
    // A search with nothing inside the scope says so and leaves the list as it was.
    search(QStringLiteral("渴"));
    QTRY_COMPARE(m_f->messages.seen.size(), 1);
    QVERIFY(m_f->messages.seen[0].text.contains(QStringLiteral("限定書目")));
    QCOMPARE(titles(), (QStringList{"傷寒論 卷一", "傷寒論 卷二"}));
    // Off: the whole store again.
    scope->setChecked(false);
    QCOMPARE(titles().size(), 5);
}

void ResultReadingTest::hitStepsInRecordView()
{
    QVERIFY(openWindow());
    search(QStringLiteral("發熱 頭痛"));
    auto* grid = part<ui::ResultGrid>(m_f->window.get(), "Grd1");
    grid->setRow(2);  // 發熱頭痛，發熱頭痛，發熱: five marks
    auto* position = part<QLabel>(m_f->window.get(), "hitPosition");
    QTRY_COMPARE_WITH_TIMEOUT(position->text(), QStringLiteral("第 1／5 處"), 20000);
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_F3);
    QTRY_COMPARE_WITH_TIMEOUT(position->text(), QStringLiteral("第 2／5 處"), 10000);
    QTest::keyClick(grid, Qt::Key_F3, Qt::ShiftModifier);
    QTRY_COMPARE_WITH_TIMEOUT(position->text(), QStringLiteral("第 1／5 處"), 10000);
    // Back from the first is the last; the buttons step as the keys do.
    part<QToolButton>(m_f->window.get(), "previousHit")->click();
    QTRY_COMPARE_WITH_TIMEOUT(position->text(), QStringLiteral("第 5／5 處"), 10000);
    part<QToolButton>(m_f->window.get(), "nextHit")->click();
    QTRY_COMPARE_WITH_TIMEOUT(position->text(), QStringLiteral("第 1／5 處"), 10000);
    // F3 did not reach the grid as a row move.
    QCOMPARE(grid->row(), 2);

    // A record whose first mark lies far down opens scrolled to it.
    grid->setRow(3);
    QTRY_COMPARE_WITH_TIMEOUT(position->text(), QStringLiteral("第 1／3 處"), 20000);
    auto* view = part<ui::RecordWebView>(m_f->window.get(), "LblDesc");
    QTRY_VERIFY_WITH_TIMEOUT(view->page()->scrollPosition().y() > 1000, 10000);
}

void ResultReadingTest::exportCsv()
{
    QVERIFY(openWindow());
    search(QStringLiteral("發熱"));
    part<QComboBox>(m_f->window.get(), "sortOrder")->setCurrentIndex(1);
    auto* reader = m_f->window->findChild<ui::ResultReader*>(QStringLiteral("resultReader"));
    QVERIFY(reader);
    const QString path = m_f->dir.filePath("out/結果.csv");
    QVERIFY(!reader->exportTo(path).isEmpty());  // no such folder: the reason, not a crash
    QDir().mkpath(m_f->dir.filePath("out"));
    QCOMPARE(reader->exportTo(path), QString());
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
    // The rows as shown: by hits.
    QCOMPARE(QString::fromUtf8(bytes.mid(3)),
             QStringLiteral("標題,位置,次數,摘錄\r\n"
                            "傷寒論 卷二,books\\shang\\2.htm,3,發熱頭痛，發熱頭痛，發熱。\r\n"
                            "金匱 卷一,books\\Jin\\1.htm,2,發熱而渴，發熱頭痛。\r\n"
                            "傷寒論 卷一,books\\Shang\\1.htm,1,太陽病，發熱，頭痛。\r\n"));
}

void ResultReadingTest::citation()
{
    QVERIFY(openWindow());
    search(QStringLiteral("發熱"));
    auto* view = part<ui::RecordWebView>(m_f->window.get(), "LblDesc");
    auto* reader = m_f->window->findChild<ui::ResultReader*>(QStringLiteral("resultReader"));
    QTRY_COMPARE_WITH_TIMEOUT(part<QLabel>(m_f->window.get(), "hitPosition")->text(), QStringLiteral("第 1／1 處"), 20000);
    // Nothing selected: a message, the clipboard untouched.
    QApplication::clipboard()->setText(QStringLiteral("before"));
    part<QToolButton>(m_f->window.get(), "copyCitation")->click();
    QTRY_COMPARE(m_f->messages.seen.size(), 1);
    QCOMPARE(m_f->messages.seen[0].format, Qt::PlainText);  // messages quote text, never markup
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("before"));
    view->page()->runJavaScript(QStringLiteral("window.getSelection().selectAllChildren(document.querySelector('p'))"),
                                QWebEngineScript::ApplicationWorld);
    QTRY_VERIFY_WITH_TIMEOUT(!view->selectedText().isEmpty(), 10000);
    QCOMPARE(reader->citation(), QStringLiteral("《傷寒論》〈卷一〉第 1 段第 1–10 字：太陽病，發熱，頭痛。"));
    part<QToolButton>(m_f->window.get(), "copyCitation")->click();
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("《傷寒論》〈卷一〉第 1 段第 1–10 字：太陽病，發熱，頭痛。"));
}

int main(int argc, char** argv) { return testing::runWindowTests<ResultReadingTest>(argc, argv); }

#include "resultreading_test.moc"
