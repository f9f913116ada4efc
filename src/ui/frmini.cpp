#include "frmini.h"
#include "messagebox.h"

#include "artwork.h"
#include "picturebutton.h"
#include "programstate.h"
#include "twips.h"
#include "windowplacement.h"

#include "search/store/connstring.h"
#include "search/base/programfolder.h"

#include <QDesktopServices>
#include <QEvent>
#include <QFile>
#include <QPainter>
#include <QUrl>

namespace orlemis::ui {
namespace {

const QString Caption = QStringLiteral("Talvene Orlemis");
const QString BrowserFailed = QStringLiteral("無法以網頁瀏覽器開啟示範網頁：\n%1");
// The two buttons show only pictures; screen readers and tests know them by these names.
const QString QueryButtonName = QStringLiteral("全文檢索");
const QString QueryButtonDescription = QStringLiteral("開啟關鍵字搜尋視窗");
const QString DemoButtonName = QStringLiteral("示範網頁");
const QString DemoButtonDescription = QStringLiteral("以網頁瀏覽器開啟示範網頁");

// Outer place and size set by the load step, in twips.
constexpr int OuterLeft = 0;
constexpr int OuterTop = 0;
constexpr int OuterWidth = 12120;
constexpr int OuterHeight = 9015;

bool openWithDesktop(const QString& path)
{
    // The path travels as one URL, so blanks in the program folder cannot split it.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

FrmIni::BrowserLauncher& browserLauncher()
{
    static FrmIni::BrowserLauncher launcher = openWithDesktop;
    return launcher;
}

// Whether the file holds exactly the bytes of the built-in picture.
bool isCopyOf(const QString& path, const QString& builtIn)
{
    ensureArtwork();
    QFile file(path);
    QFile resource(builtIn);
    if (!file.open(QIODevice::ReadOnly) || !resource.open(QIODevice::ReadOnly) || file.size() != resource.size())
        return false;
    return file.readAll() == resource.readAll();
}

// A picture file of the program folder, or a null pixmap when the existence test does not
// find it or it cannot be read as a picture; either way the caller keeps its built-in one.
// An installed program folder holds copies of the built-in pictures: a copy is drawn as
// the built-in picture, so a high-density screen gets its finer twin.
QPixmap optionalPicture(const QString& relative, const QString& builtIn)
{
    const QString path = search::programPath(program::folder(), relative);
    if (!search::existsNormalFile(path))
        return {};
    if (isCopyOf(path, builtIn))
        return builtInPicture(builtIn);
    return QPixmap(path);
}

}  // namespace

FrmIni::FrmIni(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FrmIni"));
    setWindowTitle(Caption);
    setWindowIcon(programIcon());
    resize(twipsSize(12000, 8610));
    m_background = builtInPicture(artwork::StartBackground);

    m_cmdQuery = new PictureButton(this);
    m_cmdQuery->setObjectName(QStringLiteral("cmdQuery"));
    m_cmdQuery->setGeometry(twipsRect(8400, 3720, 2100, 735));
    m_cmdQuery->setPicture(builtInPicture(artwork::QueryButton));
    m_cmdQuery->setDownPicture(builtInPicture(artwork::QueryButton));
    m_cmdQuery->setDisabledPicture(builtInPicture(artwork::QueryButtonDisabled));
    m_cmdQuery->setAccessibleName(QueryButtonName);
    m_cmdQuery->setAccessibleDescription(QueryButtonDescription);

    m_cmdSet = new PictureButton(this);
    m_cmdSet->setObjectName(QStringLiteral("cmdSet"));
    m_cmdSet->setGeometry(twipsRect(8400, 5520, 2100, 735));
    m_cmdSet->setPicture(builtInPicture(artwork::DemoButton));
    m_cmdSet->setDownPicture(builtInPicture(artwork::DemoButton));
    m_cmdSet->setDisabledPicture(builtInPicture(artwork::DemoButton));
    m_cmdSet->setAccessibleName(DemoButtonName);
    m_cmdSet->setAccessibleDescription(DemoButtonDescription);

    setTabOrder(m_cmdQuery, m_cmdSet);
    m_cmdQuery->setFocus();

    connect(m_cmdQuery, &QAbstractButton::clicked, this, &FrmIni::cmdQuery_Click);
    connect(m_cmdSet, &QAbstractButton::clicked, this, &FrmIni::cmdSet_Click);
}

void FrmIni::setBrowserLauncher(BrowserLauncher launcher)
{
    browserLauncher() = launcher ? std::move(launcher) : BrowserLauncher(openWithDesktop);
}

void FrmIni::load()
{
    placeWindow();
    program::connString() = search::buildConnString(program::folder());

    // The three pictures are independent: each missing one leaves its built-in picture.
    // A file that is there but is no readable picture is treated like a missing one.
    if (const QPixmap pic = optionalPicture(QStringLiteral("\\index.jpg"), artwork::StartBackground); !pic.isNull()) {
        m_background = pic;
        update();
    }
    loadButtonPicture(m_cmdQuery, QStringLiteral("\\index-logo1.jpg"), artwork::QueryButton);
    loadButtonPicture(m_cmdSet, QStringLiteral("\\index-logo2.jpg"), artwork::DemoButton);
}

void FrmIni::loadButtonPicture(PictureButton* button, const QString& relative, const QString& builtIn)
{
    const QPixmap pic = optionalPicture(relative, builtIn);
    if (pic.isNull())
        return;
    button->setPicture(pic);
    button->setDownPicture(pic);
}

void FrmIni::placeWindow()
{
    const bool framed = placeByOuterEdge(this, QPoint(twipsToPixels(OuterLeft), twipsToPixels(OuterTop)),
                                         twipsSize(OuterWidth, OuterHeight));
    m_placementPending = !framed;
}

bool FrmIni::event(QEvent* event)
{
    // Only these events can bring the frame; any other goes straight to the base class and
    // nothing of `this` is touched after it: the base class deletes the window on a
    // deferred delete.
    const QEvent::Type type = event->type();
    if (type != QEvent::Show && type != QEvent::Move && type != QEvent::Resize)
        return QWidget::event(event);
    const bool result = QWidget::event(event);
    if (m_placementPending && isVisible() && frameGeometry().size() != geometry().size()) {
        placeWindow();
        m_placementPending = false;
    }
    return result;
}

void FrmIni::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);  // pictures of another density than the screen's
    p.drawPixmap(0, 0, m_background);
}

void FrmIni::cmdQuery_Click()
{
    // Showing the search window may close this window before it returns (its first search
    // hands the start screen back): keep a copy of the action and touch nothing of `this`
    // after the call.
    const std::function<void()> action = m_queryAction;
    if (action)
        action();
}

void FrmIni::cmdSet_Click()
{
    const QString picturePath = search::programPath(program::folder(), QStringLiteral("\\index-logo2.jpg"));
    if (!search::existsNormalFile(picturePath))
        return;
    loadButtonPicture(m_cmdSet, QStringLiteral("\\index-logo2.jpg"), artwork::DemoButton);

    // The demo page is not checked: the browser reports a missing page itself.
    const QString page = search::programPath(program::folder(), QStringLiteral("\\demo\\index.htm"));
    const BrowserLauncher launcher = browserLauncher();
    if (!launcher(page))
        showMessage(this, BrowserFailed.arg(page), MessageIcon::Warning, Caption);
}

}  // namespace orlemis::ui
