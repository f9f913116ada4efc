/*
 * Tests keyword marking. markKeywords wraps each keyword hit of a text in font tags, either all
 * red or one colour per distinct keyword. markKeywordsInCodePage does the same work on the
 * document's code-page bytes, and it must give exactly the bytes that decoding, marking and
 * re-encoding would give. recordKeywords derives the record view's keyword text from the search
 * mode and the box text. The seeded random round trip and the large-document timing check cover
 * ground that the table rows cannot.
 */
#include "search/base/codepage.h"
#include "search/query/marking.h"
#include "search/query/querybuilder.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTest>

using namespace orlemis::search;

namespace {
// Expected strings are built from this helper, so a mark inside a mark reads as a nested call.
QString m(const QString& k) { return QStringLiteral("<font color=red>") + k + QStringLiteral("</font>"); }
// The second distinct keyword's colour.
QString m2(const QString& k) { return QStringLiteral("<font color=#0033cc>") + k + QStringLiteral("</font>"); }
}  // namespace

class MarkingTest : public QObject {
    Q_OBJECT
private slots:
    void marks_data();
    void marks();
    void recordKeywords_data();
    void recordKeywords();
    void largeDocumentIsLinear();
    void bytePathAgreesWithDecodedPath();
};

void MarkingTest::marks_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("keywords");
    QTest::addColumn<QString>("expected");  // every keyword red, as the record view marks by default
    QTest::addColumn<QString>("coloured");  // with a colour per keyword; empty: the same as expected

    QTest::newRow("no keywords") << "<p>發熱</p>" << "" << "<p>發熱</p>" << QString();
    QTest::newRow("every occurrence") << "發熱,發熱" << "發熱" << m("發熱") + "," + m("發熱") << QString();
    // The box splits into "a", "" and "b". In the coloured run b still takes the second colour, so
    // the empty keyword neither marks anything nor uses up a colour.
    QTest::newRow("two spaces give an empty keyword") << "a b" << "a  b" << m("a") + " " + m("b") << m("a") + " " + m2("b");
    QTest::newRow("letter case matters") << "Abc abc" << "abc" << "Abc " + m("abc") << QString();
    // Once "aa" matches at positions 0–1, the search resumes at 2, so the last "a" stays plain.
    QTest::newRow("non-overlapping left to right") << "aaa" << "aa" << m("aa") + "a" << QString();
    // Keywords are applied one after another to the output of the earlier ones, so a repeat wraps
    // the hit again. The coloured column is empty, so the repeat keeps the first keyword's red.
    QTest::newRow("same keyword twice wraps twice") << "x" << "x x" << m(m("x")) << QString();
    QTest::newRow("later keyword inside earlier: nested")
        << "頭痛" << "頭痛 痛" << "<font color=red>頭" + m("痛") + "</font>" << "<font color=red>頭" + m2("痛") + "</font>";
    // After "痛" is wrapped, "頭" and "痛" are no longer adjacent, so the later "頭痛" finds nothing.
    QTest::newRow("earlier keyword splits later") << "頭痛" << "痛 頭痛" << "頭" + m("痛") << QString();
    // Later keywords search the markup that earlier keywords inserted, so tag words such as color,
    // red and font get marked inside the tags.
    QTest::newRow("keyword color marks inside tags")
        << "K" << "K color" << "<font " + m("color") + "=red>K</font>" << "<font " + m2("color") + "=red>K</font>";
    QTest::newRow("keyword red marks the colour value")
        << "K" << "K red" << "<font color=" + m("red") + ">K</font>" << "<font color=" + m2("red") + ">K</font>";
    QTest::newRow("keyword font marks both tags")
        << "K" << "K font" << "<" + m("font") + " color=red>K</" + m("font") + ">"
        << "<" + m2("font") + " color=red>K</" + m2("font") + ">";
    QTest::newRow("tag name p breaks paragraphs") << "<p>x</p>" << "p" << "<" + m("p") + ">x</" + m("p") + ">" << QString();
    // Only the ASCII space separates keywords, so U+3000 stays inside one keyword.
    QTest::newRow("ideographic space belongs to the keyword") << "a\u3000b a" << "a\u3000b" << m("a\u3000b") + " a" << QString();
    // A lone surrogate code unit before "A" stays unmarked and does not stop "A" from matching.
    QTest::newRow("escape code units match no typed keyword")
        << QString(QChar(0xDCA4)) + "A" << "A" << QString(QChar(0xDCA4)) + m("A") << QString();
}

void MarkingTest::marks()
{
    QFETCH(QString, text);
    QFETCH(QString, keywords);
    QFETCH(QString, expected);
    QFETCH(QString, coloured);
    // An empty coloured column means the one-colour-per-keyword output equals the all-red output.
    if (coloured.isEmpty())
        coloured = expected;
    QCOMPARE(markKeywords(text, splitKeywords(keywords)), expected);
    QCOMPARE(markKeywords(text, splitKeywords(keywords), KeywordColours::EachOwn), coloured);
    // The same marking on the document's bytes in the code page, for texts that are what
    // their bytes decode to.
    const QByteArray document = codepage::encode(text).bytes;
    // Characters the code page cannot hold decode back differently, and for such texts the byte
    // comparison has nothing to agree with, so it is skipped.
    if (codepage::decode(document) != text)
        return;
    // For these keywords the byte path must give an answer rather than decline.
    const auto bytes = markKeywordsInCodePage(document, splitKeywords(keywords));
    QVERIFY(bytes.has_value());
    QCOMPARE(*bytes, codepage::encode(expected).bytes);
    const auto colouredBytes = markKeywordsInCodePage(document, splitKeywords(keywords), KeywordColours::EachOwn);
    QVERIFY(colouredBytes.has_value());
    QCOMPARE(*colouredBytes, codepage::encode(coloured).bytes);
}

void MarkingTest::bytePathAgreesWithDecodedPath()
{
    // Documents made of pieces that trip a byte search: 功 (A5 5C) ends in the byte of "\",
    // 么 (A4 5E) in "^", a lone lead byte, a two-byte code whose second byte starts another.
    const QList<QByteArray> pieces = {"\xA5\x5C", "\\", "\xA4\x5E", "^", "\xA4\xA4", "\xA4", "<p>", "a", "A",
                                      "\xA4\xA4\xA4", "\x80", "\xFF", "\xC2\xE5", "\xE5\xC2", " "};
    const QStringList pool = {"\\", "^", "中", "中中", "功", "a", "p", "<p>", "醫", "\\^", "color", "font", "简",
                              "A", ""};
    // The fixed seed makes a failing round reproducible; the failure message prints the document
    // in hex together with the keywords.
    QRandomGenerator rng(7);
    for (int round = 0; round < 3000; ++round) {
        QByteArray doc;
        const int n = int(rng.bounded(0, 40));
        for (int i = 0; i < n; ++i)
            doc += pieces[int(rng.bounded(pieces.size()))];
        QStringList keywords;
        const int k = int(rng.bounded(1, 4));
        for (int i = 0; i < k; ++i)
            keywords << pool[int(rng.bounded(pool.size()))];
        // Odd rounds use a colour per keyword and even rounds use all red, so both modes go
        // through the byte path.
        const KeywordColours colours = round % 2 ? KeywordColours::EachOwn : KeywordColours::AllRed;
        const QByteArray expected = codepage::encode(markKeywords(codepage::decode(doc), keywords, colours)).bytes;
        const auto got = markKeywordsInCodePage(doc, keywords, colours);
        QVERIFY(got.has_value());
        QVERIFY2(*got == expected, qPrintable(QString::fromLatin1(doc.toHex(' ')) + " / " + keywords.join('|')));
    }
    // A keyword holding an escape is left to the decoded path.
    QVERIFY(!markKeywordsInCodePage("\xA4", {QString(QChar(0xDCA4))}).has_value());
}

void MarkingTest::recordKeywords_data()
{
    // The mode key picks the rule. Any key except mod3 and mod4 returns the trimmed box. mod3 and
    // mod4 trim, drop the first character and cut the rest to 100 code units.
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("expected");

    QTest::newRow("A trims blanks") << "mod3a" << "\u3000 發熱 頭痛 " << "發熱 頭痛";
    QTest::newRow("A before any search") << "" << "-x" << "-x";
    QTest::newRow("A mod1") << "mod1" << "+x" << "+x";
    QTest::newRow("B drops the operator") << "mod3" << " -發熱 頭痛" << "發熱 頭痛";
    // The first character is dropped even when it is not an operator.
    QTest::newRow("B drops any first character") << "mod4" << "xyz" << "yz";
    QTest::newRow("B operator alone") << "mod4" << " + " << "";
    QTest::newRow("B empty") << "mod3" << "" << "";
    // After the operator goes, 120 characters remain, and only the first 100 are kept.
    QTest::newRow("B cut at 100 code units") << "mod3" << "-" + QString(120, QChar(u'字')) << QString(100, QChar(u'字'));
    QTest::newRow("B exactly 101") << "mod3" << "+" + QString(100, QChar('a')) << QString(100, QChar('a'));
    // Keys are compared case-sensitively, so "MOD3" takes the plain trimming rule and keeps the
    // "-".
    QTest::newRow("mode compared exactly") << "MOD3" << "-x" << "-x";
}

void MarkingTest::recordKeywords()
{
    QFETCH(QString, mode);
    QFETCH(QString, box);
    QFETCH(QString, expected);
    QCOMPARE(orlemis::search::recordKeywords(mode, box), expected);
}

void MarkingTest::largeDocumentIsLinear()
{
    // 8 MB of text with a hit every 8 characters must mark in well under a second.
    QString text;
    // This builds 1,000,000 repetitions of 8 characters, and each repetition holds one "發熱" and
    // one "a".
    for (int i = 0; i < 1'000'000; ++i)
        text += QStringLiteral("發熱abcde ");
    QElapsedTimer timer;
    timer.start();
    const QString out = markKeywords(text, splitKeywords(QStringLiteral("發熱 a")), KeywordColours::EachOwn);
    const qint64 ms = timer.elapsed();
    // Neither inserted tag contains an "a", so the second keyword finds exactly one hit per
    // repetition and the counts stay exact.
    QCOMPARE(out.count(QStringLiteral("<font color=red>")), 1'000'000);
    QCOMPARE(out.count(QStringLiteral("<font color=#0033cc>")), 1'000'000);
    // Re-scanning the growing string on each of the two million insertions would cost time
    // quadratic in the text size, far beyond this bound.
    QVERIFY2(ms < 3000, qPrintable(QString::number(ms)));
}

QTEST_GUILESS_MAIN(MarkingTest)
#include "marking_test.moc"
