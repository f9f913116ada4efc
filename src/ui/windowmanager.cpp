#include "windowmanager.h"

#include "frmini.h"

#include <QApplication>
#include <QEvent>

namespace orlemis::ui {
namespace {

// A registered window carries WA_DeleteOnClose; Qt takes the attribute off when a close
// goes through and the window only waits for its deferred deletion. Such a window is
// closed: showing it again would show a window that is about to vanish.
bool isClosed(const QWidget* window) { return !window->testAttribute(Qt::WA_DeleteOnClose); }

}  // namespace

WindowManager::WindowManager(QObject* parent) : QObject(parent), m_quit([] { QCoreApplication::quit(); })
{
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        app->setQuitOnLastWindowClosed(false);
        app->installEventFilter(this);
    }
}

WindowManager::~WindowManager()
{
    // Windows outliving the manager must not call back into it.
    for (QObject* window : std::as_const(m_open))
        disconnect(window, nullptr, this, nullptr);
}

FrmIni* WindowManager::startScreen() const
{
    return m_startScreen.data();
}

void WindowManager::registerWindow(QWidget* window)
{
    if (!window || m_open.contains(window))
        return;
    window->setAttribute(Qt::WA_DeleteOnClose);
    m_open.insert(window);
    connect(window, &QObject::destroyed, this, &WindowManager::windowGone);
}

void WindowManager::windowGone(QObject* window)
{
    if (!m_open.remove(window))
        return;
    if (m_open.isEmpty() && !m_ended) {
        m_ended = true;
        if (m_quit)
            m_quit();
    }
}

bool WindowManager::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show && watched->isWidgetType()
        && watched->objectName() == QLatin1String("frmBrowser")) {
        auto* widget = static_cast<QWidget*>(watched);
        if (widget->isWindow())
            registerWindow(widget);
    }
    return QObject::eventFilter(watched, event);
}

void WindowManager::showStartScreen()
{
    if (FrmIni* open = m_startScreen.data(); open && !isClosed(open)) {
        open->show();
        return;
    }
    auto* frm = new FrmIni;
    registerWindow(frm);
    m_startScreen = frm;
    frm->setQueryAction([this] { showSearchWindow(); });
    frm->load();
    frm->show();
}

void WindowManager::hideAndUnloadStartScreen()
{
    FrmIni* frm = m_startScreen.data();
    if (!frm)
        return;
    // Forget it first: whatever runs from here on sees the start screen as closed. It may be
    // inside its own click handler, so it is destroyed later, by the event loop.
    m_startScreen.clear();
    frm->hide();
    frm->close();
    frm->deleteLater();
    // Closed now, not when the event loop gets to destroying it.
    windowGone(frm);
}

void WindowManager::showSearchWindow()
{
    if (QWidget* open = m_searchWindow.data(); open && !isClosed(open)) {
        if (open->isMinimized())
            open->setWindowState(open->windowState() & ~Qt::WindowMinimized);
        open->show();
        open->raise();
        open->activateWindow();
        return;
    }
    if (!m_searchFactory)
        return;
    const SearchWindow created = m_searchFactory(this);
    if (!created.window)
        return;
    QPointer<QWidget> window = created.window;
    // Open from the start of its load step: the start screen it may close meanwhile is
    // then not the last window.
    registerWindow(window);
    m_searchWindow = window;
    if (created.load)
        created.load();
    if (window)
        window->show();
}

}  // namespace orlemis::ui
