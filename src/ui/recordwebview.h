#pragma once
// The web view LblDesc. Pages are served by the view itself through the "orlemis" URL
// scheme, with the code page given as the charset, because the engine takes no default
// encoding for local files. A page's URL places it in the folder of the document it was
// made from, so the document's relative links and pictures resolve there.
//
//   showBytes(marked, "/p/tmp/TmpVELORA.htm", "/p/books")
//     -> orlemis:/p/books/TmpVELORA.htm?page=7      served: the marked bytes, from memory
//   navigateTo("/p/Help.htm")  -> orlemis:/p/Help.htm?page=8   served: the file's bytes
//   orlemis:/p/books/pic.png   -> the file, since it lies in the store folder /p
//   orlemis:/etc/passwd, orlemis:/p/link-to-home/x, file:///…, http://… -> refused
//
// Documents come from elsewhere and are treated as such: no scripts run, nothing is loaded
// from outside the store folder (no file: or network addresses, no path of our scheme that
// resolves out of the folder, links followed), and the view never leaves the record it was
// given. A link to a web address that the user clicks opens in the desktop's browser; every
// other navigation (other links, forms, refresh tags, history) is refused.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <functional>

class QWebEngineProfile;

namespace orlemis::ui {

class ViewSchemeHandler;
class ViewRequestFilter;

// Registers the URL scheme; call once before the application object is made (later
// calls are ignored by the engine).
void registerViewScheme();

class RecordWebView : public QWebEngineView {
    Q_OBJECT
public:
    explicit RecordWebView(QWidget* parent = nullptr);
    ~RecordWebView() override;

    // The folder whose files the view may load: the program folder. Until it is set the
    // view loads no file at all.
    void setStoreFolder(const QString& folder);
    QString storeFolder() const { return m_storeFolder; }

    // Shows the file at `path` (a file of the store folder), as if it lay in `baseFolder`
    // (empty: its own folder). Returns at once; the page loads later.
    void navigateTo(const QString& path, const QString& baseFolder = {});
    // Shows `bytes` as the page of the file `path` placed in `baseFolder`: the record view
    // shows the bytes it marked, never the file read back.
    void showBytes(const QByteArray& bytes, const QString& path, const QString& baseFolder);
    QString lastNavigatedFile() const { return m_lastFile; }
    // The address of the page the view was last given.
    QUrl currentPageUrl() const { return m_pageUrl; }

    // What the view answers to a request of its scheme.
    struct Reply {
        bool ok = false;
        QByteArray mimeType;
        QByteArray bytes;
    };
    Reply serve(const QUrl& url) const;

    // Whether the view follows a navigation, hands it to the desktop's browser, or refuses it.
    enum class Navigation { Accept, OpenOutside, Refuse };
    static Navigation judgeNavigation(const QUrl& url, QWebEnginePage::NavigationType type, bool isMainFrame,
                                      const QUrl& currentPage);

    // Opens a clicked web link outside the program; the desktop's browser by default.
    void setExternalOpener(std::function<void(const QUrl&)> opener) { m_opener = std::move(opener); }
    void openOutside(const QUrl& url);

    static QUrl pageUrl(const QString& path, const QString& baseFolder, quint64 serial);

    // The keywords whose marks the hit steps visit in the pages loaded from now on. When
    // a page has loaded, its first mark is scrolled into view. With `anyText`, every mark
    // in a keyword's colour counts, whatever text it holds (variant forms, a hit split by
    // punctuation).
    void setHitKeywords(const QStringList& keywords, bool anyText = false)
    {
        m_hitKeywords = keywords;
        m_hitAnyText = anyText;
    }
    // The next or previous mark (round from the last to the first), scrolled into view.
    void nextHit() { stepHit(1); }
    void previousHit() { stepHit(-1); }
    int hitPosition() const { return m_hitPosition; }  // 1-based; 0: none shown
    int hitTotal() const { return m_hitTotal; }

    // Passages of the page's text to mark with a pale background (the record's passages that
    // other records hold), for the page given last: marked as soon as it has loaded, and
    // dropped when another page is given. Blanks and line breaks are not compared, so a
    // passage is found across the document's paragraphs; keyword marks stay as they are.
    // An empty list takes the marks off the page on show.
    //   setPassageMarks({"太陽之為病，脈浮"}) on a page with "<p>太陽之為病，</p><p>脈浮</p>"
    //     -> both paragraphs' text under the background; passageMarksChanged(1)
    void setPassageMarks(const QStringList& passages);
    int passageMarksShown() const { return m_passageMarksShown; }

signals:
    // After a page has loaded and after every step: the mark shown and how many there are.
    void hitPositionChanged(int position, int total);
    // After passage marks were put on (or taken off) the page: how many passages were found.
    void passageMarksChanged(int found);
    // A request or navigation the view did not allow (logged; tests watch it).
    void refused(const QUrl& url);

private:
    void stepHit(int step);
    void markPassages();
    void onLoadFinished(bool ok);
    void loadPage(const QString& path, const QString& baseFolder);

    QWebEngineProfile* m_profile;
    QWebEnginePage* m_page;
    ViewSchemeHandler* m_handler;
    ViewRequestFilter* m_filter;
    QString m_storeFolder;
    QString m_lastFile;
    QUrl m_pageUrl;
    quint64 m_serial = 0;
    QStringList m_hitKeywords;
    bool m_hitAnyText = false;
    int m_hitPosition = 0;
    int m_hitTotal = 0;
    quint64 m_loadedSerial = 0;  // the page whose load has finished
    QStringList m_passages;
    int m_passageMarksShown = 0;
    // The current page: its bytes when it was given them, else its file.
    bool m_pageFromBytes = false;
    QByteArray m_pageBytes;
    QString m_pageFile;
    std::function<void(const QUrl&)> m_opener;
};

}  // namespace orlemis::ui
