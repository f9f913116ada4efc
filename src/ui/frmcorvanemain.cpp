#include "frmcorvanemain.h"
#include "messagebox.h"

#include "frmbrowser.h"
#include "picturebutton.h"

#include "artwork.h"
#include "concordanceview.h"
#include "parallelsview.h"
#include "reusefinder.h"
#include "fonts.h"
#include "keycodes.h"
#include "programstate.h"
#include "recordwebview.h"
#include "resultgrid.h"
#include "resultreader.h"
#include "resultstrip.h"
#include "searchwindowlayout.h"
#include "startscreenhost.h"
#include "studywindow.h"
#include "switchstrip.h"
#include "titleprint.h"
#include "twips.h"
#include "windowplacement.h"

#include "search/results/books.h"
#include "search/engine/searchrun.h"
#include "search/index/storeindex.h"
#include "search/query/marking.h"
#include "search/base/messages.h"
#include "search/passages/parallels.h"
#include "search/base/programfolder.h"
#include "search/query/querybuilder.h"
#include "search/results/rowtip.h"
#include "search/engine/searchrun.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QtDebug>

#include <optional>
#include <string_view>

namespace orlemis::ui {

namespace {

const QString HeaderTitleAtLoad = QStringLiteral("內容標題 或 查詢結果");
const QString HeaderTitle = QStringLiteral(" 內容標題 或 查詢結果");
const QString HeaderPath = QStringLiteral("位置");
const QString SplitHandleName = QStringLiteral("結果清單與內容的分隔線");
const QString SplitHandleTip = QStringLiteral("拖曳可調整內容標題區的寬度");

// The query box selects its whole text whenever it gains the focus, so typing replaces it.
class QueryBox : public QComboBox {
public:
    using QComboBox::QComboBox;

protected:
    void focusInEvent(QFocusEvent* event) override
    {
        QComboBox::focusInEvent(event);
        if (QLineEdit* edit = lineEdit())
            edit->setSelection(0, edit->text().size());
    }
};

}  // namespace

FrmCorvaneMain::FrmCorvaneMain(StartScreenHost* startScreen, QWidget* parent)
    : QWidget(parent), m_startScreen(startScreen)
{
    setObjectName(QStringLiteral("FrmCorvaneMain"));
    setWindowTitle(QStringLiteral("Talvene Orlemis-目錄瀏覽 & 關鍵字搜尋"));
    setWindowIcon(programIcon());
    setFont(arialFont(14.25));
    m_background = builtInPicture(artwork::SearchBackground);

    // Design-time placement; the load step moves and sizes some of it.
    auto* query = new QueryBox(this);
    TxtQuery = query;
    TxtQuery->setObjectName(QStringLiteral("TxtQuery"));
    TxtQuery->setEditable(true);
    TxtQuery->setInsertPolicy(QComboBox::NoInsert);
    TxtQuery->setDuplicatesEnabled(true);
    // No completion from the list: a typed query stays as typed.
    TxtQuery->setCompleter(nullptr);
    TxtQuery->setGeometry(twipsRect(240, 240, 3500, 405));
    TxtQuery->setFont(mingFont(14.25, true));
    TxtQuery->addItems({QString(), QStringLiteral("條件存取"), QStringLiteral("條件清除")});
    TxtQuery->setEditText(QStringLiteral("TxtQuery"));
    TxtQuery->setToolTip(QStringLiteral("輸入搜尋的關鍵字例 : 發熱  頭痛 "));
    {
        QPalette pal = TxtQuery->palette();
        const QColor text(0, 0, 128);
        // The system's 3-D highlight colour: the light edge of raised controls.
        const QColor base = QApplication::palette().color(QPalette::Light);
        pal.setColor(QPalette::Text, text);
        pal.setColor(QPalette::Base, base);
        TxtQuery->setPalette(pal);
        TxtQuery->lineEdit()->setPalette(pal);
    }

    Command1 = new PictureButton(this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setGeometry(twipsRect(2630, 690, 1080, 480));
    Command1->setPicture(builtInPicture(artwork::SearchButton));
    Command1->setDownPicture(Command1->picture());
    Command1->setCursor(Qt::PointingHandCursor);
    Command1->setToolTip(QStringLiteral("多筆關鍵字搜尋ㄦ -->>結果顯示於內容標題區"));
    Command1->setAccessibleName(QStringLiteral("搜尋"));
    connect(Command1, &QPushButton::clicked, this, &FrmCorvaneMain::onCommand1Clicked);

    ct = new QLabel(QStringLiteral("第100000筆"), this);
    ct->setObjectName(QStringLiteral("ct"));
    ct->setGeometry(twipsRect(238, 730, 1695, 375));
    ct->setFrameStyle(QFrame::Box | QFrame::Plain);
    ct->setLineWidth(1);
    ct->setAlignment(Qt::AlignCenter);
    ct->setAutoFillBackground(true);
    {
        QPalette pal = ct->palette();
        pal.setColor(QPalette::Window, QColor(255, 255, 192));
        // The desktop colour of the classic Windows scheme; Linux desktops have none.
        pal.setColor(QPalette::WindowText, QColor(58, 110, 165));
        ct->setPalette(pal);
    }
    ct->setToolTip(QStringLiteral("按目錄時可顯示第幾筆"));

    Grd1 = new ResultGrid(this);
    Grd1->setGeometry(twipsRect(240, 1200, 3375, 7125));
    Grd1->setFont(arialFont(14.25));
    Grd1->setTextArray(0, QString());
    connect(Grd1, &ResultGrid::RowColChange, this, &FrmCorvaneMain::ShowRecord);
    connect(Grd1, &ResultGrid::MouseMove, this,
            [this](Qt::MouseButtons, Qt::KeyboardModifiers, float x, float y) { ShowRowTip(x, y); });

    LblDesc = new RecordWebView(this);
    LblDesc->setGeometry(twipsRect(3830, 225, 8000, 8115));

    m_splitHandle = new SplitHandle(this);
    m_splitHandle->setObjectName(QStringLiteral("ListViewSplitter"));
    m_splitHandle->setAccessibleName(SplitHandleName);
    m_splitHandle->setToolTip(SplitHandleTip);
    m_splitHandle->hide();  // until the load step has laid the window out
    connect(m_splitHandle, &SplitHandle::dragStarted, this, [this] { m_listWidthAtDrag = Grd1->width(); });
    connect(m_splitHandle, &SplitHandle::dragged, this, [this](int dx) {
        m_listWidth = m_listWidthAtDrag + dx;
        applyLayout();
        m_listWidth = Grd1->width();  // as far as the window allows
    });

    buildStrip();

    buildStudy();

    // Key preview: the window sees every key before the focused control does.
    qApp->installEventFilter(this);
}

FrmCorvaneMain::~FrmCorvaneMain()
{
    m_indexBuild.reset();  // stops a build still running and waits for it
    qApp->removeEventFilter(this);
    unloadStep();
}

void FrmCorvaneMain::load()
{
    const QString folder = program::folder();
    // The scratch folder is decided once, here: the program folder's tmp when it can be
    // written, a per-user one otherwise.
    m_state.ViewFile = search::chooseViewFile(folder);

    // Top-left corner of the screen, 12120 x 9100 twips outside, frame included, and taller
    // by what the strip needs under the list and the view; the frame is taken off the
    // client area once the window manager has put it on (showEvent).
    if (const QScreen* s = screen())
        m_openingLimit = s->availableGeometry().size();
    m_openingOuter = openingOuterSize();
    m_placementPending = !placeByOuterEdge(this, QPoint(0, 0), m_openingOuter);
    // The border style stays as designed: the window keeps its frame and caption.
    m_keyPreview = true;

    Grd1->setLeftTwips(200);
    Grd1->setWidthTwips(3520);
    Grd1->setColWidth(0, SearchWindowDesign::TitleColumnTwips);
    Grd1->setColWidth(1, 0);
    Grd1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Grd1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Grd1->setTextArray(0, HeaderTitleAtLoad);

    TxtQuery->move(twipsToPixels(Grd1->leftTwips()), TxtQuery->y());
    TxtQuery->setEditText(QString());

    // From here on the list and the view follow the window's size.
    setMinimumSize(SearchWindowDesign::minimumClientSize());
    restoreLayout();
    m_layoutActive = true;
    m_splitHandle->show();
    applyLayout();

    LblDesc->setStoreFolder(folder);
    LblDesc->navigateTo(search::programPath(folder, QStringLiteral("\\Help.htm")));

    RunQuery();
    startIndexBuild();
}

void FrmCorvaneMain::showMessage(const QString& text, bool isError)
{
    ui::showMessage(this, text, isError ? MessageIcon::Warning : MessageIcon::None);
}

void FrmCorvaneMain::RunQuery()
{
    QElapsedTimer timer;
    timer.start();
    if (search::trimBlanks(TxtQuery->currentText()) != m_choiceQuery)
        m_spellingChoice.clear();
    const search::QueryPlan plan =
        search::planQuery(TxtQuery->currentText(), m_switches, m_state.KeyIndex, m_spellingChoice);
    const search::BuiltQuery& q = plan.built;
    TxtQuery->setEditText(q.trimmed);
    m_state.SqlText = q.sqlText;
    m_state.KeyIndex = q.keyIndex;

    const search::SearchOutcome outcome = search::runSearch(program::connString(), plan);
    if (outcome.kind == search::SearchOutcome::Kind::Failed) {
        showMessage(outcome.message, true);
        return;
    }
    const bool found = outcome.kind == search::SearchOutcome::Kind::Rows && outcome.rows;
    if (!found) {
        reportReading(plan, 0, timer.elapsed());
        showMessage(outcome.message);
        return;
    }

    // The books ticked in the strip limit the rows; when they leave none, the search ends
    // as one that found nothing. The reading line counts the rows the list shows.
    const QStringList hitKeywords = search::hitKeywords(plan);
    std::shared_ptr<const search::ResultRows> rows = m_reader->rowsFound(outcome.rows, hitKeywords, plan.switches.any());
    reportReading(plan, rows ? rows->size() : 0, timer.elapsed());
    if (!rows) {
        showMessage(search::messages::scopeEmpty());
        return;
    }
    // The study window reads the whole result, the books outside the scope too.
    m_study->setResult(outcome.rows, hitKeywords);
    m_concordance->setResult(outcome.rows, hitKeywords);
    bindResult(std::move(rows));

    if (q.mode == search::SearchMode::List) {
        Grd1->setRow(1);
        if (!Grd1->isHidden())
            Grd1->setFocus();
        // A page down and back: the grid scrolls down a page and returns to row 1 after
        // the search; the record view runs for each move it reports.
        sendKeyToFocus(Qt::Key_PageDown, false);
        QCoreApplication::processEvents();
        sendKeyToFocus(Qt::Key_PageUp, true);
    } else {
        Grd1->setFocus();
    }

    m_state.SearchMode = search::modeKey(q.mode);
    ShowRecord();
}

void FrmCorvaneMain::bindResult(std::shared_ptr<const search::ResultRows> rows)
{
    Grd1->bindRows(std::move(rows));
    Grd1->setTextArray(0, HeaderTitle);
    Grd1->setTextArray(1, HeaderPath);
    Grd1->setRow(1);
    Grd1->setCol(1);
}

void FrmCorvaneMain::ShowRecord()
{
    const bool operatorMode = search::isOperatorMode(m_state.SearchMode);
    const QString documentPath = Grd1->textMatrix(Grd1->row(), 1);
    const QString keywords = search::recordKeywords(m_state.SearchMode, TxtQuery->currentText());
    MarkKeywords(documentPath, keywords);
    m_study->setCurrentRecord(documentPath);
    ct->setText(QStringLiteral("第") + QString::number(Grd1->row()) + QStringLiteral("筆"));
    if (!operatorMode && m_startScreen) {
        if (Grd1->row() != 0)
            m_startScreen->hideAndUnloadStartScreen();
        else
            m_startScreen->showStartScreen();
    }
    showMarkedRecord(documentPath);
}

void FrmCorvaneMain::showMarkedRecord(const QString& documentPath)
{
    // The bytes this window marked, not the view file read back (another program run on the
    // same folder writes it too). Relative links and pictures of the document resolve in the
    // document's own folder.
    LblDesc->showBytes(m_lastReport.marked, m_state.ViewFile, QFileInfo(m_lastReport.documentFile).absolutePath());
    m_shownRecord = documentPath;
    if (m_resultStrip->reuseMarks())
        findReuse(false);
}

void FrmCorvaneMain::MarkKeywords(const QString& documentPath, const QString& keywordsText)
{
    m_lastReport = search::markToViewFile(program::folder(), m_state.ViewFile, documentPath, keywordsText, m_switches,
                                          m_keywordColours, m_spellingChoice);
    if (!m_lastReport.ok())
        qInfo().noquote() << "view file" << m_state.ViewFile << "for" << documentPath << ":" << m_lastReport.describe();
}

void FrmCorvaneMain::setKeywordColours(bool eachOwn)
{
    m_keywordColours = eachOwn ? search::KeywordColours::EachOwn : search::KeywordColours::AllRed;
    Grd1->gridModel()->setKeywordColours(m_keywordColours);
    // The record in view, once a search has shown one, is marked again in the new colours;
    // the counter and the start screen stay as they are.
    if (m_state.SearchMode.isEmpty())
        return;
    const QString documentPath = Grd1->textMatrix(Grd1->row(), 1);
    MarkKeywords(documentPath, search::recordKeywords(m_state.SearchMode, TxtQuery->currentText()));
    showMarkedRecord(documentPath);
}

void FrmCorvaneMain::ShowRowTip(float /*x*/, float y)
{
    const std::optional<int> r = search::rowTipRow(Grd1->rowHeight(1), Grd1->rowPosition1(), y, Grd1->rows());
    if (r)
        Grd1->setToolTipText(Grd1->textMatrix(*r, 0));
}

void FrmCorvaneMain::onCommand1Clicked()
{
    static const QString OpenEditor = QStringLiteral("條件存取");
    static const QString ClearHistory = QStringLiteral("條件清除");

    m_state.QueryText = TxtQuery->currentText();
    if (m_state.QueryText != OpenEditor && m_state.QueryText != ClearHistory) {
        // As if Enter had been typed in the box, without a key event: the window key table
        // does not run, and the search trims the box's text before it searches.
        queryKeyPress(CharReturn);
        // Only the latest addition is compared, untrimmed; the entry is the trimmed text.
        if (m_state.LastAdded != m_state.QueryText) {
            TxtQuery->addItem(TxtQuery->currentText());
            TxtQuery->setItemData(TxtQuery->count() - 1, SwitchStrip::encode(m_switches), SwitchesRole);
            m_state.LastAdded = m_state.QueryText;
        }
    } else {
        TxtQuery->setEditText(QString());
    }
    if (m_state.QueryText == OpenEditor)
        FrmBrowser::showSingle();
    if (m_state.QueryText == ClearHistory) {
        TxtQuery->clear();
        TxtQuery->addItems({QString(), OpenEditor, ClearHistory});
        TxtQuery->setEditText(QString());
    }
}

void FrmCorvaneMain::unloadStep()
{
    if (!m_state.ViewFile.isEmpty() && !search::removeViewFile(m_state.ViewFile))
        qWarning().noquote() << "could not delete the view file" << m_state.ViewFile;
}

void FrmCorvaneMain::closeEvent(QCloseEvent* event)
{
    m_study->close();  // it keeps its place for the next start as it closes
    saveLayout();
    unloadStep();
    QWidget::closeEvent(event);
}

}  // namespace orlemis::ui
