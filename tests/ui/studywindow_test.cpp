// The study window (研讀) as a reader uses it from the search window: F8 or the strip's
// button opens it, the catalogue lists the store's books and their records in path order
// and opens records, the chapter steps stop at a book's ends, a bar of the distribution
// limits the list to its book, and its place is kept. The search window's five controls
// keep their places throughout. The scope's book list opens whole, with a filter.

#include <support/searchwindowfixture.h>
#include <support/storefixture.h>

#include "search/store/connstring.h"
#include <ui/bookscopepanel.h>
#include <ui/distributionview.h>
#include <ui/fonts.h>
#include <ui/frmcorvanemain.h>
#include <ui/parallelsview.h>
#include <ui/programstate.h>
#include <ui/recordwebview.h>
#include <ui/resultgrid.h>
#include <ui/studywindow.h>
#include <ui/switchstrip.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <QWebEngineScript>

#include <memory>

using namespace orlemis;
using orlemis::testing::StoreRecord;

namespace {

template <typename T>
T* part(QWidget* window, const char* name)
{
    T* found = window->findChild<T*>(QString::fromLatin1(name));
    if (!found)
        qFatal("no part named %s", name);
    return found;
}

QString doc(const QString& body) { return QStringLiteral("<html><body><p>") + body + QStringLiteral("</p></body></html>"); }

// 傷寒論 in three records stored out of path order (卷十 before 卷二), 金匱 in two, and a
// book 溫病 that does not hold 發熱.
QVector<StoreRecord> records()
{
    return {
        {"傷寒論 卷十", "books\\shang\\10.htm", "太陽病，發熱。", "2020-01-10 00:00:00", doc("太陽病，發熱。")},
        {"傷寒論 卷二", "books\\shang\\2.htm", "發熱頭痛，發熱。", "2020-01-02 00:00:00", doc("發熱頭痛，發熱。")},
        {"傷寒論 卷一", "books\\shang\\1.htm", "惡寒。", "2020-01-01 00:00:00", doc("惡寒。")},
        {"金匱 卷一", "books\\jin\\1.htm", "發熱而渴。", "2020-02-01 00:00:00", doc("發熱而渴。")},
        {"金匱 卷二", "books\\jin\\2.htm", "發熱。", "2020-02-02 00:00:00", doc("發熱。")},
        {"溫病 卷一", "books\\wen\\1.htm", "溫邪。", "2019-01-01 00:00:00", doc("溫邪。")},
    };
}

// Where the five controls of the search window stand at its opening size.
const QRect TxtQueryAt(13, 16, 233, 27);
const QRect Command1At(175, 46, 72, 32);
const QRect CtAt(16, 49, 113, 25);
const QRect Grd1At(13, 80, 235, 475);
const QRect LblDescAt(255, 15, 533, 541);

}  // namespace

class StudyWindowTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void opensFromKeyAndButton();
    void catalogueFiltersAndListsChaptersInPathOrder();
    void openingRecords_data();
    void openingRecords();
    void chapterStepsStopAtTheBooksEnds();
    void distributionBarLimitsTheList();
    void placeIsKept();
    void scopeListOpensWholeWithFilterAndTicks();
    void parallelsOfTheSelectedText();
    void reuseOfTheRecordInView();

private:
    // The store of records(), and `moreBooks` books of one record each after them.
    ui::FrmCorvaneMain* openWindow(int moreBooks = 0);
    void search(const QString& query);
    ui::StudyWindow* study();
    ui::StudyWindow* openStudy();
    QStringList titles() const;
    static void typeText(QWidget* widget, const QString& text);

    std::unique_ptr<testing::SearchWindowFixture> m_f;
};

void StudyWindowTest::init() { m_f = std::make_unique<testing::SearchWindowFixture>(); }

void StudyWindowTest::cleanup() { m_f.reset(); }

ui::FrmCorvaneMain* StudyWindowTest::openWindow(int moreBooks)
{
    QVector<StoreRecord> store = records();
    for (int i = 0; i < moreBooks; ++i)
        store.append({QStringLiteral("雜錄%1 卷一").arg(i), QStringLiteral("misc\\%1\\1.htm").arg(i), QStringLiteral("雜。"),
                      QStringLiteral("2018-01-01 00:00:00"), doc(QStringLiteral("雜。"))});
    return m_f->open(store);
}

void StudyWindowTest::search(const QString& query) { m_f->search(query); }

ui::StudyWindow* StudyWindowTest::study()
{
    return part<ui::StudyWindow>(m_f->window.get(), "StudyWindow");
}

ui::StudyWindow* StudyWindowTest::openStudy()
{
    part<ui::ResultGrid>(m_f->window.get(), "Grd1")->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F8);
    return study()->isVisible() ? study() : nullptr;
}

QStringList StudyWindowTest::titles() const { return m_f->titles(); }

void StudyWindowTest::typeText(QWidget* widget, const QString& text)
{
    // One key event a character, as an input method delivers Chinese.
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &release);
    }
}

void StudyWindowTest::opensFromKeyAndButton()
{
    QVERIFY(openWindow());
    auto fiveControls = [this] {
        return QList<QRect>{part<QWidget>(m_f->window.get(), "TxtQuery")->geometry(),
                            part<QWidget>(m_f->window.get(), "Command1")->geometry(),
                            part<QWidget>(m_f->window.get(), "ct")->geometry(),
                            part<QWidget>(m_f->window.get(), "Grd1")->geometry(),
                            part<QWidget>(m_f->window.get(), "LblDesc")->geometry()};
    };
    const QList<QRect> designed{TxtQueryAt, Command1At, CtAt, Grd1At, LblDescAt};
    QTRY_COMPARE(m_f->window->frameGeometry().size(), QSize(808, 607));
    QCOMPARE(fiveControls(), designed);
    QVERIFY(!study()->isVisible());

    // F8 from the list.
    ui::StudyWindow* w = openStudy();
    QVERIFY(w);
    QVERIFY(w->isWindow());
    QCOMPARE(w->windowTitle(), QStringLiteral("研讀"));
    auto* tabs = part<QTabWidget>(w, "studyTabs");
    QCOMPARE(tabs->count(), 4);
    QCOMPARE(tabs->tabText(0), QStringLiteral("目錄"));
    QCOMPARE(tabs->tabText(1), QStringLiteral("分布"));
    QCOMPARE(tabs->tabText(2), QStringLiteral("逐處"));
    QCOMPARE(tabs->tabText(3), QStringLiteral("互見"));
    QVERIFY(QTest::qWaitForWindowActive(w));
    QCOMPARE(fiveControls(), designed);

    // A further view comes as a tab after them.
    auto* extra = new QWidget;
    QCOMPARE(w->addView(extra, QStringLiteral("索引")), 4);
    QCOMPARE(tabs->tabText(4), QStringLiteral("索引"));

    // Closed, the strip's button brings it back, raised and active; the search window's
    // controls stay where they are.
    w->close();
    QVERIFY(!w->isVisible());
    m_f->window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_f->window.get()));
    auto* button = part<QToolButton>(m_f->window.get(), "studyButton");
    QCOMPARE(button->text(), QStringLiteral("研讀"));
    QVERIFY(button->isVisible());
    button->click();
    QVERIFY(w->isVisible());
    QVERIFY(QTest::qWaitForWindowActive(w));
    QCOMPARE(fiveControls(), designed);
    // The button lies in the strip, below the list and the view.
    const QRect buttonAt(button->mapTo(m_f->window.get(), QPoint(0, 0)), button->size());
    QVERIFY(buttonAt.top() > Grd1At.bottom() && buttonAt.top() > LblDescAt.bottom());
    QVERIFY(m_f->window->rect().contains(buttonAt));
}

void StudyWindowTest::catalogueFiltersAndListsChaptersInPathOrder()
{
    QVERIFY(openWindow());
    ui::StudyWindow* w = openStudy();
    QVERIFY(w);
    auto* tree = part<QTreeWidget>(w, "catalogueTree");
    auto shownBooks = [tree] {
        QStringList b;
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            if (!tree->topLevelItem(i)->isHidden())
                b << tree->topLevelItem(i)->text(0);
        }
        return b;
    };
    // The store's books in its order, each labelled by its title's first word.
    QCOMPARE(shownBooks(), (QStringList{"傷寒論", "金匱", "溫病"}));
    QCOMPARE(tree->topLevelItem(0)->text(1), QStringLiteral("3"));
    QCOMPARE(tree->topLevelItem(0)->text(2), QStringLiteral("books\\shang"));

    auto* filter = part<QLineEdit>(w, "bookFilter");
    filter->setFocus();
    typeText(filter, QStringLiteral("傷寒"));
    QCOMPARE(shownBooks(), QStringList{"傷寒論"});
    filter->clear();
    typeText(filter, QStringLiteral("JIN"));  // the folder, in any case
    QCOMPARE(shownBooks(), QStringList{"金匱"});
    filter->clear();
    QCOMPARE(shownBooks().size(), 3);

    // Opened, a book lists its records in path order: 卷十 after 卷二. Their titles are
    // shown without the book's name, which the tooltip keeps.
    QTreeWidgetItem* shang = tree->topLevelItem(0);
    shang->setExpanded(true);
    QStringList chapters;
    QStringList tips;
    for (int i = 0; i < shang->childCount(); ++i) {
        chapters << shang->child(i)->text(0);
        tips << shang->child(i)->toolTip(0);
    }
    QCOMPARE(chapters, (QStringList{"卷一", "卷二", "卷十"}));
    QCOMPARE(tips, (QStringList{"傷寒論 卷一", "傷寒論 卷二", "傷寒論 卷十"}));
}

void StudyWindowTest::openingRecords_data()
{
    QTest::addColumn<int>("chapter");  // of 傷寒論, in path order
    QTest::addColumn<int>("gridRow");  // the list's row that holds it; 0: not in the list
    // 發熱 lists 金匱 卷二, 金匱 卷一, 傷寒論 卷十, 傷寒論 卷二, newest first.
    QTest::newRow("in the list: selected there") << 1 << 4;
    QTest::newRow("stored first, listed third") << 2 << 3;
    QTest::newRow("not in the list: shown in the view alone") << 0 << 0;
}

void StudyWindowTest::openingRecords()
{
    QFETCH(int, chapter);
    QFETCH(int, gridRow);
    QVERIFY(openWindow());
    search(QStringLiteral("發熱"));
    auto* grid = part<ui::ResultGrid>(m_f->window.get(), "Grd1");
    QCOMPARE(titles(), (QStringList{"金匱 卷二", "金匱 卷一", "傷寒論 卷十", "傷寒論 卷二"}));
    ui::StudyWindow* w = openStudy();
    QVERIFY(w);
    auto* tree = part<QTreeWidget>(w, "catalogueTree");
    QTreeWidgetItem* shang = tree->topLevelItem(0);
    shang->setExpanded(true);
    QTreeWidgetItem* item = shang->child(chapter);
    const QString path = item->text(2);
    tree->scrollToItem(item);
    QTRY_VERIFY(tree->viewport()->rect().contains(tree->visualItemRect(item)));
    // A double-click: the first click's press and release, then the second's.
    const QPoint at = tree->visualItemRect(item).center();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, at);

    // Selected in the list when it is there; else the list stays on its row.
    QCOMPARE(grid->row(), gridRow == 0 ? 1 : gridRow);
    if (gridRow != 0)
        QCOMPARE(grid->textMatrix(grid->row(), 1), path);
    // The view shows the record asked for, marked as the list's records are.
    QVERIFY2(m_f->window->lastViewFileReport().documentFile.endsWith(QString(path).replace('\\', '/')),
             qPrintable(m_f->window->lastViewFileReport().documentFile));
    QCOMPARE(part<QLabel>(w, "currentChapter")->text(), QStringLiteral("目前：") + item->toolTip(0));
}

void StudyWindowTest::chapterStepsStopAtTheBooksEnds()
{
    QVERIFY(openWindow());
    search(QStringLiteral("發熱"));
    auto* grid = part<ui::ResultGrid>(m_f->window.get(), "Grd1");
    ui::StudyWindow* w = openStudy();
    QVERIFY(w);
    auto* previous = part<QToolButton>(w, "previousChapter");
    auto* next = part<QToolButton>(w, "nextChapter");
    // The list's current record (金匱 卷二, the last of its book): back only.
    QCOMPARE(grid->textMatrix(grid->row(), 1), QStringLiteral("books\\jin\\2.htm"));
    QVERIFY(previous->isEnabled());
    QVERIFY(!next->isEnabled());
    previous->click();
    QCOMPARE(grid->textMatrix(grid->row(), 1), QStringLiteral("books\\jin\\1.htm"));
    QVERIFY(!previous->isEnabled());
    QVERIFY(next->isEnabled());

    // Through 傷寒論 from its first record, which the list does not hold, to its last.
    grid->setRow(4);  // 傷寒論 卷二
    QVERIFY(previous->isEnabled());
    previous->click();
    QVERIFY(m_f->window->lastViewFileReport().documentFile.endsWith(QStringLiteral("books/shang/1.htm")));
    QCOMPARE(grid->row(), 4);
    QVERIFY(!previous->isEnabled());
    next->click();
    QCOMPARE(grid->textMatrix(grid->row(), 1), QStringLiteral("books\\shang\\2.htm"));
    next->click();
    QCOMPARE(grid->textMatrix(grid->row(), 1), QStringLiteral("books\\shang\\10.htm"));
    QVERIFY(!next->isEnabled());
    QVERIFY(previous->isEnabled());
}

void StudyWindowTest::distributionBarLimitsTheList()
{
    QVERIFY(openWindow());
    search(QStringLiteral("發熱"));
    ui::StudyWindow* w = openStudy();
    QVERIFY(w);
    part<QTabWidget>(w, "studyTabs")->setCurrentIndex(1);
    auto* chart = part<ui::BookChart>(w, "bookChart");
    QTRY_COMPARE(chart->bars().size(), std::size_t(2));
    // The books of the result with their records and hits, most records first (a tie by hits).
    QCOMPARE(chart->bars()[0].label, QStringLiteral("傷寒論"));
    QCOMPARE(chart->bars()[0].records, 2);
    QCOMPARE(chart->bars()[0].hits, std::int64_t(3));
    QCOMPARE(chart->bars()[1].label, QStringLiteral("金匱"));
    QCOMPARE(chart->bars()[1].records, 2);
    QCOMPARE(chart->bars()[1].hits, std::int64_t(2));
    // In the store's order.
    part<QComboBox>(w, "chartOrder")->setCurrentIndex(2);
    QCOMPARE(chart->bars()[0].label, QStringLiteral("傷寒論"));
    part<QComboBox>(w, "chartOrder")->setCurrentIndex(1);

    // A click on 金匱's row limits the list to it, through the strip's scope.
    QTest::mouseClick(chart, Qt::LeftButton, Qt::NoModifier, chart->rowRect(1).center());
    QVERIFY(part<QCheckBox>(m_f->window.get(), "scopeSwitch")->isChecked());
    QCOMPARE(titles(), (QStringList{"金匱 卷二", "金匱 卷一"}));
    // The reading line counts the rows the scope leaves, without a new search too.
    const QString limited = m_f->window->findChild<ui::SwitchStrip*>()->readingText();
    QVERIFY2(limited.contains(QStringLiteral("｜2 筆｜")), qPrintable(limited));
    // The chart keeps the whole result.
    QCOMPARE(chart->bars().size(), std::size_t(2));
    // The next search stays in the book; the reading line counts the rows listed.
    search(QStringLiteral("發熱"));
    QCOMPARE(titles(), (QStringList{"金匱 卷二", "金匱 卷一"}));
    const QString reading = m_f->window->findChild<ui::SwitchStrip*>()->readingText();
    QVERIFY2(reading.contains(QStringLiteral("2 筆")) && !reading.contains(QStringLiteral("4 筆")), qPrintable(reading));
    // Another bar moves the scope to its book.
    QTest::mouseClick(chart, Qt::LeftButton, Qt::NoModifier, chart->rowRect(0).center());
    QCOMPARE(titles(), (QStringList{"傷寒論 卷十", "傷寒論 卷二"}));
}

void StudyWindowTest::placeIsKept()
{
    QVERIFY(openWindow());
    ui::StudyWindow* w = openStudy();
    QVERIFY(w);
    QCOMPARE(w->size(), ui::StudyWindow::DefaultSize);
    w->resize(900, 640);
    w->move(300, 200);
    const QPoint at = w->pos();
    w->close();
    m_f->window.reset();

    QVERIFY(openWindow());
    w = openStudy();
    QVERIFY(w);
    QCOMPARE(w->size(), QSize(900, 640));
    QCOMPARE(w->pos(), at);
}

void StudyWindowTest::scopeListOpensWholeWithFilterAndTicks()
{
    // Twelve books: more than a list one row high would show.
    QVERIFY(openWindow(9));
    search(QString());
    part<QToolButton>(m_f->window.get(), "bookButton")->click();
    auto* panel = part<ui::BookScopePanel>(m_f->window.get(), "bookPopup");
    QVERIFY(QTest::qWaitForWindowExposed(panel));
    auto* list = part<QListWidget>(panel, "bookList");
    QCOMPARE(list->count(), 12);
    // Every book in view at once, and the whole panel on the screen.
    for (int i = 0; i < list->count(); ++i)
        QVERIFY(list->viewport()->rect().contains(list->visualItemRect(list->item(i))));
    QVERIFY(panel->screen()->availableGeometry().contains(panel->frameGeometry()));

    // The filter narrows the list; 全選 ticks the books shown.
    auto* filter = part<QLineEdit>(panel, "bookScopeFilter");
    typeText(filter, QStringLiteral("金"));
    int hidden = 0;
    for (int i = 0; i < list->count(); ++i)
        hidden += list->item(i)->isHidden();
    QCOMPARE(hidden, 11);
    part<QPushButton>(panel, "tickAllBooks")->click();
    filter->clear();
    int ticked = 0;
    for (int i = 0; i < list->count(); ++i)
        ticked += list->item(i)->checkState() == Qt::Checked;
    QCOMPARE(ticked, 1);
    part<QCheckBox>(m_f->window.get(), "scopeSwitch")->setChecked(true);
    QCOMPARE(titles(), (QStringList{"金匱 卷二", "金匱 卷一"}));

    // 全選 with no filter: every book; 全不選: none, and the list is whole again.
    part<QPushButton>(panel, "tickAllBooks")->click();
    QCOMPARE(titles().size(), 15);
    part<QPushButton>(panel, "untickAllBooks")->click();
    for (int i = 0; i < list->count(); ++i)
        QCOMPARE(list->item(i)->checkState(), Qt::Unchecked);
    QCOMPARE(titles().size(), 15);
}

// F9 finds the parallel passages of the text selected in the record view and shows them in
// the 互見 tab, the record it was taken from left out; without a selection it says what to do.
void StudyWindowTest::parallelsOfTheSelectedText()
{
    const QString passage = QStringLiteral("太陽之為病，脈浮，頭項強痛而惡寒。");
    QVERIFY(m_f->writeStore({
        {QStringLiteral("傷寒論 卷一"), QStringLiteral("books\\shang\\1.htm"), passage, QStringLiteral("2020-01-02 00:00:00"), doc(passage)},
        {QStringLiteral("外臺 卷一"), QStringLiteral("books\\wai\\1.htm"), QStringLiteral("經曰：太陽之為病，脈浮，頭項強痛而惡寒也。"),
         QStringLiteral("2020-01-01 00:00:00"), doc(QStringLiteral("經曰：太陽之為病，脈浮，頭項強痛而惡寒也。"))},
        {QStringLiteral("溫病 卷一"), QStringLiteral("books\\wen\\1.htm"), QStringLiteral("溫邪上受。"), QStringLiteral("2019-01-01 00:00:00"),
         doc(QStringLiteral("溫邪上受。"))},
    }));
    QVERIFY(m_f->openWindow());
    search(QStringLiteral("太陽"));
    QCOMPARE(titles().first(), QStringLiteral("傷寒論 卷一"));

    const int before = int(m_f->messages.seen.size());
    QTest::keyClick(m_f->window.get(), Qt::Key_F9);
    QTRY_COMPARE(int(m_f->messages.seen.size()), before + 1);
    QVERIFY(!study()->isVisible());

    auto* view = part<ui::RecordWebView>(m_f->window.get(), "LblDesc");
    QTRY_VERIFY_WITH_TIMEOUT(view->hitTotal() > 0, 20000);
    view->page()->runJavaScript(QStringLiteral("window.getSelection().selectAllChildren(document.querySelector('p'))"),
                                QWebEngineScript::ApplicationWorld);
    QTRY_VERIFY_WITH_TIMEOUT(!view->selectedText().isEmpty(), 10000);
    m_f->window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_f->window.get()));
    QTest::keyClick(m_f->window.get(), Qt::Key_F9);
    QVERIFY(study()->isVisible());
    QCOMPARE(part<QTabWidget>(study(), "studyTabs")->tabText(part<QTabWidget>(study(), "studyTabs")->currentIndex()),
             QStringLiteral("互見"));
    auto* parallels = part<ui::ParallelsView>(study(), "parallelsView");
    QTRY_VERIFY_WITH_TIMEOUT(!parallels->searching(), 20000);
    QCOMPARE(parallels->books().size(), std::size_t(1));
    QCOMPARE(parallels->books().front().label, QStringLiteral("外臺"));
}

// Shift+F9 lists the passages of the record in view that other records hold, in the 互見
// tab; the strip's switch marks them in the record view (across the document's paragraphs,
// the keyword marks kept) and takes the marks off again.
void StudyWindowTest::reuseOfTheRecordInView()
{
    const QString quoted = QStringLiteral("太陽之為病，脈浮，頭項強痛而惡寒。");
    const QString own = QStringLiteral("此下別有論說，與他書不同。");
    QVERIFY(m_f->writeStore({
        {QStringLiteral("傷寒論 卷一"), QStringLiteral("books\\shang\\1.htm"), quoted + own, QStringLiteral("2020-01-02 00:00:00"),
         QStringLiteral("<html><body><p>太陽之為病，</p><p>脈浮，頭項強痛而惡寒。") + own + QStringLiteral("</p></body></html>")},
        {QStringLiteral("外臺 卷一"), QStringLiteral("books\\wai\\1.htm"), QStringLiteral("經曰：太陽之為病，脈浮，頭項強痛而惡寒也。"),
         QStringLiteral("2020-01-01 00:00:00"), doc(QStringLiteral("經曰：太陽之為病，脈浮，頭項強痛而惡寒也。"))},
        {QStringLiteral("溫病 卷一"), QStringLiteral("books\\wen\\1.htm"), QStringLiteral("溫邪上受。"), QStringLiteral("2019-01-01 00:00:00"),
         doc(QStringLiteral("溫邪上受。"))},
    }));
    QVERIFY(m_f->openWindow());
    search(QStringLiteral("太陽"));
    QCOMPARE(titles().first(), QStringLiteral("傷寒論 卷一"));
    auto* view = part<ui::RecordWebView>(m_f->window.get(), "LblDesc");
    QTRY_VERIFY_WITH_TIMEOUT(view->hitTotal() > 0, 20000);

    QTest::keyClick(m_f->window.get(), Qt::Key_F9, Qt::ShiftModifier);
    QTRY_VERIFY_WITH_TIMEOUT(study()->isVisible(), 20000);
    auto* tabs = part<QTabWidget>(study(), "studyTabs");
    QCOMPARE(tabs->tabText(tabs->currentIndex()), QStringLiteral("互見"));
    auto* parallels = part<ui::ParallelsView>(study(), "parallelsView");
    QCOMPARE(parallels->reused().size(), std::size_t(1));
    QCOMPARE(parallels->reused().front().records, 1);
    QVERIFY2(parallels->reused().front().text.startsWith(QStringLiteral("太陽之為病")),
             qPrintable(parallels->reused().front().text));

    // The marks: the quoted passage, both of its paragraphs, and nothing of the record's own text.
    auto marked = [view] {
        QString text;
        bool done = false;
        view->page()->runJavaScript(
            QStringLiteral("Array.from(document.querySelectorAll('span[data-orlemis-passage]')).map(s => s.textContent).join('')"),
            QWebEngineScript::ApplicationWorld, [&](const QVariant& v) {
                text = v.toString();
                done = true;
            });
        return QTest::qWaitFor([&] { return done; }, 10000) ? text : QStringLiteral("(no answer)");
    };
    QCOMPARE(marked(), QString());  // off unless the reader turns them on
    auto* marks = m_f->window->findChild<QAction*>(QStringLiteral("reuseMarks"));
    QVERIFY(marks);
    marks->setChecked(true);
    QTRY_COMPARE_WITH_TIMEOUT(view->passageMarksShown(), 1, 20000);
    const QString shown = marked();
    QVERIFY2(shown.startsWith(QStringLiteral("太陽之為病，脈浮")) && !shown.contains(QStringLiteral("論說")), qPrintable(shown));
    QVERIFY(view->hitTotal() > 0);  // the keyword marks are still there
    // Another record shown while the switch is on is marked for itself.
    QSignalSpy changed(view, &ui::RecordWebView::passageMarksChanged);
    search(QStringLiteral("經曰"));
    QTRY_VERIFY_WITH_TIMEOUT(!changed.isEmpty(), 20000);
    QVERIFY2(marked().contains(QStringLiteral("太陽之為病，脈浮")), qPrintable(marked()));
    marks->setChecked(false);
    QTRY_COMPARE_WITH_TIMEOUT(view->passageMarksShown(), 0, 20000);
    QCOMPARE(marked(), QString());
}

int main(int argc, char** argv) { return testing::runWindowTests<StudyWindowTest>(argc, argv, testing::TestScreen::Wide); }

#include "studywindow_test.moc"
