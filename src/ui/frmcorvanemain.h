#pragma once
// The search window: query box, record counter, search button and result grid on the
// left, the web view on the right. It runs the searches and shows the current record.

#include "search/engine/connection.h"
#include "search/passages/parallels.h"
#include "search/store/resultrows.h"
#include "search/results/viewfile.h"

#include <memory>
#include <optional>
#include <vector>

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
class ResultReader;
class ResultStrip;
class SplitHandle;
class StartScreenHost;
class StudyWindow;
class ConcordanceView;
class ParallelsView;
class ReuseFinder;
class SwitchStrip;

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

    // The query box's key press, with a character code; CharReturn (Enter) runs the search.
    void queryKeyPress(int keyAscii);
    // The window-level key table, with a virtual-key code (keycodes.h); it never consumes the key.
    void windowKeyDown(int keyCode, Qt::KeyboardModifiers modifiers);
    // F7: the current row's title on the default printer.
    void printCurrentRow();
    // F8 and the strip's 「研讀」: the study window, shown and raised.
    void showStudyWindow();
    // A record the study window asks for: selected in the list when the list holds it,
    // else shown in the record view alone.
    void openStudyRecord(const QString& documentPath);

    const search::ViewFileReport& lastViewFileReport() const { return m_lastReport; }

    // The search switches (異體通檢, 忽略標點, 進階語法) the next search and record view use;
    // all off by default, which keeps both exactly as without them.
    void setSearchSwitches(search::QuerySwitches switches) { m_switches = switches; }
    search::QuerySwitches searchSwitches() const { return m_switches; }

    // Whether the list and the record view mark each keyword in a colour of its own (the
    // strip's 「關鍵字分色」) or all in red, the default. Remembered across starts.
    search::KeywordColours keywordColours() const { return m_keywordColours; }

    // A row for further controls under the result list and the record view, laid out
    // left to right (a QHBoxLayout); empty, and taking no room, until controls are added.
    QWidget* strip() const { return m_strip; }

    // The window's state, under the names the rest of the program uses. Only the window
    // changes it; others read it through state().
    struct State {
        QString ViewFile;    // full path of the view file; set by the load step
        QString SqlText;     // statement of the last search
        int KeyIndex = 0;    // keyword counter of the statement builder
        QString SearchMode;  // mode key of the last search that found rows; empty until then
        QString QueryText;   // the query box's text when the search button was last clicked
        QString LastAdded;   // that text, when the button last added an entry to the history
    };
    const State& state() const { return m_state; }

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
    void resizeEvent(QResizeEvent* event) override;

private:
    void MarkKeywords(const QString& documentPath, const QString& keywordsText);
    // The reader's choice of keyword colours, for the list and the record in view.
    void setKeywordColours(bool eachOwn);
    // The strip under the list and the view (frmcorvanemainstrip.cpp).
    void buildStrip();
    // The study window and the parallel passages (frmcorvanemainstudy.cpp).
    void buildStudy();
    void reportReading(const search::QueryPlan& plan, std::size_t rows, qint64 milliseconds);
    // Where a history entry keeps the switches it was searched with.
    static constexpr int SwitchesRole = Qt::UserRole + 1;
    void unloadStep();
    void placeWhenFramed();
    void applyLayout();
    void restoreLayout();
    void saveLayout();
    QSize openingOuterSize() const;
    QSize openingClientSize() const;
    int stripHeight() const;  // as tall as the strip's contents; 0 while it is empty
    void showMessage(const QString& text, bool isError = false);
    // The rows of a search, or the same rows in another order or scope, into the grid.
    void bindResult(std::shared_ptr<const search::ResultRows> rows);
    void sendKeyToFocus(int qtKey, bool post);

    State m_state;
    // The controls, under the program's own names, which are their object names too.
    QComboBox* TxtQuery;
    PictureButton* Command1;
    QLabel* ct;
    ResultGrid* Grd1;
    RecordWebView* LblDesc;
    StartScreenHost* m_startScreen;
    search::ViewFileReport m_lastReport;
    search::QuerySwitches m_switches;
    // The spellings the reader chose for keywords of the query m_choiceQuery; dropped
    // when another query runs.
    search::SpellingChoice m_spellingChoice;
    QString m_choiceQuery;
    int m_readingGeneration = 0;  // which search the reading line tells of
    search::KeywordColours m_keywordColours = search::KeywordColours::AllRed;
    QPixmap m_background;
    SplitHandle* m_splitHandle;
    QWidget* m_strip;
    SwitchStrip* m_switchStrip;
    ResultStrip* m_resultStrip;
    ResultReader* m_reader;
    StudyWindow* m_study;
    ConcordanceView* m_concordance;
    ParallelsView* m_parallels;
    int m_parallelsTab = -1;
    // 互見 (F9): the parallel passages of the text selected in the record view.
    void findParallels();
    // The record in view's passages found elsewhere: for the record view's marks, and with
    // `inStudyWindow` (Shift+F9) listed in the 互見 tab as well.
    void findReuse(bool inStudyWindow);
    void showReuse(const QString& documentPath, std::optional<std::uint32_t> record,
                   const std::vector<search::ReusedPassage>& passages, const QString& error);
    // Shows the record marked last, and its passages found elsewhere when they are marked.
    void showMarkedRecord(const QString& documentPath);
    std::shared_ptr<const search::Catalogue> storeCatalogue();
    search::ParallelOptions parallelOptions() const;
    ReuseFinder* m_reuseFinder = nullptr;
    QString m_shownRecord;       // the document path of the record in view; empty: none yet
    bool m_reuseToStudy = false;  // the reuse map asked for is to be listed in the 互見 tab
    bool m_keyPreview = false;
    // The load step's placement waits for the window manager's frame (see windowplacement.h).
    bool m_placementPending = false;
    QSize m_openingOuter;  // the outer size the load step chose, kept for the second placement
    QSize m_openingLimit;  // the available size of the load step's screen; invalid: none
    bool m_maximizeWhenShown = false;  // the remembered state, applied once the window is shown
    // The parts follow the window's size only after the load step has laid them out.
    bool m_layoutActive = false;
    bool m_inLayout = false;
    int m_listWidth = 0;  // what the reader made of the list's width; 0: as opened
    int m_listWidthAtDrag = 0;

    // The store's index, built in the background after the first search; searches scan
    // until it is ready. The note (object name "IndexNote") shows while it is built.
    void startIndexBuild();
    std::unique_ptr<search::IndexBuild> m_indexBuild;
    QLabel* m_indexNote = nullptr;
};

}  // namespace orlemis::ui
