#pragma once
// The search window: query box, record counter, search button and result grid on the
// left, the web view on the right. It runs the searches and shows the current record.

#include <search/viewfile.h>

#include <QString>
#include <QPixmap>
#include <QWidget>

#include <memory>

class QComboBox;
class QLabel;

namespace orlemis::search {
class IndexBuild;
}

namespace orlemis::ui {

class PictureButton;
class RecordWebView;
class ResultGrid;
class StartScreenHost;

class FrmCorvaneMain : public QWidget {
    Q_OBJECT
public:
    // startScreen may be null (no start screen to show or close).
    explicit FrmCorvaneMain(StartScreenHost* startScreen, QWidget* parent = nullptr);
    ~FrmCorvaneMain() override;

    // The load step: view file, placement, grid layout, help page, first search. The
    // creator calls it once, then shows the window.
    void load();

    // The search: query box -> statement -> rows -> grid -> record view.
    void RunQuery();
    // Shows the document of the grid's current row, marked, in the web view.
    void ShowRecord();
    // The grid's tooltip follows the row under the pointer (Y in twips, grid-relative).
    void ShowRowTip(float x, float y);

    // The query box's key press, with a character code; 13 (Enter) runs the search.
    void queryKeyPress(int keyAscii);
    // The window-level key table, with a virtual-key code; it never consumes the key.
    void windowKeyDown(int keyCode, Qt::KeyboardModifiers modifiers);
    // F7: the current row's title on the default printer.
    void printCurrentRow();

    // Windows virtual-key code of a Qt key, for the key table (0 for keys it ignores).
    static int virtualKeyCode(int qtKey);

    const search::ViewFileReport& lastViewFileReport() const { return m_lastReport; }

    // The window's state, under the names the rest of the program uses.
    QString ViewFile;
    QString SqlText;
    int KeyIndex = 0;
    QString SearchMode;
    QString QueryText;
    QString LastAdded;

    QComboBox* TxtQuery;
    PictureButton* Command1;
    QLabel* ct;
    ResultGrid* Grd1;
    RecordWebView* LblDesc;

public slots:
    // The search button: searches as Enter does and keeps the query history in the query
    // box's list; the command words "條件存取" and "條件清除" open the condition editor and
    // reset the history instead.
    void onCommand1Clicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void MarkKeywords(const QString& documentPath, const QString& keywordsText);
    void unloadStep();
    void fitOuterSize();
    void showMessage(const QString& text, bool isError = false);
    void sendKeyToFocus(int qtKey, bool post);

    StartScreenHost* m_startScreen;
    search::ViewFileReport m_lastReport;
    QPixmap m_background;
    bool m_keyPreview = false;
    bool m_outerSizeFixed = false;

    // The store's index, built in the background after the first search; searches scan
    // until it is ready. The note (object name "IndexNote") shows while it is built.
    void startIndexBuild();
    std::unique_ptr<search::IndexBuild> m_indexBuild;
    QLabel* m_indexNote = nullptr;
};

}  // namespace orlemis::ui
