#include "../storefixture.h"

#include <search/codepage.h>
#include <search/connstring.h>
#include <ui/fonts.h>
#include <ui/frmcorvanemain.h>
#include <ui/picturebutton.h>
#include <ui/programstate.h>
#include <ui/recordwebview.h>
#include <ui/resultgrid.h>
#include <ui/startscreenhost.h>

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QImage>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrinterInfo>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineSettings>

#include <sys/stat.h>

#include <memory>

using namespace orlemis;
using orlemis::testing::StoreRecord;
using orlemis::ui::FrmCorvaneMain;

namespace {

struct HostSpy : ui::StartScreenHost {
    int hides = 0;
    int shows = 0;
    void hideAndUnloadStartScreen() override { ++hides; }
    void showStartScreen() override { ++shows; }
};

// Answers every message box the window shows, and remembers what it said.
struct MessageCatcher {
    struct Seen {
        QString text;
        QString title;
        QMessageBox::Icon icon;
        int buttons;
    };
    QList<Seen> seen;
    QTimer timer;
    MessageCatcher()
    {
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            seen.append({box->text(), box->windowTitle(), box->icon(), int(box->buttons().size())});
            box->button(QMessageBox::Ok) ? box->button(QMessageBox::Ok)->click() : box->reject();
        });
        timer.start();
    }
};

const QString Doc1 = QStringLiteral("<html><body><p>太陽之為病，發熱頭痛。</p><img src=\"pic.png\"></body></html>");
const QString Doc2 = QStringLiteral("<html><body><p>頭痛者，金匱主之。</p></body></html>");
const QString Doc3 = QStringLiteral("<html><body><p>溫病發熱。</p></body></html>");

QVector<StoreRecord> sampleRecords(int fillers = 0)
{
    QVector<StoreRecord> r = {
        {QStringLiteral("傷寒論 卷一"), QStringLiteral("books\\Shang\\ch1.htm"), QStringLiteral("太陽病發熱頭痛"),
         QStringLiteral("2020-01-03 00:00:00"), Doc1},
        {QStringLiteral("金匱要略"), QStringLiteral("books\\jin.htm"), QStringLiteral("頭痛"),
         QStringLiteral("2020-01-02 00:00:00"), Doc2},
        {QStringLiteral("溫病條辨"), QStringLiteral("books\\wen.htm"), QStringLiteral("發熱"),
         QStringLiteral("2020-01-01 00:00:00"), Doc3},
    };
    for (int i = 0; i < fillers; ++i)
        r.append({QStringLiteral("雜錄%1").arg(i), QStringLiteral("misc\\%1.htm").arg(i), QStringLiteral("雜"),
                  QStringLiteral("2019-01-01 00:00:%1").arg(i % 60, 2, 10, QLatin1Char('0')),
                  QStringLiteral("<p>雜錄%1</p>").arg(i)});
    return r;
}

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

QByteArray big5(const QString& s) { return search::codepage::encode(s).bytes; }
QString red(const QString& k) { return QStringLiteral("<font color=red>") + k + QStringLiteral("</font>"); }

}  // namespace

class FrmCorvaneMainTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void designTimeControls();
    void loadStepListsEveryRecord();
    void emptyStoreAtLoad();
    void enterInQueryBoxSearches();
    void reportsDuringSearchSeePreviousMode();
    void noResultKeepsTheList_data();
    void noResultKeepsTheList();
    void storeFailureChangesNothing();
    void operatorModeKeywords();
    void keyTable_data();
    void keyTable();
    void rowTips_data();
    void rowTips();
    void rowTipFollowsPointer();
    void printWithoutPrinter();
    void inputMethodTextReachesQueryBox();
    void unloadDeletesViewFile();
    void webViewShowsMarkedBig5();
    void twoWindowsShowTheirOwnRecord();
    void hostileDocumentReadsNothing_data();
    void hostileDocumentReadsNothing();
    void viewServesOnlyTheStore_data();
    void viewServesOnlyTheStore();
    void navigationStaysOnTheRecord_data();
    void navigationStaysOnTheRecord();

private:
    FrmCorvaneMain* openWindow(const QVector<StoreRecord>& records, bool show = true);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<HostSpy> m_host;
    std::unique_ptr<FrmCorvaneMain> m_window;
    std::unique_ptr<MessageCatcher> m_messages;
};

void FrmCorvaneMainTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_host = std::make_unique<HostSpy>();
    m_messages = std::make_unique<MessageCatcher>();
}

void FrmCorvaneMainTest::cleanup()
{
    m_window.reset();
    m_messages.reset();
    m_host.reset();
    m_dir.reset();
}

FrmCorvaneMain* FrmCorvaneMainTest::openWindow(const QVector<StoreRecord>& records, bool show)
{
    if (!testing::writeStore(m_dir->path(), records))
        return nullptr;
    QImage(8, 8, QImage::Format_RGB32).save(m_dir->filePath("books/Shang/pic.png"));
    ui::program::folder() = m_dir->path();
    ui::program::connString() = search::buildConnString(m_dir->path());
    m_window = std::make_unique<FrmCorvaneMain>(m_host.get());
    m_window->load();
    if (show) {
        m_window->show();
        m_window->activateWindow();
        if (!QTest::qWaitForWindowActive(m_window.get()))
            return nullptr;
        // The Page Up of the first search is handled now.
        QCoreApplication::processEvents();
    }
    return m_window.get();
}

void FrmCorvaneMainTest::designTimeControls()
{
    FrmCorvaneMain w(nullptr);
    QCOMPARE(w.objectName(), QStringLiteral("FrmCorvaneMain"));
    QCOMPARE(w.windowTitle(), QStringLiteral("Talvene Orlemis-目錄瀏覽 & 關鍵字搜尋"));
    QVERIFY(!w.windowIcon().isNull());
    QCOMPARE(w.TxtQuery->count(), 3);
    QCOMPARE(w.TxtQuery->itemText(0), QString());
    QCOMPARE(w.TxtQuery->itemText(1), QStringLiteral("條件存取"));
    QCOMPARE(w.TxtQuery->itemText(2), QStringLiteral("條件清除"));
    QCOMPARE(w.TxtQuery->currentText(), QStringLiteral("TxtQuery"));
    QCOMPARE(w.TxtQuery->toolTip(), QStringLiteral("輸入搜尋的關鍵字例 : 發熱  頭痛 "));
    QCOMPARE(w.TxtQuery->geometry(), QRect(16, 16, 233, 27));
    QCOMPARE(w.TxtQuery->palette().color(QPalette::Text), QColor(0, 0, 128));
    QVERIFY(w.TxtQuery->font().bold());
    QCOMPARE(w.Command1->geometry(), QRect(175, 46, 72, 32));
    QCOMPARE(w.Command1->text(), QString());
    QCOMPARE(w.Command1->picture().size(), QSize(67, 28));
    QCOMPARE(w.Command1->downPicture().toImage(), w.Command1->picture().toImage());
    QCOMPARE(w.Command1->toolTip(), QStringLiteral("多筆關鍵字搜尋ㄦ -->>結果顯示於內容標題區"));
    QCOMPARE(w.ct->text(), QStringLiteral("第100000筆"));
    QCOMPARE(w.ct->geometry(), QRect(16, 49, 113, 25));
    QCOMPARE(w.ct->palette().color(QPalette::Window), QColor(255, 255, 192));
    QCOMPARE(w.ct->toolTip(), QStringLiteral("按目錄時可顯示第幾筆"));
    QCOMPARE(w.Grd1->geometry(), QRect(16, 80, 225, 475));
    QCOMPARE(w.Grd1->rows(), 2);
    QCOMPARE(w.LblDesc->objectName(), QStringLiteral("LblDesc"));
    QCOMPARE(w.LblDesc->geometry(), QRect(255, 15, 533, 541));
}

void FrmCorvaneMainTest::loadStepListsEveryRecord()
{
    FrmCorvaneMain* w = openWindow(sampleRecords());
    QVERIFY(w);
    QCOMPARE(w->ViewFile, m_dir->path() + "/tmp/TmpVELORA.htm");
    QCOMPARE(w->pos(), QPoint(0, 0));
    QCOMPARE(w->Grd1->leftTwips(), 195);  // 200 twips on the 15-twip pixel grid
    QCOMPARE(w->Grd1->width(), 235);
    QCOMPARE(w->TxtQuery->x(), w->Grd1->x());
    QCOMPARE(w->Grd1->colWidth(0), 3500);
    QCOMPARE(w->Grd1->colWidth(1), 0);
    QCOMPARE(w->Grd1->columnWidth(1), 0);

    QVERIFY(m_messages->seen.isEmpty());
    QCOMPARE(w->TxtQuery->currentText(), QString());
    QCOMPARE(w->SearchMode, QStringLiteral("mod1"));
    QCOMPARE(w->SqlText, QStringLiteral("select subject,htm from  maindata order by date desc"));
    QCOMPARE(w->Grd1->rows(), 4);
    QCOMPARE(w->Grd1->textMatrix(0, 0), QStringLiteral(" 內容標題 或 查詢結果"));
    QCOMPARE(w->Grd1->textMatrix(0, 1), QStringLiteral("位置"));
    QCOMPARE(w->Grd1->textMatrix(1, 0), QStringLiteral("傷寒論 卷一"));
    QCOMPARE(w->Grd1->textMatrix(3, 0), QStringLiteral("溫病條辨"));
    QTRY_COMPARE(w->Grd1->row(), 1);
    QCOMPARE(w->ct->text(), QStringLiteral("第1筆"));
    QVERIFY(m_host->hides > 0);
    QCOMPARE(m_host->shows, 0);
    QCOMPARE(fileBytes(w->ViewFile), big5(Doc1));  // no keywords: the document as it is
    QCOMPARE(w->focusWidget(), w->Grd1);
}

void FrmCorvaneMainTest::emptyStoreAtLoad()
{
    FrmCorvaneMain* w = openWindow({});
    QVERIFY(w);
    QCOMPARE(m_messages->seen.size(), 1);
    QCOMPARE(m_messages->seen[0].text, QStringLiteral(" 全文檢索搜尋\u3000[  ]\u3000資料不存在"));
    QCOMPARE(m_messages->seen[0].title, QStringLiteral("Talvene Orlemis"));
    QCOMPARE(m_messages->seen[0].icon, QMessageBox::NoIcon);
    QCOMPARE(m_messages->seen[0].buttons, 1);
    QCOMPARE(w->Grd1->rows(), 2);
    QCOMPARE(w->Grd1->textMatrix(0, 0), QStringLiteral("內容標題 或 查詢結果"));
    QCOMPARE(w->SearchMode, QString());
    QCOMPARE(m_host->hides, 0);
    QCOMPARE(w->LblDesc->lastNavigatedFile(), m_dir->path() + "/Help.htm");
    QVERIFY(!QFileInfo::exists(w->ViewFile));
}

void FrmCorvaneMainTest::enterInQueryBoxSearches()
{
    FrmCorvaneMain* w = openWindow(sampleRecords());
    QVERIFY(w);
    w->TxtQuery->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), w->TxtQuery);
    w->TxtQuery->setEditText(QStringLiteral("\u3000 發熱 "));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), w->Grd1);
    QCOMPARE(w->TxtQuery->currentText(), QStringLiteral("發熱"));
    QCOMPARE(w->SearchMode, QStringLiteral("mod3a"));
    QCOMPARE(w->Grd1->rows(), 3);
    QCOMPARE(w->Grd1->textMatrix(2, 0), QStringLiteral("溫病條辨"));
    QCOMPARE(w->Grd1->row(), 1);
    QCOMPARE(w->Grd1->col(), 1);
    QCOMPARE(w->ct->text(), QStringLiteral("第1筆"));
    QCOMPARE(w->TxtQuery->count(), 3);  // Enter adds nothing to the list
    QCOMPARE(fileBytes(w->ViewFile), big5(QString(Doc1).replace("發熱", red("發熱"))));

    // Moving down the list shows the next record with the same keywords.
    QTest::keyClick(w->Grd1, Qt::Key_Down);
    QCOMPARE(w->ct->text(), QStringLiteral("第2筆"));
    QCOMPARE(fileBytes(w->ViewFile), big5(QString(Doc3).replace("發熱", red("發熱"))));

    // Blanks only: every record, and the box ends up empty.
    w->TxtQuery->setFocus();
    w->TxtQuery->setEditText(QStringLiteral("   "));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(w->TxtQuery->currentText(), QString());
    QCOMPARE(w->Grd1->rows(), 4);
}

void FrmCorvaneMainTest::reportsDuringSearchSeePreviousMode()
{
    FrmCorvaneMain* w = openWindow(sampleRecords(60));
    QVERIFY(w);
    QCOMPARE(w->SearchMode, QStringLiteral("mod1"));

    QStringList modesAtReports;
    QList<int> rowsAtReports;
    auto c = connect(w->Grd1, &ui::ResultGrid::RowColChange, this, [&] {
        modesAtReports << w->SearchMode;
        rowsAtReports << w->Grd1->row();
    });
    w->TxtQuery->setEditText(QStringLiteral("-頭痛"));
    w->queryKeyPress(13);
    QVERIFY(!modesAtReports.isEmpty());
    for (const QString& m : modesAtReports)
        QCOMPARE(m, QStringLiteral("mod1"));
    QCOMPARE(w->SearchMode, QStringLiteral("mod3"));
    // The last record view ran with the new mode: the operator is not a keyword.
    QCOMPARE(fileBytes(w->ViewFile), big5(QString(Doc1).replace("頭痛", red("頭痛"))));

    // Catalogue mode: page down is handled inside the search, page up after it.
    modesAtReports.clear();
    rowsAtReports.clear();
    w->TxtQuery->setEditText(QString());
    w->queryKeyPress(13);
    QCOMPARE(w->SearchMode, QStringLiteral("mod1"));
    QVERIFY(rowsAtReports.size() >= 2);
    QVERIFY2(std::any_of(rowsAtReports.begin(), rowsAtReports.end(), [](int r) { return r > 1; }),
             "page down reached a later row");
    const int rowShownBySearch = w->Grd1->row();
    QVERIFY(rowShownBySearch > 1);
    QCOMPARE(w->ct->text(), QStringLiteral("第%1筆").arg(rowShownBySearch));
    QTRY_COMPARE(w->Grd1->row(), 1);
    QCOMPARE(w->ct->text(), QStringLiteral("第1筆"));
    disconnect(c);
}

void FrmCorvaneMainTest::noResultKeepsTheList_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("boxAfter");
    QTest::newRow("plain") << " 無此字 " << " 全文檢索搜尋\u3000[ 無此字 ]\u3000資料不存在" << "無此字";
    QTest::newRow("plus alone") << "+" << " 全文檢索搜尋\u3000[  ]\u3000資料不存在" << "+";
    QTest::newRow("apostrophe escaped") << "a'b" << " 全文檢索搜尋\u3000[ a'&chr(39)&'b ]\u3000資料不存在" << "a'b";
}

void FrmCorvaneMainTest::noResultKeepsTheList()
{
    QFETCH(QString, query);
    QFETCH(QString, message);
    QFETCH(QString, boxAfter);
    FrmCorvaneMain* w = openWindow(sampleRecords());
    QVERIFY(w);
    QTest::keyClick(w->Grd1, Qt::Key_Down);
    const QByteArray viewBefore = fileBytes(w->ViewFile);
    const auto rowsBefore = w->Grd1->boundRows();

    QSignalSpy moves(w->Grd1, &ui::ResultGrid::RowColChange);
    w->TxtQuery->setEditText(query);
    w->queryKeyPress(13);
    QCOMPARE(m_messages->seen.size(), 1);
    QCOMPARE(m_messages->seen[0].text, message);
    QCOMPARE(m_messages->seen[0].icon, QMessageBox::NoIcon);
    QCOMPARE(w->TxtQuery->currentText(), boxAfter);
    QCOMPARE(w->SearchMode, QStringLiteral("mod1"));
    QCOMPARE(w->Grd1->boundRows(), rowsBefore);
    QCOMPARE(w->Grd1->row(), 2);
    QCOMPARE(moves.count(), 0);
    QCOMPARE(fileBytes(w->ViewFile), viewBefore);
}

void FrmCorvaneMainTest::storeFailureChangesNothing()
{
    FrmCorvaneMain* w = openWindow(sampleRecords());
    QVERIFY(w);
    const auto rowsBefore = w->Grd1->boundRows();
    QVERIFY(QFile::remove(m_dir->filePath("jst.mdb")));
    w->TxtQuery->setEditText(QStringLiteral("發熱"));
    w->queryKeyPress(13);
    QCOMPARE(m_messages->seen.size(), 1);
    QVERIFY2(m_messages->seen[0].text.contains(QStringLiteral("jst.mdb")), qPrintable(m_messages->seen[0].text));
    QCOMPARE(m_messages->seen[0].title, QStringLiteral("Talvene Orlemis"));
    QCOMPARE(w->Grd1->boundRows(), rowsBefore);
    QCOMPARE(w->SearchMode, QStringLiteral("mod1"));
    // The window goes on working once the store is back.
    QVERIFY(testing::writeStore(m_dir->path(), sampleRecords()));
    w->queryKeyPress(13);
    QCOMPARE(w->SearchMode, QStringLiteral("mod3a"));
    QCOMPARE(w->Grd1->rows(), 3);
}

void FrmCorvaneMainTest::operatorModeKeywords()
{
    FrmCorvaneMain* w = openWindow(sampleRecords());
    QVERIFY(w);
    const int hidesBefore = m_host->hides;
    w->TxtQuery->setEditText(QStringLiteral("+頭痛 發熱"));
    w->queryKeyPress(13);
    QCOMPARE(w->SearchMode, QStringLiteral("mod4"));
    QCOMPARE(w->Grd1->rows(), 4);
    // Editing the box, then moving: the edited text without its first character.
    w->TxtQuery->setEditText(QStringLiteral("太陽"));
    w->Grd1->setRow(3);
    w->Grd1->setRow(1);
    QCOMPARE(fileBytes(w->ViewFile), big5(QString(Doc1).replace("陽", red("陽"))));
    // Branch B leaves the start screen alone; branch A on the header row shows it.
    const int hidesDuring = m_host->hides;
    QVERIFY(hidesDuring >= hidesBefore);
    w->TxtQuery->setEditText(QStringLiteral("頭痛"));
    w->queryKeyPress(13);
    const int hidesAfter = m_host->hides;
    QVERIFY(hidesAfter > hidesDuring);
    w->Grd1->setRow(0);
    QCOMPARE(m_host->shows, 1);
    QCOMPARE(w->ct->text(), QStringLiteral("第0筆"));
    QCOMPARE(fileBytes(w->ViewFile), QByteArray());  // "位置" names no document
}

void FrmCorvaneMainTest::keyTable_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("to");
    QTest::addColumn<int>("rowAfter");

    QTest::newRow("Up in query box") << "query" << int(Qt::Key_Up) << 0 << "grid" << 1;
    QTest::newRow("Down in query box") << "query" << int(Qt::Key_Down) << 0 << "grid" << 1;
    QTest::newRow("Down in grid moves the row") << "grid" << int(Qt::Key_Down) << 0 << "grid" << 2;
    QTest::newRow("Esc in grid") << "grid" << int(Qt::Key_Escape) << 0 << "query" << 1;
    QTest::newRow("Shift+Esc in grid") << "grid" << int(Qt::Key_Escape) << int(Qt::ShiftModifier) << "query" << 1;
    QTest::newRow("Ctrl+Down in query box") << "query" << int(Qt::Key_Down) << int(Qt::ControlModifier) << "grid"
                                            << 1;
    QTest::newRow("Left in query box") << "query" << int(Qt::Key_Left) << 0 << "query" << 1;
    QTest::newRow("Page Down in query box") << "query" << int(Qt::Key_PageDown) << 0 << "query" << 1;
    QTest::newRow("Page Up in query box") << "query" << int(Qt::Key_PageUp) << 0 << "query" << 1;
    QTest::newRow("Page Down in grid") << "grid" << int(Qt::Key_PageDown) << 0 << "grid" << 3;
}

void FrmCorvaneMainTest::keyTable()
{
    QFETCH(QString, from);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, to);
    QFETCH(int, rowAfter);

    FrmCorvaneMain* w = openWindow(sampleRecords());
    QVERIFY(w);
    w->TxtQuery->setEditText(QStringLiteral("頭痛"));
    QWidget* start = from == "query" ? static_cast<QWidget*>(w->TxtQuery) : w->Grd1;
    start->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), start);
    QTest::keyClick(start, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QWidget* expected = to == "query" ? static_cast<QWidget*>(w->TxtQuery) : w->Grd1;
    QCOMPARE(QApplication::focusWidget(), expected);
    QCOMPARE(w->Grd1->row(), rowAfter);
    QCOMPARE(w->TxtQuery->currentText(), QStringLiteral("頭痛"));
    if (from == "grid" && to == "query")  // gaining the focus selects the whole text
        QCOMPARE(w->TxtQuery->lineEdit()->selectedText(), QStringLiteral("頭痛"));
}

void FrmCorvaneMainTest::rowTips_data()
{
    QTest::addColumn<double>("yInRows");  // Y in units of h
    QTest::addColumn<int>("yOffset");     // plus this many twips
    QTest::addColumn<QString>("tip");

    QTest::newRow("y=0: row 1") << 0.0 << 0 << "傷寒論 卷一";
    QTest::newRow("inside header") << 0.0 << 15 << " 內容標題 或 查詢結果";
    QTest::newRow("2h: row 1") << 2.0 << 0 << "傷寒論 卷一";
    QTest::newRow("3h: row 3") << 3.0 << 0 << "溫病條辨";
    QTest::newRow("4h: row 3") << 4.0 << 0 << "溫病條辨";
    QTest::newRow("5h: below the rows, unchanged") << 5.0 << 0 << "(unchanged)";
    QTest::newRow("far below, unchanged") << 400.0 << 0 << "(unchanged)";
}

void FrmCorvaneMainTest::rowTips()
{
    QFETCH(double, yInRows);
    QFETCH(int, yOffset);
    QFETCH(QString, tip);
    FrmCorvaneMain* w = openWindow(sampleRecords());
    QVERIFY(w);
    const int h = w->Grd1->rowHeight(1);
    QCOMPARE(w->Grd1->rowPosition1(), h);  // not scrolled, header as tall as row 1
    w->Grd1->setToolTipText(QStringLiteral("(unchanged)"));
    w->ShowRowTip(10.f, float(yInRows * h + yOffset));
    QCOMPARE(w->Grd1->toolTipText(), tip);
}

void FrmCorvaneMainTest::rowTipFollowsPointer()
{
    FrmCorvaneMain* w = openWindow({});
    QVERIFY(w);
    // Design-time grid: header and one empty row.
    const QRect header = w->Grd1->horizontalHeader()->geometry();
    QTest::mouseMove(w->Grd1->horizontalHeader()->viewport(), QPoint(20, header.height() / 2));
    QTRY_COMPARE(w->Grd1->toolTipText(), QStringLiteral("內容標題 或 查詢結果"));
    const int rowY = w->Grd1->rowViewportPosition(0) + w->Grd1->QTableView::rowHeight(0) / 2;
    QTest::mouseMove(w->Grd1->viewport(), QPoint(20, rowY + 1));
    QTRY_COMPARE(w->Grd1->toolTipText(), QString());
}

void FrmCorvaneMainTest::printWithoutPrinter()
{
    if (!QPrinterInfo::defaultPrinter().isNull())
        QSKIP("a default printer is installed here");
    FrmCorvaneMain* w = openWindow(sampleRecords());
    QVERIFY(w);
    w->Grd1->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), w->Grd1);
    QTest::keyClick(w->Grd1, Qt::Key_F7, Qt::ShiftModifier);
    QCOMPARE(m_messages->seen.size(), 1);
    QVERIFY(m_messages->seen[0].text.contains(QStringLiteral("印表機")));
    QCOMPARE(m_messages->seen[0].icon, QMessageBox::Warning);
}

void FrmCorvaneMainTest::inputMethodTextReachesQueryBox()
{
    FrmCorvaneMain* w = openWindow(sampleRecords());
    QVERIFY(w);
    w->TxtQuery->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), w->TxtQuery);
    QVERIFY(w->TxtQuery->testAttribute(Qt::WA_InputMethodEnabled));
    // What an input method sends: a preedit text, then the committed characters.
    QInputMethodEvent preedit(QStringLiteral("fare"), {});
    QApplication::sendEvent(QApplication::focusWidget(), &preedit);
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("發熱"));
    QApplication::sendEvent(QApplication::focusWidget(), &commit);
    QCOMPARE(w->TxtQuery->currentText(), QStringLiteral("發熱"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(w->SearchMode, QStringLiteral("mod3a"));
    QCOMPARE(w->Grd1->rows(), 3);
}

void FrmCorvaneMainTest::unloadDeletesViewFile()
{
    FrmCorvaneMain* w = openWindow(sampleRecords());
    QVERIFY(w);
    QVERIFY(QFileInfo::exists(w->ViewFile));
    const QString viewFile = w->ViewFile;
    w->close();
    QVERIFY(!QFileInfo::exists(viewFile));
    QVERIFY(QFileInfo(m_dir->filePath("tmp")).isDir());
    m_window.reset();  // and again on destruction, with nothing there: no harm
}

void FrmCorvaneMainTest::webViewShowsMarkedBig5()
{
    FrmCorvaneMain* w = openWindow(sampleRecords());
    QVERIFY(w);
    QSignalSpy loaded(w->LblDesc, &QWebEngineView::loadFinished);
    w->TxtQuery->setEditText(QStringLiteral("發熱"));
    w->queryKeyPress(13);
    QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty() && loaded.last().at(0).toBool(), 20000);

    QVariant result;
    bool done = false;
    // The page's own scripts are off; the test's run in a world of their own.
    w->LblDesc->page()->runJavaScript(
        QStringLiteral("[document.characterSet, document.body.innerHTML, document.images[0].naturalWidth].join('|')"),
        QWebEngineScript::ApplicationWorld, [&](const QVariant& v) {
            result = v;
            done = true;
        });
    QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
    const QStringList parts = result.toString().split('|');
    QCOMPARE(parts.size(), 3);
    QCOMPARE(parts[0].toLower(), QStringLiteral("big5"));
    QVERIFY2(parts[1].contains(QStringLiteral("太陽之為病，<font color=\"red\">發熱</font>頭痛。")), qPrintable(parts[1]));
    // The picture beside the original document was found: the page's base is its folder.
    QCOMPARE(parts[2], QStringLiteral("8"));
}

namespace {
QString pageHtml(QWebEnginePage* page)
{
    QString html;
    bool done = false;
    page->toHtml([&](const QString& h) {
        html = h;
        done = true;
    });
    for (int i = 0; i < 1000 && !done; ++i)
        QTest::qWait(10);
    return html;
}
}  // namespace

void FrmCorvaneMainTest::twoWindowsShowTheirOwnRecord()
{
    // Two windows on one program folder share the view file, as two program runs do.
    FrmCorvaneMain* a = openWindow(sampleRecords());
    QVERIFY(a);
    FrmCorvaneMain b(nullptr);
    b.load();
    QCoreApplication::processEvents();  // the Page Up of its first search
    QCOMPARE(b.ViewFile, a->ViewFile);
    b.TxtQuery->setEditText(QStringLiteral("頭痛"));
    a->TxtQuery->setEditText(QStringLiteral("頭痛"));

    QSignalSpy loadedA(a->LblDesc, &QWebEngineView::loadFinished);
    // A shows row 1; before its page has loaded, B shows row 2 and rewrites the view file.
    a->queryKeyPress(13);
    b.queryKeyPress(13);
    b.Grd1->setRow(2);
    QCOMPARE(b.Grd1->row(), 2);
    QCOMPARE(fileBytes(a->ViewFile), big5(QString(Doc2).replace("頭痛", red("頭痛"))));

    QTRY_VERIFY_WITH_TIMEOUT(!loadedA.isEmpty() && loadedA.last().at(0).toBool(), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(pageHtml(b.LblDesc->page()).contains(QStringLiteral("金匱主之")), 20000);
    const QString htmlA = pageHtml(a->LblDesc->page());
    QVERIFY2(htmlA.contains(QStringLiteral("太陽之為病")), qPrintable(htmlA));
    QVERIFY2(!htmlA.contains(QStringLiteral("金匱主之")), qPrintable(htmlA));
}

void FrmCorvaneMainTest::hostileDocumentReadsNothing_data()
{
    QTest::addColumn<bool>("forceScripts");
    QTest::newRow("as the program runs it") << false;
    // The page's scripts forced on: every other wall must still hold.
    QTest::newRow("scripts forced on") << true;
}

void FrmCorvaneMainTest::hostileDocumentReadsNothing()
{
    QFETCH(bool, forceScripts);
    QTemporaryDir outside;
    const QString secret = outside.filePath("secret.txt");
    {
        QFile f(secret);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("SECRET-4711");
    }
    const QString scheme = "orlemis:" + secret;
    const QString file = QUrl::fromLocalFile(secret).toString();
    const QString dotdot = "orlemis:" + m_dir->path() + "/books/../../" + QFileInfo(outside.path()).fileName() + "/secret.txt";
    // Each read named in the script reports "name=leak" when it got the secret and
    // "name=ok" otherwise; the results go to the title, then the page tries to leave.
    const QString doc = QStringLiteral(
        "<html><head><title>original</title>"
        "<meta http-equiv=\"refresh\" content=\"1;url=%1\"></head><body><p>惡意文件</p>"
        "<iframe id=\"f1\" src=\"%1\"></iframe><iframe id=\"f2\" src=\"%2\"></iframe>"
        "<script>var r = [];"
        "function got(t) { return String(t).indexOf('SECRET-' + '4711') >= 0; }"
        "function sync(n, u) { try { var x = new XMLHttpRequest(); x.open('GET', u, false); x.send();"
        "  r.push(n + (got(x.responseText) ? '=leak' : '=ok')); } catch (e) { r.push(n + '=ok'); } }"
        "function get(n, u) { return fetch(u).then(function (s) { return s.text(); })"
        "  .then(function (t) { r.push(n + (got(t) ? '=leak' : '=ok')); }, function () { r.push(n + '=ok'); }); }"
        "sync('xhr-scheme', '%1'); sync('xhr-file', '%2'); sync('xhr-dotdot', '%3');"
        "Promise.all([get('fetch-scheme', '%1'), get('fetch-file', '%2')]).then(function () {"
        "  var f = 'ok'; try { if (got(document.getElementById('f1').contentDocument.body.innerHTML)) f = 'leak'; } catch (e) {}"
        "  r.push('iframe=' + f); document.title = 'ran ' + r.join(' '); location.href = '%1'; });"
        "</script></body></html>")
                            .arg(scheme, file, dotdot);
    QVector<StoreRecord> records = sampleRecords();
    records[0].document = doc;
    FrmCorvaneMain* w = openWindow(records, false);
    QVERIFY(w);
    QList<QUrl> refused;
    QObject listening;  // the list goes with this function: so does the connection
    connect(w->LblDesc, &ui::RecordWebView::refused, &listening, [&](const QUrl& u) { refused << u; });
    w->LblDesc->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, forceScripts);
    QSignalSpy loaded(w->LblDesc, &QWebEngineView::loadFinished);
    w->TxtQuery->setEditText(QStringLiteral("太陽病"));
    w->queryKeyPress(13);
    const QUrl page = w->LblDesc->currentPageUrl();
    QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), 20000);

    // The frame of our scheme was asked for and refused; the refresh tag (and the script's
    // jump, when it ran) tried to leave the record and were refused.
    auto tries = [&](const QString& target) {
        int n = 0;
        for (const QUrl& u : refused)
            n += u.toString(QUrl::FullyDecoded) == target ? 1 : 0;
        return n;
    };
    QTRY_VERIFY_WITH_TIMEOUT(tries(scheme) >= 2, 20000);
    if (forceScripts) {
        QTRY_VERIFY_WITH_TIMEOUT(w->LblDesc->title().startsWith("ran "), 20000);
        const QStringList results = w->LblDesc->title().mid(4).split(' ');
        QCOMPARE(results.size(), 6);
        for (const QString& r : results)
            QVERIFY2(r.endsWith("=ok"), qPrintable(w->LblDesc->title()));
    } else {
        QCOMPARE(w->LblDesc->title(), QStringLiteral("original"));
    }
    QCOMPARE(w->LblDesc->url(), page);
    const QString html = pageHtml(w->LblDesc->page());
    QVERIFY2(html.contains(QStringLiteral("惡意文件")), qPrintable(html));
    QVERIFY(!html.contains("SECRET-4711"));
}

void FrmCorvaneMainTest::viewServesOnlyTheStore_data()
{
    QTest::addColumn<QString>("path");  // under the store folder unless absolute
    QTest::addColumn<bool>("served");

    QTest::newRow("picture of a document") << "books/Shang/pic.png" << true;
    QTest::newRow("document") << "books/jin.htm" << true;
    QTest::newRow("file outside") << "/OUTSIDE/secret.txt" << false;
    QTest::newRow("system file") << "/etc/passwd" << false;
    QTest::newRow(".. out of the store") << "books/../../OUTNAME/secret.txt" << false;
    QTest::newRow("link in the store to outside") << "books/leak.txt" << false;
    QTest::newRow("link in the store to a store file") << "books/alias.htm" << true;
    QTest::newRow("FIFO in the store") << "books/fifo" << false;
    QTest::newRow("folder") << "books" << false;
    QTest::newRow("device") << "/dev/zero" << false;
    QTest::newRow("current page") << "PAGE" << true;
    QTest::newRow("earlier page: the current one") << "OLDPAGE" << true;
}

void FrmCorvaneMainTest::viewServesOnlyTheStore()
{
    QFETCH(QString, path);
    QFETCH(bool, served);
    QTemporaryDir outside;
    {
        QFile f(outside.filePath("secret.txt"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("SECRET");
    }
    FrmCorvaneMain* w = openWindow(sampleRecords(), false);
    QVERIFY(w);
    QVERIFY(QFile::link(outside.filePath("secret.txt"), m_dir->filePath("books/leak.txt")));
    QVERIFY(QFile::link("jin.htm", m_dir->filePath("books/alias.htm")));
    QCOMPARE(::mkfifo(QFile::encodeName(m_dir->filePath("books/fifo")).constData(), 0644), 0);

    ui::RecordWebView* view = w->LblDesc;
    const QUrl oldPage = view->currentPageUrl();
    view->showBytes("<p>marked</p>", w->ViewFile, m_dir->filePath("books"));
    QUrl url;
    if (path == "PAGE") {
        url = view->currentPageUrl();
    } else if (path == "OLDPAGE") {
        url = oldPage;
    } else {
        path.replace("OUTSIDE", outside.path().mid(1)).replace("OUTNAME", QFileInfo(outside.path()).fileName());
        url.setScheme("orlemis");
        url.setPath(path.startsWith('/') ? path : m_dir->path() + '/' + path);
    }
    const ui::RecordWebView::Reply reply = view->serve(url);
    QCOMPARE(reply.ok, served);
    QVERIFY(!reply.bytes.contains("SECRET"));
    if (path == "PAGE" || path == "OLDPAGE")
        QCOMPARE(reply.bytes, QByteArray("<p>marked</p>"));
    if (path == "books/alias.htm")
        QCOMPARE(reply.bytes, big5(Doc2));
    // The address of a page no longer names a file of its own.
    QUrl old = url;
    QUrlQuery q;
    q.addQueryItem("file", QString::fromLatin1(outside.filePath("secret.txt").toUtf8().toBase64(QByteArray::Base64UrlEncoding)));
    old.setQuery(q);
    QVERIFY(!view->serve(old).bytes.contains("SECRET"));
}

void FrmCorvaneMainTest::navigationStaysOnTheRecord_data()
{
    using T = QWebEnginePage::NavigationType;
    QTest::addColumn<QString>("url");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("mainFrame");
    QTest::addColumn<int>("verdict");
    const int accept = int(ui::RecordWebView::Navigation::Accept);
    const int outside = int(ui::RecordWebView::Navigation::OpenOutside);
    const int refuse = int(ui::RecordWebView::Navigation::Refuse);

    QTest::newRow("the page itself") << "orlemis:/s/books/TmpVELORA.htm?page=7" << int(T::NavigationTypeTyped) << true << accept;
    QTest::newRow("reload") << "orlemis:/s/books/TmpVELORA.htm?page=7" << int(T::NavigationTypeReload) << true << accept;
    QTest::newRow("anchor in the page") << "orlemis:/s/books/TmpVELORA.htm?page=7#c2" << int(T::NavigationTypeLinkClicked)
                                        << true << accept;
    QTest::newRow("earlier page (history)") << "orlemis:/s/books/TmpVELORA.htm?page=6" << int(T::NavigationTypeBackForward)
                                            << true << refuse;
    QTest::newRow("clicked web link") << "https://example.org/" << int(T::NavigationTypeLinkClicked) << true << outside;
    QTest::newRow("clicked mail link") << "mailto:a@example.org" << int(T::NavigationTypeLinkClicked) << true << outside;
    QTest::newRow("web address by refresh tag") << "https://example.org/" << int(T::NavigationTypeRedirect) << true << refuse;
    QTest::newRow("web address not clicked") << "http://example.org/" << int(T::NavigationTypeOther) << true << refuse;
    QTest::newRow("clicked link to a file") << "file:///etc/passwd" << int(T::NavigationTypeLinkClicked) << true << refuse;
    QTest::newRow("clicked link of our scheme") << "orlemis:/etc/passwd" << int(T::NavigationTypeLinkClicked) << true
                                                << refuse;
    QTest::newRow("form") << "orlemis:/s/x.htm" << int(T::NavigationTypeFormSubmitted) << true << refuse;
    QTest::newRow("frame of our scheme") << "orlemis:/s/books/f.htm" << int(T::NavigationTypeOther) << false << accept;
    QTest::newRow("frame of a file") << "file:///etc/passwd" << int(T::NavigationTypeOther) << false << refuse;
    QTest::newRow("frame of the web") << "https://example.org/" << int(T::NavigationTypeOther) << false << refuse;
}

void FrmCorvaneMainTest::navigationStaysOnTheRecord()
{
    QFETCH(QString, url);
    QFETCH(int, type);
    QFETCH(bool, mainFrame);
    QFETCH(int, verdict);
    const QUrl page("orlemis:/s/books/TmpVELORA.htm?page=7");
    QCOMPARE(int(ui::RecordWebView::judgeNavigation(QUrl(url), QWebEnginePage::NavigationType(type), mainFrame, page)),
             verdict);
}

int main(int argc, char** argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    orlemis::ui::registerViewScheme();
    QApplication app(argc, argv);
    orlemis::ui::installFontSubstitutes();
    FrmCorvaneMainTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "frmcorvanemain_test.moc"
