#include "recordwebview.h"

#include <search/hits.h>

#include "fonts.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QUrlQuery>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>

namespace orlemis::ui {

namespace {
const QByteArray SchemeName = QByteArrayLiteral("orlemis");
// Documents, view file and help page are all in code page 950.
const QByteArray HtmlType = QByteArrayLiteral("text/html;charset=big5");
}  // namespace

void registerViewScheme()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    QWebEngineUrlScheme scheme(SchemeName);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    scheme.setFlags(QWebEngineUrlScheme::LocalScheme | QWebEngineUrlScheme::LocalAccessAllowed
                    | QWebEngineUrlScheme::SecureScheme);
    QWebEngineUrlScheme::registerScheme(scheme);
}

class ViewSchemeHandler : public QWebEngineUrlSchemeHandler {
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;

    void requestStarted(QWebEngineUrlRequestJob* job) override
    {
        const QUrl url = job->requestUrl();
        const QUrlQuery query(url);
        // The page itself names its file; a link or picture inside it is the path itself.
        const QString file = query.hasQueryItem(QStringLiteral("file"))
                                 ? decodeFileItem(query.queryItemValue(QStringLiteral("file")))
                                 : url.path(QUrl::FullyDecoded);
        QFile f(file);
        if (!QFileInfo(file).isFile() || !f.open(QIODevice::ReadOnly)) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        auto* buffer = new QBuffer(job);
        buffer->setData(f.readAll());
        buffer->open(QIODevice::ReadOnly);
        job->reply(contentType(file), buffer);
    }

    static QString decodeFileItem(const QString& item)
    {
        return QString::fromUtf8(QByteArray::fromBase64(item.toLatin1(), QByteArray::Base64UrlEncoding));
    }

private:
    static QByteArray contentType(const QString& file)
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
};

RecordWebView::RecordWebView(QWidget* parent)
    : QWebEngineView(parent), m_profile(nullptr), m_page(nullptr), m_handler(nullptr)
{
    registerViewScheme();
    setObjectName(QStringLiteral("LblDesc"));
    // A profile of our own, kept in memory: nothing of the pages is cached on disk.
    m_profile = new QWebEngineProfile(this);
    m_handler = new ViewSchemeHandler(this);
    m_profile->installUrlSchemeHandler(SchemeName, m_handler);
    m_page = new QWebEnginePage(m_profile, this);
    setPage(m_page);

    QWebEngineSettings* s = m_page->settings();
    const QString ming = mingFamilySubstitute();
    s->setFontFamily(QWebEngineSettings::StandardFont, ming);
    s->setFontFamily(QWebEngineSettings::SerifFont, ming);
    s->setDefaultTextEncoding(QStringLiteral("big5"));
    connect(this, &QWebEngineView::loadFinished, this, &RecordWebView::onLoadFinished);
}

RecordWebView::~RecordWebView()
{
    // The page uses the profile: it must go first.
    delete m_page;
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
    // The file's path travels as base64url, so no character of it can upset the query.
    query.addQueryItem(QStringLiteral("file"), QString::fromLatin1(info.absoluteFilePath().toUtf8().toBase64(
                                                   QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)));
    query.addQueryItem(QStringLiteral("n"), QString::number(serial));
    url.setQuery(query);
    return url;
}

void RecordWebView::navigateTo(const QString& path, const QString& baseFolder)
{
    m_lastFile = path;
    load(pageUrl(path, baseFolder, ++m_serial));
}

namespace {

// The page's marks: font elements in a keyword colour whose text is a keyword (the
// document's own coloured text is left out), outermost only, in document order. The
// list is made once per page; the first mark is centred when the page has loaded, and each
// step outlines the mark it reaches and centres it.
const char* const HitScript = R"JS(
(function (keys, colours, step) {
  var w = window;
  if (!w.__orlemisMarks) {
    var keySet = new Set(keys);
    var colourSet = new Set(colours);
    var found = [];
    var inside = new Set();
    document.querySelectorAll('font[color]').forEach(function (el) {
      var c = (el.getAttribute('color') || '').toLowerCase();
      if (!colourSet.has(c) || !keySet.has(el.textContent)) return;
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

void RecordWebView::onLoadFinished(bool ok)
{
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
    const QString call = QString::fromUtf8(HitScript).trimmed() + QStringLiteral("(%1,%2,%3)")
                                                                     .arg(jsonList(m_hitKeywords), jsonList(colours))
                                                                     .arg(step);
    const quint64 serial = m_serial;
    m_page->runJavaScript(call, [this, serial](const QVariant& result) {
        if (serial != m_serial)
            return;  // an answer about a page no longer shown
        const QVariantList pair = result.toList();
        m_hitPosition = pair.size() == 2 ? pair[0].toInt() : 0;
        m_hitTotal = pair.size() == 2 ? pair[1].toInt() : 0;
        emit hitPositionChanged(m_hitPosition, m_hitTotal);
    });
}

}  // namespace orlemis::ui
