#include "recordwebview.h"

#include <search/hits.h>

#include "fonts.h"

#include <search/confinedfile.h>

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

namespace {

// The page's marks: font elements in a keyword colour whose text is a keyword (the
// document's own coloured text is left out), outermost only, in document order. The
// list is made once per page; the first mark is centred when the page has loaded, and each
// step outlines the mark it reaches and centres it.
const char* const HitScript = R"JS(
(function (keys, colours, step, anyText) {
  var w = window;
  if (!w.__orlemisMarks) {
    var keySet = new Set(keys);
    var colourSet = new Set(colours);
    var found = [];
    var inside = new Set();
    document.querySelectorAll('font[color]').forEach(function (el) {
      var c = (el.getAttribute('color') || '').toLowerCase();
      if (!colourSet.has(c) || (!anyText && !keySet.has(el.textContent))) return;
      for (var p = el.parentElement; p; p = p.parentElement) if (inside.has(p)) return;
      inside.add(el);
      found.push(el);
    });
    w.__orlemisMarks = found;
    w.__orlemisAt = -1;
  }
  var marks = w.__orlemisMarks;
  if (!marks.length) return [0, 0];
  if (w.__orlemisAt >= 0) marks[w.__orlemisAt].style.outline = '';
  var at = step === 0 ? 0 : (w.__orlemisAt + step + marks.length) % marks.length;
  w.__orlemisAt = at;
  // The first mark of a page only comes into view; a step also outlines the mark it reaches.
  if (step !== 0) marks[at].style.outline = '2px solid #f0a000';
  marks[at].scrollIntoView({block: 'center', inline: 'nearest'});
  return [at + 1, marks.length];
})
)JS";

// Marks passages of the page's text: the text nodes are read in order with blanks and line
// breaks left out, every occurrence of each passage (read the same way) is found in that
// text, overlapping ones are joined, and each is wrapped, text node by text node, in a span
// with a pale background. Ranges are wrapped from the last to the first, so that splitting a
// node never moves a place still to be wrapped. Earlier marks are taken off first. Returns
// how many passages were found.
const char* const PassageScript = R"JS(
(function (passages) {
  document.querySelectorAll('span[data-orlemis-passage]').forEach(function (s) {
    var parent = s.parentNode;
    while (s.firstChild) parent.insertBefore(s.firstChild, s);
    parent.removeChild(s);
    parent.normalize();
  });
  if (!passages.length || !document.body) return 0;
  var nodes = [], at = [], chars = [];
  var walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  for (var n = walker.nextNode(); n; n = walker.nextNode()) {
    var tag = n.parentNode && n.parentNode.nodeName;
    if (tag === 'SCRIPT' || tag === 'STYLE') continue;
    for (var k = 0; k < n.data.length; ++k) {
      if (/\s/.test(n.data[k])) continue;
      chars.push(n.data[k]);
      at.push([nodes.length, k]);
    }
    nodes.push(n);
  }
  var text = chars.join('');
  var ranges = [], found = 0;
  passages.forEach(function (p) {
    var q = p.replace(/\s+/g, '');
    if (!q) return;
    var was = ranges.length;
    for (var from = text.indexOf(q); from >= 0; from = text.indexOf(q, from + q.length))
      ranges.push([from, from + q.length]);
    if (ranges.length > was) ++found;
  });
  ranges.sort(function (a, b) { return a[0] - b[0]; });
  var joined = [];
  ranges.forEach(function (r) {
    var last = joined[joined.length - 1];
    if (last && r[0] <= last[1]) last[1] = Math.max(last[1], r[1]);
    else joined.push([r[0], r[1]]);
  });
  for (var j = joined.length - 1; j >= 0; --j) {
    var end = joined[j][1] - 1;
    while (end >= joined[j][0]) {
      var node = at[end][0], start = end;
      while (start > joined[j][0] && at[start - 1][0] === node) --start;
      var range = document.createRange();
      range.setStart(nodes[node], at[start][1]);
      range.setEnd(nodes[node], at[end][1] + 1);
      var span = document.createElement('span');
      span.setAttribute('data-orlemis-passage', '');
      span.style.background = '#fff0b3';
      range.surroundContents(span);
      end = start - 1;
    }
  }
  return found;
})
)JS";

QString jsonList(const QStringList& texts)
{
    QString out = QStringLiteral("[");
    for (qsizetype i = 0; i < texts.size(); ++i) {
        if (i)
            out += QLatin1Char(',');
        QString t = texts[i];
        t.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""));
        t.replace(QLatin1Char('\n'), QStringLiteral("\\n")).replace(QLatin1Char('\r'), QStringLiteral("\\r"));
        t.replace(QChar(0x2028), QStringLiteral("\\u2028")).replace(QChar(0x2029), QStringLiteral("\\u2029"));
        t.replace(QLatin1Char('<'), QStringLiteral("\\u003c"));
        out += QLatin1Char('"') + t + QLatin1Char('"');
    }
    return out + QLatin1Char(']');
}

}  // namespace

void RecordWebView::setPassageMarks(const QStringList& passages)
{
    m_passages = passages;
    if (m_loadedSerial == m_serial)
        markPassages();
}

void RecordWebView::markPassages()
{
    const QString call = QString::fromUtf8(PassageScript).trimmed() + QStringLiteral("(%1)").arg(jsonList(m_passages));
    const quint64 serial = m_serial;
    m_page->runJavaScript(call, QWebEngineScript::ApplicationWorld, [this, serial](const QVariant& result) {
        if (serial != m_serial)
            return;
        m_passageMarksShown = result.toInt();
        emit passageMarksChanged(m_passageMarksShown);
    });
}

void RecordWebView::onLoadFinished(bool ok)
{
    m_loadedSerial = m_serial;
    if (ok && !m_passages.isEmpty())
        markPassages();
    m_hitPosition = 0;
    m_hitTotal = 0;
    if (!ok || m_hitKeywords.isEmpty()) {
        emit hitPositionChanged(0, 0);
        return;
    }
    stepHit(0);
}

void RecordWebView::stepHit(int step)
{
    QStringList colours;
    for (int i = 0; i < 8; ++i)
        colours << search::keywordColour(i);
    const QString call = QString::fromUtf8(HitScript).trimmed() + QStringLiteral("(%1,%2,%3,%4)")
                                                                     .arg(jsonList(m_hitKeywords), jsonList(colours))
                                                                     .arg(step)
                                                                     .arg(m_hitAnyText ? "true" : "false");
    const quint64 serial = m_serial;
    // In a world of its own: the documents' scripts are off, ours are not theirs to see.
    m_page->runJavaScript(call, QWebEngineScript::ApplicationWorld, [this, serial](const QVariant& result) {
        if (serial != m_serial)
            return;  // an answer about a page no longer shown
        const QVariantList pair = result.toList();
        m_hitPosition = pair.size() == 2 ? pair[0].toInt() : 0;
        m_hitTotal = pair.size() == 2 ? pair[1].toInt() : 0;
        emit hitPositionChanged(m_hitPosition, m_hitTotal);
    });
}

}  // namespace orlemis::ui
