#pragma once
// The web view LblDesc. Pages are served by the view itself through the "orlemis" URL
// scheme: the bytes of the file, with the code page given as the charset, because the
// engine takes no default encoding for local files. A page's URL places it in the folder
// of the document it was made from, so the document's relative links and pictures resolve
// there, while the bytes come from the view file.
//
//   navigateTo("/p/tmp/TmpVELORA.htm", "/p/books")
//     -> orlemis:/p/books/TmpVELORA.htm?file=<base64url of /p/tmp/TmpVELORA.htm>&n=7

#include <QString>
#include <QStringList>
#include <QWebEngineView>

class QWebEnginePage;
class QWebEngineProfile;

namespace orlemis::ui {

class ViewSchemeHandler;

// Registers the URL scheme; call once before the application object is made (later
// calls are ignored by the engine).
void registerViewScheme();

class RecordWebView : public QWebEngineView {
    Q_OBJECT
public:
    explicit RecordWebView(QWidget* parent = nullptr);
    ~RecordWebView() override;

    // Shows the file at `path`, as if it lay in `baseFolder` (empty: its own folder).
    // Returns at once; the page loads later.
    void navigateTo(const QString& path, const QString& baseFolder = {});
    QString lastNavigatedFile() const { return m_lastFile; }

    static QUrl pageUrl(const QString& path, const QString& baseFolder, quint64 serial);

    // The keywords whose marks the hit steps visit in the pages loaded from now on. When
    // a page has loaded, its first mark is scrolled into view.
    void setHitKeywords(const QStringList& keywords) { m_hitKeywords = keywords; }
    // The next or previous mark (round from the last to the first), scrolled into view.
    void nextHit() { stepHit(1); }
    void previousHit() { stepHit(-1); }
    int hitPosition() const { return m_hitPosition; }  // 1-based; 0: none shown
    int hitTotal() const { return m_hitTotal; }

signals:
    // After a page has loaded and after every step: the mark shown and how many there are.
    void hitPositionChanged(int position, int total);

private:
    void stepHit(int step);
    void onLoadFinished(bool ok);

    QWebEngineProfile* m_profile;
    QWebEnginePage* m_page;
    ViewSchemeHandler* m_handler;
    QString m_lastFile;
    quint64 m_serial = 0;
    QStringList m_hitKeywords;
    int m_hitPosition = 0;
    int m_hitTotal = 0;
};

}  // namespace orlemis::ui
