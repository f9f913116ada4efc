#include "studywindow.h"

#include "artwork.h"
#include "catalogueview.h"
#include "distributionview.h"
#include "windowplacement.h"
#include "windowsettings.h"

#include <QGuiApplication>
#include <QHideEvent>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QtDebug>

#include <algorithm>

namespace orlemis::ui {

namespace {
namespace text {
const char16_t* const Title = u"研讀";
const char16_t* const Catalogue = u"目錄";
const char16_t* const Distribution = u"分布";
QString t(const char16_t* s) { return QString::fromUtf16(s); }
}  // namespace text
}  // namespace

StudyWindow::StudyWindow(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("StudyWindow"));
    setWindowTitle(text::t(text::Title));
    setWindowIcon(programIcon());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("studyTabs"));
    layout->addWidget(m_tabs);

    m_catalogue = new CatalogueView(this);
    m_distribution = new DistributionView(this);
    m_tabs->addTab(m_catalogue, text::t(text::Catalogue));
    m_tabs->addTab(m_distribution, text::t(text::Distribution));
    connect(m_catalogue, &CatalogueView::openRecord, this, &StudyWindow::openRecord);
    connect(m_distribution, &DistributionView::limitToBook, this, &StudyWindow::limitToBook);
    resize(DefaultSize);
}

StudyWindow::~StudyWindow() = default;

int StudyWindow::addView(QWidget* view, const QString& title)
{
    return m_tabs->addTab(view, title);
}

void StudyWindow::setResult(std::shared_ptr<const search::ResultRows> rows, const QStringList& hitKeywords)
{
    m_rows = std::move(rows);
    m_keywords = hitKeywords;
    m_stale = true;
    if (isVisible())
        refresh();
}

void StudyWindow::setCurrentRecord(const QString& documentPath)
{
    m_currentPath = documentPath;
    if (isVisible())
        m_catalogue->setCurrentRecord(documentPath);
}

void StudyWindow::setScope(const QStringList& bookKeys)
{
    m_distribution->setScoped(bookKeys);
}

void StudyWindow::refresh()
{
    if (!m_stale)
        return;
    m_stale = false;
    const std::shared_ptr<const search::Catalogue> store = m_rows ? m_rows->catalogue() : nullptr;
    if (store != m_store || !store) {
        m_store = store;
        std::vector<search::Book> books = store ? search::storeBooks(*store) : std::vector<search::Book>();
        m_catalogue->setStore(store, books);
        m_distribution->setStoreBooks(std::move(books));
    }
    m_distribution->setResult(m_rows, m_keywords);
    m_catalogue->setCurrentRecord(m_currentPath);
}

void StudyWindow::showAndRaise()
{
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void StudyWindow::showView(int index)
{
    m_tabs->setCurrentIndex(index);
    showAndRaise();
}

void StudyWindow::showEvent(QShowEvent* event)
{
    if (!m_placed) {
        m_placed = true;
        restorePlacement();
    }
    QWidget::showEvent(event);
    refresh();
    m_catalogue->setCurrentRecord(m_currentPath);
}

void StudyWindow::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Hidden is how the window closes (it lives as long as the search window): its place
    // is kept now. A window minimized is hidden too, and keeps its normal place.
    if (!event->spontaneous() || !isMinimized())
        savePlacement();
}

void StudyWindow::restorePlacement()
{
    const StudyWindowPrefs prefs = loadStudyWindowPrefs();
    QScreen* screen = parentWidget() ? parentWidget()->screen() : this->screen();
    const QRect available = screen ? screen->availableGeometry() : QRect();
    QSize size = prefs.size.isValid() ? prefs.size : DefaultSize;
    if (available.isValid())
        size = size.boundedTo(available.size() - frameExtra(this));
    resize(size.expandedTo(minimumSizeHint()));

    if (prefs.placed) {
        // Only where the window is still on a screen: the screens may have changed since.
        const QRect wanted(prefs.position, size);
        for (QScreen* s : QGuiApplication::screens()) {
            if (s->availableGeometry().intersected(wanted).width() >= 100
                && s->availableGeometry().contains(wanted.topLeft() + QPoint(8, 8))) {
                move(prefs.position);
                break;
            }
        }
    } else if (parentWidget() && available.isValid()) {
        // The first time: beside the search window where the screen has room for it, else
        // at the right edge of the screen.
        const QRect beside = parentWidget()->frameGeometry();
        const int x = std::min(beside.right() + 1, available.right() - size.width() - frameExtra(this).width());
        move(std::max(available.left(), x), std::max(available.top(), beside.top()));
    }
    if (prefs.maximized)
        QTimer::singleShot(0, this, [this] { setWindowState(windowState() | Qt::WindowMaximized); });
}

void StudyWindow::savePlacement() const
{
    if (!m_placed)
        return;
    StudyWindowPrefs prefs;
    prefs.maximized = isMaximized();
    // The place is the frame's corner, as move() takes it; the size the client area's.
    if (isMaximized() || isFullScreen()) {
        const QRect normal = normalGeometry();
        prefs.size = normal.size();
        prefs.position = normal.topLeft() - (geometry().topLeft() - frameGeometry().topLeft());
    } else {
        prefs.size = size();
        prefs.position = pos();
    }
    prefs.placed = prefs.size.isValid();
    if (!saveStudyWindowPrefs(prefs))
        qWarning().noquote() << "could not keep the study window's place in" << userSettingsFile();
}

}  // namespace orlemis::ui
