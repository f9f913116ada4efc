#pragma once
// FrmIni, the start screen: the program's first window. Its load step places the window,
// builds ConnString and takes the optional pictures of the program folder; its query button
// opens the search window and its demo button opens the demo page in the desktop's browser.

#include <QPixmap>
#include <QString>
#include <QWidget>

#include <functional>

namespace orlemis::ui {

class PictureButton;

class FrmIni : public QWidget {
    Q_OBJECT
public:
    // Opens a local file in the desktop's web browser without waiting; false when the
    // browser could not be started.
    using BrowserLauncher = std::function<bool(const QString& path)>;

    explicit FrmIni(QWidget* parent = nullptr);

    // The load step: place the window, set ConnString, take the optional pictures.
    void load();

    // What a click of cmdQuery does: show the search window. Set by the window manager.
    void setQueryAction(std::function<void()> action) { m_queryAction = std::move(action); }

    // The browser the demo button uses; an empty launcher restores the desktop's default.
    static void setBrowserLauncher(BrowserLauncher launcher);

    QPixmap backgroundPicture() const { return m_background; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    void cmdQuery_Click();
    void cmdSet_Click();
    void placeWindow();
    // builtIn: the picture the file replaces (a copy of it is drawn as that picture).
    void loadButtonPicture(PictureButton* button, const QString& relative, const QString& builtIn);

    PictureButton* m_cmdQuery = nullptr;
    PictureButton* m_cmdSet = nullptr;
    QPixmap m_background;
    std::function<void()> m_queryAction;
    // The outer size can only be met once the window manager has put its frame around the
    // window; until then the load step's placement is pending.
    bool m_placementPending = false;
};

}  // namespace orlemis::ui
