// The parallel-passage view: the hits grouped by book, the two sides coloured where they
// differ, a hit opened by Enter, and the search kept off the window's thread.

#include <support/parallelsfixture.h>

#include "search/store/catalogue.h"
#include "search/index/contentindex.h"
#include <ui/parallelsview.h>

#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTimer>
#include <QTreeWidget>

#include <memory>

using namespace orlemis;

namespace {

// Builds an in-memory catalogue from fixture records by appending each one in the vector's order,
// converting subject, htm path, content and date to std::string. Because the order is kept, a
// record's position in the vector is the one the tests pass as options.sourceRecord: 0 stands for
// plantedRecords()[0].
std::shared_ptr<search::Catalogue> catalogueOf(const QVector<testing::StoreRecord>& records)
{
    auto catalogue = std::make_shared<search::Catalogue>();
    for (const testing::StoreRecord& r : records)
        catalogue->append(r.subject.toStdString(), r.htm.toStdString(), r.content.toStdString(), r.date.toStdString());
    return catalogue;
}

// The text of one side drawn in `colour`, as background (or, with `foreground`, as the
// text's own colour), joined in order.
QString drawnIn(const QTextBrowser* side, const QColor& colour, bool foreground = false)
{
    QString out;
    // Each block is walked fragment by fragment, and a fragment is a run with one character
    // format, so a coloured run is taken whole. Runs are joined with no separator, so an expected
    // "脈脈宜" may come from three separate marks.
    for (QTextBlock block = side->document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            const QBrush brush = foreground ? f.charFormat().foreground() : f.charFormat().background();
            // A fragment with no background set has a default brush whose colour is black. Without
            // the style test, asking for black would match every plain run.
            if (brush.style() != Qt::NoBrush && brush.color() == colour)
                out += f.text();
        }
    }
    return out;
}

}  // namespace

// All tests share one catalogue and index, built once in initTestCase. Each test gets a fresh view
// from init, and cleanup destroys it, so no list, status or pending search carries over to the
// next test.
class ParallelsViewTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void listGroupedByBook();
    void sidesMarkWhatDiffers_data();
    void sidesMarkWhatDiffers();
    void enterOpensTheRecord();
    void selectionItselfLeftOut();
    void selectionTooShort();
    void noStore();
    void searchRunsOffTheWindowThread();
    void laterFindReplacesEarlier();

private:
    template <class T>
    T* part(const char* name)
    {
        // A renamed or missing child stops the whole run through qFatal. This keeps a null pointer
        // from reaching the test body and crashing later with no clue.
        T* found = m_view->findChild<T*>(QString::fromLatin1(name));
        if (!found)
            qFatal("the view has no %s", name);
        return found;
    }
    // Finds and waits for the list.
    int findAndWait(const QString& text, const search::ParallelOptions& options = {})
    {
        // The spy is made before find because find can emit finished before it returns, as noStore
        // shows. The isEmpty check keeps the helper from waiting for a second emission. The result
        // is -1 after 30 seconds without a signal; otherwise it is the first argument of the first
        // emission, the hit count (7 in listGroupedByBook).
        QSignalSpy done(m_view.get(), &ui::ParallelsView::finished);
        m_view->find(text, options);
        if (done.isEmpty() && !done.wait(30000))
            return -1;
        return done.takeFirst().at(0).toInt();
    }
    // Makes the hit of the record at `htm` current.
    bool choose(const QString& htm)
    {
        // Hits are the children of the book rows, and each hit keeps its record's htm path as the
        // tooltip of column 0. All books are searched. A false result means no hit has that path,
        // which selectionItselfLeftOut uses to show that a record was left out.
        QTreeWidget* list = part<QTreeWidget>("parallelsList");
        for (int b = 0; b < list->topLevelItemCount(); ++b) {
            for (int h = 0; h < list->topLevelItem(b)->childCount(); ++h) {
                QTreeWidgetItem* item = list->topLevelItem(b)->child(h);
                if (item->toolTip(0) == htm) {
                    list->setCurrentItem(item);
                    return true;
                }
            }
        }
        return false;
    }

    std::shared_ptr<search::Catalogue> m_catalogue;
    std::shared_ptr<const search::ContentIndex> m_index;
    std::unique_ptr<ui::ParallelsView> m_view;
};

void ParallelsViewTest::initTestCase()
{
    m_catalogue = catalogueOf(testing::plantedRecords());
    // The index is built once from the shared catalogue and handed to every view with it.
    // searchRunsOffTheWindowThread gives its view a catalogue only.
    m_index = search::ContentIndex::build(*m_catalogue);
}

void ParallelsViewTest::init()
{
    m_view = std::make_unique<ui::ParallelsView>();
    m_view->setCatalogue(m_catalogue, m_index);
    m_view->resize(900, 640);
    m_view->show();
}

void ParallelsViewTest::cleanup() { m_view.reset(); }

void ParallelsViewTest::listGroupedByBook()
{
    // Seven hits in five books. Each line of got reads as the book's column 0 and column 1 (name
    // and hit count), then each hit's title, its column 2 (a similarity percentage) and its column
    // 3, joined with "|".
    QCOMPARE(findAndWait(testing::plantedPassage()), 7);
    QTreeWidget* list = part<QTreeWidget>("parallelsList");
    QStringList got;
    for (int b = 0; b < list->topLevelItemCount(); ++b) {
        const QTreeWidgetItem* book = list->topLevelItem(b);
        QStringList hits;
        for (int h = 0; h < book->childCount(); ++h) {
            const QTreeWidgetItem* hit = book->child(h);
            hits << hit->text(0) + "|" + hit->text(2) + "|" + hit->text(3);
        }
        got << book->text(0) + " " + book->text(1) + ": " + hits.join(", ");
    }
    QCOMPARE(got, (QStringList{
                      "傷寒論 3 處: 傷寒論 辨太陽病脈證并治上|100.0%|43, 傷寒論 辨太陽病脈證并治中|100.0%|12, "
                      "傷寒論 辨太陽病脈證并治中|100.0%|10",
                      "金匱要略 1 處: 金匱要略 婦人產後病|100.0%|43",
                      "醫宗金鑑 1 處: 醫宗金鑑 訂正傷寒論注|100.0%|21",
                      "千金要方 1 處: 千金要方 傷寒上|93.3%|46",
                      "外臺秘要 1 處: 外臺秘要 傷寒|90.2%|39",
                  }));
    // Column 1 of a hit holds the matched text with its own punctuation, here the 金匱要略 hit.
    QCOMPARE(list->topLevelItem(1)->child(0)->text(1), testing::plantedPunctuation());
    QVERIFY(part<QLabel>("parallelsStatus")->text().contains("互見 7 處，見於 5 部書"));
    // The first hit is on show at once.
    QCOMPARE(part<QTextBrowser>("parallelsPassage")->toPlainText(), testing::plantedPassage().chopped(1));
}

void ParallelsViewTest::sidesMarkWhatDiffers_data()
{
    QTest::addColumn<QString>("selection");
    QTest::addColumn<bool>("variants");
    QTest::addColumn<QString>("htm");
    QTest::addColumn<QString>("side");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<bool>("foreground");
    QTest::addColumn<QString>("marked");
    // The first three colours are backgrounds. The variant and punctuation colours are checked as
    // text colour, which is why those rows set foreground to true.
    const QString passage = testing::plantedPassage();
    const QColor inserted("#c8e6c9");
    const QColor deleted("#ffcdd2");
    const QColor changed("#ffe0a0");
    const QColor variant("#1565c0");
    const QColor punctuation("#9e9e9e");
    // The qian\009 insertions show only on the passage's side, with a green background, while the
    // next row shows that nothing on the selection's side carries that colour.
    QTest::newRow("insertions, on the passage's side") << passage << false << "qian\\009.htm" << "parallelsPassage"
                                                       << inserted << false << "脈脈宜";
    QTest::newRow("insertions, none on the selection's side") << passage << false << "qian\\009.htm"
                                                              << "parallelsSelection" << inserted << false << "";
    QTest::newRow("deletions, on the selection's side") << passage << false << "wai\\002.htm" << "parallelsSelection"
                                                        << deleted << false << "而者者者";
    QTest::newRow("a changed character, selection") << "太陽病發熱汗出惡風脈緩者名為中風" << false << "wai\\002.htm"
                                                    << "parallelsSelection" << changed << false << "為";
    QTest::newRow("a changed character, passage") << "太陽病發熱汗出惡風脈緩者名為中風" << false << "wai\\002.htm"
                                                  << "parallelsPassage" << changed << false << "曰";
    QTest::newRow("variant mates") << passage << true << "yizong\\001.htm" << "parallelsPassage" << variant << true
                                   << "啬啬恶恶风发热鸣呕汤";
    QTest::newRow("punctuation, passage") << passage << false << "jin\\021.htm" << "parallelsPassage" << punctuation
                                          << true << "：。，；，。、、、，";
    QTest::newRow("punctuation, selection") << passage << false << "jin\\021.htm" << "parallelsSelection"
                                            << punctuation << true << "，，，，，，，，";
}

void ParallelsViewTest::sidesMarkWhatDiffers()
{
    QFETCH(QString, selection);
    QFETCH(bool, variants);
    QFETCH(QString, htm);
    QFETCH(QString, side);
    QFETCH(QColor, colour);
    QFETCH(bool, foreground);
    QFETCH(QString, marked);
    search::ParallelOptions options;
    options.variants = variants;
    // Only a non-zero count is needed here. The row's own expectations are checked once its hit is
    // current.
    QVERIFY(findAndWait(selection, options) > 0);
    QVERIFY(choose(htm));
    QCOMPARE(drawnIn(m_view->findChild<QTextBrowser*>(side), colour, foreground), marked);
}

void ParallelsViewTest::enterOpensTheRecord()
{
    QVERIFY(findAndWait(testing::plantedPassage()) > 0);
    QVERIFY(choose("jin\\021.htm"));
    QSignalSpy opened(m_view.get(), &ui::ParallelsView::openRecord);
    QTreeWidget* list = part<QTreeWidget>("parallelsList");
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Return);
    // Enter on a hit emits openRecord once. Its arguments are the htm path, the offset of the
    // planted punctuation in the record's content, and that text's length. plantedRecords()[1] is
    // the jin\021 record.
    QCOMPARE(opened.size(), 1);
    const QString content = testing::plantedRecords()[1].content;
    QCOMPARE(opened[0][0].toString(), QStringLiteral("jin\\021.htm"));
    QCOMPARE(opened[0][1].toInt(), int(content.indexOf(testing::plantedPunctuation())));
    QCOMPARE(opened[0][2].toInt(), int(testing::plantedPunctuation().size()));
    // A book's own row opens nothing.
    list->setCurrentItem(list->topLevelItem(0));
    // After the current item moves to the first book row, Enter leaves the count at 1.
    QTest::keyClick(list, Qt::Key_Return);
    QCOMPARE(opened.size(), 1);
}

void ParallelsViewTest::selectionItselfLeftOut()
{
    // Selected in shang\012: that record's copy is the selection, not a parallel of it.
    const QString content = testing::plantedRecords()[0].content;
    search::ParallelOptions options;
    // The source record, start and length tell the view where the selection was taken from. With
    // them the count drops from 7 to 6: shang\012's own copy goes, while shang\013 of the same
    // book stays.
    options.sourceRecord = 0;
    options.sourceStart = int(content.indexOf(testing::plantedPassage()));
    options.sourceLength = int(testing::plantedPassage().size());
    QCOMPARE(findAndWait(testing::plantedPassage(), options), 6);
    QVERIFY(!choose("shang\\012.htm"));
    QVERIFY(choose("shang\\013.htm"));
}

void ParallelsViewTest::selectionTooShort()
{
    // The text has 9 characters, 2 of them commas, which leaves 7 against a minimum of 8. finished
    // reports 0 hits and the list stays empty.
    QCOMPARE(findAndWait(QStringLiteral("陽浮者，熱自發，陰")), 0);
    QCOMPARE(part<QLabel>("parallelsStatus")->text(), QStringLiteral("所選文字去掉標點後只有 7 字，至少要 8 字。"));
    QCOMPARE(part<QTreeWidget>("parallelsList")->topLevelItemCount(), 0);
}

void ParallelsViewTest::noStore()
{
    // With no catalogue set, finished is already emitted when find returns, so the spy is read
    // without waiting.
    ui::ParallelsView view;
    QSignalSpy done(&view, &ui::ParallelsView::finished);
    view.find(testing::plantedPassage());
    QCOMPARE(done.size(), 1);
    QCOMPARE(view.findChild<QLabel*>("parallelsStatus")->text(), QStringLiteral("尚未開啟資料庫。"));
}

void ParallelsViewTest::searchRunsOffTheWindowThread()
{
    // A store big enough, and a similarity low enough that every record is aligned, for the
    // search to outlast many turns of the event loop.
    QVector<testing::StoreRecord> records;
    // 20000 records that hold the same text, with a similarity of 0.5, so every one aligns and
    // finished reports 20000.
    for (int r = 0; r < 20000; ++r)
        records.push_back({"書 卷", QStringLiteral("big\\%1.htm").arg(r), testing::plantedBelow() + testing::plantedClause(),
                           "2020-01-01 00:00:00", {}});
    ui::ParallelsView view;
    view.setCatalogue(catalogueOf(records));
    QSignalSpy done(&view, &ui::ParallelsView::finished);
    search::ParallelOptions options;
    options.similarity = 0.5;
    view.find(testing::plantedPassage(), options);
    // searching() is still true right after find returns, so the work continues after the call.
    QVERIFY(view.searching());
    QCOMPARE(view.findChild<QLabel*>("parallelsStatus")->text(), QStringLiteral("搜尋中…"));
    // Timers fire while it runs.
    int ticks = 0;
    QTimer timer;
    // A 0 ms timer fires on every turn of the event loop. A positive tick count, taken only while
    // searching, proves the loop kept turning during the search.
    connect(&timer, &QTimer::timeout, [&] { ticks += view.searching() ? 1 : 0; });
    timer.start(0);
    QVERIFY(done.wait(60000));
    QVERIFY(ticks > 0);
    QCOMPARE(done[0][0].toInt(), 20000);
}

void ParallelsViewTest::laterFindReplacesEarlier()
{
    QSignalSpy done(m_view.get(), &ui::ParallelsView::finished);
    // The two finds run back to back. Only one finished arrives, and it belongs to the second
    // selection: 2 hits in 2 books. The 100 ms wait gives a late signal from the first find time
    // to show up before the count is checked.
    m_view->find(testing::plantedPassage());
    m_view->find(QStringLiteral("太陽病發熱汗出惡風脈緩者名為中風"));
    QVERIFY(done.wait(30000));
    QTest::qWait(100);
    QCOMPARE(done.size(), 1);
    QCOMPARE(done[0][0].toInt(), 2);
    QCOMPARE(m_view->books().size(), std::size_t(2));
}

QTEST_MAIN(ParallelsViewTest)
#include "parallelsview_test.moc"
