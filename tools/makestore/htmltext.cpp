/*
 * Turns HTML into the plain text and title of a record. decodeDocument picks UTF-8 or the code
 * page for the raw bytes. htmlToPlainText then walks the markup, dropping tags and comments and
 * the content of head, script, style and title, and hands each run of text between tags to a
 * LineCollector. The collector resolves entities through decodeEntities, folds white space and
 * joins the lines with CRLF. htmlTitle reads the title element through the same collector, and
 * escapeHtml does the reverse of entity decoding for the four special characters.
 */
#include "htmltext.h"

#include "search/base/codepage.h"

#include <QHash>
#include <QRegularExpression>

namespace orlemis::makestore {

namespace {

bool isHtmlSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

const QHash<QString, char32_t>& namedEntities()
{
    static const QHash<QString, char32_t> names {
        { "amp", '&' },
        { "lt", '<' },
        { "gt", '>' },
        { "quot", '"' },
        { "apos", '\'' },
        { "nbsp", 0xA0 },
        { "copy", 0xA9 },
        { "reg", 0xAE },
        { "middot", 0xB7 },
        { "times", 0xD7 },
        { "ndash", 0x2013 },
        { "mdash", 0x2014 },
        { "lsquo", 0x2018 },
        { "rsquo", 0x2019 },
        { "ldquo", 0x201C },
        { "rdquo", 0x201D },
        { "hellip", 0x2026 },
    };
    return names;
}

// Tags after which the text goes on in a new line.
bool breaksLine(QStringView name)
{
    static const QStringList blocks { "p", "br", "div", "h1", "h2", "h3", "h4", "h5", "h6", "li", "tr", "td",
        "th", "hr", "pre", "blockquote", "ul", "ol", "dl", "dt", "dd", "table", "title", "section", "article",
        "header", "footer", "body", "html" };
    return blocks.contains(name.toString());
}

// The lower-case name of the tag that starts at html[i] == '<', and whether it closes.
QString tagName(QStringView html, qsizetype i, bool& closing)
{
    qsizetype j = i + 1;
    // For "<BR/>" this gives closing false and name "br"; for "<!--" or "<!DOCTYPE" the name is
    // empty or "doctype", neither of which breaks a line.
    closing = j < html.size() && html[j] == u'/';
    if (closing)
        ++j;
    const qsizetype start = j;
    while (j < html.size() && (html[j].isLetterOrNumber() || html[j] == u'-'))
        ++j;
    return html.mid(start, j - start).toString().toLower();
}

// Index just past the end of the markup that starts at html[i] == '<'.
qsizetype skipMarkup(QStringView html, qsizetype i)
{
    if (html.mid(i, 4) == u"<!--") {
        const qsizetype end = html.indexOf(u"-->", i + 4);
        return end < 0 ? html.size() : end + 3;
    }
    QChar quote;
    // A '>' inside a quoted attribute value does not end the tag; an unterminated tag or quote
    // runs to the end of the text.
    for (qsizetype j = i + 1; j < html.size(); ++j) {
        const QChar c = html[j];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u'>') {
            return j + 1;
        }
    }
    return html.size();
}

// Index of the closing tag </name>, or the end of the text.
qsizetype findClosing(QStringView html, qsizetype from, QStringView name)
{
    const QString needle = QStringLiteral("</") + name.toString();
    const qsizetype at = html.indexOf(needle, from, Qt::CaseInsensitive);
    return at < 0 ? html.size() : at;
}

// Collects text into lines: white space folded, lines trimmed, empty lines dropped.
class LineCollector {
public:
    void addText(QStringView raw)
    {
        const QString text = decodeEntities(raw);
        for (QChar c : text) {
            if (isHtmlSpace(c)) {
                // A space is only remembered once the line has text and is only written before the
                // next visible character, so "  a \n b  " becomes "a b" with no leading or
                // trailing space.
                m_pendingSpace = !m_line.isEmpty();
            } else {
                if (m_pendingSpace)
                    m_line.append(u' ');
                m_pendingSpace = false;
                m_line.append(c);
            }
        }
    }
    void breakLine()
    {
        if (!m_line.isEmpty()) {
            // CRLF goes only between lines, so the result never ends with a line break.
            if (!m_out.isEmpty())
                m_out.append(u"\r\n");
            m_out.append(m_line);
        }
        m_line.clear();
        m_pendingSpace = false;
    }
    QString take()
    {
        breakLine();
        return std::move(m_out);
    }

private:
    QString m_out;
    QString m_line;
    bool m_pendingSpace = false;
};

} // namespace

QString decodeEntities(QStringView text)
{
    // Without any '&' the text is returned unchanged.
    if (!text.contains(u'&'))
        return text.toString();
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        if (text[i] != u'&') {
            out.append(text[i++]);
            continue;
        }
        const qsizetype semi = text.indexOf(u';', i);
        char32_t code = 0;
        bool ok = false;
        // The ';' must come within 12 characters of the '&' with something between them; otherwise
        // the '&' is kept as a literal character and scanning goes on from the next one.
        if (semi > i + 1 && semi - i <= 12) {
            const QStringView body = text.mid(i + 1, semi - i - 1);
            if (body.startsWith(u'#')) {
                // "&#x41;" gives body "#x41", hex true, value 0x41, so 'A'; "&#65;" gives the same
                // in decimal.
                const bool hex = body.size() > 1 && (body[1] == u'x' || body[1] == u'X');
                const uint value = body.mid(hex ? 2 : 1).toUInt(&ok, hex ? 16 : 10);
                // Zero, values past the Unicode range and surrogate halves are refused and left as
                // written.
                ok = ok && value > 0 && value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF);
                code = value;
            } else if (const auto it = namedEntities().constFind(body.toString());
                       it != namedEntities().constEnd()) {
                code = *it;
                ok = true;
            }
        }
        if (ok) {
            out.append(QString::fromUcs4(&code, 1));
            i = semi + 1;
        } else {
            out.append(text[i++]);
        }
    }
    return out;
}

QString htmlToPlainText(QStringView html)
{
    LineCollector lines;
    qsizetype i = 0;
    qsizetype textStart = 0;
    while (i < html.size()) {
        // A '<' counts as markup only before a letter, '/' or '!', so "a < b" stays in the text.
        if (html[i] != u'<' || i + 1 >= html.size()
            || !(html[i + 1].isLetter() || html[i + 1] == u'/' || html[i + 1] == u'!')) {
            ++i;
            continue;
        }
        lines.addText(html.mid(textStart, i - textStart));
        bool closing = false;
        const QString name = tagName(html, i, closing);
        i = skipMarkup(html, i);
        // Only an opening tag starts the skip. Without a closing tag everything to the end is
        // dropped, because findClosing then returns the text's size.
        if (!closing && (name == u"head" || name == u"script" || name == u"style" || name == u"title")) {
            // Their content is no part of the text; the title is the record's subject.
            i = skipMarkup(html, findClosing(html, i, name));
        }
        // Closing tags break lines too, so both "<p>" and "</p>" end the current line.
        if (breaksLine(name))
            lines.breakLine();
        textStart = i;
    }
    // Text after the last tag is not followed by another tag, so it is flushed here.
    lines.addText(html.mid(textStart));
    return lines.take();
}

QString htmlTitle(QStringView html)
{
    static const QRegularExpression open(
        QStringLiteral("<title[\\s>]"), QRegularExpression::CaseInsensitiveOption);
    // Whitespace or '>' must follow "<title", so "<titles>" does not match.
    const QRegularExpressionMatch m = open.match(html.toString());
    if (!m.hasMatch())
        return {};
    const qsizetype start = skipMarkup(html, m.capturedStart());
    const qsizetype end = findClosing(html, start, u"title");
    LineCollector line;
    line.addText(html.mid(start, end - start));
    return line.take();
}

QString escapeHtml(QStringView text)
{
    QString out;
    out.reserve(text.size());
    // Apostrophes are left as they are.
    for (QChar c : text) {
        if (c == u'&')
            out.append(u"&amp;");
        else if (c == u'<')
            out.append(u"&lt;");
        else if (c == u'>')
            out.append(u"&gt;");
        else if (c == u'"')
            out.append(u"&quot;");
        else
            out.append(c);
    }
    return out;
}

QString decodeDocument(const QByteArray& bytes)
{
    // A UTF-8 byte order mark settles the encoding and is dropped.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    // The declaration sits in the head; 2 KB covers any ordinary head before it.
    static const QRegularExpression declared(
        QStringLiteral("charset\\s*=\\s*[\"']?\\s*utf-?8"), QRegularExpression::CaseInsensitiveOption);
    // Latin-1 maps every byte to one character, so the ASCII declaration can be searched for in
    // any encoding; the pattern accepts forms such as charset=utf8 and charset="UTF-8".
    const QString head = QString::fromLatin1(bytes.left(2048));
    if (declared.match(head).hasMatch())
        return QString::fromUtf8(bytes);
    // With no mark and no UTF-8 declaration, the bytes go to the code page decoder.
    return search::codepage::decode(bytes);
}

} // namespace orlemis::makestore
