// Store text on a line of the command line's output: controls and bytes that are no UTF-8
// as U+FFFD, everything else as stored; the record view keeps its lines.

#include "search/results/linetext.h"

#include <QTest>

using namespace orlemis::search;

// Two kinds of filtering are checked here: oneLine covers the text put on one line of command-line
// output, as bytes and as QString, and recordBody covers the record view's filter, which keeps
// line structure.
class LineTextTest : public QObject {
    Q_OBJECT
private slots:
    void oneLine_data();
    void oneLine();
    void recordBody_data();
    void recordBody();
};

void LineTextTest::oneLine_data()
{
    QTest::addColumn<QByteArray>("in");   // UTF-8, or bytes that are not
    QTest::addColumn<QByteArray>("out");
    const QByteArray r = "\xEF\xBF\xBD";  // U+FFFD
    QTest::newRow("plain Chinese unchanged") << QByteArray("傷寒論 卷一　太陽病") << QByteArray("傷寒論 卷一　太陽病");
    QTest::newRow("backslash and percent kept") << QByteArray("books\\shang\\1.htm %41 \\x1b") << QByteArray("books\\shang\\1.htm %41 \\x1b");
    // Each control code point becomes one U+FFFD, while the printable ASCII after it, such as
    // "]0;pwned" and "[2J", stays, so only the introducing bytes are replaced.
    QTest::newRow("title that retitles and clears the terminal")
        << QByteArray("甲\x1b]0;pwned\x07\x1b[2J乙") << "甲" + r + "]0;pwned" + r + r + "[2J乙";
    QTest::newRow("line feed") << QByteArray("甲\n乙") << "甲" + r + "乙";
    // CR and LF are replaced separately, so "\r\n" yields two U+FFFD rather than one.
    QTest::newRow("carriage return and line feed, one each") << QByteArray("甲\r\n") << "甲" + r + r;
    QTest::newRow("tab") << QByteArray("a\tb") << "a" + r + "b";
    // The explicit length 3 keeps the NUL and the b, which a plain C string literal would cut off
    // at the NUL.
    QTest::newRow("NUL") << QByteArray("a\0b", 3) << "a" + r + "b";
    QTest::newRow("DEL") << QByteArray("a\x7f") << "a" + r;
    // A valid two-byte C1 sequence gives a single U+FFFD: valid UTF-8 is replaced per code point,
    // not per byte.
    QTest::newRow("C1 control sequence introducer U+009B") << QByteArray("\xC2\x9B" "31m紅") << r + "31m紅";
    QTest::newRow("C1 next line U+0085") << QByteArray("a\xC2\x85" "b") << "a" + r + "b";
    // U+00A0 is the first code point past the C1 range, so it marks where replacement stops.
    QTest::newRow("first letter after C1 kept: U+00A0") << QByteArray("\xC2\xA0") << QByteArray("\xC2\xA0");
    QTest::newRow("right-to-left override U+202E") << QByteArray("x\xE2\x80\xAEgpj.exe") << "x" + r + "gpj.exe";
    QTest::newRow("bidi marks and isolates")
        << QByteArray("\xE2\x80\x8E\xE2\x80\x8F\xD8\x9C\xE2\x81\xA6\xE2\x81\xA9\xE2\x80\xAA")
        << r + r + r + r + r + r;
    QTest::newRow("line and paragraph separators") << QByteArray("a\xE2\x80\xA8" "b\xE2\x80\xA9") << "a" + r + "b" + r;
    QTest::newRow("neighbours of the bidi controls kept: U+202F, U+2065, U+206A")
        << QByteArray("\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA") << QByteArray("\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA");
    // Bytes that are not UTF-8 are replaced one by one: the two bytes left of a cut three-byte
    // character give two U+FFFD.
    QTest::newRow("cut character at the end: one per byte") << QByteArray("甲\xE6\x97") << "甲" + r + r;
    QTest::newRow("lone C1 byte that is no UTF-8") << QByteArray("a\x9b" "2Jb") << "a" + r + "2Jb";
    // The overlong form is not read as ESC; its two bytes give two replacements.
    QTest::newRow("overlong ESC") << QByteArray("\xC0\x9B") << r + r;
    QTest::newRow("encoded surrogate") << QByteArray("\xED\xA0\x80") << r + r + r;
    QTest::newRow("beyond the BMP kept") << QByteArray("𠀀") << QByteArray("𠀀");
    // Empty input gives empty output.
    QTest::newRow("empty") << QByteArray() << QByteArray();
}

void LineTextTest::oneLine()
{
    QFETCH(QByteArray, in);
    QFETCH(QByteArray, out);
    // QByteArray::size() is an int, so it is cast to std::size_t to build the std::string_view.
    QCOMPARE(lineText(std::string_view(in.constData(), std::size_t(in.size()))), out);
    // Appended after what a line already holds, which stays as it was.
    QByteArray line("3\t");
    appendLineText(line, std::string_view(in.constData(), std::size_t(in.size())));
    QCOMPARE(line, "3\t" + out);
    // QString::fromUtf8 replaces bad sequences, so the round trip equals the input only when it is
    // valid UTF-8. Only those rows check that the QString overload gives the decoded form of out.
    if (QString::fromUtf8(in).toUtf8() == in)  // valid UTF-8: the same through QString
        QCOMPARE(lineText(QString::fromUtf8(in)), QString::fromUtf8(out));
}

void LineTextTest::recordBody_data()
{
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");
    // Unlike lineText, withoutTerminalControls keeps tab, CR and LF.
    QTest::newRow("lines, tabs and carriage returns kept") << "<p>甲\t乙</p>\r\n<p>丙</p>\n" << "<p>甲\t乙</p>\r\n<p>丙</p>\n";
    QTest::newRow("escape, bell, backspace")
        << "\x1b]0;x\x07\x1b[2J甲\b" << "\uFFFD]0;x\uFFFD\uFFFD[2J甲\uFFFD";
    // QChar(0) is appended on its own because a NUL inside the literal would end the string during
    // conversion.
    QTest::newRow("C1, DEL, NUL") << QString("a\u009b1mb\x7f") + QChar(0) << "a\uFFFD1mb\uFFFD\uFFFD";
    QTest::newRow("bidi and line separator") << "\u202e甲\u2066\u2028" << "\uFFFD甲\uFFFD\uFFFD";
}

void LineTextTest::recordBody()
{
    QFETCH(QString, in);
    QFETCH(QString, out);
    QCOMPARE(withoutTerminalControls(in), out);
}

QTEST_GUILESS_MAIN(LineTextTest)
#include "linetext_test.moc"
