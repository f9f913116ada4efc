#include "recordwebview.h"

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

}  // namespace orlemis::ui
