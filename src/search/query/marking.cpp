#include "search/query/marking.h"

#include "search/base/codepage.h"
#include "search/base/bytesearch.h"
#include "search/query/keywordcolours.h"
#include "search/query/querybuilder.h"

#include <QHash>

#include <string_view>
#include <vector>

namespace orlemis::search {

namespace {
constexpr qsizetype OperatorKeywordLimit = 100;
const QString OpenTag = QStringLiteral("<font color=red>");
const QString CloseTag = QStringLiteral("</font>");
}  // namespace

std::vector<int> colourIndices(const QStringList& keywords)
{
    // Empty keywords take no colour, and a repeated keyword keeps its first colour.
    std::vector<int> indices;
    indices.reserve(std::size_t(keywords.size()));
    QHash<QString, int> seen;
    for (const QString& k : keywords) {
        if (k.isEmpty()) {
            indices.push_back(0);
            continue;
        }
        auto it = seen.constFind(k);
        if (it == seen.constEnd())
            it = seen.insert(k, int(seen.size()));
        indices.push_back(*it);
    }
    return indices;
}

bool isOperatorMode(const QString& searchMode)
{
    const std::optional<SearchMode> mode = searchModeOfKey(searchMode);
    return mode && startsWithOperator(*mode);
}

QString keywordsForPlainMode(const QString& queryBoxText)
{
    return trimBlanks(queryBoxText);
}

QString keywordsForOperatorMode(const QString& queryBoxText)
{
    const QString trimmed = trimBlanks(queryBoxText);
    if (trimmed.size() < 2)
        return {};
    return trimmed.mid(1, OperatorKeywordLimit);
}

QString recordKeywords(const QString& searchMode, const QString& queryBoxText)
{
    return isOperatorMode(searchMode) ? keywordsForOperatorMode(queryBoxText) : keywordsForPlainMode(queryBoxText);
}

QString markedForm(const QString& keyword)
{
    return OpenTag + keyword + CloseTag;
}

QString markedForm(const QString& keyword, int index)
{
    if (index <= 0)
        return markedForm(keyword);
    return QStringLiteral("<font color=") + keywordColour(index) + QLatin1Char('>') + keyword + CloseTag;
}

namespace {

// One pass of one keyword. Text without an occurrence is returned as it is (shared, no copy).
QString markOne(const QString& text, const QString& keyword, int index)
{
    qsizetype found = text.indexOf(keyword, 0, Qt::CaseSensitive);
    if (found < 0)
        return text;

    const QString marked = markedForm(keyword, index);
    // Count first so the result is allocated once: the text grows by the tag length per hit.
    qsizetype hits = 0;
    for (qsizetype at = found; at >= 0; at = text.indexOf(keyword, at + keyword.size(), Qt::CaseSensitive))
        ++hits;

    QString out;
    out.reserve(text.size() + hits * (marked.size() - keyword.size()));
    qsizetype from = 0;
    for (qsizetype at = found; at >= 0; at = text.indexOf(keyword, from, Qt::CaseSensitive)) {
        out.append(QStringView(text).mid(from, at - from));
        out.append(marked);
        from = at + keyword.size();
    }
    out.append(QStringView(text).mid(from));
    return out;
}

}  // namespace

namespace {

// The colour index each keyword is marked with: all 0 (red) unless each keyword has its own.
std::vector<int> markingColours(const QStringList& keywords, KeywordColours colours)
{
    if (colours == KeywordColours::EachOwn)
        return colourIndices(keywords);
    return std::vector<int>(std::size_t(keywords.size()), 0);
}

}  // namespace

QString markKeywords(const QString& text, const QStringList& keywords, KeywordColours choice)
{
    QString working = text;
    const std::vector<int> colours = markingColours(keywords, choice);
    for (qsizetype i = 0; i < keywords.size(); ++i) {
        if (keywords[i].isEmpty())
            continue;
        working = markOne(working, keywords[i], colours[std::size_t(i)]);
    }
    return working;
}

}  // namespace orlemis::search

namespace orlemis::search {
namespace {

// Whether a character of the document starts at `at`, given `known`, a position known to
// start one at or before it. Bytes below 0x40 are never the second byte of a two-byte
// code, so the walk starts after the last such byte before `at` when that is later.
bool startsCharacter(const QByteArray& bytes, qsizetype at, qsizetype& known)
{
    if (at == bytes.size())
        return true;
    for (qsizetype i = at - 1; i >= known && i >= at - 64; --i) {
        if (static_cast<unsigned char>(bytes[i]) < 0x40) {
            known = i + 1;
            break;
        }
    }
    while (known < at)
        known += codepage::characterLength(bytes, known);
    return known == at;
}

// One pass of one keyword (its bytes) over the document's bytes.
QByteArray markOneInBytes(const QByteArray& bytes, const QByteArray& keyword, const QByteArray& marked)
{
    const std::string_view hay(bytes.constData(), std::size_t(bytes.size()));
    const std::string_view needle(keyword.constData(), std::size_t(keyword.size()));
    QByteArray out;
    qsizetype from = 0;    // copied up to here
    qsizetype known = 0;   // a character starts here
    qsizetype search = 0;  // look for the keyword from here
    while (true) {
        const std::size_t found = findBytes(hay.substr(std::size_t(search)), needle);
        if (found == std::string_view::npos)
            break;
        const qsizetype at = search + qsizetype(found);
        bool whole = startsCharacter(bytes, at, known);
        if (whole) {
            // `known` stays at the match: a failed end test must not move it past later candidates.
            qsizetype end = at;
            whole = startsCharacter(bytes, at + keyword.size(), end);
        }
        if (whole) {
            if (out.isEmpty())
                out.reserve(bytes.size() + bytes.size() / 4 + marked.size());
            out.append(bytes.constData() + from, at - from);
            out.append(marked);
            from = at + keyword.size();
            search = from;
            known = from;
        } else {
            search = at + 1;
        }
    }
    if (from == 0)
        return bytes;
    out.append(bytes.constData() + from, bytes.size() - from);
    return out;
}

}  // namespace

std::optional<QByteArray> markKeywordsInCodePage(const QByteArray& bytes, const QStringList& keywords,
                                                 KeywordColours choice)
{
    QByteArray working = bytes;
    const std::vector<int> colours = markingColours(keywords, choice);
    for (qsizetype i = 0; i < keywords.size(); ++i) {
        const QString& keyword = keywords[i];
        if (keyword.isEmpty())
            continue;
        for (QChar c : keyword) {
            if (codepage::escapedByte(c.unicode()) >= 0)
                return std::nullopt;
        }
        const codepage::Encoded encoded = codepage::encode(keyword);
        // A character the code page cannot hold never occurs in a decoded document.
        if (!encoded.unrepresentable.isEmpty())
            continue;
        const QByteArray marked = codepage::encode(markedForm(keyword, colours[std::size_t(i)])).bytes;
        working = markOneInBytes(working, encoded.bytes, marked);
    }
    return working;
}

}  // namespace orlemis::search
