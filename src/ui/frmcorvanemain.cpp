#include "frmcorvanemain.h"

#include "frmbrowser.h"
#include "picturebutton.h"

#include "artwork.h"
#include "fonts.h"
#include "programstate.h"
#include "recordwebview.h"
#include "resultgrid.h"
#include "startscreenhost.h"
#include "twips.h"

#include <search/connection.h>
#include <search/marking.h>
#include <search/messages.h>
#include <search/programfolder.h>
#include <search/querybuilder.h>
#include <search/rowtip.h>

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QScrollBar>
#include <QtDebug>

static void initSearchWindowResources()
{
    Q_INIT_RESOURCE(searchwindow);
}

namespace orlemis::ui {

namespace {

const QString HeaderTitleAtLoad = QStringLiteral("內容標題 或 查詢結果");
const QString HeaderTitle = QStringLiteral(" 內容標題 或 查詢結果");
const QString HeaderPath = QStringLiteral("位置");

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
    initSearchWindowResources();
    setObjectName(QStringLiteral("FrmCorvaneMain"));
    setWindowTitle(QStringLiteral("Talvene Orlemis-目錄瀏覽 & 關鍵字搜尋"));
    setWindowIcon(programIcon());
    setFont(arialFont(14.25));
    m_background.load(QStringLiteral(":/searchwindow/background.jpg"));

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

    // Key preview: the window sees every key before the focused control does.
    qApp->installEventFilter(this);
}

FrmCorvaneMain::~FrmCorvaneMain()
{
    qApp->removeEventFilter(this);
    unloadStep();
}

void FrmCorvaneMain::load()
{
    const QString folder = program::folder();
    // The scratch folder is decided once, here: the program folder's tmp when it can be
    // written, a per-user one otherwise.
    ViewFile = search::chooseViewFile(folder);

    // Top-left corner of the screen, 12120 x 9100 twips outside; the frame is taken off
    // once it is known (showEvent).
    setGeometry(0, 0, twipsToPixels(12120), twipsToPixels(9100));
    // The border style stays as designed: the window keeps its frame and caption.
    m_keyPreview = true;

    Grd1->setLeftTwips(200);
    Grd1->setWidthTwips(3520);
    Grd1->setColWidth(0, 3500);
    Grd1->setColWidth(1, 0);
    Grd1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Grd1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Grd1->setTextArray(0, HeaderTitleAtLoad);

    TxtQuery->move(twipsToPixels(Grd1->leftTwips()), TxtQuery->y());
    TxtQuery->setEditText(QString());

    LblDesc->setStoreFolder(folder);
    LblDesc->navigateTo(search::programPath(folder, QStringLiteral("\\Help.htm")));

    RunQuery();
}

void FrmCorvaneMain::showMessage(const QString& text, bool isError)
{
    QMessageBox box(isError ? QMessageBox::Warning : QMessageBox::NoIcon, search::messages::applicationTitle(), text,
                    QMessageBox::Ok, isVisible() ? this : nullptr);
    box.exec();
}

void FrmCorvaneMain::sendKeyToFocus(int qtKey, bool post)
{
    // The keystroke goes to the focused control when it is one of ours; during the load
    // step (window not yet shown, focus elsewhere) to the control that gets the focus when
    // the window shows, the grid. It never goes to another window.
    QWidget* target = QApplication::focusWidget();
    if (!target || target->window() != this)
        target = focusWidget();
    if (!target)
        return;
    if (post) {
        QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, qtKey, Qt::NoModifier));
        QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, qtKey, Qt::NoModifier));
    } else {
        QKeyEvent press(QEvent::KeyPress, qtKey, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, qtKey, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &release);
    }
}

void FrmCorvaneMain::RunQuery()
{
    const search::BuiltQuery q = search::buildQuery(TxtQuery->currentText(), KeyIndex);
    TxtQuery->setEditText(q.trimmed);
    SqlText = q.sqlText;
    KeyIndex = q.keyIndex;

    search::Connection connection;
    search::Status status = connection.open(program::connString(), QString(), QString(), -1);
    if (!status) {
        showMessage(status.error(), true);
        return;
    }
    search::Recordset recordset;
    status = recordset.open(SqlText, connection, 3, 3, -1);
    if (!status) {
        showMessage(status.error(), true);
        return;
    }
    if (recordset.eof()) {
        recordset.close();
        showMessage(search::messages::noResult(q.keywordText));
        return;
    }
    recordset.close();
    status = recordset.open(SqlText, connection, -1, -1, -1);
    if (!status) {
        showMessage(status.error(), true);
        return;
    }

    Grd1->bindRows(recordset.rows());
    Grd1->setTextArray(0, HeaderTitle);
    Grd1->setTextArray(1, HeaderPath);
    Grd1->setRow(1);
    Grd1->setCol(1);

    if (q.modeKey == QLatin1String("mod1")) {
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

    SearchMode = q.modeKey;
    ShowRecord();
}

void FrmCorvaneMain::ShowRecord()
{
    const bool operatorMode = search::isOperatorMode(SearchMode);
    const QString documentPath = Grd1->textMatrix(Grd1->row(), 1);
    const QString keywords = search::recordKeywords(SearchMode, TxtQuery->currentText());
    MarkKeywords(documentPath, keywords);
    ct->setText(QStringLiteral("第") + QString::number(Grd1->row()) + QStringLiteral("筆"));
    if (!operatorMode && m_startScreen) {
        if (Grd1->row() != 0)
            m_startScreen->hideAndUnloadStartScreen();
        else
            m_startScreen->showStartScreen();
    }
    // The bytes this window marked, not the view file read back (another program run on the
    // same folder writes it too). Relative links and pictures of the document resolve in the
    // document's own folder.
    LblDesc->showBytes(m_lastReport.marked, ViewFile, QFileInfo(m_lastReport.documentFile).absolutePath());
}

void FrmCorvaneMain::MarkKeywords(const QString& documentPath, const QString& keywordsText)
{
    m_lastReport = search::markToViewFile(program::folder(), ViewFile, documentPath, keywordsText);
    if (!m_lastReport.ok())
        qInfo().noquote() << "view file" << ViewFile << "for" << documentPath << ":" << m_lastReport.describe();
}

void FrmCorvaneMain::ShowRowTip(float /*x*/, float y)
{
    const std::optional<int> r = search::rowTipRow(Grd1->rowHeight(1), Grd1->rowPosition1(), y, Grd1->rows());
    if (r)
        Grd1->setToolTipText(Grd1->textMatrix(*r, 0));
}

void FrmCorvaneMain::queryKeyPress(int keyAscii)
{
    if (keyAscii == 13)
        RunQuery();
}

void FrmCorvaneMain::onCommand1Clicked()
{
    static const QString OpenEditor = QStringLiteral("條件存取");
    static const QString ClearHistory = QStringLiteral("條件清除");

    QueryText = TxtQuery->currentText();
    if (QueryText != OpenEditor && QueryText != ClearHistory) {
        // As if Enter had been typed in the box, without a key event: the window key table
        // does not run, and the search trims the box's text before it searches.
        queryKeyPress(13);
        // Only the latest addition is compared, untrimmed; the entry is the trimmed text.
        if (LastAdded != QueryText) {
            TxtQuery->addItem(TxtQuery->currentText());
            LastAdded = QueryText;
        }
    } else {
        TxtQuery->setEditText(QString());
    }
    if (QueryText == OpenEditor)
        FrmBrowser::showSingle();
    if (QueryText == ClearHistory) {
        TxtQuery->clear();
        TxtQuery->addItems({QString(), OpenEditor, ClearHistory});
        TxtQuery->setEditText(QString());
    }
}

int FrmCorvaneMain::virtualKeyCode(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 13;
    case Qt::Key_Escape:
        return 27;
    case Qt::Key_PageUp:
        return 33;
    case Qt::Key_PageDown:
        return 34;
    case Qt::Key_Left:
        return 37;
    case Qt::Key_Up:
        return 38;
    case Qt::Key_Right:
        return 39;
    case Qt::Key_Down:
        return 40;
    case Qt::Key_F7:
        return 118;
    default:
        return 0;
    }
}

void FrmCorvaneMain::windowKeyDown(int keyCode, Qt::KeyboardModifiers /*modifiers*/)
{
    switch (keyCode) {
    case 13:
    case 38:
    case 40:
        Grd1->setFocus();
        break;
    case 27:
        TxtQuery->setFocus();
        break;
    case 118:
        printCurrentRow();
        break;
    default:
        break;
    }
}

void FrmCorvaneMain::printCurrentRow()
{
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull()) {
        showMessage(QStringLiteral("找不到預設印表機，無法列印。請先在系統中安裝印表機並設為預設印表機。"), true);
        return;
    }
    QPrinter printer(info);
    QPainter painter;
    if (!painter.begin(&printer)) {
        showMessage(QStringLiteral("無法在印表機「%1」上開始列印。").arg(info.printerName()), true);
        return;
    }
    QFont font = arialFont(12);
    painter.setFont(font);
    const QFontMetrics metrics(font, &printer);
    // Two empty lines, then the title of the current row.
    const int line = metrics.lineSpacing();
    painter.drawText(0, 2 * line + metrics.ascent(), Grd1->textMatrix(Grd1->row(), 0));
    if (!painter.end())
        showMessage(QStringLiteral("列印失敗：資料未能送到印表機「%1」。").arg(info.printerName()), true);
}

bool FrmCorvaneMain::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && m_keyPreview && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        QWidget* focus = QApplication::focusWidget();
        if (!focus || focus->window() != this)
            focus = focusWidget();
        // Only the first delivery, to the focused control; a key a control ignores goes
        // on to its parents and must not be seen twice.
        if (widget == focus && widget->window() == this) {
            auto* key = static_cast<QKeyEvent*>(event);
            windowKeyDown(virtualKeyCode(key->key()), key->modifiers());
        }
    }
    if (watched == TxtQuery && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            queryKeyPress(13);
        } else if (((key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) && !(key->modifiers() & Qt::AltModifier))
                   || key->key() == Qt::Key_PageUp || key->key() == Qt::Key_PageDown) {
            // Up and Down take the focus to the grid (key table). Neither they nor the page
            // keys step the query box through its list: that would replace the typed query
            // with a list entry, a command word among them. Alt+Down still opens the list.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FrmCorvaneMain::unloadStep()
{
    if (!ViewFile.isEmpty() && !search::removeViewFile(ViewFile))
        qWarning().noquote() << "could not delete the view file" << ViewFile;
}

void FrmCorvaneMain::closeEvent(QCloseEvent* event)
{
    unloadStep();
    QWidget::closeEvent(event);
}

void FrmCorvaneMain::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    if (!m_background.isNull()) {
        QPainter painter(this);
        // Beyond the picture (a window without a frame is a little larger) the paper colour
        // of its lower edge continues.
        painter.fillRect(rect(), QColor(226, 210, 178));
        painter.drawPixmap(0, 0, m_background);
    }
}

void FrmCorvaneMain::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    fitOuterSize();
}

void FrmCorvaneMain::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    fitOuterSize();
}

void FrmCorvaneMain::fitOuterSize()
{
    // The designed size is the outer size: once the window manager has given the window
    // its frame (often only after it is shown), take the frame off the inner size, once.
    if (m_outerSizeFixed || !m_keyPreview || !isVisible())
        return;
    const QRect outer = frameGeometry();
    const QRect inner = geometry();
    const int extraWidth = outer.width() - inner.width();
    const int extraHeight = outer.height() - inner.height();
    if (extraWidth == 0 && extraHeight == 0)
        return;
    m_outerSizeFixed = true;
    resize(twipsToPixels(12120) - extraWidth, twipsToPixels(9100) - extraHeight);
}

}  // namespace orlemis::ui
