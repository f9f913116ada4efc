#pragma once
// The program's windows and its lifetime. The program ends exactly when its last open
// window closes: the start screen, the search window or the condition editor. A window
// counts as open from the start of its load step until it is closed (closing destroys it),
// whether it is shown or hidden, so Qt's quit-on-last-visible-window is not used.

#include "startscreenhost.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>

namespace orlemis::ui {

class FrmIni;

class WindowManager : public QObject, public StartScreenHost {
    Q_OBJECT
public:
    // A new search window, not yet loaded, and how to run its load step.
    struct SearchWindow {
        QWidget* window = nullptr;
        std::function<void()> load;
    };
    using SearchWindowFactory = std::function<SearchWindow(StartScreenHost* host)>;

    explicit WindowManager(QObject* parent = nullptr);
    ~WindowManager() override;

    void setSearchWindowFactory(SearchWindowFactory factory) { m_searchFactory = std::move(factory); }
    // What ending the program does; QCoreApplication::quit unless replaced (tests).
    void setQuitAction(std::function<void()> quit) { m_quit = std::move(quit); }

    // Program start: the start screen is created, loaded and shown.
    void start() { showStartScreen(); }

    // StartScreenHost
    void hideAndUnloadStartScreen() override;
    void showStartScreen() override;

    // The click of cmdQuery: a closed search window is created, counted, loaded and shown;
    // an open one only comes to the front.
    void showSearchWindow();

    // Counts a window as open until it is destroyed; it is made to be destroyed on close.
    // Top-level widgets named "frmBrowser" (the condition editor) are counted by themselves
    // when first shown; calling this for them as well does no harm.
    void registerWindow(QWidget* window);

    int openWindowCount() const { return int(m_open.size()); }
    FrmIni* startScreen() const;
    QWidget* searchWindow() const { return m_searchWindow.data(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void windowGone(QObject* window);

    SearchWindowFactory m_searchFactory;
    std::function<void()> m_quit;
    QPointer<FrmIni> m_startScreen;
    QPointer<QWidget> m_searchWindow;
    QSet<QObject*> m_open;
    bool m_ended = false;
};

}  // namespace orlemis::ui
