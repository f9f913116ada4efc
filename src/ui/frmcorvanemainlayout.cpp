// The search window's geometry: where the load step places it, how its parts follow its
// size, what it remembers of its layout for the next start, and its background.

#include "frmcorvanemain.h"

#include "recordwebview.h"
#include "resultgrid.h"
#include "searchwindowlayout.h"
#include "twips.h"
#include "windowplacement.h"
#include "windowsettings.h"

#include <QLayout>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QtDebug>

#include <algorithm>

namespace orlemis::ui {
namespace {

// The background picture is drawn as it is while the window is about its size (the
// opening size, with or without a frame, stays within this); a larger window stretches it
// over the whole client area, so its border stays at the window's edges.
constexpr int BackgroundSlackWidth = 16;
constexpr int BackgroundSlackHeight = 32;
// Paper colour of the picture's lower edge, for the band beyond a picture drawn as it is.
const QColor PaperColour(226, 210, 178);

}  // namespace

void FrmCorvaneMain::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    if (m_background.isNull())
        return;
    QPainter painter(this);
    // On a high-density screen the picture is scaled to the device pixels: smoothly, not by
    // repeating pixels.
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSize picture = m_background.deviceIndependentSize().toSize();
    if (width() > picture.width() + BackgroundSlackWidth || height() > picture.height() + BackgroundSlackHeight) {
        painter.drawPixmap(rect(), m_background);
    } else {
        painter.fillRect(rect(), PaperColour);
        painter.drawPixmap(0, 0, m_background);
    }
}

void FrmCorvaneMain::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    placeWhenFramed();
    // Maximized once shown: window managers do not all take the state from a window that
    // was not mapped yet.
    if (m_maximizeWhenShown) {
        m_maximizeWhenShown = false;
        QTimer::singleShot(0, this, [this] { setWindowState(windowState() | Qt::WindowMaximized); });
    }
}

void FrmCorvaneMain::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    placeWhenFramed();
}

void FrmCorvaneMain::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    applyLayout();
}

void FrmCorvaneMain::placeWhenFramed()
{
    // The frame often arrives only after the window is shown; then the load step's outer
    // placement is made good, once.
    if (!m_placementPending || !isVisible() || frameExtra(this).isNull())
        return;
    m_placementPending = false;
    // How much taller the window opens for the strip depends on the frame, known only now;
    // the screen it must fit on is still the one of the load step.
    m_openingOuter = openingOuterSize();
    placeByOuterEdge(this, QPoint(0, 0), m_openingOuter);
}

QSize FrmCorvaneMain::openingOuterSize() const
{
    // The design's outer size, taller by what the strip needs below the list and the view.
    // A screen smaller than the window (a small one, or a large scale factor) gets a
    // window it can show whole: the list and the view give up the difference.
    const QSize outer = openingClientSize() + frameExtra(this);
    return m_openingLimit.isValid() ? outer.boundedTo(m_openingLimit) : outer;
}

QSize FrmCorvaneMain::openingClientSize() const
{
    return SearchWindowDesign::openingClientSize(frameExtra(this), stripHeight());
}

int FrmCorvaneMain::stripHeight() const
{
    return m_strip->layout()->isEmpty() ? 0 : m_strip->sizeHint().height();
}

void FrmCorvaneMain::applyLayout()
{
    if (!m_layoutActive || m_inLayout)
        return;
    m_inLayout = true;
    // Until the reader drags the handle, a window wider than it opened gives its extra width
    // to the list, up to what the hits and snippet columns take when they are shown, so that
    // they come into sight without a drag; at the opening size nothing moves.
    int listWidth = m_listWidth;
    if (listWidth <= 0) {
        const int extra = std::min(Grd1->readingColumnsWidth(), width() - openingClientSize().width());
        if (extra > 0)
            listWidth = SearchWindowDesign::grid().width() + extra;
    }
    const SearchWindowLayout layout = layoutSearchWindow(size(), openingClientSize(), listWidth, stripHeight());
    Grd1->setGeometry(layout.grid);
    // A wider list gives its extra width to the hits and snippet columns, when they are
    // shown, up to what they would like; the rest goes to the titles.
    const int extra = layout.grid.width() - SearchWindowDesign::grid().width();
    Grd1->setColWidth(0, SearchWindowDesign::TitleColumnTwips + pixelsToTwips(std::max(0, extra - Grd1->readingColumnsWidth())));
    m_splitHandle->setGeometry(layout.handle);
    LblDesc->setGeometry(layout.view);
    m_strip->setGeometry(layout.strip);
    m_inLayout = false;
}

void FrmCorvaneMain::restoreLayout()
{
    const SearchWindowPrefs prefs = loadSearchWindowPrefs();
    m_listWidth = prefs.listWidth;
    if (prefs.size.isValid()) {
        QSize size = prefs.size;
        // A smaller screen than last time: the window still fits on it.
        if (const QScreen* s = screen())
            size = size.boundedTo(s->availableGeometry().size() - frameExtra(this));
        resize(size.expandedTo(minimumSize()));
        // The remembered size is the client size: nothing to take off for the frame.
        m_placementPending = false;
    }
    if (prefs.maximized) {
        m_maximizeWhenShown = true;
        m_placementPending = false;
    }
}

void FrmCorvaneMain::saveLayout()
{
    if (!m_layoutActive)
        return;
    SearchWindowPrefs prefs;
    prefs.maximized = isMaximized();
    const QSize normal = isMaximized() || isFullScreen() ? normalGeometry().size() : size();
    // The opening size is not remembered: the next start places the window as the first did.
    if (normal.isValid() && normal != openingClientSize())
        prefs.size = normal;
    if (m_listWidth > SearchWindowDesign::grid().width())
        prefs.listWidth = m_listWidth;
    if (!saveSearchWindowPrefs(prefs))
        qWarning().noquote() << "could not keep the window layout in" << userSettingsFile();
}

}  // namespace orlemis::ui
