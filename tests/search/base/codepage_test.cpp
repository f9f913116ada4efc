/*
 * Tests the code-page conversion pair: decode turns bytes into a QString, and encode returns the
 * bytes along with any characters it could not represent. Each fixed case is checked in both
 * directions, and exhaustive and random byte runs must survive decode then encode unchanged. This
 * includes invalid sequences, which decode keeps as the character U+DC00 plus the byte.
 */
#include "search/base/codepage.h"

#include <QRandomGenerator>
#include <QTest>

using namespace orlemis::search;

class CodePageTest : public QObject {
    Q_OBJECT
private slots:
    void decodes_data();
    void decodes();
    void roundTripsEveryTwoByteCode();
    void roundTripsRandomBytes();
    void reportsUnrepresentable();
};

void CodePageTest::decodes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("ascii") << QByteArray("<p>a\r\n") << QString("<p>a\r\n");
    QTest::newRow("big5") << QByteArray("\xA4\xA4\xC2\xE5") << QString("中醫");
    // The trail byte 0x5C lies in the ASCII range but is taken as part of the two-byte character,
    // not as a separate character.
    QTest::newRow("ascii trail byte stays in its character") << QByteArray("\xA5\x5C") << QString("功");
    QTest::newRow("lone lead byte at end") << QByteArray("a\xA4") << QString("a") + QChar(0xDCA4);
    // The invalid trail 0x0A is not consumed: the lead alone becomes U+DCA4, and the newline and b
    // follow as their own characters.
    QTest::newRow("invalid trail keeps next char") << QByteArray("\xA4\x0A" "b")
                                                    << QString(QChar(0xDCA4)) + "\nb";
}

void CodePageTest::decodes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(codepage::decode(bytes), text);
    QCOMPARE(codepage::encode(text).bytes, bytes);
}

void CodePageTest::roundTripsEveryTwoByteCode()
{
    QByteArray all;
    // This covers 128 leads times 256 trails, giving 32768 pairs. The space after each pair stops
    // a leftover byte of an invalid pair from joining the next pair.
    for (int lead = 0x80; lead <= 0xFF; ++lead)
        for (int trail = 0; trail <= 0xFF; ++trail) {
            all.append(char(lead));
            all.append(char(trail));
            all.append(' ');
        }
    const codepage::Encoded back = codepage::encode(codepage::decode(all));
    QCOMPARE(back.bytes, all);
    // Every character came from decode, so none should be reported as unrepresentable.
    QVERIFY(back.unrepresentable.isEmpty());
}

void CodePageTest::roundTripsRandomBytes()
{
    // A fixed seed keeps the 200 random runs the same on every test run.
    QRandomGenerator rng(950);
    for (int round = 0; round < 200; ++round) {
        QByteArray bytes(int(rng.bounded(1, 300)), Qt::Uninitialized);
        for (char& b : bytes)
            b = char(rng.bounded(256));
        QCOMPARE(codepage::encode(codepage::decode(bytes)).bytes, bytes);
    }
}

void CodePageTest::reportsUnrepresentable()
{
    // Each character outside the code page becomes one '?' and is listed in unrepresentable; the
    // emoji, two UTF-16 units, still gives a single '?'.
    const codepage::Encoded e = codepage::encode(QString("中简😀"));
    QCOMPARE(e.bytes, QByteArray("\xA4\xA4??"));
    QCOMPARE(e.unrepresentable, QString("简😀"));
}

QTEST_APPLESS_MAIN(CodePageTest)
#include "codepage_test.moc"
