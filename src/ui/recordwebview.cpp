#include "recordwebview.h"

#include "search/results/hits.h"

#include "fonts.h"

#include "search/base/confinedfile.h"

#include <QBuffer>
#include <QDebug>
#include <QDesktopServices>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QUrlQuery>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>

namespace orlemis::ui {

namespace {
const QByteArray SchemeName = QByteArrayLiteral("orlemis");
const QString PageItem = QStringLiteral("page");
// Documents, view file and help page are all in code page 950.
const QByteArray HtmlType = QByteArrayLiteral("text/html;charset=big5");

QByteArray contentType(const QString& file)
{
    const QString suffix = QFileInfo(file).suffix().toLower();
    if (suffix == QLatin1String("htm") || suffix == QLatin1String("html"))
        return HtmlType;
    const QMimeDatabase db;
    const QString name = db.mimeTypeForFile(file, QMimeDatabase::MatchExtension).name();
    if (name.startsWith(QLatin1String("text/")))
        return name.toLatin1() + ";charset=big5";
    return name.toLatin1();
}

bool isWebAddress(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto");
}

QString pageSerial(const QUrl& url)
{
    return QUrlQuery(url).queryItemValue(PageItem);
}
}  // namespace

void registerViewScheme()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    QWebEngineUrlScheme scheme(SchemeName);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    // Not a local scheme: its pages get no access to file: addresses, and everything they
    // load goes through the handler below, which decides what lies in the store.
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme);
    QWebEngineUrlScheme::registerScheme(scheme);
}

class ViewSchemeHandler : public QWebEngineUrlSchemeHandler {
public:
    explicit ViewSchemeHandler(RecordWebView* view) : QWebEngineUrlSchemeHandler(view), m_view(view) {}

    void requestStarted(QWebEngineUrlRequestJob* job) override
    {
        const QUrl url = job->requestUrl();
        RecordWebView::Reply reply = m_view->serve(url);
        if (!reply.ok) {
            qInfo().noquote() << "record view: refused" << url.toString();
            emit m_view->refused(url);
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        auto* buffer = new QBuffer(job);
        buffer->setData(reply.bytes);
        buffer->open(QIODevice::ReadOnly);
        job->reply(reply.mimeType, buffer);
    }

private:
    RecordWebView* m_view;
};

// Every request of every page passes here: only our own scheme (and inline data) goes on.
class ViewRequestFilter : public QWebEngineUrlRequestInterceptor {
public:
    explicit ViewRequestFilter(RecordWebView* view) : QWebEngineUrlRequestInterceptor(view), m_view(view) {}

    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        const QString scheme = info.requestUrl().scheme().toLower();
        if (scheme == QLatin1String(SchemeName) || scheme == QLatin1String("data"))
            return;
        info.block(true);
        const QUrl url = info.requestUrl();
        // Called on the engine's thread: the signal crosses over by the event loop.
        QMetaObject::invokeMethod(m_view, [view = m_view, url] { emit view->refused(url); }, Qt::QueuedConnection);
    }

private:
    RecordWebView* m_view;
};

namespace {

class RecordPage : public QWebEnginePage {
public:
    RecordPage(QWebEngineProfile* profile, RecordWebView* view) : QWebEnginePage(profile, view), m_view(view)
    {
        connect(this, &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest& request) {
            // A link meant for a new window: a web address the user clicked opens outside,
            // nothing else opens at all.
            if (request.isUserInitiated() && isWebAddress(request.requestedUrl()))
                m_view->openOutside(request.requestedUrl());
            else
                emit m_view->refused(request.requestedUrl());
        });
    }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override
    {
        switch (RecordWebView::judgeNavigation(url, type, isMainFrame, m_view->currentPageUrl())) {
        case RecordWebView::Navigation::Accept:
            return true;
        case RecordWebView::Navigation::OpenOutside:
            m_view->openOutside(url);
            return false;
        case RecordWebView::Navigation::Refuse:
            break;
        }
        qInfo().noquote() << "record view: navigation refused" << url.toString();
        emit m_view->refused(url);
        return false;
    }

    // Documents' scripts never run; nothing of theirs reaches the log either.
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int, const QString&) override {}

private:
    RecordWebView* m_view;
};

}  // namespace

RecordWebView::RecordWebView(QWidget* parent)
    : QWebEngineView(parent), m_profile(nullptr), m_page(nullptr), m_handler(nullptr), m_filter(nullptr)
{
    registerViewScheme();
    setObjectName(QStringLiteral("LblDesc"));
    // A profile of our own, kept in memory: nothing of the pages is cached on disk.
    m_profile = new QWebEngineProfile(this);
    m_handler = new ViewSchemeHandler(this);
    m_profile->installUrlSchemeHandler(SchemeName, m_handler);
    m_filter = new ViewRequestFilter(this);
    m_profile->setUrlRequestInterceptor(m_filter);
    m_page = new RecordPage(m_profile, this);
    setPage(m_page);

    QWebEngineSettings* s = m_page->settings();
    const QString ming = mingFamilySubstitute();
    s->setFontFamily(QWebEngineSettings::StandardFont, ming);
    s->setFontFamily(QWebEngineSettings::SerifFont, ming);
    s->setDefaultTextEncoding(QStringLiteral("big5"));
    connect(this, &QWebEngineView::loadFinished, this, &RecordWebView::onLoadFinished);
    // A document is text to read, not a program to run.
    s->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanPaste, false);
    s->setAttribute(QWebEngineSettings::AllowWindowActivationFromJavaScript, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    s->setAttribute(QWebEngineSettings::AllowRunningInsecureContent, false);
    s->setAttribute(QWebEngineSettings::LocalStorageEnabled, false);
    s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    s->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    s->setAttribute(QWebEngineSettings::HyperlinkAuditingEnabled, false);
    s->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
    s->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
    s->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
    s->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, false);
    s->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);
    s->setAttribute(QWebEngineSettings::WebGLEnabled, false);

    m_opener = [](const QUrl& url) { QDesktopServices::openUrl(url); };
}

RecordWebView::~RecordWebView()
{
    // Nothing may reach this view while it goes: the engine can still ask for a page or
    // report a request while the page and the profile are taken down, and by then the view
    // is no longer whole. So the handler and the filter leave first, then the page, which
    // uses the profile, then the profile.
    m_profile->removeAllUrlSchemeHandlers();
    m_profile->setUrlRequestInterceptor(nullptr);
    delete m_page;
    m_page = nullptr;
    delete m_profile;
    m_profile = nullptr;
}

void RecordWebView::setStoreFolder(const QString& folder)
{
    m_storeFolder = folder;
}

void RecordWebView::openOutside(const QUrl& url)
{
    if (m_opener)
        m_opener(url);
}

QUrl RecordWebView::pageUrl(const QString& path, const QString& baseFolder, quint64 serial)
{
    const QFileInfo info(path);
    QString folder = baseFolder.isEmpty() ? info.absolutePath() : baseFolder;
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    QUrl url;
    url.setScheme(QString::fromLatin1(SchemeName));
    url.setPath(folder + info.fileName());
    QUrlQuery query;
    query.addQueryItem(PageItem, QString::number(serial));
    url.setQuery(query);
    return url;
}

void RecordWebView::loadPage(const QString& path, const QString& baseFolder)
{
    m_passages.clear();  // they were the previous page's
    m_passageMarksShown = 0;
    m_lastFile = path;
    m_pageUrl = pageUrl(path, baseFolder, ++m_serial);
    load(m_pageUrl);
}

void RecordWebView::navigateTo(const QString& path, const QString& baseFolder)
{
    m_pageFromBytes = false;
    m_pageBytes.clear();
    m_pageFile = path;
    loadPage(path, baseFolder);
}

void RecordWebView::showBytes(const QByteArray& bytes, const QString& path, const QString& baseFolder)
{
    m_pageFromBytes = true;
    m_pageBytes = bytes;
    m_pageFile.clear();
    loadPage(path, baseFolder);
}

RecordWebView::Reply RecordWebView::serve(const QUrl& url) const
{
    if (url.scheme().toLower() != QLatin1String(SchemeName))
        return {};
    const QUrlQuery query(url);
    QString file;
    if (query.hasQueryItem(PageItem)) {
        // The page the view was given. A request for an earlier page (one still on its way
        // when the next came) gets the current one, which is what the view shows next anyway.
        if (m_pageFromBytes)
            return {true, HtmlType, m_pageBytes};
        file = m_pageFile;
    } else {
        file = url.path(QUrl::FullyDecoded);
    }
    // Only regular files that really lie in the store folder, links followed.
    const QString inside = search::confinedPath(m_storeFolder, file);
    if (inside.isEmpty())
        return {};
    search::FileRead read = search::readRegularFile(inside, search::MaxDocumentBytes);
    if (!read.ok())
        return {};
    return {true, contentType(inside), std::move(read.bytes)};
}

RecordWebView::Navigation RecordWebView::judgeNavigation(const QUrl& url, QWebEnginePage::NavigationType type,
                                                         bool isMainFrame, const QUrl& currentPage)
{
    const bool ours = url.scheme().toLower() == QLatin1String(SchemeName);
    if (isMainFrame) {
        // The page the view was given (its load, a reload, a jump to an anchor in it).
        if (ours && currentPage.isValid() && pageSerial(url) == pageSerial(currentPage))
            return Navigation::Accept;
        if (type == QWebEnginePage::NavigationTypeLinkClicked && isWebAddress(url))
            return Navigation::OpenOutside;
        return Navigation::Refuse;
    }
    // Frames of a document show what the handler allows; blank frames are harmless.
    if (ours || url.scheme().toLower() == QLatin1String("about"))
        return Navigation::Accept;
    return Navigation::Refuse;
}

}  // namespace orlemis::ui
