// Keyword marking against a reference: each keyword in turn makes one left-to-right pass,
// wrapping every non-overlapping occurrence (exact code units) in red font tags, or, with a
// colour per keyword, in the tags of its colour (red for the first distinct keyword, then a
// fixed list of seven, repeating); and
// marking on the code page bytes gives the bytes of marking the decoded text whenever it
// gives an answer. Input: the first byte is the length of the keyword part; the keyword
// part is code page bytes cut at blanks; the rest is the document's bytes.
#include "search/base/codepage.h"
#include "search/query/marking.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <cstdlib>

using namespace orlemis::search;

namespace {

QString referenceMark(QString text, const QStringList& keywords, bool eachOwn)
{
    static const char* const Colours[] = {"red",     "#0033cc", "#008000", "#b000b0",
                                          "#b35900", "#008080", "#6633cc", "#806000"};
    QStringList distinct;
    for (const QString& k : keywords) {
        if (k.isEmpty())
            continue;
        if (!distinct.contains(k))
            distinct << k;
        const qsizetype n = distinct.indexOf(k);
        const QString colour = QString::fromLatin1(Colours[n == 0 || !eachOwn ? 0 : 1 + (n - 1) % 7]);
        QString out;
        qsizetype i = 0;
        while (i < text.size()) {
            bool here = i + k.size() <= text.size();
            for (qsizetype j = 0; here && j < k.size(); ++j)
                here = text[i + j] == k[j];
            if (here) {
                out += QStringLiteral("<font color=") + colour + QLatin1Char('>') + k + QStringLiteral("</font>");
                i += k.size();
            } else {
                out += text[i++];
            }
        }
        text = out;
    }
    return text;
}

[[noreturn]] void fail(const char* what, const QByteArray& input)
{
    std::fprintf(stderr, "%s (input %s)\n", what, input.toHex().constData());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype split = std::min<qsizetype>(1 + data[0], input.size());
    const QStringList keywords = codepage::decode(input.mid(1, split - 1)).split(u' ');
    const QByteArray document = input.mid(split);
    const QString text = codepage::decode(document);

    for (const KeywordColours colours : {KeywordColours::AllRed, KeywordColours::EachOwn}) {
        const QString marked = markKeywords(text, keywords, colours);
        if (marked != referenceMark(text, keywords, colours == KeywordColours::EachOwn))
            fail("markKeywords differs from the reference", input);

        if (const std::optional<QByteArray> bytes = markKeywordsInCodePage(document, keywords, colours)) {
            if (*bytes != codepage::encode(marked).bytes)
                fail("marking the bytes differs from marking the decoded text", input);
        }
    }
    return 0;
}
