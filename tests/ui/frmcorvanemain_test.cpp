/*
 * Tests the main search window end to end. Each test writes a store of records through
 * SearchWindowFixture and opens FrmCorvaneMain with a HostSpy as its start-screen host. It then
 * drives the query box, result grid, splitter handle and web view with key events, mouse events
 * and direct calls. It checks the grid's rows, the window state (SearchMode, SqlText, ViewFile),
 * the marked Big5 bytes written to the view file, the messages the fixture collects, geometry
 * after resizes and drags, and the layout saved for the next start. It also checks what the record
 * view will serve or navigate to. init gives each test a fresh host and fixture, and cleanup
 * destroys them in the reverse order.
 */
#include <support/filebytes.h>
#include <support/searchwindowfixture.h>
#include <support/storefixture.h>

#include "search/base/codepage.h"
#include "search/store/connstring.h"
#include <ui/fonts.h>
#include <ui/frmcorvanemain.h>
#include <ui/keycodes.h>
#include <ui/picturebutton.h>
#include <ui/programstate.h>
#include <ui/recordwebview.h>
#include <ui/resultgrid.h>
#include <ui/searchwindowlayout.h>
#include <ui/startscreenhost.h>
#include <ui/windowsettings.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QImage>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrinterInfo>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineSettings>

#include <sys/stat.h>

#include <algorithm>
#include <memory>

using namespace orlemis;
using orlemis::testing::readBytes;
using orlemis::testing::StoreRecord;
using orlemis::ui::FrmCorvaneMain;

namespace {

// A part of the window by its object name.
template <class T>
T* part(QWidget* window, const char* name)
{
    // findChild searches all descendants by object name, not only direct children.
    T* found = window->findChild<T*>(QString::fromLatin1(name));
    // qFatal stops the whole run, so a renamed or missing control fails at once instead of handing
    // a null pointer to the test.
    if (!found)
        qFatal("the window has no %s", name);
    return found;
}

// The window's controls.
QComboBox* TxtQuery(QWidget* w) { return part<QComboBox>(w, "TxtQuery"); }
ui::PictureButton* Command1(QWidget* w) { return part<ui::PictureButton>(w, "Command1"); }
QLabel* ct(QWidget* w) { return part<QLabel>(w, "ct"); }
ui::ResultGrid* Grd1(QWidget* w) { return part<ui::ResultGrid>(w, "Grd1"); }
ui::RecordWebView* LblDesc(QWidget* w) { return part<ui::RecordWebView>(w, "LblDesc"); }

// Counts the start-screen calls the window makes; tests compare the counts before and after an
// action, e.g. the load step must hide at least once and show never.
struct HostSpy : ui::StartScreenHost {
    int hides = 0;
    int shows = 0;
    void hideAndUnloadStartScreen() override { ++hides; }
    void showStartScreen() override { ++shows; }
};

const QString Doc1 = QStringLiteral("<html><body><p>太陽之為病，發熱頭痛。</p><img src=\"pic.png\"></body></html>");
const QString Doc2 = QStringLiteral("<html><body><p>頭痛者，金匱主之。</p></body></html>");
const QString Doc3 = QStringLiteral("<html><body><p>溫病發熱。</p></body></html>");

// The three records carry dates in descending order, so a listing ordered by date desc shows 傷寒論,
// 金匱要略, 溫病條辨 as grid rows 1 to 3.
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
    // Fillers are dated a year earlier and so sort after the three; the seconds are i modulo 60
    // padded to two digits, e.g. i = 5 and i = 65 both give "00:00:05".
    for (int i = 0; i < fillers; ++i)
        r.append({QStringLiteral("雜錄%1").arg(i), QStringLiteral("misc\\%1.htm").arg(i), QStringLiteral("雜"),
                  QStringLiteral("2019-01-01 00:00:%1").arg(i % 60, 2, 10, QLatin1Char('0')),
                  QStringLiteral("<p>雜錄%1</p>").arg(i)});
    return r;
}

// The opening layout, as the load step leaves it on a client area of 808 x 607 less the
// frame (the offscreen frame is 2 px on every side).
constexpr QSize OuterSize(808, 607);
// The grid at opening differs from the design rect (16, 80, 225 wide): the load step puts its left
// edge at 195 twips, 13 px on the 15-twip grid, and makes it 235 px wide.
const QRect GridAtOpening(13, 80, 235, 475);
// The view keeps its designed rect at opening, as designTimeControls shows.
const QRect ViewAtOpening(255, 15, 533, 541);

// The view file holds Big5 bytes, so expected documents are encoded the same way for a
// byte-for-byte comparison.
QByteArray big5(const QString& s) { return search::codepage::encode(s).bytes; }
// The marking the window puts around each keyword in the shown document; tests build expectations
// by replacing the keyword with this.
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
    // Each _data slot feeds the test of the same name one row per newRow, and QFETCH reads the
    // columns in that row.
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
    void placedByOuterEdge();
    void smallScreenGetsAWholeWindow();
    void resizeGrowsListAndView_data();
    void resizeGrowsListAndView();
    void maximizedFillsTheScreen();
    void handleWidensTheList();
    void stripTakesTheFreeBandFirst();
    void windowGrowsForTheStrip_data();
    void windowGrowsForTheStrip();
    void layoutRememberedForNextStart();
    void damagedSettingsOpenAsDesigned_data();
    void damagedSettingsOpenAsDesigned();
    void twoWindowsShowTheirOwnRecord();
    void hostileDocumentReadsNothing_data();
    void hostileDocumentReadsNothing();
    void viewServesOnlyTheStore_data();
    void viewServesOnlyTheStore();
    void navigationStaysOnTheRecord_data();
    void navigationStaysOnTheRecord();

private:
    // Returns null when the store cannot be written, so each caller's QVERIFY(w) ends the test
    // there; show is false for tests that only need the web view's logic.
    FrmCorvaneMain* openWindow(const QVector<StoreRecord>& records, bool show = true);

    std::unique_ptr<HostSpy> m_host;  // outlives the window, which reports to it
    // The fixture owns the temporary program folder, the collected messages and the window.
    std::unique_ptr<testing::SearchWindowFixture> m_f;
};

void FrmCorvaneMainTest::init()
{
    // A new host per test keeps the hide and show counts starting at zero.
    m_host = std::make_unique<HostSpy>();
    m_f = std::make_unique<testing::SearchWindowFixture>();
}

void FrmCorvaneMainTest::cleanup()
{
    // The fixture and its window go first because the window reports to the host; resetting the
    // host first would leave the window pointing at a freed object.
    m_f.reset();
    m_host.reset();
}

FrmCorvaneMain* FrmCorvaneMainTest::openWindow(const QVector<StoreRecord>& records, bool show)
{
    if (!m_f->writeStore(records))
        return nullptr;
    // The picture is written after the store so the folder tree exists; QImage::save fails quietly
    // otherwise and only the image check in webViewShowsMarkedBig5 would notice.
    QImage(8, 8, QImage::Format_RGB32).save(m_f->dir.filePath("books/Shang/pic.png"));
    testing::WindowOptions options;
    options.host = m_host.get();
    options.show = show;
    return m_f->openWindow(options);
}

// Checks the controls as constructed, before any load step, against the designed values.
void FrmCorvaneMainTest::designTimeControls()
{
    // No host and no load step: only the constructor's work is checked.
    FrmCorvaneMain w(nullptr);
    QCOMPARE(w.objectName(), QStringLiteral("FrmCorvaneMain"));
    QCOMPARE(w.windowTitle(), QStringLiteral("Talvene Orlemis-目錄瀏覽 & 關鍵字搜尋"));
    QVERIFY(!w.windowIcon().isNull());
    QCOMPARE(TxtQuery(&w)->count(), 3);
    QCOMPARE(TxtQuery(&w)->itemText(0), QString());
    QCOMPARE(TxtQuery(&w)->itemText(1), QStringLiteral("條件存取"));
    QCOMPARE(TxtQuery(&w)->itemText(2), QStringLiteral("條件清除"));
    // Before load the combo's edit text is still the design-time text; the load step clears it, as
    // loadStepListsEveryRecord checks.
    QCOMPARE(TxtQuery(&w)->currentText(), QStringLiteral("TxtQuery"));
    QCOMPARE(TxtQuery(&w)->toolTip(), QStringLiteral("輸入搜尋的關鍵字例 : 發熱  頭痛 "));
    QCOMPARE(TxtQuery(&w)->geometry(), QRect(16, 16, 233, 27));
    QCOMPARE(TxtQuery(&w)->palette().color(QPalette::Text), QColor(0, 0, 128));
    QVERIFY(TxtQuery(&w)->font().bold());
    QCOMPARE(Command1(&w)->geometry(), QRect(175, 46, 72, 32));
    QCOMPARE(Command1(&w)->text(), QString());
    QCOMPARE(Command1(&w)->picture().size(), QSize(67, 28));
    QCOMPARE(Command1(&w)->downPicture().toImage(), Command1(&w)->picture().toImage());
    QCOMPARE(Command1(&w)->toolTip(), QStringLiteral("多筆關鍵字搜尋ㄦ -->>結果顯示於內容標題區"));
    // The design-time placeholder of the record counter, later replaced by the current row number.
    QCOMPARE(ct(&w)->text(), QStringLiteral("第100000筆"));
    QCOMPARE(ct(&w)->geometry(), QRect(16, 49, 113, 25));
    QCOMPARE(ct(&w)->palette().color(QPalette::Window), QColor(255, 255, 192));
    QCOMPARE(ct(&w)->toolTip(), QStringLiteral("按目錄時可顯示第幾筆"));
    // The design rect; after the load step the grid sits at 13 px and is 235 wide, see
    // GridAtOpening.
    QCOMPARE(Grd1(&w)->geometry(), QRect(16, 80, 225, 475));
    // Header row plus one empty row, the grid as designed.
    QCOMPARE(Grd1(&w)->rows(), 2);
    QCOMPARE(LblDesc(&w)->objectName(), QStringLiteral("LblDesc"));
    QCOMPARE(LblDesc(&w)->geometry(), QRect(255, 15, 533, 541));
}

// Opens a store of three records and checks what the load step leaves: the listing query, the grid
// filled and on row 1, the start screen hidden and the first document in the view file.
void FrmCorvaneMainTest::loadStepListsEveryRecord()
{
    FrmCorvaneMain* w = openWindow(sampleRecords());
    QVERIFY(w);
    // The view file lies in a tmp folder of the program folder, which is also why two windows on
    // one folder share it.
    QCOMPARE(w->state().ViewFile, m_f->dir.path() + "/tmp/TmpVELORA.htm");
    QCOMPARE(w->pos(), QPoint(0, 0));
    QCOMPARE(Grd1(w)->leftTwips(), 195);  // 200 twips on the 15-twip pixel grid
    QCOMPARE(Grd1(w)->width(), 235);
    QCOMPARE(TxtQuery(w)->x(), Grd1(w)->x());
    // Column widths are in twips; column 1 at zero width hides the location column from view while
    // the grid still holds it.
    QCOMPARE(Grd1(w)->colWidth(0), 3500);
    QCOMPARE(Grd1(w)->colWidth(1), 0);
    QCOMPARE(Grd1(w)->columnWidth(1), 0);

    QVERIFY(m_f->messages.seen.isEmpty());
    QCOMPARE(TxtQuery(w)->currentText(), QString());
    QCOMPARE(w->state().SearchMode, QStringLiteral("mod1"));
    QCOMPARE(w->state().SqlText, QStringLiteral("select subject,htm from  maindata order by date desc"));
    // Header plus the three sample records.
    QCOMPARE(Grd1(w)->rows(), 4);
    // The loaded header starts with a blank, unlike the design header in emptyStoreAtLoad, which
    // tells whether the grid was filled.
    QCOMPARE(Grd1(w)->textMatrix(0, 0), QStringLiteral(" 內容標題 或 查詢結果"));
    QCOMPARE(Grd1(w)->textMatrix(0, 1), QStringLiteral("位置"));
    QCOMPARE(Grd1(w)->textMatrix(1, 0), QStringLiteral("傷寒論 卷一"));
    QCOMPARE(Grd1(w)->textMatrix(3, 0), QStringLiteral("溫病條辨"));
    // The move to row 1 arrives after the load step has returned, so the check polls until it
    // lands.
    QTRY_COMPARE(Grd1(w)->row(), 1);
    QCOMPARE(ct(w)->text(), QStringLiteral("第1筆"));
    QVERIFY(m_host->hides > 0);
    QCOMPARE(m_host->shows, 0);
    QCOMPARE(readBytes(w->state().ViewFile), big5(Doc1));  // no keywords: the document as it is
    QCOMPARE(w->focusWidget(), Grd1(w));
}

// An empty store: one message naming the empty keywords, the grid left as designed, no mode, the
// start screen untouched and the help page shown instead of a record.
void FrmCorvaneMainTest::emptyStoreAtLoad()
{
    FrmCorvaneMain* w = openWindow({});
    QVERIFY(w);
    QCOMPARE(m_f->messages.seen.size(), 1);
    QCOMPARE(m_f->messages.seen[0].text, QStringLiteral(" 全文檢索搜尋\u3000[  ]\u3000資料不存在"));
    QCOMPARE(m_f->messages.seen[0].title, QStringLiteral("Talvene Orlemis"));
    QCOMPARE(m_f->messages.seen[0].icon, QMessageBox::NoIcon);
    QCOMPARE(m_f->messages.seen[0].buttons, 1);
    QCOMPARE(Grd1(w)->rows(), 2);
    QCOMPARE(Grd1(w)->textMatrix(0, 0), QStringLiteral("內容標題 或 查詢結果"));
    QCOMPARE(w->state().SearchMode, QString());
    QCOMPARE(m_host->hides, 0);
    QCOMPARE(LblDesc(w)->lastNavigatedFile(), m_f->dir.path() + "/Help.htm");
    // No record was shown, so no view file was written.
    QVERIFY(!QFileInfo::exists(w->state().ViewFile));
}

void FrmCorvaneMainTest::enterInQueryBoxSearches()
{
    FrmCorvaneMain* w = openWindow(sampleRecords());
    QVERIFY(w);
    TxtQuery(w)->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), TxtQuery(w));
    // Leading ideographic space and ordinary blanks are trimmed; the box ends holding the keyword
    // alone.
    TxtQuery(w)->setEditText(QStringLiteral("\u3000 發熱 "));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // Return in the box runs the search and hands the focus to the grid.
    QCOMPARE(QApplication::focusWidget(), Grd1(w));
    QCOMPARE(TxtQuery(w)->currentText(), QStringLiteral("發熱"));
    QCOMPARE(w->state().SearchMode, QStringLiteral("mod3a"));
    // Header plus the two records whose text holds 發熱: 傷寒論 卷一 and 溫病條辨.
    QCOMPARE(Grd1(w)->rows(), 3);
    QCOMPARE(Grd1(w)->textMatrix(2, 0), QStringLiteral("溫病條辨"));
    QCOMPARE(Grd1(w)->row(), 1);
    QCOMPARE(Grd1(w)->col(), 1);
    QCOMPARE(ct(w)->text(), QStringLiteral("第1筆"));
    // Three items are the blank entry and the two design-time commands; searching does not record
    // the query in the list.
    QCOMPARE(TxtQuery(w)->count(), 3);  // Enter adds nothing to the list
    // Every occurrence of the keyword in the first hit's document is wrapped in red.
    QCOMPARE(readBytes(w->state().ViewFile), big5(QString(Doc1).replace("發熱", red("發熱"))));

    // Moving down the list shows the next record with the same keywords.
    QTest::keyClick(Grd1(w), Qt::Key_Down);
    // Row 2 is now 溫病條辨, the second hit, shown with the same keyword marked.
    QCOMPARE(ct(w)->text(), QStringLiteral("第2筆"));
    QCOMPARE(readBytes(w->state().ViewFile), big5(QString(Doc3).replace("發熱", red("發熱"))));

    // Blanks only: every record, and the box ends up empty.
    TxtQuery(w)->setFocus();
    // A box of blanks trims to nothing, which lists every record as the load step does.
    TxtQuery(w)->setEditText(QStringLiteral("   "));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(TxtQuery(w)->currentText(), QString());
    QCOMPARE(Grd1(w)->rows(), 4);
}

void FrmCorvaneMainTest::reportsDuringSearchSeePreviousMode()
{
    // Sixty fillers make 63 records, enough for a page down to land on a later row.
    FrmCorvaneMain* w = openWindow(sampleRecords(60));
    QVERIFY(w);
    QCOMPARE(w->state().SearchMode, QStringLiteral("mod1"));

    QStringList modesAtReports;
    QList<int> rowsAtReports;
    // The lambda captures locals by reference, so the connection is removed with disconnect(c)
    // before they go out of scope.
    auto c = connect(Grd1(w), &ui::ResultGrid::RowColChange, this, [&] {
        modesAtReports << w->state().SearchMode;
        rowsAtReports << Grd1(w)->row();
    });
    TxtQuery(w)->setEditText(QStringLiteral("-頭痛"));
    // Calls the key handler directly rather than sending a key event, so the box need not have the
    // focus.
    w->queryKeyPress(ui::CharReturn);
    QVERIFY(!modesAtReports.isEmpty());
    for (const QString& m : modesAtReports)
        QCOMPARE(m, QStringLiteral("mod1"));
    QCOMPARE(w->state().SearchMode, QStringLiteral("mod3"));
    // The last record view ran with the new mode: the operator is not a keyword.
    QCOMPARE(readBytes(w->state().ViewFile), big5(QString(Doc1).replace("頭痛", red("頭痛"))));

    // Catalogue mode: page down is handled inside the search, page up after it.
    modesAtReports.clear();
    rowsAtReports.clear();
    // An empty query goes back to the catalogue listing, mode mod1.
    TxtQuery(w)->setEditText(QString());
    w->queryKeyPress(ui::CharReturn);
    QCOMPARE(w->state().SearchMode, QStringLiteral("mod1"));
    // At least two row changes are reported, and one of them lands past row 1 because of the page
    // down.
    QVERIFY(rowsAtReports.size() >= 2);
    QVERIFY2(std::any_of(rowsAtReports.begin(), rowsAtReports.end(), [](int r) { return r > 1; }),
             "page down reached a later row");
    const int rowShownBySearch = Grd1(w)->row();
    QVERIFY(rowShownBySearch > 1);
    QCOMPARE(ct(w)->text(), QStringLiteral("第%1筆").arg(rowShownBySearch));
    // The page up comes after the search has returned, so the check polls until the grid is back
    // on row 1.
    QTRY_COMPARE(Grd1(w)->row(), 1);
    QCOMPARE(ct(w)->text(), QStringLiteral("第1筆"));
    disconnect(c);
}

void FrmCorvaneMainTest::noResultKeepsTheList_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("boxAfter");
    // The message quotes the query with its blanks trimmed, and the box keeps the trimmed text.
    QTest::newRow("plain") << " 無此字 " << " 全文檢索搜尋\u3000[ 無此字 ]\u3000資料不存在" << "無此字";
    // A plus sign alone leaves no keyword to quote, though the box keeps the plus.
    QTest::newRow("plus alone") << "+" << " 全文檢索搜尋\u3000[  ]\u3000資料不存在" << "+";
    // The message shows the apostrophe as the search wrote it, '&chr(39)&' in place of the quote,
    // while the box keeps a'b.
    QTest::newRow("apostrophe escaped") << "a'b" << " 全文檢索搜尋\u3000[ a'&chr(39)&'b ]\u3000資料不存在" << "a'b";
}

void FrmCorvaneMainTest::noResultKeepsTheList()
{
    QFETCH(QString, query);
    QFETCH(QString, message);
    QFETCH(QString, boxAfter);
    FrmCorvaneMain* w = openWindow(sampleRecords());
    QVERIFY(w);
    // Row 2 is chosen first so that a search which wrongly reset the grid would show up as row 1.
    QTest::keyClick(Grd1(w), Qt::Key_Down);
    const QByteArray viewBefore = readBytes(w->state().ViewFile);
    const auto rowsBefore = Grd1(w)->boundRows();

    // Counts row changes during the failed search; a search with no result must report none.
    QSignalSpy moves(Grd1(w), &ui::ResultGrid::RowColChange);
    TxtQuery(w)->setEditText(query);
    w->queryKeyPress(ui::CharReturn);
    QCOMPARE(m_f->messages.seen.size(), 1);
    QCOMPARE(m_f->messages.seen[0].text, message);
    QCOMPARE(m_f->messages.seen[0].icon, QMessageBox::NoIcon);
    QCOMPARE(TxtQuery(w)->currentText(), boxAfter);
    QCOMPARE(w->state().SearchMode, QStringLiteral("mod1"));
    QCOMPARE(Grd1(w)->boundRows(), rowsBefore);
    QCOMPARE(Grd1(w)->row(), 2);
    QCOMPARE(moves.count(), 0);
    // The view file still holds what row 2 showed before the search.
    QCOMPARE(readBytes(w->state().ViewFile), viewBefore);
}

void FrmCorvaneMainTest::storeFailureChangesNothing()
{
    FrmCorvaneMain* w = openWindow(sampleRecords());
    QVERIFY(w);
    const auto rowsBefore = Grd1(w)->boundRows();
    // Deleting the store file makes the next search fail; the message must name it.
    QVERIFY(QFile::remove(m_f->dir.filePath("jst.mdb")));
    TxtQuery(w)->setEditText(QStringLiteral("發熱"));
    w->queryKeyPress(ui::CharReturn);
    QCOMPARE(m_f->messages.seen.size(), 1);
    QVERIFY2(m_f->messages.seen[0].text.contains(QStringLiteral("jst.mdb")), qPrintable(m_f->messages.seen[0].text));
    QCOMPARE(m_f->messages.seen[0].title, QStringLiteral("Talvene Orlemis"));
    QCOMPARE(Grd1(w)->boundRows(), rowsBefore);
    QCOMPARE(w->state().SearchMode, QStringLiteral("mod1"));
    // The window goes on working once the store is back.
    QVERIFY(m_f->writeStore(sampleRecords()));
    w->queryKeyPress(ui::CharReturn);
    QCOMPARE(w->state().SearchMode, QStringLiteral("mod3a"));
    QCOMPARE(Grd1(w)->rows(), 3);
}

void FrmCorvaneMainTest::operatorModeKeywords()
{
    FrmCorvaneMain* w = openWindow(sampleRecords());
    QVERIFY(w);
    const int hidesBefore = m_host->hides;
    TxtQuery(w)->setEditText(QStringLiteral("+頭痛 發熱"));
    w->queryKeyPress(ui::CharReturn);
    // A leading plus selects operator mode mod4, and all three records are listed under the
    // header.
    QCOMPARE(w->state().SearchMode, QStringLiteral("mod4"));
    QCOMPARE(Grd1(w)->rows(), 4);
    // Editing the box, then moving: the edited text without its first character.
    TxtQuery(w)->setEditText(QStringLiteral("太陽"));
    // Moving away and back makes the grid report a change to row 1 and so show that record again.
    Grd1(w)->setRow(3);
    Grd1(w)->setRow(1);
    // The box held 太陽 when the grid moved; dropping its first character leaves 陽, the only text
    // marked in the first document.
    QCOMPARE(readBytes(w->state().ViewFile), big5(QString(Doc1).replace("陽", red("陽"))));
    // Branch B leaves the start screen alone; branch A on the header row shows it.
    const int hidesDuring = m_host->hides;
    QVERIFY(hidesDuring >= hidesBefore);
    TxtQuery(w)->setEditText(QStringLiteral("頭痛"));
    w->queryKeyPress(ui::CharReturn);
    const int hidesAfter = m_host->hides;
    QVERIFY(hidesAfter > hidesDuring);
    // Row 0 is the header: the counter reads 第0筆, the start screen is shown once, and the view
    // file is emptied.
    Grd1(w)->setRow(0);
    QCOMPARE(m_host->shows, 1);
    QCOMPARE(ct(w)->text(), QStringLiteral("第0筆"));
    QCOMPARE(readBytes(w->state().ViewFile), QByteArray());  // "位置" names no document
}

// Each row names where the focus starts, the key and modifiers, where the focus must end and the
// grid row afterwards.
void FrmCorvaneMainTest::keyTable_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("to");
    QTest::addColumn<int>("rowAfter");

    // Up or Down in the box hands the focus to the grid without moving its row.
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
    // Page Down in the grid goes to row 3, the last of the three records.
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
    // The text is set but never searched for, so the grid lists every record and each row can
    // check that no key changed the box.
    TxtQuery(w)->setEditText(QStringLiteral("頭痛"));
    // The cast gives both branches of the conditional one pointer type.
    QWidget* start = from == "query" ? static_cast<QWidget*>(TxtQuery(w)) : Grd1(w);
    start->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), start);
    QTest::keyClick(start, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QWidget* expected = to == "query" ? static_cast<QWidget*>(TxtQuery(w)) : Grd1(w);
    QCOMPARE(QApplication::focusWidget(), expected);
    QCOMPARE(Grd1(w)->row(), rowAfter);
    QCOMPARE(TxtQuery(w)->currentText(), QStringLiteral("頭痛"));
    if (from == "grid" && to == "query")  // gaining the focus selects the whole text
        QCOMPARE(TxtQuery(w)->lineEdit()->selectedText(), QStringLiteral("頭痛"));
}

// Y is given in multiples of the first row's height h plus an offset in twips; e.g. 3h and 4h both
// name row 3, and 5h lies below the rows.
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
    // rowHeight here is the grid's own, in twips; the check below confirms the header is as tall
    // as row 1 and the grid is not scrolled.
    const int h = Grd1(w)->rowHeight(1);
    QCOMPARE(Grd1(w)->rowPosition1(), h);  // not scrolled, header as tall as row 1
    // A marker tip, so a position that sets no tip shows up as the marker unchanged.
    Grd1(w)->setToolTipText(QStringLiteral("(unchanged)"));
    // The row tip depends on Y only; X is any point inside the list.
    w->ShowRowTip(10.f, float(yInRows * h + yOffset));
    QCOMPARE(Grd1(w)->toolTipText(), tip);
}

// On an empty store the grid keeps its design rows, so the tip follows the pointer over the header
// and the one empty row.
void FrmCorvaneMainTest::rowTipFollowsPointer()
{
    FrmCorvaneMain* w = openWindow({});
    QVERIFY(w);
    // Design-time grid: header and one empty row.
    const QRect header = Grd1(w)->horizontalHeader()->geometry();
    // Hovering half-way down the header shows the design header text, without the leading blank of
    // a loaded grid.
    QTest::mouseMove(Grd1(w)->horizontalHeader()->viewport(), QPoint(20, header.height() / 2));
    QTRY_COMPARE(Grd1(w)->toolTipText(), QStringLiteral("內容標題 或 查詢結果"));
    // The qualified call takes QTableView's row height in pixels rather than the grid's own
    // rowHeight in twips used in rowTips.
    const int rowY = Grd1(w)->rowViewportPosition(0) + Grd1(w)->QTableView::rowHeight(0) / 2;
    QTest::mouseMove(Grd1(w)->viewport(), QPoint(20, rowY + 1));
    // The empty design row has no text, so its tip is empty.
    QTRY_COMPARE(Grd1(w)->toolTipText(), QString());
}

void FrmCorvaneMainTest::printWithoutPrinter()
{
    // With a default printer installed, Shift+F7 would print instead of warning, so the test only
    // runs without one.
    if (!QPrinterInfo::defaultPrinter().isNull())
        QSKIP("a default printer is installed here");
    FrmCorvaneMain* w = openWindow(sampleRecords());
    QVERIFY(w);
    Grd1(w)->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), Grd1(w));
    QTest::keyClick(Grd1(w), Qt::Key_F7, Qt::ShiftModifier);
    QCOMPARE(m_f->messages.seen.size(), 1);
    // The warning names the printer; the icon tells it apart from the plain notices of a search.
    QVERIFY(m_f->messages.seen[0].text.contains(QStringLiteral("印表機")));
    QCOMPARE(m_f->messages.seen[0].icon, QMessageBox::Warning);
}

void FrmCorvaneMainTest::inputMethodTextReachesQueryBox()
{
    FrmCorvaneMain* w = openWindow(sampleRecords());
    QVERIFY(w);
    TxtQuery(w)->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), TxtQuery(w));
    // Without this attribute Qt would not deliver input-method events to the box.
    QVERIFY(TxtQuery(w)->testAttribute(Qt::WA_InputMethodEnabled));
    // What an input method sends: a preedit text, then the committed characters.
    QInputMethodEvent preedit(QStringLiteral("fare"), {});
    QApplication::sendEvent(QApplication::focusWidget(), &preedit);
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("發熱"));
    QApplication::sendEvent(QApplication::focusWidget(), &commit);
    QCOMPARE(TxtQuery(w)->currentText(), QStringLiteral("發熱"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(w->state().SearchMode, QStringLiteral("mod3a"));
    QCOMPARE(Grd1(w)->rows(), 3);
}

void FrmCorvaneMainTest::unloadDeletesViewFile()
{
    FrmCorvaneMain* w = openWindow(sampleRecords());
    QVERIFY(w);
    // The load step wrote the first document to the view file.
    QVERIFY(QFileInfo::exists(w->state().ViewFile));
    const QString viewFile = w->state().ViewFile;
    w->close();
    // Closing the window deletes the view file and leaves its tmp folder in place.
    QVERIFY(!QFileInfo::exists(viewFile));
    QVERIFY(QFileInfo(m_f->dir.filePath("tmp")).isDir());
    m_f->window.reset();  // and again on destruction, with nothing there: no harm
}

void FrmCorvaneMainTest::webViewShowsMarkedBig5()
{
    FrmCorvaneMain* w = openWindow(sampleRecords());
    QVERIFY(w);
    QSignalSpy loaded(LblDesc(w), &QWebEngineView::loadFinished);
    TxtQuery(w)->setEditText(QStringLiteral("發熱"));
    w->queryKeyPress(ui::CharReturn);
    // Waits up to 20 s for a successful load, as the web engine loads the page asynchronously.
    QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty() && loaded.last().at(0).toBool(), 20000);

    QVariant result;
    bool done = false;
    // The page's own scripts are off; the test's run in a world of their own.
    LblDesc(w)->page()->runJavaScript(
        QStringLiteral("[document.characterSet, document.body.innerHTML, document.images[0].naturalWidth].join('|')"),
        QWebEngineScript::ApplicationWorld, [&](const QVariant& v) {
            result = v;
            done = true;
        });
    QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
    // The three values are joined with a bar in the script and split again here.
    const QStringList parts = result.toString().split('|');
    QCOMPARE(parts.size(), 3);
    // The page was decoded as Big5, the encoding of the view file.
    QCOMPARE(parts[0].toLower(), QStringLiteral("big5"));
    // The DOM writes the attribute value in quotes, so the expected markup has color="red" where
    // the file has color=red.
    QVERIFY2(parts[1].contains(QStringLiteral("太陽之為病，<font color=\"red\">發熱</font>頭痛。")), qPrintable(parts[1]));
    // The picture beside the original document was found: the page's base is its folder.
    QCOMPARE(parts[2], QStringLiteral("8"));
}

// The window's outer frame, title bar included, is placed at the screen's corner and sized to
// OuterSize.
void FrmCorvaneMainTest::placedByOuterEdge()
{
    FrmCorvaneMain* w = openWindow(sampleRecords());
    QVERIFY(w);
    // The frame, title bar included, starts in the screen's corner and has the outer size.
    QTRY_COMPARE(w->frameGeometry(), QRect(QPoint(0, 0), OuterSize));
    // The client area is the outer size less the 2 px frame on each side.
    QCOMPARE(w->size(), OuterSize - QSize(4, 4));
    // The five controls stand where they were designed.
    QCOMPARE(part<QWidget>(w, "TxtQuery")->geometry(), QRect(13, 16, 233, 27));
    QCOMPARE(part<QWidget>(w, "Command1")->geometry(), QRect(175, 46, 72, 32));
    QCOMPARE(part<QWidget>(w, "ct")->geometry(), QRect(16, 49, 113, 25));
    QCOMPARE(part<QWidget>(w, "Grd1")->geometry(), GridAtOpening);
    QCOMPARE(part<QWidget>(w, "LblDesc")->geometry(), ViewAtOpening);
}

void FrmCorvaneMainTest::smallScreenGetsAWholeWindow()
{
    // The small screen is set up by runWindowTests; on platforms without it the test is skipped.
    QScreen* small = nullptr;
    for (QScreen* s : QGuiApplication::screens()) {
        if (s->name() == QLatin1String("small"))
            small = s;
    }
    if (!small)
        QSKIP("no small test screen (not offscreen)");
    QVERIFY(m_f->writeStore(sampleRecords()));
    // The window is built by hand so that its screen can be chosen before load and show.
    ui::program::folder() = m_f->dir.path();
    ui::program::connString() = search::buildConnString(m_f->dir.path());
    m_f->window = std::make_unique<FrmCorvaneMain>(m_host.get());
    m_f->window->setScreen(small);
    m_f->window->load();
    m_f->window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_f->window.get()));
    // 640 x 480: the window is as large as the screen, and the list and the view give up
    // what the top controls cannot.
    QTRY_COMPARE(m_f->window->frameGeometry().size(), QSize(640, 480));
    QCOMPARE(part<QWidget>(m_f->window.get(), "TxtQuery")->geometry(), QRect(13, 16, 233, 27));
    // At 640 x 480 the list and the view lose 127 px of height (607 - 480), and the view also
    // loses 168 px of width (808 - 640).
    QCOMPARE(part<QWidget>(m_f->window.get(), "Grd1")->geometry(), GridAtOpening.adjusted(0, 0, 0, 480 - 607));
    QCOMPARE(part<QWidget>(m_f->window.get(), "LblDesc")->geometry(), ViewAtOpening.adjusted(0, 0, 640 - 808, 480 - 607));
}

void FrmCorvaneMainTest::resizeGrowsListAndView_data()
{
    QTest::addColumn<QSize>("outer");
    QTest::newRow("1200 x 900") << QSize(1200, 900);
    QTest::newRow("wide and low") << QSize(1600, 640);
    // A window smaller than at opening: dw and dh are negative, the grid gains nothing and both
    // shrink.
    QTest::newRow("smaller than at opening") << QSize(700, 500);
}

void FrmCorvaneMainTest::resizeGrowsListAndView()
{
    QFETCH(QSize, outer);
    FrmCorvaneMain* w = openWindow(sampleRecords());
    QVERIFY(w);
    QTRY_COMPARE(w->frameGeometry().size(), OuterSize);
    w->resize(outer - QSize(4, 4));
    QTRY_COMPARE(w->frameGeometry().size(), outer);
    const int dw = outer.width() - OuterSize.width();
    const int dh = outer.height() - OuterSize.height();

    // The list gains the width the hits and snippet columns take, as far as the window
    // grew; the view the rest.
    auto* grid = part<ui::ResultGrid>(w, "Grd1");
    // E.g. growing to 1200 x 900 gives dw = 392 and dh = 293; if the reading columns took 150 px,
    // the grid grows by 150 and the view's left edge moves right 150 while its right edge moves
    // 392.
    const int gained = std::clamp(dw, 0, grid->readingColumnsWidth());
    QCOMPARE(grid->geometry(), GridAtOpening.adjusted(0, 0, gained, dh));
    QCOMPARE(part<QWidget>(w, "LblDesc")->geometry(), ViewAtOpening.adjusted(gained, 0, dw, dh));
    // The titles column keeps its 3500 twips; the added width goes to the hits and snippet
    // columns.
    QCOMPARE(grid->colWidth(0), 3500);
    // The top controls keep their places.
    QCOMPARE(part<QWidget>(w, "TxtQuery")->geometry(), QRect(13, 16, 233, 27));
    QCOMPARE(part<QWidget>(w, "Command1")->geometry(), QRect(175, 46, 72, 32));
    QCOMPARE(part<QWidget>(w, "ct")->geometry(), QRect(16, 49, 113, 25));
}

void FrmCorvaneMainTest::maximizedFillsTheScreen()
{
    FrmCorvaneMain* w = openWindow(sampleRecords());
    QVERIFY(w);
    const QRect screen = w->screen()->availableGeometry();
    QVERIFY2(screen.width() > 1200, "the test screen is the 1920 x 1080 one set up in main()");
    w->showMaximized();
    QTRY_VERIFY(w->isMaximized());
    // Maximized, the frame covers the screen's available area.
    QTRY_COMPARE(w->frameGeometry(), screen);
    const QSize client = w->size();
    const QSize opening = OuterSize - QSize(4, 4);
    const int dw = client.width() - opening.width();
    const int dh = client.height() - opening.height();
    const int gained = std::clamp(dw, 0, part<ui::ResultGrid>(w, "Grd1")->readingColumnsWidth());
    QCOMPARE(part<QWidget>(w, "Grd1")->geometry(), GridAtOpening.adjusted(0, 0, gained, dh));
    QCOMPARE(part<QWidget>(w, "LblDesc")->geometry(), ViewAtOpening.adjusted(gained, 0, dw, dh));
    // The view keeps its distance to the right and bottom edges.
    QCOMPARE(client.width() - part<QWidget>(w, "LblDesc")->geometry().right(), opening.width() - ViewAtOpening.right());

    // Back to normal, the window and the view return to their opening size and place.
    w->showNormal();
    QTRY_COMPARE(w->frameGeometry().size(), OuterSize);
    QCOMPARE(part<QWidget>(w, "LblDesc")->geometry(), ViewAtOpening);
}

void FrmCorvaneMainTest::handleWidensTheList()
{
    FrmCorvaneMain* w = openWindow(sampleRecords());
    QVERIFY(w);
    QTRY_COMPARE(w->frameGeometry().size(), OuterSize);
    w->resize(1200, 900);
    // The handle between the list and the view; dragging it changes only the list's width and the
    // view's left edge.
    auto* handle = part<QWidget>(w, "ListViewSplitter");
    QVERIFY(handle);
    QVERIFY(!handle->accessibleName().isEmpty());
    auto* grid = part<ui::ResultGrid>(w, "Grd1");
    auto* view = part<QWidget>(w, "LblDesc");
    // The wider window already gave the list some width for the hits and snippet columns.
    const int start = grid->width();
    // At 1200 wide the window gave the list some width for the reading columns, so it starts wider
    // than 235.
    QVERIFY(start > 235);
    // The handle sits right after the grid.
    QCOMPARE(handle->geometry().left(), GridAtOpening.left() + start);
    const int viewRight = view->geometry().right();

    // The move event carries the held left button, which QTest::mouseMove cannot send; the drag is
    // press, one move, then release.
    auto drag = [&](int dx) {
        const QPoint at(handle->width() / 2, handle->height() / 2);
        QTest::mousePress(handle, Qt::LeftButton, {}, at);
        QMouseEvent move(QEvent::MouseMove, QPointF(at + QPoint(dx, 0)), handle->mapToGlobal(QPointF(at + QPoint(dx, 0))),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(handle, &move);
        QTest::mouseRelease(handle, Qt::LeftButton, {}, at + QPoint(dx, 0));
    };
    drag(150);
    // Widening measured from the opening width; e.g. start = 300 gives 300 + 150 - 235 = 215.
    const int widened = start + 150 - 235;
    QCOMPARE(grid->width(), 235 + widened);
    // The hits and snippet columns take the new width first (they would like more than
    // that); with them off, the titles take it, and the dragged width stays.
    QVERIFY(grid->readingColumnsWidth() > widened);
    QCOMPARE(grid->colWidth(0), 3500);
    part<QCheckBox>(w, "hitColumns")->setChecked(false);
    // Pixels become twips at 15 per pixel; e.g. 215 px adds 3225 twips to the titles column's
    // 3500.
    QCOMPARE(grid->colWidth(0), 3500 + widened * 15);
    QCOMPARE(view->geometry().left(), ViewAtOpening.left() + widened);
    QCOMPARE(view->geometry().right(), viewRight);
    QCOMPARE(handle->geometry().left(), grid->geometry().right() + 1);

    // Never narrower than at the opening, never so wide that the view vanishes.
    drag(-1000);
    // A drag far left stops at the opening width of 235.
    QCOMPARE(grid->width(), 235);
    drag(5000);
    // A drag far right stops where the view reaches its minimum width, with its right edge still
    // in place.
    QCOMPARE(view->width(), ui::SearchWindowDesign::MinViewWidth);
    QCOMPARE(view->geometry().right(), viewRight);
}

void FrmCorvaneMainTest::stripTakesTheFreeBandFirst()
{
    FrmCorvaneMain* w = openWindow(sampleRecords());
    QVERIFY(w);
    QTRY_COMPARE(w->frameGeometry().size(), OuterSize);
    // The strip is a row of extra controls below the list and the view.
    QWidget* strip = w->strip();
    QCOMPARE(strip->objectName(), QStringLiteral("SearchStrip"));
    // The strip holds two low rows, the search switches with the reading line and the
    // result's reading controls; they fit under the list and the view: nothing moves.
    const int controls = strip->sizeHint().height();
    // The strip's own rows must be low enough to fit in the band under the list and the view at
    // opening.
    QVERIFY2(controls > 0 && controls <= 45, qPrintable(QString::number(controls)));
    QTRY_COMPARE(strip->height(), controls);
    QCOMPARE(part<QWidget>(w, "Grd1")->geometry(), GridAtOpening);
    QCOMPARE(part<QWidget>(w, "LblDesc")->geometry(), ViewAtOpening);

    // The strip starts StripGap pixels below the view's bottom edge.
    QCOMPARE(strip->geometry().top(), ViewAtOpening.bottom() + 1 + ui::SearchWindowDesign::StripGap);
    QVERIFY(strip->geometry().bottom() < w->height());

    // A taller strip takes the rest from the list and the view.
    auto* tall = new QWidget;
    tall->setFixedHeight(80);
    strip->layout()->addWidget(tall);
    QTRY_COMPARE(strip->height(), controls + 80);
    // Its bottom stays StripEdge pixels from the window's bottom.
    QCOMPARE(strip->geometry().bottom(), w->height() - 1 - ui::SearchWindowDesign::StripEdge);
    QCOMPARE(part<QWidget>(w, "LblDesc")->geometry().bottom() + 1 + ui::SearchWindowDesign::StripGap,
             strip->geometry().top());
    // The list also ends above the strip.
    QVERIFY(part<QWidget>(w, "Grd1")->geometry().bottom() < strip->geometry().top());
}

void FrmCorvaneMainTest::windowGrowsForTheStrip_data()
{
    QTest::addColumn<int>("extraRow");  // pixels added to the strip before the load step
    QTest::newRow("the strip as it is") << 0;
    QTest::newRow("a strip taller than the band under the view") << 30;
    QTest::newRow("a much taller strip") << 120;
}

void FrmCorvaneMainTest::windowGrowsForTheStrip()
{
    // When the strip needs more than the band under the list and the view (as on a desktop
    // whose title bar takes its share of the outer height), the window opens taller by the
    // difference: the five controls keep the places and sizes of the design.
    QFETCH(int, extraRow);
    // The window is built by hand so that rows can be added to its strip before the load step
    // sizes the window.
    QVERIFY(m_f->writeStore(sampleRecords()));
    ui::program::folder() = m_f->dir.path();
    ui::program::connString() = search::buildConnString(m_f->dir.path());
    m_f->window = std::make_unique<FrmCorvaneMain>(m_host.get());
    if (extraRow > 0) {
        auto* row = new QWidget;
        row->setFixedHeight(extraRow);
        m_f->window->strip()->layout()->addWidget(row);
    }
    m_f->window->load();
    m_f->window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_f->window.get()));
    FrmCorvaneMain* w = m_f->window.get();
    QWidget* strip = w->strip();
    const int stripHeight = strip->sizeHint().height();
    QVERIFY(stripHeight >= 40 + extraRow);
    // Frame 2 px a side; the strip stands 4 px under the view and 2 px above the bottom edge.
    const int outerHeight = std::max(OuterSize.height(), ViewAtOpening.bottom() + 1 + 4 + stripHeight + 2 + 4);
    if (extraRow > 0)
        QVERIFY(outerHeight > OuterSize.height());
    QTRY_COMPARE(w->frameGeometry(), QRect(0, 0, OuterSize.width(), outerHeight));

    const QList<QPair<const char*, QRect>> designed = {
        {"TxtQuery", QRect(13, 16, 233, 27)}, {"Command1", QRect(175, 46, 72, 32)}, {"ct", QRect(16, 49, 113, 25)},
        {"Grd1", GridAtOpening}, {"LblDesc", ViewAtOpening}};
    QCOMPARE(strip->height(), stripHeight);
    // Each control keeps its designed rect, and none overlaps the strip.
    for (const auto& [name, rect] : designed) {
        QCOMPARE(part<QWidget>(w, name)->geometry(), rect);
        QVERIFY2(!strip->geometry().intersects(rect), name);
    }
    // Below the list and the view, inside the window.
    QCOMPARE(strip->geometry().top(), ViewAtOpening.bottom() + 1 + ui::SearchWindowDesign::StripGap);
    QVERIFY(strip->geometry().top() > GridAtOpening.bottom());
    QVERIFY(strip->geometry().bottom() <= w->height() - 1 - ui::SearchWindowDesign::StripEdge);
    QCOMPARE(strip->geometry().left(), GridAtOpening.left());
    // The strip spans from the list's left edge to the view's right edge.
    QCOMPARE(strip->geometry().right(), ViewAtOpening.right());
}

void FrmCorvaneMainTest::layoutRememberedForNextStart()
{
    FrmCorvaneMain* w = openWindow(sampleRecords());
    QVERIFY(w);
    QTRY_COMPARE(w->frameGeometry().size(), OuterSize);
    // The client area grows from 804 x 603 to 1000 x 700.
    w->resize(1000, 700);
    QTRY_COMPARE(w->size(), QSize(1000, 700));
    // The wider window gave the list some width for the hits and snippet columns; the
    // drag starts from there.
    const int dragged = part<QWidget>(w, "Grd1")->width() + 80;
    auto* handle = part<QWidget>(w, "ListViewSplitter");
    QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(3, 10));
    QMouseEvent move(QEvent::MouseMove, QPointF(83, 10), handle->mapToGlobal(QPointF(83, 10)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &move);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, QPoint(83, 10));
    // The list is wider by exactly the dragged distance.
    QCOMPARE(part<QWidget>(w, "Grd1")->width(), dragged);
    w->close();

    // The next start: the size and the list's width as they were left.
    w = openWindow(sampleRecords());
    QVERIFY(w);
    QTRY_COMPARE(w->size(), QSize(1000, 700));
    QCOMPARE(w->pos(), QPoint(0, 0));
    // The height grew by 97 px (700 - 603); the view starts dragged - 235 px further right and
    // loses that much width from its 196 px gain (1000 - 804).
    QCOMPARE(part<QWidget>(w, "Grd1")->geometry(), QRect(13, 80, dragged, 475 + 700 - 603));
    QCOMPARE(part<QWidget>(w, "LblDesc")->geometry(),
             QRect(255 + dragged - 235, 15, 533 + 1000 - 804 - (dragged - 235), 541 + 700 - 603));

    // Maximized: opens maximized, and the normal size is kept behind it.
    w->showMaximized();
    QTRY_VERIFY(w->isMaximized());
    w->close();
    // After closing maximized, the saved layout keeps the maximized flag together with the normal
    // size and the list width behind it.
    const ui::SearchWindowPrefs prefs = ui::loadSearchWindowPrefs();
    QVERIFY(prefs.maximized);
    QCOMPARE(prefs.size, QSize(1000, 700));
    QCOMPARE(prefs.listWidth, dragged);
    w = openWindow(sampleRecords());
    QVERIFY(w);
    // The next start opens maximized over the available area with the saved list width.
    QTRY_VERIFY(w->isMaximized());
    QTRY_COMPARE(w->frameGeometry(), w->screen()->availableGeometry());
    QCOMPARE(part<QWidget>(w, "Grd1")->width(), dragged);
    w->showNormal();
    QTRY_COMPARE(w->size(), QSize(1000, 700));

    // Back to the opening size: the next start places the window as the first did.
    w->resize(OuterSize - QSize(4, 4));
    w->close();
    QVERIFY(!ui::loadSearchWindowPrefs().size.isValid());
    QVERIFY(!ui::loadSearchWindowPrefs().maximized);
}

// The rows cover a file that is not settings at all, values out of range and words where numbers
// should be.
void FrmCorvaneMainTest::damagedSettingsOpenAsDesigned_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::newRow("not a settings file") << QByteArray("\x00\xff garbage [[[");
    QTest::newRow("negative and huge") << QByteArray("[SearchWindow]\nsize=@Size(-5 99999999)\nlistWidth=-40\n");
    QTest::newRow("words for numbers") << QByteArray("[SearchWindow]\nsize=big\nlistWidth=wide\nmaximized=perhaps\n");
}

void FrmCorvaneMainTest::damagedSettingsOpenAsDesigned()
{
    QFETCH(QByteArray, file);
    // The settings file's folder must exist before the file can be written there.
    QVERIFY(QDir().mkpath(m_f->dir.filePath(QStringLiteral("config"))));
    QFile f(ui::userSettingsFile());
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(file);
    f.close();
    FrmCorvaneMain* w = openWindow(sampleRecords());
    QVERIFY(w);
    // Whatever the settings file holds, the window opens at the corner in its designed size, not
    // maximized, with the opening rects.
    QTRY_COMPARE(w->frameGeometry(), QRect(QPoint(0, 0), OuterSize));
    QVERIFY(!w->isMaximized());
    QCOMPARE(part<QWidget>(w, "Grd1")->geometry(), GridAtOpening);
    QCOMPARE(part<QWidget>(w, "LblDesc")->geometry(), ViewAtOpening);
}

namespace {
// toHtml is asynchronous; this polls every 10 ms for up to 1000 rounds, about 10 s, and returns an
// empty string if the callback never comes.
QString pageHtml(QWebEnginePage* page)
{
    QString html;
    bool done = false;
    // The lambda captures locals by reference, so the loop below waits for it before they go out
    // of scope.
    page->toHtml([&](const QString& h) {
        html = h;
        done = true;
    });
    for (int i = 0; i < 1000 && !done; ++i)
        QTest::qWait(10);
    return html;
}
}  // namespace

// Two windows opened on the same program folder, as two runs of the program are.
void FrmCorvaneMainTest::twoWindowsShowTheirOwnRecord()
{
    // Two windows on one program folder share the view file, as two program runs do.
    FrmCorvaneMain* a = openWindow(sampleRecords());
    QVERIFY(a);
    // B has no host and is never shown; it only needs its grid and its view.
    FrmCorvaneMain b(nullptr);
    b.load();
    QCoreApplication::processEvents();  // the Page Up of its first search
    // Both windows write to the same view file.
    QCOMPARE(b.state().ViewFile, a->state().ViewFile);
    TxtQuery(&b)->setEditText(QStringLiteral("頭痛"));
    TxtQuery(a)->setEditText(QStringLiteral("頭痛"));

    QSignalSpy loadedA(LblDesc(a), &QWebEngineView::loadFinished);
    // A shows row 1; before its page has loaded, B shows row 2 and rewrites the view file.
    a->queryKeyPress(ui::CharReturn);
    b.queryKeyPress(ui::CharReturn);
    Grd1(&b)->setRow(2);
    QCOMPARE(Grd1(&b)->row(), 2);
    // After B's move the shared file holds B's row 2, the second document with its keyword marked.
    QCOMPARE(readBytes(a->state().ViewFile), big5(QString(Doc2).replace("頭痛", red("頭痛"))));

    QTRY_VERIFY_WITH_TIMEOUT(!loadedA.isEmpty() && loadedA.last().at(0).toBool(), 20000);
    // B's page shows its own record.
    QTRY_VERIFY_WITH_TIMEOUT(pageHtml(LblDesc(&b)->page()).contains(QStringLiteral("金匱主之")), 20000);
    const QString htmlA = pageHtml(LblDesc(a)->page());
    // A's page still shows the record A chose although the file was rewritten before A's page
    // loaded.
    QVERIFY2(htmlA.contains(QStringLiteral("太陽之為病")), qPrintable(htmlA));
    QVERIFY2(!htmlA.contains(QStringLiteral("金匱主之")), qPrintable(htmlA));
}

void FrmCorvaneMainTest::hostileDocumentReadsNothing_data()
{
    // Whether the page's scripts are forced on after the window has set up its view.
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
    // Three ways to the file outside the store: the view's own scheme with its path, a file URL,
    // and a path that climbs out of the store's books folder with "..".
    const QString scheme = "orlemis:" + secret;
    const QString file = QUrl::fromLocalFile(secret).toString();
    const QString dotdot = "orlemis:" + m_f->dir.path() + "/books/../../" + QFileInfo(outside.path()).fileName() + "/secret.txt";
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
    // The first record's document is replaced, so the search for 太陽病 shows it.
    QVector<StoreRecord> records = sampleRecords();
    records[0].document = doc;
    // The window need not be on screen for its page to load.
    FrmCorvaneMain* w = openWindow(records, false);
    QVERIFY(w);
    QList<QUrl> refused;
    QObject listening;  // the list goes with this function: so does the connection
    connect(LblDesc(w), &ui::RecordWebView::refused, &listening, [&](const QUrl& u) { refused << u; });
    // When the row forces scripts on, the script runs and each of its reads must still fail.
    LblDesc(w)->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, forceScripts);
    QSignalSpy loaded(LblDesc(w), &QWebEngineView::loadFinished);
    TxtQuery(w)->setEditText(QStringLiteral("太陽病"));
    w->queryKeyPress(13);
    // The page URL right after the search, so the end can check the page never left it.
    const QUrl page = LblDesc(w)->currentPageUrl();
    QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), 20000);

    // The frame of our scheme was asked for and refused; the refresh tag (and the script's
    // jump, when it ran) tried to leave the record and were refused.
    auto tries = [&](const QString& target) {
        // Counts refused requests whose decoded URL is exactly the target.
        int n = 0;
        for (const QUrl& u : refused)
            n += u.toString(QUrl::FullyDecoded) == target ? 1 : 0;
        return n;
    };
    QTRY_VERIFY_WITH_TIMEOUT(tries(scheme) >= 2, 20000);
    if (forceScripts) {
        QTRY_VERIFY_WITH_TIMEOUT(LblDesc(w)->title().startsWith("ran "), 20000);
        const QStringList results = LblDesc(w)->title().mid(4).split(' ');
        // Six results: three synchronous requests, two fetches and the frame check.
        QCOMPARE(results.size(), 6);
        for (const QString& r : results)
            QVERIFY2(r.endsWith("=ok"), qPrintable(LblDesc(w)->title()));
    } else {
        // Without scripts the title stays as the document set it.
        QCOMPARE(LblDesc(w)->title(), QStringLiteral("original"));
    }
    // The view is still on the record's page after the refresh and the jump were refused.
    QCOMPARE(LblDesc(w)->url(), page);
    const QString html = pageHtml(LblDesc(w)->page());
    QVERIFY2(html.contains(QStringLiteral("惡意文件")), qPrintable(html));
    // The page's markup never gained the outside file's contents.
    QVERIFY(!html.contains("SECRET-4711"));
}

void FrmCorvaneMainTest::viewServesOnlyTheStore_data()
{
    // PAGE and OLDPAGE stand for the view's current and earlier page URLs; OUTSIDE and OUTNAME are
    // replaced by the outside folder's path and name.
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
    // One link points outside the store and must not be served; the other points, relative to its
    // folder, at a store document and must be.
    QVERIFY(QFile::link(outside.filePath("secret.txt"), m_f->dir.filePath("books/leak.txt")));
    QVERIFY(QFile::link("jin.htm", m_f->dir.filePath("books/alias.htm")));
    // mkfifo returns 0 when the named pipe was made; a FIFO in the store must not be served.
    QCOMPARE(::mkfifo(QFile::encodeName(m_f->dir.filePath("books/fifo")).constData(), 0644), 0);

    ui::RecordWebView* view = LblDesc(w);
    const QUrl oldPage = view->currentPageUrl();
    // Showing new bytes gives the view a new current page, so oldPage is now an earlier page.
    view->showBytes("<p>marked</p>", w->state().ViewFile, m_f->dir.filePath("books"));
    QUrl url;
    if (path == "PAGE") {
        url = view->currentPageUrl();
    } else if (path == "OLDPAGE") {
        url = oldPage;
    } else {
        // mid(1) drops the leading slash; e.g. an outside folder /tmp/abc turns
        // "/OUTSIDE/secret.txt" into "/tmp/abc/secret.txt".
        path.replace("OUTSIDE", outside.path().mid(1)).replace("OUTNAME", QFileInfo(outside.path()).fileName());
        url.setScheme("orlemis");
        // Relative paths are taken under the store folder, absolute ones as they stand.
        url.setPath(path.startsWith('/') ? path : m_f->dir.path() + '/' + path);
    }
    const ui::RecordWebView::Reply reply = view->serve(url);
    QCOMPARE(reply.ok, served);
    // Whether served or not, the reply never carries the outside file's contents.
    QVERIFY(!reply.bytes.contains("SECRET"));
    if (path == "PAGE" || path == "OLDPAGE")
        QCOMPARE(reply.bytes, QByteArray("<p>marked</p>"));
    // The link is followed to jin.htm, so the reply is the second document's Big5 bytes.
    if (path == "books/alias.htm")
        QCOMPARE(reply.bytes, big5(Doc2));
    // The address of a page no longer names a file of its own.
    QUrl old = url;
    QUrlQuery q;
    // A query item naming the outside file, base64url encoded; serving a page address must not
    // read a file it names.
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
    // The verdicts are compared as ints, the type QTest columns carry.
    const int accept = int(ui::RecordWebView::Navigation::Accept);
    const int outside = int(ui::RecordWebView::Navigation::OpenOutside);
    const int refuse = int(ui::RecordWebView::Navigation::Refuse);

    // The current page, reloaded or with an anchor, stays; another page number of the same file is
    // refused even from history.
    QTest::newRow("the page itself") << "orlemis:/s/books/TmpVELORA.htm?page=7" << int(T::NavigationTypeTyped) << true << accept;
    QTest::newRow("reload") << "orlemis:/s/books/TmpVELORA.htm?page=7" << int(T::NavigationTypeReload) << true << accept;
    QTest::newRow("anchor in the page") << "orlemis:/s/books/TmpVELORA.htm?page=7#c2" << int(T::NavigationTypeLinkClicked)
                                        << true << accept;
    QTest::newRow("earlier page (history)") << "orlemis:/s/books/TmpVELORA.htm?page=6" << int(T::NavigationTypeBackForward)
                                            << true << refuse;
    // Clicked web and mail links go outside the view; the same addresses reached without a click
    // are refused.
    QTest::newRow("clicked web link") << "https://example.org/" << int(T::NavigationTypeLinkClicked) << true << outside;
    QTest::newRow("clicked mail link") << "mailto:a@example.org" << int(T::NavigationTypeLinkClicked) << true << outside;
    QTest::newRow("web address by refresh tag") << "https://example.org/" << int(T::NavigationTypeRedirect) << true << refuse;
    QTest::newRow("web address not clicked") << "http://example.org/" << int(T::NavigationTypeOther) << true << refuse;
    QTest::newRow("clicked link to a file") << "file:///etc/passwd" << int(T::NavigationTypeLinkClicked) << true << refuse;
    QTest::newRow("clicked link of our scheme") << "orlemis:/etc/passwd" << int(T::NavigationTypeLinkClicked) << true
                                                << refuse;
    // Form submissions are refused even to the view's own scheme.
    QTest::newRow("form") << "orlemis:/s/x.htm" << int(T::NavigationTypeFormSubmitted) << true << refuse;
    // Frames are accepted only from the view's own scheme.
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
    // judgeNavigation is static: the verdict depends only on the URL, the type, the frame and the
    // current page, and needs no window.
    QCOMPARE(int(ui::RecordWebView::judgeNavigation(QUrl(url), QWebEnginePage::NavigationType(type), mainFrame, page)),
             verdict);
}

int main(int argc, char** argv)
{
    // runWindowTests runs the tests with a wide screen, 1920 x 1080 as maximizedFillsTheScreen
    // expects, and the small screen that smallScreenGetsAWholeWindow looks for.
    return testing::runWindowTests<FrmCorvaneMainTest>(argc, argv, testing::TestScreen::WideAndSmall);
}

#include "frmcorvanemain_test.moc"
